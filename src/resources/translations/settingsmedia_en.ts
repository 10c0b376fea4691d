<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>SubAudioSettingPanel</name>
    <message>
        <source>Audio Setting</source>
        <translation>Audio setting</translation>
    </message>
    <message>
        <source>Input Device</source>
        <translation>Input device</translation>
    </message>
    <message>
        <source>Output Device</source>
        <translation>Output device</translation>
    </message>
    <message>
        <source>inpuTest</source>
        <translation>Input test</translation>
    </message>
    <message>
        <source>inputTestButton</source>
        <translation>Input test</translation>
    </message>
    <message>
        <source>outputTest</source>
        <translation>Output test</translation>
    </message>
    <message>
        <source>Stop Test</source>
        <translation>Stop test</translation>
    </message>
    <message>
        <source>outputLevel</source>
        <translation>Output level</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>SubBackgroundSetting</name>
    <message>
        <source>courseBackgroudSetting</source>
        <translation>Course backgroud setting</translation>
    </message>
    <message>
        <source>SubBackgroundSetting</source>
        <translation>SubBackgroundSetting</translation>
    </message>
    <message>
        <source>Default Background</source>
        <translation>Default Background</translation>
    </message>
    <message>
        <source>Lesson Background</source>
        <translation>Lesson Background</translation>
    </message>
    <message>
        <source>Mobile Background</source>
        <translation>Mobile Background</translation>
    </message>
    <message>
        <source>lookover</source>
        <translation>Explore...</translation>
    </message>
    <message>
        <source>upload</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Upload background</source>
        <translation>Upload background</translation>
    </message>
    <message>
        <source>video(*.bmp *.jpg *.jpeg *.png)</source>
        <translation>video(*.bmp *.jpg *.jpeg *.png)</translation>
    </message>
    <message>
        <source>default size</source>
        <translation>default size</translation>
    </message>
    <message>
        <source>mobile size</source>
        <translation>mobile size</translation>
    </message>
    <message>
        <source>The file is no readable picture, or it is larger than %1 MB.</source>
        <translation>The file is no readable picture, or it is larger than %1 MB.</translation>
    </message>
    <message>
        <source>The picture could not be uploaded.</source>
        <translation>The picture could not be uploaded.</translation>
    </message>
    <message>
        <source>The server did not take the picture (error %1).</source>
        <translation>The server did not take the picture (error %1).</translation>
    </message>
</context>
</TS>
