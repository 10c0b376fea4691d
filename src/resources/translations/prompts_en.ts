<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>OpenCameraConfirm</name>
    <message>
        <source>OpenCameraConfirm</source>
        <translation>Camera request</translation>
    </message>
    <message>
        <source>The host asks you to turn on the camera</source>
        <translation>The host asks you to turn on the camera</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Reject</translation>
    </message>
</context>
<context>
    <name>OpenMicrophoneConfirm</name>
    <message>
        <source>OpenMicrophoneConfirm</source>
        <translation>Microphone request</translation>
    </message>
    <message>
        <source>The host asks you to turn on the microphone</source>
        <translation>The host asks you to turn on the microphone</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Reject</translation>
    </message>
</context>
<context>
    <name>FloatMiniWidget</name>
    <message>
        <source>FloatMiniWidget</source>
        <translation>Meeting video</translation>
    </message>
</context>
<context>
    <name>InviteWidget</name>
    <message>
        <source>Invite participants</source>
        <translation>Invite participants</translation>
    </message>
    <message>
        <source>meetingNum</source>
        <translation>Meeting number</translation>
    </message>
    <message>
        <source>roomPsw</source>
        <translation>Room password</translation>
    </message>
    <message>
        <source>Share links to invite attendees</source>
        <translation>Share links to invite attendees</translation>
    </message>
    <message>
        <source>cancle</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>You are invited to attend the conference held in corvessa college</source>
        <translation>You are invited to attend the conference held in Talmire Cloud Meeting</translation>
    </message>
    <message>
        <source>Meeting Name:</source>
        <translation>Meeting name:</translation>
    </message>
    <message>
        <source>Copy the invitation message successfully</source>
        <translation>Copy the invitation message successfully</translation>
    </message>
</context>
<context>
    <name>MeetingWidget</name>
    <message>
        <source>%1 reject to enable camera</source>
        <translation>%1 reject to enable camera</translation>
    </message>
</context>
</TS>
