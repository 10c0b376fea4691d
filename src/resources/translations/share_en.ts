<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ThumbnailView</name>
    <message>
        <source>ThumbnailView</source>
        <translation>ThumbnailView</translation>
    </message>
    <message>
        <source>Screen sharing</source>
        <translation>Screen sharing</translation>
    </message>
    <message>
        <source>Shared computer audio</source>
        <translation>Shared computer audio</translation>
    </message>
    <message>
        <source>Share the style</source>
        <translation>Share the style</translation>
    </message>
    <message>
        <source>Start Share</source>
        <translation>Start share</translation>
    </message>
    <message>
        <source>Traditional model</source>
        <translation>Traditional model</translation>
    </message>
    <message>
        <source>Three screen</source>
        <translation>Three screen</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Full screen</translation>
    </message>
</context>
<context>
    <name>FloatEdgeShareOpWidget</name>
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
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>Stop Share</source>
        <translation>Stop share</translation>
    </message>
    <message>
        <source>REC</source>
        <translation>REC</translation>
    </message>
    <message>
        <source>room ID</source>
        <translation>Room number</translation>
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
        <source>Audio setting...</source>
        <translation>Audio setting...</translation>
    </message>
    <message>
        <source>Choice Camera</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>Video setting...</source>
        <translation>Video Setting</translation>
    </message>
</context>
<context>
    <name>ScreenCaptureController</name>
    <message>
        <source>Screen sharing could not be started</source>
        <translation>Screen sharing could not be started</translation>
    </message>
    <message>
        <source>Screen sharing ended unexpectedly</source>
        <translation>Screen sharing ended unexpectedly</translation>
    </message>
    <message>
        <source>The shared screen could not be changed; the one shared before is still shared</source>
        <translation>The shared screen could not be changed; the one shared before is still shared</translation>
    </message>
    <message>
        <source>The shared screen cannot be changed now</source>
        <translation>The shared screen cannot be changed now</translation>
    </message>
    <message>
        <source>This display (%1) cannot be captured: screen sharing needs an X11 session</source>
        <translation>This display (%1) cannot be captured: screen sharing needs an X11 session</translation>
    </message>
    <message>
        <source>The recording could not be started</source>
        <translation>The recording could not be started</translation>
    </message>
    <message>
        <source>The live stream could not be started</source>
        <translation>The live stream could not be started</translation>
    </message>
</context>
</TS>
