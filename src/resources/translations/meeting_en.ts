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
</TS>
