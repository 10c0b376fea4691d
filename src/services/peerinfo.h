#pragma once

#include "base/jsonutil.h"
#include "services/tmstreaminfo.h"

#include <QMap>
#include <QMetaType>
#include <QString>

#include <cstdint>

// One participant of the room.
struct PeerInfo
{
    static constexpr int kRoleMember = 0;
    static constexpr int kRoleHost = 1;
    static constexpr int kRoleCoHost = 2;

    uint32_t id = 0;
    QString displayname;
    uint32_t roomid = 0;
    int role = kRoleMember;
    bool canspeak = false;
    bool canshare = false;
    bool canwords = true;
    bool cancamera = true;
    QString appdata;
    QMap<QString, TmStreamInfo> streams; // by stream id

    // Applies a peer object in place. "streams", when present, leaves exactly
    // the listed streams (known ones keep their stored values).
    void fromJson(const json &object);
    static PeerInfo parse(const json &object);

    // Inserts the parsed stream unless its id is already held; returns the parsed record.
    TmStreamInfo addStream(const json &data);
    // Applies the stream object to the held stream of that id; returns the parsed record.
    TmStreamInfo updateStream(const json &data);
    // Removes the held stream of that id; returns the parsed record.
    TmStreamInfo removeStream(const json &data);

    bool operator==(const PeerInfo &other) const;
    bool operator!=(const PeerInfo &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(PeerInfo)
