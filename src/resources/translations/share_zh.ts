<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ThumbnailView</name>
    <message>
        <source>ThumbnailView</source>
        <translation>屏幕共享选择</translation>
    </message>
    <message>
        <source>Screen sharing</source>
        <translation>屏幕分享</translation>
    </message>
    <message>
        <source>Shared computer audio</source>
        <translation>共享电脑音频</translation>
    </message>
    <message>
        <source>Share the style</source>
        <translation>分享样式</translation>
    </message>
    <message>
        <source>Start Share</source>
        <translation>屏幕共享</translation>
    </message>
    <message>
        <source>Traditional model</source>
        <translation>传统模式</translation>
    </message>
    <message>
        <source>Three screen</source>
        <translation>三分屏</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>全屏</translation>
    </message>
</context>
<context>
    <name>FloatEdgeShareOpWidget</name>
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
        <source>Share</source>
        <translation>新的分享</translation>
    </message>
    <message>
        <source>Stop Share</source>
        <translation>停止共享</translation>
    </message>
    <message>
        <source>REC</source>
        <translation>录制</translation>
    </message>
    <message>
        <source>room ID</source>
        <translation>会议ID</translation>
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
        <source>Audio setting...</source>
        <translation>音频设置</translation>
    </message>
    <message>
        <source>Choice Camera</source>
        <translation>摄像头选择</translation>
    </message>
    <message>
        <source>Video setting...</source>
        <translation>视频设置</translation>
    </message>
</context>
<context>
    <name>ScreenCaptureController</name>
    <message>
        <source>Screen sharing could not be started</source>
        <translation>屏幕共享无法启动</translation>
    </message>
    <message>
        <source>Screen sharing ended unexpectedly</source>
        <translation>屏幕共享意外结束</translation>
    </message>
    <message>
        <source>The shared screen could not be changed; the one shared before is still shared</source>
        <translation>无法更换共享的画面，之前共享的画面仍在共享中</translation>
    </message>
    <message>
        <source>The shared screen cannot be changed now</source>
        <translation>现在无法更换共享的画面</translation>
    </message>
    <message>
        <source>This display (%1) cannot be captured: screen sharing needs an X11 session</source>
        <translation>无法捕获此显示（%1）：屏幕共享需要 X11 会话</translation>
    </message>
    <message>
        <source>The recording could not be started</source>
        <translation>录制无法启动</translation>
    </message>
    <message>
        <source>The live stream could not be started</source>
        <translation>直播无法启动</translation>
    </message>
</context>
</TS>
