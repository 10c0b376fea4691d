#pragma once

#include "base/jsonutil.h"
#include "devserver/errorcodes.h"

#include <QList>
#include <QMap>
#include <QString>

class DevServer;

// Host administration of the development server: the HTTP routes under
// "api/rtc/admin/" (and "api/rtc/peer/appdata"). A caller is the joined peer
// whose link carries the request's "Access-Token". Every route but the two
// authentications is refused with kDevErrHostPermission unless the caller is
// host (role 1) or co-host (role 2) of its room.

// The administrator password of the development room.
inline constexpr const char kDevSeedAdminPassword[] = "admin123";

// One admin request as it arrived, for tests.
struct DevAdminRequest
{
    QString method; // "GET" or "POST"
    QString path;   // as sent, e.g. "//api/rtc/admin/unoinHost"
    QString body;   // the raw body text
};

struct DevAdminState
{
    QMap<QString, QString> adminPasswords; // by room number; none: authentication refused
    QList<DevAdminRequest> requests;
};

// Installs the routes:
//   auth, unoinHost            {"adminpass"}       role 1 / role 2, "MEMBER_INFO_UPDATE"
//   peer/camera|audio|words    {"peerid", flag}    "CMD_PEER_CAMERA|AUDIO|WORDS"
//   peer/share, peer/name      {"peerid", …}       "MEMBER_INFO_UPDATE"
//   room/allWords|allAudio     {flag}              members only, "CMD_ALL_WORDS|AUDIO" {"CMD": flag}
//   peer/chickout              {"peerid","black"}  "CMD_PEER_OUT", peer removed (black: blacklisted)
//   peer/black                 {"peerid"}          blacklisted, stays in the room
//   room/closemeeting          null                "CMD_ALL_CLOSE", every peer removed
//   room/name, joinAble, setroombg, focus, focusStream, layoutFollow, layout,
//   hideNoCamera, videoStyle, videoMargin ("top,left,bottom,right")   "ROOM_INFO_UPDATE"
//   room/pass                  {"roomname": password}                  no push
//   peer/unionHost, peer/host  role changes, "MEMBER_INFO_UPDATE"
//   room/currentBiz            {"bizId"}           "ROOM_PERIODS_SET_INPROGRESS"
//   room/setroominfo           {"items","params"}  passwords, flags, other keys
//   room/roominfo, room/roompwd (GET)
//   api/rtc/peer/appdata       own peer, or any peer for hosts
// and sets kDevSeedAdminPassword for the development room.
void installAdminApi(DevServer &server);

// Sets (or with an empty text removes) a room's administrator password.
void devSetAdminPassword(DevServer &server, const QString &roomnum, const QString &password);
