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
<context>
    <name>HomePageWidget</name>
    <message>
        <source>HomePageWidget</source>
        <translation>首页</translation>
    </message>
    <message>
        <source>UserName</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Join Conference </source>
        <translation>加入会议</translation>
    </message>
    <message>
        <source>Join Conference</source>
        <translation>加入会议</translation>
    </message>
    <message>
        <source>ArrangeMeeting</source>
        <translation>安排会议</translation>
    </message>
    <message>
        <source>Meeting</source>
        <translation>会议</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>RoomID is NULL</source>
        <translation>会议ID不能为空</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>周一</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>周二</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>周三</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>周四</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>周五</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>周六</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>周日</translation>
    </message>
</context>
<context>
    <name>LongMeetingItem</name>
    <message>
        <source>joinmeeting</source>
        <translation>加入会议</translation>
    </message>
</context>
<context>
    <name>ShortMeetingItem</name>
    <message>
        <source>joinmeeting</source>
        <translation>加入会议</translation>
    </message>
</context>
<context>
    <name>LongMeetingView</name>
    <message>
        <source>LongMeeting</source>
        <translation>长期会议</translation>
    </message>
</context>
<context>
    <name>ShortMeetingView</name>
    <message>
        <source>DateMonth</source>
        <translation>月</translation>
    </message>
    <message>
        <source>DateDay</source>
        <translation>日</translation>
    </message>
</context>
</TS>
