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
</context>
</TS>
