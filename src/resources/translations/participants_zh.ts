<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ParticipantWidget</name>
    <message>
        <source>participantManagement</source>
        <translation>参会人员管理</translation>
    </message>
    <message>
        <source>ParticipantWidget</source>
        <translation>参会人员</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Enter a new screen display name</source>
        <translation>输入新的显示名称</translation>
    </message>
    <message>
        <source>allNotCanSpeak</source>
        <translation>全员闭麦</translation>
    </message>
    <message>
        <source>allNotCanWords</source>
        <translation>全员禁言</translation>
    </message>
    <message>
        <source>settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Become host</source>
        <translation>获取主持人权限</translation>
    </message>
    <message>
        <source>Become co-host</source>
        <translation>获取联席主持人权限</translation>
    </message>
    <message>
        <source>Lock Meeting</source>
        <translation>锁定会议</translation>
    </message>
    <message>
        <source>Unlock Meeting</source>
        <translation>解锁会议</translation>
    </message>
    <message>
        <source>Lift layout follow</source>
        <translation>解除布局跟随</translation>
    </message>
    <message>
        <source>Layout follow</source>
        <translation>布局跟随</translation>
    </message>
    <message>
        <source>Lift all sounds</source>
        <translation>解除全体闭麦</translation>
    </message>
    <message>
        <source>Lift all bans</source>
        <translation>解除全体禁言</translation>
    </message>
    <message>
        <source>Lift all hides no camera</source>
        <translation>所有人隐藏非视频参会者</translation>
    </message>
    <message>
        <source>Lift screen share</source>
        <translation>停止屏幕共享</translation>
    </message>
    <message>
        <source>authority management</source>
        <translation>权限管理</translation>
    </message>
    <message>
        <source>Enter authorization code</source>
        <translation>输入授权码</translation>
    </message>
    <message>
        <source>Lock Meeting </source>
        <translation>锁定会议</translation>
    </message>
    <message>
        <source>Can't join after the meeting is locked,are you sure?</source>
        <translation>会议锁定后将无法加入，确定吗？</translation>
    </message>
    <message>
        <source>Can join after the meeting is unlocked,are you sure?</source>
        <translation>解锁会以后将允许加入，确定吗？</translation>
    </message>
</context>
<context>
    <name>UserItemWidget</name>
    <message>
        <source>(hostess)</source>
        <translation>(主持人)</translation>
    </message>
    <message>
        <source>(co-host)</source>
        <translation>(联席主持人)</translation>
    </message>
    <message>
        <source>mute</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Require enable microphone</source>
        <translation>请求开麦</translation>
    </message>
    <message>
        <source>more</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>set debate role</source>
        <translation>设置辩论角色</translation>
    </message>
    <message>
        <source>No role</source>
        <translation>无角色</translation>
    </message>
    <message>
        <source>Positive</source>
        <translation>正方</translation>
    </message>
    <message>
        <source>Negative</source>
        <translation>反方</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>主持</translation>
    </message>
    <message>
        <source>Enable microphone</source>
        <translation>开启麦克风</translation>
    </message>
    <message>
        <source>Disable camera</source>
        <translation>关闭摄像头</translation>
    </message>
    <message>
        <source>Require enable camera</source>
        <translation>请求开启摄像头</translation>
    </message>
    <message>
        <source>Enable camera</source>
        <translation>开启摄像头</translation>
    </message>
    <message>
        <source>Set as co-host</source>
        <translation>设为联席主持人</translation>
    </message>
    <message>
        <source>Remove co-host permissions</source>
        <translation>取消联席主持人</translation>
    </message>
    <message>
        <source>Set host</source>
        <translation>设为主持人</translation>
    </message>
    <message>
        <source>No rec</source>
        <translation>禁止录制</translation>
    </message>
    <message>
        <source>Allow rec</source>
        <translation>允许录制</translation>
    </message>
    <message>
        <source>No live</source>
        <translation>禁止直播</translation>
    </message>
    <message>
        <source>Allow live</source>
        <translation>允许直播</translation>
    </message>
    <message>
        <source>No sharing</source>
        <translation>禁止共享</translation>
    </message>
    <message>
        <source>Allow sharing</source>
        <translation>允许共享</translation>
    </message>
    <message>
        <source>No chat</source>
        <translation>禁止聊天</translation>
    </message>
    <message>
        <source>Can chat</source>
        <translation>允许聊天</translation>
    </message>
    <message>
        <source>Kick out</source>
        <translation>移出会议</translation>
    </message>
    <message>
        <source>Kill process</source>
        <translation>结束客户端</translation>
    </message>
    <message>
        <source>Set SD video</source>
        <translation>标清视频</translation>
    </message>
    <message>
        <source>Set HD video</source>
        <translation>高清视频</translation>
    </message>
    <message>
        <source>Send logs</source>
        <translation>获取日志</translation>
    </message>
</context>
<context>
    <name>KickOutWidget</name>
    <message>
        <source>KickOutWidget</source>
        <translation>移出参会人</translation>
    </message>
    <message>
        <source>Kick out of the room</source>
        <translation>踢出房间</translation>
    </message>
    <message>
        <source>Confirm kick</source>
        <translation>确认踢出</translation>
    </message>
    <message>
        <source>Whether to black the member</source>
        <translation>踢出同时拉黑该成员</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>ParticipanSettingWidget</name>
    <message>
        <source>RenameWidget</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Enter a new screen display name</source>
        <translation>输入新的显示名称</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Return</translation>
    </message>
    <message>
        <source>Please wait while authorizing...</source>
        <translation>授权中，请等待</translation>
    </message>
    <message>
        <source>You are already an administrator</source>
        <translation>你已经主持人了</translation>
    </message>
    <message>
        <source>Authorization failed,please try again</source>
        <translation>认证失败，请重试</translation>
    </message>
    <message>
        <source>Authorization succeeded,please close the window</source>
        <translation>授权成功，请关闭窗口</translation>
    </message>
</context>
</TS>
