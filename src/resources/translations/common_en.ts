<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>App</name>
    <message>
        <source>Talmire</source>
        <translation>Talmire</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>network error</source>
        <translation>Network Error</translation>
    </message>
    <message>
        <source>please check your network setting</source>
        <translation>Please check your network</translation>
    </message>
    <message>
        <source>Record Addr:</source>
        <translation>Record Addr:</translation>
    </message>
    <message>
        <source>Record Exception</source>
        <translation>Record Exception</translation>
    </message>
</context>
<context>
    <name>AppUpdateWidget</name>
    <message>
        <source>AppUpdateWidget</source>
        <translation>AppUpdateWidget</translation>
    </message>
</context>
<context>
    <name>UpdateStart</name>
    <message>
        <source>UpdateStart</source>
        <translation>Update start</translation>
    </message>
    <message>
        <source>Give up</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>Update now</translation>
    </message>
    <message>
        <source>New version detected</source>
        <translation>New version detected</translation>
    </message>
</context>
<context>
    <name>Updating</name>
    <message>
        <source>Updating</source>
        <translation>Updating</translation>
    </message>
    <message>
        <source>Downloading, please wait...</source>
        <translation>Downloading, please wait...</translation>
    </message>
    <message>
        <source>Try it now</source>
        <translation>Try it now</translation>
    </message>
    <message>
        <source>Download failed, please try again</source>
        <translation>Download failed, please try again</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>HomePageWidget</name>
    <message>
        <source>Sign out</source>
        <translation>Sign out</translation>
    </message>
</context>
<context>
    <name>ErrorCode</name>
    <message>
        <source>PARAMS_ERR</source>
        <translation>Params error</translation>
    </message>
    <message>
        <source>METHOD_NOT_ALLOWED</source>
        <translation>Method not allowed</translation>
    </message>
    <message>
        <source>CLIENT_INVALID</source>
        <translation>Client invalid</translation>
    </message>
    <message>
        <source>ROOM_EMPTY_NUM</source>
        <translation>Room num is empty</translation>
    </message>
    <message>
        <source>ROOM_NOT_EXIST</source>
        <translation>Room not exist</translation>
    </message>
    <message>
        <source>ROOM_CAN_NOT_JOIN</source>
        <translation>Room cannot enter now</translation>
    </message>
    <message>
        <source>ROOM_PASSWORD_ERR</source>
        <translation>Room password error</translation>
    </message>
    <message>
        <source>ROOM_FULL</source>
        <translation>Room is full</translation>
    </message>
    <message>
        <source>AUTH_UNAUTHORIZED</source>
        <translation>Unauthorized</translation>
    </message>
    <message>
        <source>AUTH_CODE_FAILED</source>
        <translation>Code invalid</translation>
    </message>
    <message>
        <source>AUTH_CODE_ERROR</source>
        <translation>Code error</translation>
    </message>
    <message>
        <source>AUTH_USER_NOT_EXIST</source>
        <translation>User not exist</translation>
    </message>
    <message>
        <source>PEER_EMPTY_NAME</source>
        <translation>Peer's name is empty</translation>
    </message>
    <message>
        <source>PEER_IN_BLACK</source>
        <translation>Blacklisted Peer</translation>
    </message>
    <message>
        <source>PEER_NOT_EXIST</source>
        <translation>Peer not exist</translation>
    </message>
    <message>
        <source>SHARE_NOT_ALLOWED</source>
        <translation>Share action not allowed</translation>
    </message>
    <message>
        <source>SHARE_OCCUPIED</source>
        <translation>Someone is sharing</translation>
    </message>
    <message>
        <source>APP_EMPTY_ID</source>
        <translation>Empty ID</translation>
    </message>
    <message>
        <source>TOKEN_INVALID</source>
        <translation>Token invalid</translation>
    </message>
    <message>
        <source>TOKEN_EMPTY</source>
        <translation>Token empty</translation>
    </message>
    <message>
        <source>MSG_EMPTY</source>
        <translation>Message empty</translation>
    </message>
    <message>
        <source>MSG_NOT_ALLOWED</source>
        <translation>Message not allowed</translation>
    </message>
    <message>
        <source>HOST_PASSWORD_ERR</source>
        <translation>Password error</translation>
    </message>
    <message>
        <source>HOST_PERMISSION_DENY</source>
        <translation>Permission deny</translation>
    </message>
    <message>
        <source>NETWORK_ERROR</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>SIG_PROTOCOL_ERROR</source>
        <translation>Signal protocal error</translation>
    </message>
    <message>
        <source>STREAM_INFO_FORMAT_ERROR</source>
        <translation>Stream info format error</translation>
    </message>
    <message>
        <source>STREAM_INFO_NOT_EXTST</source>
        <translation>Stream info not exist</translation>
    </message>
    <message>
        <source>error code : [%1]</source>
        <translation>Error code[%1]</translation>
    </message>
    <message>
        <source>error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>MessageHandleWidget</name>
    <message>
        <source>ExitHandleWidget</source>
        <translation>ExitHandleWidget</translation>
    </message>
    <message>
        <source>exit_title</source>
        <translation>exit_title</translation>
    </message>
    <message>
        <source>exitLabel</source>
        <translation>exitLabel</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MessagePromptWidget</name>
    <message>
        <source>The host has turned off mute</source>
        <translation>The host has turned off mute</translation>
    </message>
    <message>
        <source>The host has turned on mute</source>
        <translation>The host has turned on mute</translation>
    </message>
    <message>
        <source>The host has opened member text discussion</source>
        <translation>The host has opened member text discussion</translation>
    </message>
    <message>
        <source>The host has closed member text discussion</source>
        <translation>The host has closed member text discussion</translation>
    </message>
    <message>
        <source>copy success</source>
        <translation>Copied successfully</translation>
    </message>
    <message>
        <source>Can't share screen currently</source>
        <translation>Can't share screen currently</translation>
    </message>
    <message>
        <source>The host has opened layout follow</source>
        <translation>The host has opened layout follow</translation>
    </message>
    <message>
        <source>Focus video can't change</source>
        <translation>Focus video can't change</translation>
    </message>
    <message>
        <source>Lesson timeout</source>
        <translation>Lesson timeout</translation>
    </message>
    <message>
        <source>Network interrupt,trying to reconnect...</source>
        <translation>Network interrupted, trying to reconnect...</translation>
    </message>
    <message>
        <source>Network connection successful!</source>
        <translation>Network connection successful!</translation>
    </message>
    <message>
        <source>Network connection timeout, you will login again</source>
        <translation>Network connection timed out, please sign in again</translation>
    </message>
    <message>
        <source>Layout follow operation succeeded</source>
        <translation>Layout follow operation succeeded</translation>
    </message>
    <message>
        <source>Layout follow operation failed</source>
        <translation>Layout follow operation failed</translation>
    </message>
    <message>
        <source>Layout follow is turned on</source>
        <translation>Layout follow is turned on</translation>
    </message>
    <message>
        <source>Layout follow is turned off</source>
        <translation>Layout follow is turned off</translation>
    </message>
</context>
<context>
    <name>VideoRenderWidget</name>
    <message>
        <source>PreviewProjector</source>
        <translation>Projector</translation>
    </message>
    <message>
        <source>display my stream</source>
        <translation>Show My Video</translation>
    </message>
    <message>
        <source>hidden my stream</source>
        <translation>Hide My Video</translation>
    </message>
    <message>
        <source>Lock User Focus</source>
        <translation>Lock Focus for Me</translation>
    </message>
    <message>
        <source>Unlock User Focus</source>
        <translation>Unlock Focus for Me</translation>
    </message>
    <message>
        <source>Lock Room Focus</source>
        <translation>Lock Focus for Everyone</translation>
    </message>
    <message>
        <source>Unlock Romo Focus</source>
        <translation>Unlock Focus for Everyone</translation>
    </message>
    <message>
        <source>Full screen display</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Display</translation>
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
        <translation> Preview</translation>
    </message>
</context>
</TS>
