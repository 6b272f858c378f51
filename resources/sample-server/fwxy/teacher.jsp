<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>名师申请服务协议</title>
<style>body{font-family:sans-serif;color:#454545;margin:15px;line-height:1.6}h1{font-size:18px;color:#009e6f;text-align:center}h2{font-size:15px}</style></head>
<body>
<h1>名师申请服务协议</h1>
<p>请在提交申请前仔细阅读本协议；勾选同意并提交申请，即表示您已阅读并接受本协议的全部条款。</p>
<h2>一、资质</h2>
<p>申请人应如实填写身份证号、牌龄和擅长项目，并上传本人头像与身份证正反面照片，供平台核验身份。</p>
<h2>二、展示</h2>
<p>审核通过后，您的个人说明、评级和擅长项目将显示在名师主页上，会员可向您预约教学。</p>
<h2>三、隐私</h2>
<p>身份证号与证件照片仅用于资质审核，不会向其他会员展示。</p>
</body>
</html>