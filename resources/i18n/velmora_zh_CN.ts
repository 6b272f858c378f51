<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="prompt">
        <source>prompt</source>
        <translation>提示</translation>
    </message>
    <message id="ok">
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message id="cancel">
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message id="apns.content">
        <source>apns.content</source>
        <translation>推送内容</translation>
    </message>
    <message id="apns.failToRegisterApns">
        <source>apns.failToRegisterApns</source>
        <translation>注册推送失败</translation>
    </message>
    <message id="正在登录">
        <source>正在登录</source>
        <translation>正在登录...</translation>
    </message>
    <message id="login.fail">
        <source>login.fail</source>
        <translation>登录失败</translation>
    </message>
</context>
</TS>
