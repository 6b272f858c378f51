<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>牌馆入驻服务协议</title>
<style>body{font-family:sans-serif;color:#454545;margin:15px;line-height:1.6}h1{font-size:18px;color:#009e6f;text-align:center}h2{font-size:15px}</style></head>
<body>
<h1>牌馆入驻服务协议</h1>
<p>请在提交申请前仔细阅读本协议；勾选同意并提交申请，即表示您已阅读并接受本协议的全部条款。</p>
<h2>一、入驻条件</h2>
<p>申请入驻的牌馆应依法取得营业执照，并由法人提供身份证正反面照片，门店与店内照片须真实反映经营场所。</p>
<h2>二、展示与预订</h2>
<p>审核通过后，牌馆的简介、营业时间、服务项目和位置将在应用内展示，会员可在线预订包间并支付。</p>
<h2>三、结算</h2>
<p>预订款项按申请中填写的账户类型与结算账号结算，请确保账户信息准确。</p>
</body>
</html>