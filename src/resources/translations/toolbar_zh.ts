<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <source>Record</source>
        <translation>录制</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>邀请</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>日程</translation>
    </message>
    <message>
        <source>Start live</source>
        <translation>开始直播</translation>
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
        <source>Choice Microphone</source>
        <translation>麦克风选择</translation>
    </message>
    <message>
        <source>Choice Speaker</source>
        <translation>扬声器选择</translation>
    </message>
    <message>
        <source>Choice Camera</source>
        <translation>摄像头选择</translation>
    </message>
    <message>
        <source>Audio setting...</source>
        <translation>音频设置</translation>
    </message>
    <message>
        <source>Video setting...</source>
        <translation>视频设置</translation>
    </message>
    <message>
        <source>Meeting Setting...</source>
        <translation>会议设置</translation>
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
</TS>
