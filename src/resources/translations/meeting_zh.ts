<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MeetingWidget</name>
    <message>
        <source>Product</source>
        <translation>会议</translation>
    </message>
    <message>
        <source>Talmire</source>
        <translation>塔尔米尔会议</translation>
    </message>
    <message>
        <source>Closing prompt</source>
        <translation>关闭提示</translation>
    </message>
    <message>
        <source>Are you sure you want to exit?</source>
        <translation>您确定要退出吗？</translation>
    </message>
    <message>
        <source>The meeting is over!</source>
        <translation>会议已经结束！</translation>
    </message>
    <message>
        <source>Video and sound cannot start: this computer cannot open the meeting&apos;s media channel.</source>
        <translation>音视频无法启动：本机无法打开会议的媒体通道。</translation>
    </message>
</context>
<context>
    <name>ChatMessageWidget</name>
    <message>
        <source>ChatMessageTitle</source>
        <translation>群聊</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>enter message...</source>
        <translation>输入消息...</translation>
    </message>
    <message>
        <source>The host has closed member text discussion</source>
        <translation>主持人已关闭成员文字讨论</translation>
    </message>
</context>
<context>
    <name>ChatMsgContentWidget</name>
    <message>
        <source>Speak:</source>
        <translation>说：</translation>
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
        <source>&lt;font color=&apos;#0E71EB&apos;&gt;%1&lt;/font&gt; said to &lt;font color=&apos;#0E71EB&apos;&gt;%2&lt;/font&gt;</source>
        <translation>&lt;font color=&apos;#0E71EB&apos;&gt;%1&lt;/font&gt; 对 &lt;font color=&apos;#0E71EB&apos;&gt;%2&lt;/font&gt;</translation>
    </message>
</context>
</TS>
