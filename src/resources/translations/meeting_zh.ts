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
</context>
<context>
    <name>FloatFullScreenWidget</name>
    <message>
        <source>FullScreen</source>
        <translation>进入全屏</translation>
    </message>
    <message>
        <source>ExitFull</source>
        <translation>退出全屏</translation>
    </message>
    <message>
        <source>Entry full screen</source>
        <translation>进入全屏</translation>
    </message>
</context>
<context>
    <name>FloatOperationWidget</name>
    <message>
        <source>Audio</source>
        <translation>麦克风</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>视频</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>成员</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>群聊</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>屏幕共享</translation>
    </message>
    <message>
        <source>interface_layout</source>
        <translation>布局管理</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>float_left</source>
        <translation>左浮动布局</translation>
    </message>
    <message>
        <source>float_tiling</source>
        <translation>平铺布局</translation>
    </message>
    <message>
        <source>float_top</source>
        <translation>顶部浮动布局</translation>
    </message>
    <message>
        <source>float_right</source>
        <translation>左右布局</translation>
    </message>
    <message>
        <source>float_round</source>
        <translation>环绕布局</translation>
    </message>
    <message>
        <source>Close Meeting</source>
        <translation>结束会议</translation>
    </message>
    <message>
        <source>Leave Room</source>
        <translation>离开房间</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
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
    <name>ParticipantWidget</name>
    <message>
        <source>participantManagement</source>
        <translation>参会人员管理</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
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
