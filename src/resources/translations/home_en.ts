<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ConferenceArrangementWidget</name>
    <message>
        <source>Time begin</source>
        <translation>Start time</translation>
    </message>
    <message>
        <source>Time end</source>
        <translation>End time</translation>
    </message>
    <message>
        <source>ArrangeMeeting</source>
        <translation>Schedule a meeting</translation>
    </message>
    <message>
        <source>For example: the conference created by Li Ming</source>
        <translation>For example: the conference created by Li Ming</translation>
    </message>
    <message>
        <source>MeetingTheme</source>
        <translation>Meeting theme</translation>
    </message>
    <message>
        <source>MeetingTime</source>
        <translation>Meeting time</translation>
    </message>
    <message>
        <source>Unlimited meeting time</source>
        <translation>Unlimited meeting time</translation>
    </message>
    <message>
        <source>Search for mobile phone or membership number</source>
        <translation>Search for mobile phone or membership number</translation>
    </message>
    <message>
        <source>Attending members</source>
        <translation>Attending members</translation>
    </message>
    <message>
        <source>have chosen</source>
        <translation>Chosen</translation>
    </message>
    <message>
        <source>people</source>
        <translation>people</translation>
    </message>
    <message>
        <source>For example: 627384</source>
        <translation>For example: 627384</translation>
    </message>
    <message>
        <source>Host code</source>
        <translation>Host code</translation>
    </message>
    <message>
        <source>Please enter your password</source>
        <translation>Please enter the password</translation>
    </message>
    <message>
        <source>Lecture code</source>
        <translation>Lecture code</translation>
    </message>
    <message>
        <source>options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>The default status of equipment when participating members join the meeting</source>
        <translation>The default state of the devices when members join the meeting</translation>
    </message>
    <message>
        <source>Members of the lecture</source>
        <translation>Lecture members</translation>
    </message>
    <message>
        <source>Class members</source>
        <translation>Class members</translation>
    </message>
    <message>
        <source>OpenCamera</source>
        <translation>Camera on</translation>
    </message>
    <message>
        <source>OpenMicrophone</source>
        <translation>Microphone on</translation>
    </message>
    <message>
        <source>Cancle</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Arrange the meeting</source>
        <translation>Schedule</translation>
    </message>
</context>
<context>
    <name>UserInfoDialog</name>
    <message>
        <source>Li Ming</source>
        <translation>Li Ming</translation>
    </message>
    <message>
        <source>Personal information</source>
        <translation>Personal information</translation>
    </message>
    <message>
        <source>Account security</source>
        <translation>Account security</translation>
    </message>
    <message>
        <source>Logged out</source>
        <translation>Log out</translation>
    </message>
</context>
<context>
    <name>LongMeetingItem</name>
    <message>
        <source>joinmeeting</source>
        <translation>Join in meeting</translation>
    </message>
</context>
<context>
    <name>ShortMeetingItem</name>
    <message>
        <source>joinmeeting</source>
        <translation>Join meeting</translation>
    </message>
</context>
<context>
    <name>ShortMeetingView</name>
    <message>
        <source>DateMonth</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>DateDay</source>
        <translation>Date</translation>
    </message>
</context>
</TS>
