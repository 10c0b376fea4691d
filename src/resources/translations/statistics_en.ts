<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>SubStatisticsPanel</name>
    <message>
        <source>Statistics</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>StatisticsPanel</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>StreamName</source>
        <translation>Stream name</translation>
    </message>
    <message>
        <source>StreamChannel</source>
        <translation>Stream channel</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>Frame rate(f/s)</source>
        <translation>Frame rate(f/s)</translation>
    </message>
    <message>
        <source>Packet loss rate(%)</source>
        <translation>Packet loss rate(%)</translation>
    </message>
    <message>
        <source>Delay(ms)</source>
        <translation>Delay(ms)</translation>
    </message>
    <message>
        <source>Audio Sending</source>
        <translation>Audio sending</translation>
    </message>
</context>
</TS>
