<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ConferenceArrangementWidget</name>
    <message>
        <source>Time begin</source>
        <translation>开始时间</translation>
    </message>
    <message>
        <source>Time end</source>
        <translation>结束时间</translation>
    </message>
    <message>
        <source>ArrangeMeeting</source>
        <translation>预约会议</translation>
    </message>
    <message>
        <source>For example: the conference created by Li Ming</source>
        <translation>例如：李明创建的会议</translation>
    </message>
    <message>
        <source>MeetingTheme</source>
        <translation>会议主题</translation>
    </message>
    <message>
        <source>MeetingTime</source>
        <translation>会议时间</translation>
    </message>
    <message>
        <source>Unlimited meeting time</source>
        <translation>不限会议时间</translation>
    </message>
    <message>
        <source>Search for mobile phone or membership number</source>
        <translation>搜索手机号或会员号</translation>
    </message>
    <message>
        <source>Attending members</source>
        <translation>参会成员</translation>
    </message>
    <message>
        <source>have chosen</source>
        <translation>已选</translation>
    </message>
    <message>
        <source>people</source>
        <translation>人</translation>
    </message>
    <message>
        <source>For example: 627384</source>
        <translation>例如：627384</translation>
    </message>
    <message>
        <source>Host code</source>
        <translation>主持人码</translation>
    </message>
    <message>
        <source>Please enter your password</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>Lecture code</source>
        <translation>讲课码</translation>
    </message>
    <message>
        <source>options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>The default status of equipment when participating members join the meeting</source>
        <translation>参会成员入会时设备的默认状态</translation>
    </message>
    <message>
        <source>Members of the lecture</source>
        <translation>讲课成员</translation>
    </message>
    <message>
        <source>Class members</source>
        <translation>听课成员</translation>
    </message>
    <message>
        <source>OpenCamera</source>
        <translation>开启摄像头</translation>
    </message>
    <message>
        <source>OpenMicrophone</source>
        <translation>开启麦克风</translation>
    </message>
    <message>
        <source>Cancle</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Arrange the meeting</source>
        <translation>预约会议</translation>
    </message>
</context>
<context>
    <name>UserInfoDialog</name>
    <message>
        <source>Li Ming</source>
        <translation>李明</translation>
    </message>
    <message>
        <source>Personal information</source>
        <translation>个人信息</translation>
    </message>
    <message>
        <source>Account security</source>
        <translation>账号安全</translation>
    </message>
    <message>
        <source>Logged out</source>
        <translation>退出登陆</translation>
    </message>
</context>
</TS>
