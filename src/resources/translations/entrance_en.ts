<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>EntranceContainer</name>
    <message>
        <source>version : %1</source>
        <translation>Version: %1</translation>
    </message>
</context>
<context>
    <name>SubLoginWidget</name>
    <message>
        <source>QuickLogin</source>
        <translation>Quick join</translation>
    </message>
    <message>
        <source>NormalLogin</source>
        <translation>Normal login</translation>
    </message>
    <message>
        <source>Room Num</source>
        <translation>Room number</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>Username</translation>
    </message>
    <message>
        <source>please input user name</source>
        <translation>Please input username</translation>
    </message>
    <message>
        <source>turn off the MIC when joining meeting</source>
        <translation>Turn off the MIC when join in meeting</translation>
    </message>
    <message>
        <source>turn off the camera when joining meeting</source>
        <translation>Turn off the camera when join in meeting</translation>
    </message>
    <message>
        <source>QuickJoin</source>
        <translation>Quick join</translation>
    </message>
    <message>
        <source>mobile</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>input mobile</source>
        <translation>Please input mobile</translation>
    </message>
    <message>
        <source>code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>verification code</source>
        <translation>Phone code</translation>
    </message>
    <message>
        <source> |</source>
        <translation>|</translation>
    </message>
    <message>
        <source>get code</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>input password</source>
        <translation>Please input password</translation>
    </message>
    <message>
        <source>forget</source>
        <translation>Forget</translation>
    </message>
    <message>
        <source>login via password</source>
        <translation>Login via password</translation>
    </message>
    <message>
        <source>login via phone code</source>
        <translation>Login via phone code</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>have no account,please</source>
        <translation>If you have no account,please</translation>
    </message>
    <message>
        <source>register</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>phone number empty</source>
        <translation>Phone number empty</translation>
    </message>
    <message>
        <source>phone number is invalide</source>
        <translation>Phone number is invalide</translation>
    </message>
    <message>
        <source>password empty</source>
        <translation>Password empty</translation>
    </message>
    <message>
        <source>code empty</source>
        <translation>Empty code</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Get code(%1s)</source>
        <translation>Get code(%1s)</translation>
    </message>
    <message>
        <source>Get code</source>
        <translation>Get code</translation>
    </message>
</context>
<context>
    <name>RoomPasswordProp</name>
    <message>
        <source>RoomPasswordProp</source>
        <translation>Enter Password</translation>
    </message>
    <message>
        <source>need password</source>
        <translation>Room is not public</translation>
    </message>
    <message>
        <source>password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>password error</source>
        <translation>Password error</translation>
    </message>
    <message>
        <source>join</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>CustomComboBox</name>
    <message>
        <source>please input meeting Num</source>
        <translation>Please input meeting Num</translation>
    </message>
</context>
</TS>
