#pragma once

#include "base/jsonutil.h"

#include <QMetaType>
#include <QString>

#include <cstdint>

// One media stream of a participant.
struct TmStreamInfo
{
    enum StreamEvent : int {
        StreamCreated = 0,
        StreamUpdated = 1,
        StreamClosed = 2,
    };

    static constexpr int kAudioStream = 0;
    static constexpr int kVideoStream = 1;
    static constexpr int kScreenShareStream = 2;

    uint32_t peerid = 0;
    QString streamId;
    int streamType = 0;
    bool paused = false;
    QString appData; // JSON text

    // Sets the fields whose keys are given; everything else stays.
    void fromJson(const json &object);
    // The stream object of the media channel, all five keys.
    json toJson() const;
    static TmStreamInfo parse(const json &object);

    bool operator==(const TmStreamInfo &other) const;
    bool operator!=(const TmStreamInfo &other) const { return !(*this == other); }
};

// A default record filled from a stream object.
TmStreamInfo streamInfoFromJson(const json &object);

Q_DECLARE_METATYPE(TmStreamInfo)
Q_DECLARE_METATYPE(TmStreamInfo::StreamEvent)
