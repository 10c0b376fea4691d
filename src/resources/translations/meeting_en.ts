<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MeetingWidget</name>
    <message>
        <source>Product</source>
        <translation>Room</translation>
    </message>
    <message>
        <source>Talmire</source>
        <translation>Talmire</translation>
    </message>
    <message>
        <source>Closing prompt</source>
        <translation>Tips</translation>
    </message>
    <message>
        <source>Are you sure you want to exit?</source>
        <translation>Are you sure to exit?</translation>
    </message>
</context>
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
</context>
<context>
    <name>ChatMessageWidget</name>
    <message>
        <source>ChatMessageTitle</source>
        <translation>Online interaction</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close window</translation>
    </message>
    <message>
        <source>enter message...</source>
        <translation>Enter message...</translation>
    </message>
    <message>
        <source>The host has closed member text discussion</source>
        <translation>The host has closed online interaction</translation>
    </message>
</context>
<context>
    <name>ParticipantWidget</name>
    <message>
        <source>participantManagement</source>
        <translation>Participants management</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close Window</translation>
    </message>
</context>
</TS>
