#pragma once

#include "base/jsonutil.h"

#include <QList>
#include <QMetaType>
#include <QString>

// A scheduled meeting: what the scheduling dialog hands to the home page and
// what the account's meeting list on the server holds. An empty startTime
// marks a meeting without a time limit.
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

    // The server's record of a meeting ("theme", "start_time", "end_time",
    // "members" and the four join switches). The host and lecture codes stay
    // on this machine: the list is read back by every sign-in of the account.
    static MeetingInfo parse(const json &object);
    json toJson() const;
};

Q_DECLARE_METATYPE(MeetingInfo)
