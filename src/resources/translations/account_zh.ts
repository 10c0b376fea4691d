<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PersonSettingWidget</name>
    <message>
        <source>PersonSettingWidget</source>
        <translation>个人设置</translation>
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
        <source>Head portrait</source>
        <translation>头像</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>WorkCompany</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>department</source>
        <translation>科室</translation>
    </message>
    <message>
        <source>change</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>Sure</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>cellPhone</source>
        <translation>手机</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>bound Emai</source>
        <translation>绑定</translation>
    </message>
    <message>
        <source>reBind</source>
        <translation>重新绑定</translation>
    </message>
    <message>
        <source>UnBounded</source>
        <translation>未绑定</translation>
    </message>
    <message>
        <source>PassWord</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>change PassWord</source>
        <translation>修改密码</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>are you sure to change your Company ?</source>
        <translation>确定修改单位吗？</translation>
    </message>
    <message>
        <source>are you sure to change your department ?</source>
        <translation>确定修改科室吗？</translation>
    </message>
    <message>
        <source>are you sure to change your name ?</source>
        <translation>确定修改姓名吗？</translation>
    </message>
    <message>
        <source>prompt</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>updated successfully</source>
        <translation>修改成功</translation>
    </message>
    <message>
        <source>Li Ming</source>
        <translation>李明</translation>
    </message>
</context>
<context>
    <name>ChangePassWordWidget</name>
    <message>
        <source>ChangePassWordWidget</source>
        <translation>修改密码界面</translation>
    </message>
    <message>
        <source>Modify the PassWord</source>
        <translation>修改密码</translation>
    </message>
    <message>
        <source>phone number</source>
        <translation>手机号</translation>
    </message>
    <message>
        <source>verification code</source>
        <translation>输入验证码</translation>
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
        <source>Sure</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>please input your phone number </source>
        <translation>请输入手机号</translation>
    </message>
    <message>
        <source>phone number is invalide</source>
        <translation>手机号格式不正确</translation>
    </message>
    <message>
        <source>are you sure to change your PassWord</source>
        <translation>确定修改密码？</translation>
    </message>
</context>
<context>
    <name>BindEmailWidget</name>
    <message>
        <source>BindEmailWidget</source>
        <translation>绑定邮箱界面</translation>
    </message>
    <message>
        <source>Bind your Email</source>
        <translation>绑定邮箱</translation>
    </message>
    <message>
        <source>input your Email</source>
        <translation>输入邮箱</translation>
    </message>
    <message>
        <source>Sure</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>are you sure to Bind your Email ?</source>
        <translation>确定绑定邮箱吗？</translation>
    </message>
</context>
</TS>
