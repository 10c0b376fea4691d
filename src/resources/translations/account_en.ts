<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>PersonSettingWidget</name>
    <message>
        <source>PersonSettingWidget</source>
        <translation>Personal settings</translation>
    </message>
    <message>
        <source>Personal information</source>
        <translation>Personal information</translation>
    </message>
    <message>
        <source>Account security</source>
        <translation>Account security</translation>
    </message>
    <message>
        <source>Head portrait</source>
        <translation>Head portrait</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>WorkCompany</source>
        <translation>Work company</translation>
    </message>
    <message>
        <source>department</source>
        <translation>Department</translation>
    </message>
    <message>
        <source>change</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Sure</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cellPhone</source>
        <translation>Mobile</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>bound Emai</source>
        <translation>Bind</translation>
    </message>
    <message>
        <source>reBind</source>
        <translation>Rebind</translation>
    </message>
    <message>
        <source>UnBounded</source>
        <translation>Not bound</translation>
    </message>
    <message>
        <source>PassWord</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>change PassWord</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>are you sure to change your Company ?</source>
        <translation>Are you sure to change your work company?</translation>
    </message>
    <message>
        <source>are you sure to change your department ?</source>
        <translation>Are you sure to change your department?</translation>
    </message>
    <message>
        <source>are you sure to change your name ?</source>
        <translation>Are you sure to change your name?</translation>
    </message>
    <message>
        <source>prompt</source>
        <translation>Prompt</translation>
    </message>
    <message>
        <source>updated successfully</source>
        <translation>Updated successfully</translation>
    </message>
    <message>
        <source>Li Ming</source>
        <translation>Li Ming</translation>
    </message>
</context>
<context>
    <name>ChangePassWordWidget</name>
    <message>
        <source>ChangePassWordWidget</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>Modify the PassWord</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>phone number</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>verification code</source>
        <translation>Verification code</translation>
    </message>
    <message>
        <source> |</source>
        <translation> |</translation>
    </message>
    <message>
        <source>get code</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>password</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>Sure</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>please input your phone number </source>
        <translation>Please input your phone number</translation>
    </message>
    <message>
        <source>phone number is invalide</source>
        <translation>Phone number is invalide</translation>
    </message>
    <message>
        <source>are you sure to change your PassWord</source>
        <translation>Are you sure to change your password?</translation>
    </message>
</context>
<context>
    <name>BindEmailWidget</name>
    <message>
        <source>BindEmailWidget</source>
        <translation>Bind e-mail</translation>
    </message>
    <message>
        <source>Bind your Email</source>
        <translation>Bind your e-mail</translation>
    </message>
    <message>
        <source>input your Email</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Sure</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>are you sure to Bind your Email ?</source>
        <translation>Are you sure to bind this e-mail?</translation>
    </message>
</context>
</TS>
