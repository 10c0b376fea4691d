#pragma once

#include "base/jsonutil.h"
#include "devserver/errorcodes.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>

class DevServer;
struct HttpRequest;
struct WsSession;

// Rooms and their peers, kept in memory by the development server. Other
// meeting modules (admin, signalling, chat, media) read and change this state
// through DevRoomApi, which also sends the pushes that a change causes.

// The room that every server starts with.
inline constexpr const char kDevSeedRoomNum[] = "1234";
inline constexpr const char kDevSeedRoomName[] = "Development room";
// A peer whose link has gone stays in its room this long, so that the client's
// rejoin (with its peer id) finds it; then it leaves with "MEMBER_OUT".
constexpr int kDevPeerGraceMs = 30000;

struct DevPeer
{
    uint32_t id = 0;
    QString displayname;
    int role = 0; // 0 member, 1 host, 2 co-host
    bool canspeak = true;
    bool canshare = true;
    bool canwords = true;
    bool cancamera = true;
    QString appdata;
    json streams = json::array(); // stream objects, kept by the media module
    quint64 connection = 0;       // the link the peer is on; 0 while it has none
    QString appid;                // the installation identity sent with the join
    QString pinfo;
    // Who owns the peer: the access token of the link that joined it and the
    // account signed in through that token (empty: none). A join that names
    // this peer's id is a rejoin only when it matches one of them.
    QString token;
    QString account;

    bool isOwnedBy(const WsSession &session) const;

    // The peer object of the wire ("id", "displayname", "roomid", "role", the
    // four flags, "appdata", "streams").
    json toJson(uint32_t roomId) const;
};

struct DevRoom
{
    uint32_t id = 0;
    QString roomnum;
    QString roomname;
    QString channelid;
    QString password;      // empty: none; compared in clear or as its MD5 ("md5psw")
    int capacity = 0;      // peers at most; 0: no limit
    bool canjoin = true;   // false: joins are refused with 1003
    bool firstIsHost = false; // the first peer of an empty room becomes host
    // Every other room key the client reads ("roomlayout", "focusstream",
    // "roomlayoutfollow", "isrecord", backgrounds, captions, …), sent as stored.
    json settings = json::object();
    QMap<uint32_t, DevPeer> peers;
    // Installation ids ("appid") and accounts refused with kDevErrPeerInBlack (the admin module fills it).
    QSet<QString> blacklist;

    // The room object of the wire: settings, then "id", "roomnum", "roomname",
    // "channelid", "canjoin", and "peers" when asked. The password is not sent.
    json toJson(bool withPeers = true) const;
};

struct DevRoomsState
{
    QMap<QString, DevRoom> rooms; // by room number
    uint32_t nextRoomId = 1;
    uint32_t nextPeerId = 1001;
    int peerGraceMs = kDevPeerGraceMs;
    // Counts the drops of each peer's link, so that the grace timer of an
    // earlier drop spares a peer that came back and dropped again.
    QHash<uint32_t, quint64> dropSerials;
    QList<uint32_t> knocks; // peers that knocked, in order (for tests)
};

// The in-process API of the room state, for the other modules and for tests.
// Use it on the server's thread (the test thread in tests).
class DevRoomApi
{
public:
    explicit DevRoomApi(DevServer &server);

    DevRoomsState &state();

    // Adds (or replaces) a room; its id and channel id are made up.
    DevRoom &addRoom(const QString &roomnum, const QString &roomname = QString(),
                     const QString &password = QString(), int capacity = 0);
    void removeRoom(const QString &roomnum);
    DevRoom *room(const QString &roomnum);
    DevRoom *roomOfPeer(uint32_t peerId);
    DevPeer *peer(uint32_t peerId);

    void setPassword(const QString &roomnum, const QString &password);
    void setCapacity(const QString &roomnum, int capacity);
    void setCanJoin(const QString &roomnum, bool canjoin);
    // Shortens (tests) the time a peer without a link stays in its room.
    void setPeerGrace(int ms);

    // Changes the room's keys and pushes "ROOM_INFO_UPDATE" with {"room": patch}
    // to every peer in the room ("canjoin" and "roomname" are kept as fields).
    void updateRoomInfo(const QString &roomnum, const json &patch);
    // Changes the peer's keys ("displayname", "role", "canspeak", "canshare",
    // "canwords", "cancamera", "appdata") and pushes "MEMBER_INFO_UPDATE" with the
    // whole peer to every peer in the room, the changed one included.
    bool updatePeer(uint32_t peerId, const json &patch);
    void setRole(uint32_t peerId, int role);
    // Takes the peer out of its room and pushes "MEMBER_OUT" to the others.
    bool removePeer(uint32_t peerId);

    // A notice to every linked peer of the room except `exceptPeer`.
    int pushToRoom(const QString &roomnum, const json &body, uint32_t exceptPeer = 0);
    // The joined peer whose link carries the request's "Access-Token", or null.
    DevPeer *peerOfRequest(const HttpRequest &request);

private:
    DevServer &m_server;
};

// Installs "joinRoom", "leaveRoom", the link hooks and the HTTP routes
// "api/rtc/room", "api/rtc/name", "api/rtc/autio", "api/rtc/camera" and
// "api/rtc/room/knock" (GET; a joined caller is answered with errcode 0), and
// seeds the room kDevSeedRoomNum.
void installRoomApi(DevServer &server);
