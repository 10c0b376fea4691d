<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MediaSettingWidget</name>
    <message>
        <source>System Seeting Title</source>
        <translation>System panel</translation>
    </message>
</context>
<context>
    <name>SubMeetingManage</name>
    <message>
        <source>MeetingManage</source>
        <translation>Management</translation>
    </message>
    <message>
        <source>Default Forum</source>
        <translation>Default forum</translation>
    </message>
    <message>
        <source>Join Password</source>
        <translation>Join password</translation>
    </message>
    <message>
        <source>Admin Password</source>
        <translation>Admin password</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Show Agenda</source>
        <translation>Show agenda</translation>
    </message>
    <message>
        <source>Speak Focus</source>
        <translation>Speaker focus</translation>
    </message>
    <message>
        <source>Rec Permission</source>
        <translation>Allow recording</translation>
    </message>
    <message>
        <source>setPsw</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Password Length Is 0</source>
        <translation>The admin password cannot be empty</translation>
    </message>
    <message>
        <source>Password Length Out of Range</source>
        <translation>A password has at most 20 digits</translation>
    </message>
    <message>
        <source>Password Format Invaild</source>
        <translation>A password may contain digits only</translation>
    </message>
    <message>
        <source>change default forum successfully</source>
        <translation>Default forum changed</translation>
    </message>
</context>
<context>
    <name>SubRoomAllocationSetting</name>
    <message>
        <source>RoomAllocationSetting</source>
        <translation>Room setting</translation>
    </message>
    <message>
        <source>Roomallocation</source>
        <translation>Room allocation</translation>
    </message>
    <message>
        <source>Start dual display mode</source>
        <translation>Start dual display mode</translation>
    </message>
    <message>
        <source>Default Show Screen</source>
        <translation>Show the shared screen</translation>
    </message>
    <message>
        <source>Default Show Publisher</source>
        <translation>Show the speaker</translation>
    </message>
    <message>
        <source>Default Show Custom</source>
        <translation>Free choice</translation>
    </message>
    <message>
        <source>Is New Message need to be prompted</source>
        <translation>Notify me of new messages</translation>
    </message>
    <message>
        <source>Is Cath Lab</source>
        <translation>This is a catheter lab computer</translation>
    </message>
    <message>
        <source>is director</source>
        <translation>This is the director's computer</translation>
    </message>
    <message>
        <source>enterOrExitPrompt</source>
        <translation>Play a sound when someone joins</translation>
    </message>
    <message>
        <source>New messages are notified</source>
        <translation>You will be notified of new messages</translation>
    </message>
    <message>
        <source>New messages are not notified</source>
        <translation>You will not be notified of new messages</translation>
    </message>
</context>
<context>
    <name>SubVideoRecordSettingPanel</name>
    <message>
        <source>Record Setting</source>
        <translation>Record setting</translation>
    </message>
    <message>
        <source>videoRecordTitle</source>
        <translation>Video record</translation>
    </message>
    <message>
        <source>open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>change_save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Chose Save Directory</source>
        <translation>Chose save directory</translation>
    </message>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <source>Recordings are saved in %1 now.</source>
        <translation>Recordings are saved in %1 now.</translation>
    </message>
</context>
<context>
    <name>SubAboutOurCompany</name>
    <message>
        <source>About US</source>
        <translation>About us</translation>
    </message>
    <message>
        <source>email_address:</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>telephone:</source>
        <translation>Telephone</translation>
    </message>
    <message>
        <source>current_version:</source>
        <translation>Current version</translation>
    </message>
    <message>
        <source>log reports</source>
        <translation>Upload logs</translation>
    </message>
</context>
<context>
    <name>SubScreenShareSetting</name>
    <message>
        <source>Share Setting</source>
        <translation>Share setting</translation>
    </message>
    <message>
        <source>SubScreenShareSetting</source>
        <translation>SubScreenShareSetting</translation>
    </message>
    <message>
        <source>share_setting_title</source>
        <translation>Share setting</translation>
    </message>
    <message>
        <source>show others(Three-screen effective)</source>
        <translation>Show others(only when three-split screen)</translation>
    </message>
    <message>
        <source>system_default</source>
        <translation>Ddefault</translation>
    </message>
    <message>
        <source>Traditional model</source>
        <translation>Traditional model</translation>
    </message>
    <message>
        <source>three_point_screen</source>
        <translation>three_point_screen</translation>
    </message>
    <message>
        <source>full_screen</source>
        <translation>Full screen</translation>
    </message>
</context>
<context>
    <name>SubVideoSettingPanel</name>
    <message>
        <source>Video Setting</source>
        <translation>Video setting</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>High quality</source>
        <translation>High quality</translation>
    </message>
    <message>
        <source>HD image quality</source>
        <translation>HD image quality</translation>
    </message>
    <message>
        <source>Stream control</source>
        <translation>Stream control</translation>
    </message>
    <message>
        <source>Adaptive network</source>
        <translation>Adaptive network</translation>
    </message>
    <message>
        <source>Mirror</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>Local Video Mirror</source>
        <translation>Local video mirror</translation>
    </message>
    <message>
        <source>Video control</source>
        <translation>Video control</translation>
    </message>
    <message>
        <source>Hide non-video participants</source>
        <translation>Hide non-video participants</translation>
    </message>
    <message>
        <source>Beauty control</source>
        <translation>Beauty control</translation>
    </message>
    <message>
        <source>Beauty Open</source>
        <translation>Beauty Open</translation>
    </message>
</context>
</TS>
