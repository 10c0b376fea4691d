<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MediaSettingWidget</name>
    <message>
        <source>System Seeting Title</source>
        <translation>系统设置</translation>
    </message>
</context>
<context>
    <name>SubMeetingManage</name>
    <message>
        <source>MeetingManage</source>
        <translation>会议管理</translation>
    </message>
    <message>
        <source>Default Forum</source>
        <translation>默认论坛</translation>
    </message>
    <message>
        <source>Join Password</source>
        <translation>参会密码</translation>
    </message>
    <message>
        <source>Admin Password</source>
        <translation>管理员密码</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>Show Agenda</source>
        <translation>显示日程</translation>
    </message>
    <message>
        <source>Speak Focus</source>
        <translation>自动焦点</translation>
    </message>
    <message>
        <source>Rec Permission</source>
        <translation>允许录制</translation>
    </message>
    <message>
        <source>setPsw</source>
        <translation>修改密码</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Password Length Is 0</source>
        <translation>管理员密码不能为空</translation>
    </message>
    <message>
        <source>Password Length Out of Range</source>
        <translation>密码长度不能大于20</translation>
    </message>
    <message>
        <source>Password Format Invaild</source>
        <translation>密码格式只能是数字</translation>
    </message>
    <message>
        <source>change default forum successfully</source>
        <translation>修改默认论坛成功</translation>
    </message>
</context>
<context>
    <name>SubRoomAllocationSetting</name>
    <message>
        <source>RoomAllocationSetting</source>
        <translation>会议设置</translation>
    </message>
    <message>
        <source>Roomallocation</source>
        <translation>房间配置</translation>
    </message>
    <message>
        <source>Start dual display mode</source>
        <translation>启动双显示器模式</translation>
    </message>
    <message>
        <source>Default Show Screen</source>
        <translation>默认显示屏幕分享</translation>
    </message>
    <message>
        <source>Default Show Publisher</source>
        <translation>默认显示讲课人</translation>
    </message>
    <message>
        <source>Default Show Custom</source>
        <translation>默认自由订阅</translation>
    </message>
    <message>
        <source>Is New Message need to be prompted</source>
        <translation>新消息是否需要提醒</translation>
    </message>
    <message>
        <source>Is Cath Lab</source>
        <translation>是否为导管室电脑</translation>
    </message>
    <message>
        <source>is director</source>
        <translation>是否为导播电脑</translation>
    </message>
    <message>
        <source>enterOrExitPrompt</source>
        <translation>有人加入时播放提示音</translation>
    </message>
    <message>
        <source>New messages are notified</source>
        <translation>新消息将会提醒</translation>
    </message>
    <message>
        <source>New messages are not notified</source>
        <translation>新消息不再提醒</translation>
    </message>
</context>
<context>
    <name>SubVideoRecordSettingPanel</name>
    <message>
        <source>Record Setting</source>
        <translation>录制设置</translation>
    </message>
    <message>
        <source>videoRecordTitle</source>
        <translation>本地录制位置</translation>
    </message>
    <message>
        <source>open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>change_save</source>
        <translation>更改保存位置</translation>
    </message>
    <message>
        <source>Chose Save Directory</source>
        <translation>选择保存目录</translation>
    </message>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>无法创建文件夹 %1</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 不是文件夹</translation>
    </message>
    <message>
        <source>Recordings are saved in %1 now.</source>
        <translation>录制文件现在保存在 %1。</translation>
    </message>
</context>
<context>
    <name>SubAboutOurCompany</name>
    <message>
        <source>About US</source>
        <translation>关于我们</translation>
    </message>
    <message>
        <source>email_address:</source>
        <translation>邮箱：</translation>
    </message>
    <message>
        <source>telephone:</source>
        <translation>电话：</translation>
    </message>
    <message>
        <source>current_version:</source>
        <translation>当前版本：</translation>
    </message>
    <message>
        <source>log reports</source>
        <translation>上传日志</translation>
    </message>
</context>
<context>
    <name>SubScreenShareSetting</name>
    <message>
        <source>Share Setting</source>
        <translation>共享屏幕</translation>
    </message>
    <message>
        <source>SubScreenShareSetting</source>
        <translation>SubScreenShareSetting</translation>
    </message>
    <message>
        <source>share_setting_title</source>
        <translation>共享屏幕展示样式</translation>
    </message>
    <message>
        <source>show others(Three-screen effective)</source>
        <translation>显示其他人（三分屏有效）</translation>
    </message>
    <message>
        <source>system_default</source>
        <translation>系统默认（建议选用）</translation>
    </message>
    <message>
        <source>Traditional model</source>
        <translation>传统模式</translation>
    </message>
    <message>
        <source>three_point_screen</source>
        <translation>三分屏</translation>
    </message>
    <message>
        <source>full_screen</source>
        <translation>全屏</translation>
    </message>
</context>
<context>
    <name>SubVideoSettingPanel</name>
    <message>
        <source>Video Setting</source>
        <translation>视频设置</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像头列表</translation>
    </message>
    <message>
        <source>High quality</source>
        <translation>开启高清画质</translation>
    </message>
    <message>
        <source>HD image quality</source>
        <translation>高清画质</translation>
    </message>
    <message>
        <source>Stream control</source>
        <translation>流控制</translation>
    </message>
    <message>
        <source>Adaptive network</source>
        <translation>自适应网络</translation>
    </message>
    <message>
        <source>Mirror</source>
        <translation>视频镜像</translation>
    </message>
    <message>
        <source>Local Video Mirror</source>
        <translation>开启本地视频镜像</translation>
    </message>
    <message>
        <source>Video control</source>
        <translation>视频控制</translation>
    </message>
    <message>
        <source>Hide non-video participants</source>
        <translation>隐藏非视频参会者</translation>
    </message>
    <message>
        <source>Beauty control</source>
        <translation>美颜</translation>
    </message>
    <message>
        <source>Beauty Open</source>
        <translation>开启美颜</translation>
    </message>
</context>
</TS>
