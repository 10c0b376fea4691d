<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>FloatFullScreenWidget</name>
    <message>
        <source>FullScreen</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>ExitFull</source>
        <translation>Exit full screen</translation>
    </message>
    <message>
        <source>Entry full screen</source>
        <translation>Full screen</translation>
    </message>
</context>
<context>
    <name>FloatOperationWidget</name>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>Participant</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>Invite</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>interface_layout</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>float_left</source>
        <translation>Left floating</translation>
    </message>
    <message>
        <source>float_tiling</source>
        <translation>Tiling floating</translation>
    </message>
    <message>
        <source>float_top</source>
        <translation>Top floating</translation>
    </message>
    <message>
        <source>float_right</source>
        <translation>Right floating</translation>
    </message>
    <message>
        <source>float_round</source>
        <translation>Surround</translation>
    </message>
    <message>
        <source>Choice Microphone</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>Choice Speaker</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Choice Camera</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>Audio setting...</source>
        <translation>Audio setting...</translation>
    </message>
    <message>
        <source>Video setting...</source>
        <translation>Video setting...</translation>
    </message>
    <message>
        <source>Meeting Setting...</source>
        <translation>Meeting Setting...</translation>
    </message>
</context>
</TS>
