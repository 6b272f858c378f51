<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>活动申请服务协议</title>
<style>body{font-family:sans-serif;color:#454545;margin:15px;line-height:1.6}h1{font-size:18px;color:#009e6f;text-align:center}h2{font-size:15px}</style></head>
<body>
<h1>活动申请服务协议</h1>
<p>请在提交申请前仔细阅读本协议；勾选同意并提交申请，即表示您已阅读并接受本协议的全部条款。</p>
<h2>一、申请主体</h2>
<p>活动可由会员个人或单位申请，申请人应保证所填联系人、联系电话和活动信息真实有效。</p>
<h2>二、活动内容</h2>
<p>活动须为健康的棋牌竞技或交流活动，不得涉及赌博或其他违法内容；活动海报须为申请人有权使用的图片。</p>
<h2>三、审核</h2>
<p>平台在收到申请后进行审核，审核通过的活动将在应用内展示，报名时间以申请中填写的日期为准。</p>
</body>
</html>