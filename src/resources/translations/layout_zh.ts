<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PositionFilter</name>
    <message>
        <source>Positive</source>
        <translation>正方</translation>
    </message>
    <message>
        <source>Negative</source>
        <translation>反方</translation>
    </message>
</context>
</TS>
