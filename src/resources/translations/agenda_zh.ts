<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AgendaViewItem</name>
    <message>
        <source>chairs</source>
        <translation>主席</translation>
    </message>
    <message>
        <source>hosts</source>
        <translation>主持人</translation>
    </message>
    <message>
        <source>remakers</source>
        <translation>评委</translation>
    </message>
    <message>
        <source> : </source>
        <translation>：</translation>
    </message>
</context>
<context>
    <name>AgendaSpeakerItem</name>
    <message>
        <source>(</source>
        <translation>(</translation>
    </message>
    <message>
        <source>)</source>
        <translation>)</translation>
    </message>
</context>
<context>
    <name>ScheduleWidget</name>
    <message>
        <source>please select your speech</source>
        <translation>请选择您的授课</translation>
    </message>
    <message>
        <source>skip</source>
        <translation>跳过</translation>
    </message>
</context>
<context>
    <name>FloatOperationWidget</name>
    <message>
        <source>Schedule</source>
        <translation>日程</translation>
    </message>
</context>
</TS>
