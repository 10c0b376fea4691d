<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>OpenCameraConfirm</name>
    <message>
        <source>OpenCameraConfirm</source>
        <translation>开启摄像头</translation>
    </message>
    <message>
        <source>The host asks you to turn on the camera</source>
        <translation>主持人请求您开启摄像头</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>接受</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒绝</translation>
    </message>
</context>
<context>
    <name>OpenMicrophoneConfirm</name>
    <message>
        <source>OpenMicrophoneConfirm</source>
        <translation>开启麦克风</translation>
    </message>
    <message>
        <source>The host asks you to turn on the microphone</source>
        <translation>主持人请求您开启麦克风</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>接受</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒绝</translation>
    </message>
</context>
<context>
    <name>FloatMiniWidget</name>
    <message>
        <source>FloatMiniWidget</source>
        <translation>会议视频</translation>
    </message>
</context>
<context>
    <name>InviteWidget</name>
    <message>
        <source>Invite participants</source>
        <translation>邀请参会成员</translation>
    </message>
    <message>
        <source>meetingNum</source>
        <translation>会议号</translation>
    </message>
    <message>
        <source>roomPsw</source>
        <translation>房间密码</translation>
    </message>
    <message>
        <source>Share links to invite attendees</source>
        <translation>分享参会链接邀请入会</translation>
    </message>
    <message>
        <source>cancle</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Copy link info</source>
        <translation>复制邀请信息</translation>
    </message>
    <message>
        <source>You are invited to attend the conference held in corvessa college</source>
        <translation>诚邀您参加在Talmire云会议举办的会议</translation>
    </message>
    <message>
        <source>Meeting Name:</source>
        <translation>会议名称：</translation>
    </message>
    <message>
        <source>Click the link to join</source>
        <translation>点击链接入会</translation>
    </message>
    <message>
        <source>:</source>
        <translation>：</translation>
    </message>
    <message>
        <source>Meeting Psw:</source>
        <translation>房间密码：</translation>
    </message>
    <message>
        <source>Copy the invitation message successfully</source>
        <translation>复制邀请信息成功</translation>
    </message>
</context>
<context>
    <name>MeetingWidget</name>
    <message>
        <source>%1 reject to enable camera</source>
        <translation>%1 拒绝开启摄像头</translation>
    </message>
    <message>
        <source>%1 reject to enable microphone</source>
        <translation>%1 拒绝开启麦克风</translation>
    </message>
</context>
</TS>
