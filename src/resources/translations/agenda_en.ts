<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AgendaViewItem</name>
    <message>
        <source>chairs</source>
        <translation>chairs</translation>
    </message>
    <message>
        <source>hosts</source>
        <translation>hosts</translation>
    </message>
    <message>
        <source>remakers</source>
        <translation>remakers</translation>
    </message>
    <message>
        <source> : </source>
        <translation> : </translation>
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
        <translation>Please select your speech</translation>
    </message>
    <message>
        <source>skip</source>
        <translation>Skip</translation>
    </message>
</context>
<context>
    <name>FloatOperationWidget</name>
    <message>
        <source>Schedule</source>
        <translation>Schedule</translation>
    </message>
</context>
</TS>
