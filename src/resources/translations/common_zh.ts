<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>App</name>
    <message>
        <source>Talmire</source>
        <translation>塔尔米尔会议</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>network error</source>
        <translation>网络连接错误!</translation>
    </message>
    <message>
        <source>please check your network setting</source>
        <translation>请检查您的网络环境！</translation>
    </message>
    <message>
        <source>Record Addr:</source>
        <translation>录像已保存至:</translation>
    </message>
    <message>
        <source>Record Exception</source>
        <translation>录制失败</translation>
    </message>
</context>
<context>
    <name>AppUpdateWidget</name>
    <message>
        <source>AppUpdateWidget</source>
        <translation>软件更新</translation>
    </message>
</context>
<context>
    <name>UpdateStart</name>
    <message>
        <source>UpdateStart</source>
        <translation>开始更新</translation>
    </message>
    <message>
        <source>Give up</source>
        <translation>放弃更新</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>马上更新</translation>
    </message>
    <message>
        <source>New version detected</source>
        <translation>检测到新版本</translation>
    </message>
</context>
<context>
    <name>Updating</name>
    <message>
        <source>Updating</source>
        <translation>正在更新</translation>
    </message>
    <message>
        <source>Downloading, please wait...</source>
        <translation>正在下载,请稍后...</translation>
    </message>
    <message>
        <source>Try it now</source>
        <translation>立即体验</translation>
    </message>
    <message>
        <source>Download failed, please try again</source>
        <translation>下载失败，请重试</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
</context>
<context>
    <name>HomePageWidget</name>
    <message>
        <source>Sign out</source>
        <translation>退出登录</translation>
    </message>
</context>
<context>
    <name>ErrorCode</name>
    <message>
        <source>PARAMS_ERR</source>
        <translation>参数错误</translation>
    </message>
    <message>
        <source>METHOD_NOT_ALLOWED</source>
        <translation>访问放错误</translation>
    </message>
    <message>
        <source>CLIENT_INVALID</source>
        <translation>客户端非法</translation>
    </message>
    <message>
        <source>ROOM_EMPTY_NUM</source>
        <translation>房间号为空</translation>
    </message>
    <message>
        <source>ROOM_NOT_EXIST</source>
        <translation>房间不存在</translation>
    </message>
    <message>
        <source>ROOM_CAN_NOT_JOIN</source>
        <translation>房间暂未开放</translation>
    </message>
    <message>
        <source>ROOM_PASSWORD_ERR</source>
        <translation>房间密码错误</translation>
    </message>
    <message>
        <source>ROOM_FULL</source>
        <translation>房间已满</translation>
    </message>
    <message>
        <source>AUTH_UNAUTHORIZED</source>
        <translation>认证失败</translation>
    </message>
    <message>
        <source>AUTH_CODE_FAILED</source>
        <translation>发送短信验证码失败</translation>
    </message>
    <message>
        <source>AUTH_CODE_ERROR</source>
        <translation>验证码错误</translation>
    </message>
    <message>
        <source>AUTH_USER_NOT_EXIST</source>
        <translation>用户不存在</translation>
    </message>
    <message>
        <source>PEER_EMPTY_NAME</source>
        <translation>房间用户名为空</translation>
    </message>
    <message>
        <source>PEER_IN_BLACK</source>
        <translation>加入会议失败!</translation>
    </message>
    <message>
        <source>PEER_NOT_EXIST</source>
        <translation>房间用户不存在</translation>
    </message>
    <message>
        <source>SHARE_NOT_ALLOWED</source>
        <translation>禁止屏幕分享</translation>
    </message>
    <message>
        <source>SHARE_OCCUPIED</source>
        <translation>屏幕分享被占用</translation>
    </message>
    <message>
        <source>APP_EMPTY_ID</source>
        <translation>APPID为空</translation>
    </message>
    <message>
        <source>TOKEN_INVALID</source>
        <translation>非法的token</translation>
    </message>
    <message>
        <source>TOKEN_EMPTY</source>
        <translation>token为空</translation>
    </message>
    <message>
        <source>MSG_EMPTY</source>
        <translation>信息内容为空</translation>
    </message>
    <message>
        <source>MSG_NOT_ALLOWED</source>
        <translation>禁止在线互动</translation>
    </message>
    <message>
        <source>HOST_PASSWORD_ERR</source>
        <translation>主持人口令错误</translation>
    </message>
    <message>
        <source>HOST_PERMISSION_DENY</source>
        <translation>权限不足</translation>
    </message>
    <message>
        <source>NETWORK_ERROR</source>
        <translation>网络连接错误！</translation>
    </message>
    <message>
        <source>SIG_PROTOCOL_ERROR</source>
        <translation>信令协议错误</translation>
    </message>
    <message>
        <source>STREAM_INFO_FORMAT_ERROR</source>
        <translation>流信息格式错误</translation>
    </message>
    <message>
        <source>STREAM_INFO_NOT_EXTST</source>
        <translation>流信息不存在</translation>
    </message>
    <message>
        <source>error code : [%1]</source>
        <translation>错误码：[%1]</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>MessageHandleWidget</name>
    <message>
        <source>ExitHandleWidget</source>
        <translation>关闭提示窗口</translation>
    </message>
    <message>
        <source>exit_title</source>
        <translation>关闭提示</translation>
    </message>
    <message>
        <source>exitLabel</source>
        <translation>您确定要退出吗</translation>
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
    <name>MessagePromptWidget</name>
    <message>
        <source>The host has turned off mute</source>
        <translation>主持人已解除全体静音</translation>
    </message>
    <message>
        <source>The host has turned on mute</source>
        <translation>主持人已开启全体静音</translation>
    </message>
    <message>
        <source>The host has opened member text discussion</source>
        <translation>主持人已开启成员文字讨论</translation>
    </message>
    <message>
        <source>The host has closed member text discussion</source>
        <translation>主持人已关闭成员文字讨论</translation>
    </message>
    <message>
        <source>copy success</source>
        <translation>复制成功</translation>
    </message>
    <message>
        <source>Can't share screen currently</source>
        <translation>当前无法共享屏幕</translation>
    </message>
    <message>
        <source>The host has opened layout follow</source>
        <translation>主持人已开启布局跟随</translation>
    </message>
    <message>
        <source>Focus video can't change</source>
        <translation>焦点视频无法更改</translation>
    </message>
    <message>
        <source>Lesson timeout</source>
        <translation>课程已超时</translation>
    </message>
    <message>
        <source>Network interrupt,trying to reconnect...</source>
        <translation>网络中断，正在尝试重新连接...</translation>
    </message>
    <message>
        <source>Network connection successful!</source>
        <translation>网络连接成功！</translation>
    </message>
    <message>
        <source>Network connection timeout, you will login again</source>
        <translation>网络连接超时，请重新登录</translation>
    </message>
    <message>
        <source>Layout follow operation succeeded</source>
        <translation>布局跟随操作成功</translation>
    </message>
    <message>
        <source>Layout follow operation failed</source>
        <translation>布局跟随操作失败</translation>
    </message>
    <message>
        <source>Layout follow is turned on</source>
        <translation>布局跟随已开启</translation>
    </message>
    <message>
        <source>Layout follow is turned off</source>
        <translation>布局跟随已关闭</translation>
    </message>
</context>
<context>
    <name>VideoRenderWidget</name>
    <message>
        <source>PreviewProjector</source>
        <translation>投影</translation>
    </message>
    <message>
        <source>display my stream</source>
        <translation>显示我的视频</translation>
    </message>
    <message>
        <source>hidden my stream</source>
        <translation>隐藏我的视频</translation>
    </message>
    <message>
        <source>Lock User Focus</source>
        <translation>锁定我的焦点</translation>
    </message>
    <message>
        <source>Unlock User Focus</source>
        <translation>解除我的焦点锁定</translation>
    </message>
    <message>
        <source>Lock Room Focus</source>
        <translation>为所有人锁定焦点</translation>
    </message>
    <message>
        <source>Unlock Romo Focus</source>
        <translation>为所有人解除焦点锁定</translation>
    </message>
    <message>
        <source>Full screen display</source>
        <translation>全屏显示</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>显示器</translation>
    </message>
</context>
<context>
    <name>ScreenPreview</name>
    <message>
        <source>Talmire</source>
        <translation>Talmire</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation> 预览</translation>
    </message>
</context>
</TS>
