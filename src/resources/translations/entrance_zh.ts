<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>EntranceContainer</name>
    <message>
        <source>version : %1</source>
        <translation>版本号：%1</translation>
    </message>
</context>
<context>
    <name>SubLoginWidget</name>
    <message>
        <source>QuickLogin</source>
        <translation>快速加入</translation>
    </message>
    <message>
        <source>NormalLogin</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Room Num</source>
        <translation>会议号</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>please input user name</source>
        <translation>请输入姓名</translation>
    </message>
    <message>
        <source>turn off the MIC when joining meeting</source>
        <translation>加入会议时关闭麦克风</translation>
    </message>
    <message>
        <source>turn off the camera when joining meeting</source>
        <translation>加入会议时关闭摄像头</translation>
    </message>
    <message>
        <source>QuickJoin</source>
        <translation>快速加入</translation>
    </message>
    <message>
        <source>can't join zoom</source>
        <translation>Zoom会议请使用Zoom客户端加入，本客户端已不再支持</translation>
    </message>
    <message>
        <source>mobile</source>
        <translation>手机号</translation>
    </message>
    <message>
        <source>input mobile</source>
        <translation>请输入手机号</translation>
    </message>
    <message>
        <source>code</source>
        <translation>验证码</translation>
    </message>
    <message>
        <source>verification code</source>
        <translation>请输入验证码</translation>
    </message>
    <message>
        <source> |</source>
        <translation>|</translation>
    </message>
    <message>
        <source>get code</source>
        <translation>获取验证码</translation>
    </message>
    <message>
        <source>password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>input password</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>forget</source>
        <translation>忘记密码</translation>
    </message>
    <message>
        <source>login via password</source>
        <translation>密码登录</translation>
    </message>
    <message>
        <source>login via phone code</source>
        <translation>短信登录</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>have no account,please</source>
        <translation>没有账号？请</translation>
    </message>
    <message>
        <source>register</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>phone number empty</source>
        <translation>手机号为空</translation>
    </message>
    <message>
        <source>phone number is invalide</source>
        <translation>手机号格式不正确</translation>
    </message>
    <message>
        <source>password empty</source>
        <translation>密码为空</translation>
    </message>
    <message>
        <source>code empty</source>
        <translation>验证码为空</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Get code(%1s)</source>
        <translation>获取验证码(%1s)</translation>
    </message>
    <message>
        <source>Get code</source>
        <translation>获取验证码</translation>
    </message>
</context>
<context>
    <name>RoomPasswordProp</name>
    <message>
        <source>need password</source>
        <translation>进入房间需要密码</translation>
    </message>
    <message>
        <source>password</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>password error</source>
        <translation>密码错误！</translation>
    </message>
    <message>
        <source>join</source>
        <translation>加入房间</translation>
    </message>
</context>
<context>
    <name>SubRegisterWidget</name>
    <message>
        <source>Mobile Registration</source>
        <translation>手机号注册</translation>
    </message>
    <message>
        <source>name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>work company</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>department</source>
        <translation>科室</translation>
    </message>
    <message>
        <source>phone number</source>
        <translation>手机号</translation>
    </message>
    <message>
        <source>verification code</source>
        <translation>验证码</translation>
    </message>
    <message>
        <source> |</source>
        <translation>|</translation>
    </message>
    <message>
        <source>get code</source>
        <translation>获取验证码</translation>
    </message>
    <message>
        <source>password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>regist</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>tips</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>phone is null</source>
        <translation>手机号未输入</translation>
    </message>
    <message>
        <source>phone is invalid</source>
        <translation>手机号格式错误</translation>
    </message>
    <message>
        <source>name is null</source>
        <translation>姓名未输入</translation>
    </message>
    <message>
        <source>workcompany is null</source>
        <translation>工作单位未输入</translation>
    </message>
    <message>
        <source>phone is not valid</source>
        <translation>手机号格式错误</translation>
    </message>
    <message>
        <source>verficationCode is null</source>
        <translation>验证码未输入</translation>
    </message>
    <message>
        <source>password is null</source>
        <translation>密码未设置</translation>
    </message>
    <message>
        <source>The password consists of numbers, letters or underscores, with a minimum of 6 and a maximum of 12</source>
        <translation>密码由数字、字母或者下划线组成，长度在6至12之间</translation>
    </message>
    <message>
        <source>Get code(%1s)</source>
        <translation>获取验证码(%1s)</translation>
    </message>
    <message>
        <source>Get code</source>
        <translation>获取验证码</translation>
    </message>
</context>
<context>
    <name>CustomComboBox</name>
    <message>
        <source>please input meeting Num</source>
        <translation>请输入会议号</translation>
    </message>
</context>
<context>
    <name>ComboboxList</name>
    <message>
        <source>Recent meetings</source>
        <translation>最近参加的会议</translation>
    </message>
    <message>
        <source>Clear history record</source>
        <translation>清空历史记录</translation>
    </message>
</context>
</TS>
