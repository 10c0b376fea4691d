#pragma once

#include <QMetaType>
#include <QString>

// A meeting as the scheduling dialog hands it to the home page. An empty
// startTime marks a meeting without a time limit.
struct MeetingInfo
{
    QString theme;
    // "yyyy/MM/dd hh:mm", or empty when not chosen.
    QString startTime;
    QString endTime;
    QString members;
    QString hostCode;
    QString lectureCode;
    // How lecture and class members join; the dialog's boxes start checked.
    bool lectureMicrophoneOn = true;
    bool lectureCameraOn = true;
    bool classMicrophoneOn = true;
    bool classCameraOn = true;
};

Q_DECLARE_METATYPE(MeetingInfo)
