/*
 * Translates a meeting between the struct and the server's JSON record; parse and toJson must use
 * the same keys, or a field is lost on the way back.
 */
#include "meetinginfo.h"

MeetingInfo MeetingInfo::parse(const json &object)
{
    // Starts from the struct's defaults, so a join switch that no read sets stays true.
    MeetingInfo info;
    JsonRead::get(object, "theme", info.theme);
    JsonRead::get(object, "start_time", info.startTime);
    JsonRead::get(object, "end_time", info.endTime);
    JsonRead::get(object, "members", info.members);
    JsonRead::get(object, "lecture_microphone", info.lectureMicrophoneOn);
    JsonRead::get(object, "lecture_camera", info.lectureCameraOn);
    JsonRead::get(object, "class_microphone", info.classMicrophoneOn);
    JsonRead::get(object, "class_camera", info.classCameraOn);
    return info;
}

json MeetingInfo::toJson() const
{
    // toStdString yields UTF-8, the encoding the JSON library expects; an empty start time is sent
    // as an empty string.
    return json{{"theme", theme.toStdString()},
                {"start_time", startTime.toStdString()},
                {"end_time", endTime.toStdString()},
                {"members", members.toStdString()},
                {"lecture_microphone", lectureMicrophoneOn},
                {"lecture_camera", lectureCameraOn},
                {"class_microphone", classMicrophoneOn},
                {"class_camera", classCameraOn}};
}
