<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>用户注册服务协议</title>
<style>body{font-family:sans-serif;color:#454545;margin:15px;line-height:1.6}h1{font-size:18px;color:#009e6f;text-align:center}h2{font-size:15px}</style></head>
<body>
<h1>用户注册服务协议</h1>
<p>欢迎您注册成为 Velmora 会员。请您在注册前仔细阅读本协议；您勾选同意并完成注册，即表示您已阅读并接受本协议的全部条款。</p>
<h2>一、账号</h2>
<p>您以本人的手机号注册账号，并对账号下的一切行为负责。请妥善保管您的密码，不要将账号转借他人使用。</p>
<h2>二、使用规范</h2>
<p>您在发布约牌、评价和聊天内容时应遵守法律法规与社区公约，不得发布违法、侵权或骚扰他人的信息。</p>
<h2>三、个人信息</h2>
<p>我们仅为提供服务所需收集和使用您的信息，未经您同意不会向第三方提供，法律另有规定的除外。</p>
<h2>四、协议变更</h2>
<p>本协议如有变更，我们将在应用内公布；变更后您继续使用服务的，视为接受变更后的协议。</p>
</body>
</html>
