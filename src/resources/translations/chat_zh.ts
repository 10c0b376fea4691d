<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ChatMessageWidget</name>
    <message>
        <source>SendTo:</source>
        <translation>发送给：</translation>
    </message>
    <message>
        <source>(Private)</source>
        <translation>（私密）</translation>
    </message>
    <message>
        <source>All users</source>
        <translation>所有人</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>我</translation>
    </message>
    <message>
        <source>&lt;font style=&quot;font-size:%3px&quot;&gt;%1 said to &lt;font style=&quot;font-size:%3px&quot; color=&quot;#3D95FF&quot;&gt;%2&lt;/font&gt;&lt;/font&gt;</source>
        <translation>&lt;font style=&quot;font-size:%3px&quot;&gt;%1对&lt;font style=&quot;font-size:%3px&quot; color=&quot;#3D95FF&quot;&gt;%2&lt;/font&gt;说：&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Message too long: the first %1 of its %2 characters are shown</source>
        <translation>消息过长：只显示其 %2 个字符中的前 %1 个</translation>
    </message>
    <message>
        <source>%1 has left, choose who to send to</source>
        <translation>%1 已离开，请重新选择接收人</translation>
    </message>
    <message>
        <source>The message could not be sent</source>
        <translation>消息发送失败</translation>
    </message>
</context>
</TS>
