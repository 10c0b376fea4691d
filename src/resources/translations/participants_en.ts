<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ParticipantWidget</name>
    <message>
        <source>participantManagement</source>
        <translation>Participants management</translation>
    </message>
    <message>
        <source>ParticipantWidget</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close Window</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Enter a new screen display name</source>
        <translation>Enter a new name</translation>
    </message>
    <message>
        <source>allNotCanSpeak</source>
        <translation>Mute all</translation>
    </message>
    <message>
        <source>allNotCanWords</source>
        <translation>Ban chat</translation>
    </message>
    <message>
        <source>settings</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>Become host</source>
        <translation>Get host permission</translation>
    </message>
    <message>
        <source>Become co-host</source>
        <translation>Become co-host</translation>
    </message>
    <message>
        <source>Lock Meeting</source>
        <translation>Lock Meeting</translation>
    </message>
    <message>
        <source>Unlock Meeting</source>
        <translation>Unlock Meeting</translation>
    </message>
    <message>
        <source>Lift layout follow</source>
        <translation>Close layout follow</translation>
    </message>
    <message>
        <source>Layout follow</source>
        <translation>open Layout follow</translation>
    </message>
    <message>
        <source>Lift all sounds</source>
        <translation>Lift all sounds</translation>
    </message>
    <message>
        <source>Lift all bans</source>
        <translation>Enable online interaction</translation>
    </message>
    <message>
        <source>Lift all hides no camera</source>
        <translation>Lift all hides no camera</translation>
    </message>
    <message>
        <source>Lift screen share</source>
        <translation>Turn off screen sharing</translation>
    </message>
    <message>
        <source>authority management</source>
        <translation>authority management</translation>
    </message>
    <message>
        <source>Enter authorization code</source>
        <translation>Enter authorization code</translation>
    </message>
    <message>
        <source>Lock Meeting </source>
        <translation>Lock Meeting </translation>
    </message>
    <message>
        <source>Can't join after the meeting is locked,are you sure?</source>
        <translation>Can't join after the meeting is locked,are you sure?</translation>
    </message>
    <message>
        <source>Can join after the meeting is unlocked,are you sure?</source>
        <translation>Can join after the meeting is unlocked,are you sure?</translation>
    </message>
</context>
<context>
    <name>UserItemWidget</name>
    <message>
        <source>(hostess)</source>
        <translation>(Host)</translation>
    </message>
    <message>
        <source>(co-host)</source>
        <translation>(Co-host)</translation>
    </message>
    <message>
        <source>mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Require enable microphone</source>
        <translation>Ask to unmute</translation>
    </message>
    <message>
        <source>more</source>
        <translation>More</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>set debate role</source>
        <translation>Set debate role</translation>
    </message>
    <message>
        <source>No role</source>
        <translation>No role</translation>
    </message>
    <message>
        <source>Positive</source>
        <translation>Affirmative</translation>
    </message>
    <message>
        <source>Negative</source>
        <translation>Negative</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Moderator</translation>
    </message>
    <message>
        <source>Enable microphone</source>
        <translation>Enable microphone</translation>
    </message>
    <message>
        <source>Disable camera</source>
        <translation>Disable camera</translation>
    </message>
    <message>
        <source>Require enable camera</source>
        <translation>Ask for camera</translation>
    </message>
    <message>
        <source>Enable camera</source>
        <translation>Enable camera</translation>
    </message>
    <message>
        <source>Set as co-host</source>
        <translation>Set as co-host</translation>
    </message>
    <message>
        <source>Remove co-host permissions</source>
        <translation>Remove co-host</translation>
    </message>
    <message>
        <source>Set host</source>
        <translation>Make host</translation>
    </message>
    <message>
        <source>No rec</source>
        <translation>No recording</translation>
    </message>
    <message>
        <source>Allow rec</source>
        <translation>Allow recording</translation>
    </message>
    <message>
        <source>No live</source>
        <translation>No live</translation>
    </message>
    <message>
        <source>Allow live</source>
        <translation>Allow live</translation>
    </message>
    <message>
        <source>No sharing</source>
        <translation>Forbid sharing</translation>
    </message>
    <message>
        <source>Allow sharing</source>
        <translation>Allow sharing</translation>
    </message>
    <message>
        <source>No chat</source>
        <translation>Forbid chat</translation>
    </message>
    <message>
        <source>Can chat</source>
        <translation>Allow chat</translation>
    </message>
    <message>
        <source>Kick out</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Kill process</source>
        <translation>End client</translation>
    </message>
    <message>
        <source>Set SD video</source>
        <translation>Standard video</translation>
    </message>
    <message>
        <source>Set HD video</source>
        <translation>HD video</translation>
    </message>
    <message>
        <source>Send logs</source>
        <translation>Request logs</translation>
    </message>
</context>
<context>
    <name>KickOutWidget</name>
    <message>
        <source>KickOutWidget</source>
        <translation>Remove participant</translation>
    </message>
    <message>
        <source>Kick out of the room</source>
        <translation>Kick out of the room</translation>
    </message>
    <message>
        <source>Confirm kick</source>
        <translation>Confirm kick</translation>
    </message>
    <message>
        <source>Whether to black the member</source>
        <translation>Whether to block users?</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>Comfirm</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ParticipanSettingWidget</name>
    <message>
        <source>RenameWidget</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Enter a new screen display name</source>
        <translation>Enter a new screen display name</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Return</translation>
    </message>
    <message>
        <source>Please wait while authorizing...</source>
        <translation>Please wait while authorizing...</translation>
    </message>
    <message>
        <source>You are already an administrator</source>
        <translation>You are already an administrator</translation>
    </message>
    <message>
        <source>Authorization failed,please try again</source>
        <translation>Authorization failed,please try again</translation>
    </message>
    <message>
        <source>Authorization succeeded,please close the window</source>
        <translation>Authorization succeeded,please close the window</translation>
    </message>
</context>
</TS>
