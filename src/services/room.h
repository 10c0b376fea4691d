#pragma once

#include "base/jsonutil.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

// The joined room's settings as the server sends them under "room", plus the
// fields the client sets itself (id at join, the two close-on-join flags, the
// room password learned by the invite dialog).
struct Room
{
    // Delivery scope of a signalling message, sent as its number under "SCOPE".
    enum Scope : int {
        ScopeRoom = 0, // the whole room ("TO" "all")
        ScopePeer = 1, // one peer ("TO" its id)
    };

    // Tile style of the video area.
    enum VedioStyle : int {
        VedioPlain = 0,   // tiles without margins
        VedioMargins = 1, // tiles inset by the four video margins
    };

    uint32_t id = 0;
    QString roomname;
    QString roomnum;
    QString channelid;
    int roomlayout = 0; // a PositionStyle value
    QString defaultbg;
    QString lessonsbg;
    QString startupbg;
    QString mobilevbg;
    bool canjoin = false;
    bool roomlayoutfollow = false;
    bool isspeakfocus = false;
    bool isrecord = false;
    bool isshowagenda = false;
    uint32_t focuspeer = 0;
    QString focusstream;
    bool hidenocamera = false;
    int videostyle = VedioPlain; // a VedioStyle value
    int videomargintop = 0;
    int videomarginleft = 0;
    int videomarginbottom = 0;
    int videomarginright = 0;
    bool closeMicrophone = false;
    bool closeCamera = false;
    bool shareshowtime = false;
    QString shareusernamefontfamily = QStringLiteral("思源黑体CN Heavy");
    int shareusernamefontsize = 36;
    QString sharesitefontfamily = QStringLiteral("思源黑体CN Bold");
    int sharesitefontsize = 28;
    QString fontcolor = QStringLiteral("#636165");
    int sharedefaultlayout = 3;
    int shareresolution = 1;
    QStringList speakerintro;
    int roomtype = 0;
    QString argtitle = QStringLiteral("");
    QString argcons = QStringLiteral("");
    QString argpros = QStringLiteral("");
    bool useroombg = false;
    QStringList virtualbg;
    QString roompass = QStringLiteral("");
    QString pushstreamurl;

    // Applies a room object in place: only given keys change their fields;
    // id, closeMicrophone, closeCamera and roompass are never touched.
    void fromJson(const json &object);
    // The background address of one kind: 0 defaultbg, 1 lessonsbg, 2 startupbg,
    // 3 mobilevbg; false (nothing changed) for any other kind.
    bool setBackground(int kind, const QString &url);
    // A default room with id from "id" (0 when absent), then fromJson.
    static Room parse(const json &object);

    bool operator==(const Room &other) const;
    bool operator!=(const Room &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(Room)
Q_DECLARE_METATYPE(Room::Scope)
Q_DECLARE_METATYPE(Room::VedioStyle)
