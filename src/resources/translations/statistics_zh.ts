<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>SubStatisticsPanel</name>
    <message>
        <source>Statistics</source>
        <translation>统计项</translation>
    </message>
    <message>
        <source>video</source>
        <translation>视频</translation>
    </message>
    <message>
        <source>audio</source>
        <translation>音频</translation>
    </message>
    <message>
        <source>StreamName</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>StreamChannel</source>
        <translation>通道名称</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>分辨率</translation>
    </message>
    <message>
        <source>Frame rate(f/s)</source>
        <translation>帧率(f/s)</translation>
    </message>
    <message>
        <source>Bit rate(kb/s)</source>
        <translation>码率(kb/s)</translation>
    </message>
    <message>
        <source>Packet loss rate(%)</source>
        <translation>丢包率(%)</translation>
    </message>
    <message>
        <source>Delay(ms)</source>
        <translation>延迟(ms)</translation>
    </message>
    <message>
        <source>Video sending</source>
        <translation>视频发送</translation>
    </message>
    <message>
        <source>Video receiving</source>
        <translation>视频接收</translation>
    </message>
    <message>
        <source>Audio Sending</source>
        <translation>音频发送</translation>
    </message>
    <message>
        <source>Audio receiving</source>
        <translation>音频接收</translation>
    </message>
</context>
</TS>
