<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>SubAudioSettingPanel</name>
    <message>
        <source>Audio Setting</source>
        <translation>音频设置</translation>
    </message>
    <message>
        <source>Input Device</source>
        <translation>音频输入</translation>
    </message>
    <message>
        <source>Output Device</source>
        <translation>音频输出</translation>
    </message>
    <message>
        <source>inpuTest</source>
        <translation>麦克风检测</translation>
    </message>
    <message>
        <source>inputTestButton</source>
        <translation>麦克风检测</translation>
    </message>
    <message>
        <source>outputTest</source>
        <translation>扬声器检测</translation>
    </message>
    <message>
        <source>Stop Test</source>
        <translation>停止检测</translation>
    </message>
    <message>
        <source>outputLevel</source>
        <translation>输出等级：</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>音量：</translation>
    </message>
</context>
<context>
    <name>SubBackgroundSetting</name>
    <message>
        <source>courseBackgroudSetting</source>
        <translation>背景设置</translation>
    </message>
    <message>
        <source>SubBackgroundSetting</source>
        <translation>背景设置</translation>
    </message>
    <message>
        <source>Default Background</source>
        <translation>默认背景</translation>
    </message>
    <message>
        <source>Lesson Background</source>
        <translation>讲课背景</translation>
    </message>
    <message>
        <source>Mobile Background</source>
        <translation>手机背景</translation>
    </message>
    <message>
        <source>lookover</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>Upload background</source>
        <translation>上传背景图片</translation>
    </message>
    <message>
        <source>video(*.bmp *.jpg *.jpeg *.png)</source>
        <translation>视频(*.bmp *.jpg *.jpeg *.png)</translation>
    </message>
    <message>
        <source>default size</source>
        <translation>建议尺寸1920x1080,体积小于1M</translation>
    </message>
    <message>
        <source>mobile size</source>
        <translation>建议尺寸1080x1920,体积小于1M</translation>
    </message>
    <message>
        <source>The file is no readable picture, or it is larger than %1 MB.</source>
        <translation>所选文件不是可读取的图片，或大于%1 MB。</translation>
    </message>
    <message>
        <source>The picture could not be uploaded.</source>
        <translation>图片未能上传。</translation>
    </message>
    <message>
        <source>The server did not take the picture (error %1).</source>
        <translation>服务器未接受该图片（错误 %1）。</translation>
    </message>
</context>
</TS>
