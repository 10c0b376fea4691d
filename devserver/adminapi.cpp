/*
 * Serves the HTTP routes by which a joined peer administers its own room. Every route passes
 * through route(), which logs the request, checks the access token, finds the caller's peer and
 * room, checks the role and then runs an action with a Call. An action reads its parameters from
 * the JSON body, changes the room or a peer, mostly through DevRoomApi, and answers with ok() or
 * an error reply. Administrator passwords and the request log are shared through the server's
 * DevAdminState; the two authentication actions compare against those passwords to give the caller
 * a host or co-host role.
 */
#include "devserver/adminapi.h"

#include "devserver/agendaapi.h"
#include "devserver/devserver.h"
#include "devserver/roomapi.h"

#include <functional>

namespace {

// These numbers are what DevPeer::role holds and what goes into the "role" field handed to
// updatePeer().
constexpr int kRoleMember = 0;
constexpr int kRoleHost = 1;
constexpr int kRoleCoHost = 2;

// route() itself enforces only Host. For SelfOrHost the target peer is known only from the body,
// so the action must make that check, as setPeerAppData() does.
enum class Access {
    Anyone,     // any joined peer (the authentications)
    Host,       // host or co-host
    SelfOrHost, // the caller's own peer, or any peer for a host or co-host
};

// One admin request, with its joined caller.
struct Call
{
    // Both references are borrowed: api is a local of the route handler, so an action must not
    // keep the Call beyond its own return.
    DevServer &server;
    DevRoomApi &api;
    QString roomnum;
    uint32_t caller = 0;
    // Taken from the caller's role before the action runs; it does not follow a role change the
    // action makes.
    bool host = false;
    json body;

    // Looks the room up by number on each use and dereferences the result. This relies on route()
    // having found the caller's room before it builds the Call.
    DevRoom &room() { return *api.room(roomnum); }
};

using Action = std::function<HttpResponse(Call &call)>;

// "errcode" is written last, so it is 0 even if the given fields carry one. Without fields the
// reply is {"errcode": 0}.
HttpResponse ok(const json &fields = json::object())
{
    json reply = fields;
    reply["errcode"] = 0;
    return HttpResponse::json(reply);
}

HttpResponse badParams(const QString &what)
{
    return DevServer::errorReply(kDevErrParams, what);
}

HttpResponse noPeer()
{
    return DevServer::errorReply(kDevErrPeerNotExist, QStringLiteral("peer not in this room"));
}

bool readFlag(const json &body, const char *key, bool &flag)
{
    return JsonRead::getFlag(body, key, flag);
}

// The peer named by "peerid", in the caller's room.
DevPeer *targetOf(Call &call, uint32_t *id = nullptr)
{
    // A "peerid" that is missing, 0 or not in the caller's room gives nullptr, and *id is then
    // left as it was. So a host can reach only peers of its own room.
    uint32_t peerId = 0;
    if (!JsonRead::get(call.body, "peerid", peerId) || peerId == 0) {
        return nullptr;
    }
    DevRoom &room = call.room();
    // The test must come before the operator[] below, which would insert an empty peer for an
    // unknown id.
    if (!room.peers.contains(peerId)) {
        return nullptr;
    }
    if (id) {
        *id = peerId;
    }
    // The pointer leads into the room's own container, so it must not be used once the peer is
    // removed.
    return &room.peers[peerId];
}

void route(DevServer &server, const QByteArray &method, const QString &path, Access access,
           Action action)
{
    // The handler keeps the server by reference, so the server has to outlive its routes; access
    // and action are copied in.
    server.http().route(method, path, [&server, access, action](const HttpRequest &request) {
        // Logged before the checks, so refused requests show up in the list as well.
        server.state<DevAdminState>().requests.append(
            DevAdminRequest{QString::fromLatin1(request.method), request.path,
                            QString::fromUtf8(request.body)});
        // Zero means that the token is accepted; another value is the error code to answer with.
        if (const int refused = server.accessTokenError(request)) {
            return DevServer::accessTokenRefusal(refused);
        }
        DevRoomApi api(server);
        DevPeer *caller = api.peerOfRequest(request);
        const DevRoom *room = caller ? api.roomOfPeer(caller->id) : nullptr;
        if (!caller || !room) {
            return DevServer::errorReply(kDevErrPeerNotExist, QStringLiteral("not in a room"));
        }
        // Co-hosts count as hosts here, so both pass the Host check and both get call.host set.
        const bool host = caller->role == kRoleHost || caller->role == kRoleCoHost;
        if (access == Access::Host && !host) {
            return DevServer::errorReply(kDevErrHostPermission, QStringLiteral("permission deny"));
        }
        Call call{server, api, room->roomnum, caller->id, host, DevServer::jsonBody(request)};
        return action(call);
    });
}

void adminPost(DevServer &server, const char *path, Action action, Access access = Access::Host)
{
    // The path is given without a leading slash: "peer/camera" becomes
    // "/api/rtc/admin/peer/camera". Unless the caller names another access, the route is for
    // hosts.
    route(server, "POST", QStringLiteral("/api/rtc/admin/%1").arg(QLatin1String(path)), access,
          std::move(action));
}

void adminGet(DevServer &server, const char *path, Action action)
{
    route(server, "GET", QStringLiteral("/api/rtc/admin/%1").arg(QLatin1String(path)), Access::Host,
          std::move(action));
}

// ---------------------------------------------------------------------------
// Participants

HttpResponse authenticate(Call &call, int role)
{
    const QString typed = JsonRead::text(call.body, "adminpass");
    const QString expected = call.server.state<DevAdminState>().adminPasswords.value(call.roomnum);
    // A room without a password yields an empty text from value(). Testing that first refuses the
    // request, where a plain comparison would let an empty "adminpass" match.
    if (expected.isEmpty() || typed != expected) {
        return DevServer::errorReply(kDevErrHostPassword, QStringLiteral("password error"));
    }
    // The role given is the one of the route used, whatever the caller had before: a host that
    // authenticates as co-host goes from role 1 to role 2.
    call.api.updatePeer(call.caller, json{{"role", role}});
    return ok();
}

// Camera, microphone and chat permission: the flag, then the command push.
Action peerCommand(const char *key, const char *pushType)
{
    // The handler keeps the bare pointers, so key and pushType must be string literals or
    // otherwise live as long as the route.
    return [key, pushType](Call &call) {
        uint32_t id = 0;
        DevPeer *target = targetOf(call, &id);
        bool flag = false;
        if (!target) {
            return noPeer();
        }
        if (!readFlag(call.body, key, flag)) {
            return badParams(QStringLiteral("%1 missing").arg(QLatin1String(key)));
        }
        // The flag is written straight into the peer, since this change is announced by its own
        // push type. A key other than the two tested here ends up in canwords.
        if (qstrcmp(key, "cancamera") == 0) {
            target->cancamera = flag;
        } else if (qstrcmp(key, "canspeak") == 0) {
            target->canspeak = flag;
        } else {
            target->canwords = flag;
        }
        // The peer is turned into JSON after the write, so the push carries the new flag. For
        // "canspeak" set to false, the room gets "CMD_PEER_AUDIO" with the whole updated peer.
        const DevRoom &room = call.room();
        call.api.pushToRoom(call.roomnum,
                            json{{"type", pushType}, {"peer", room.peers[id].toJson(room.id)}});
        return ok();
    };
}

// A room-wide permission for every member (hosts and co-hosts keep theirs).
Action roomCommand(const char *key, const char *pushType)
{
    return [key, pushType](Call &call) {
        bool flag = false;
        if (!readFlag(call.body, key, flag)) {
            return badParams(QStringLiteral("%1 missing").arg(QLatin1String(key)));
        }
        // Changes the peers present now; the handler stores nothing in the room itself for peers
        // that join later.
        for (DevPeer &peer : call.room().peers) {
            if (peer.role == kRoleMember) {
                (qstrcmp(key, "canspeak") == 0 ? peer.canspeak : peer.canwords) = flag;
            }
        }
        // One push speaks for all members: "CMD" holds the flag, and no peer list is sent.
        call.api.pushToRoom(call.roomnum, json{{"type", pushType}, {"CMD", flag}});
        return ok();
    };
}

// Notes up to two identities of the peer, its appid and the user id of its connection, and skips
// whichever is empty. The peer stays in the room; removing it is left to the caller.
void blacklist(Call &call, const DevPeer &peer)
{
    DevRoom &room = call.room();
    if (!peer.appid.isEmpty()) {
        room.blacklist.insert(peer.appid);
    }
    // The session can be gone while the peer is still listed, in which case only the appid is
    // noted.
    if (const WsSession *session = call.server.session(peer.connection)) {
        if (!session->userId.isEmpty()) {
            room.blacklist.insert(session->userId);
        }
    }
}

HttpResponse kickOut(Call &call)
{
    uint32_t id = 0;
    DevPeer *target = targetOf(call, &id);
    if (!target) {
        return noPeer();
    }
    bool black = false;
    // "black" is optional, so the result is ignored and a request without it is a plain kick.
    readFlag(call.body, "black", black);
    if (black) {
        // Has to run while the peer still exists, because it reads the peer's appid and
        // connection.
        blacklist(call, *target);
    }
    // The kicked peer hears it too, so that its client leaves.
    call.api.pushToRoom(call.roomnum,
                        json{{"type", "CMD_PEER_OUT"}, {"peer", target->toJson(call.room().id)}});
    // Comes last, as target points into the room's peers and both the blacklisting and the push
    // read it.
    call.api.removePeer(id);
    return ok();
}

HttpResponse closeMeeting(Call &call)
{
    // Pushed before the peers are cleared, since afterwards the room has nobody left to tell.
    call.api.pushToRoom(call.roomnum, json{{"type", "CMD_ALL_CLOSE"}});
    DevRoom &room = call.room();
    for (const DevPeer &peer : qAsConst(room.peers)) {
        if (WsSession *session = call.server.session(peer.connection)) {
            // A session is detached only if it still belongs to this peer; one that has since
            // taken another peer id is left alone.
            if (session->peerId == peer.id) {
                session->peerId = 0;
                session->room.clear();
            }
        }
        call.api.state().dropSerials.remove(peer.id);
    }
    // Only the peers go. The room, its password and its blacklist are not touched here.
    room.peers.clear();
    return ok();
}

HttpResponse setUnionHost(Call &call)
{
    uint32_t id = 0;
    DevPeer *target = targetOf(call, &id);
    bool raise = false;
    if (!target) {
        return noPeer();
    }
    if (!readFlag(call.body, "raise", raise)) {
        return badParams(QStringLiteral("raise missing"));
    }
    // Refused for both values of "raise": raising or lowering the host here would take the host
    // role away without naming a successor. setHost() is the way to move it.
    if (target->role == kRoleHost) {
        return badParams(QStringLiteral("the host is no co-host"));
    }
    // true gives role 2, false gives role 0, so lowering a plain member leaves it a member.
    call.api.updatePeer(id, json{{"role", raise ? kRoleCoHost : kRoleMember}});
    return ok();
}

HttpResponse setHost(Call &call)
{
    uint32_t id = 0;
    // Checked before any role changes, so a wrong "peerid" cannot cost the present host its role.
    if (!targetOf(call, &id)) {
        return noPeer();
    }
    // One host: whoever held the role hands it over.
    QList<uint32_t> previous;
    // The ids are collected first because updatePeer() works on the same peers this loop walks.
    // With peer 5 as host and "peerid" 7, previous is [5]; then 5 gets role 0 and 7 gets role 1.
    for (const DevPeer &peer : qAsConst(call.room().peers)) {
        if (peer.role == kRoleHost && peer.id != id) {
            previous << peer.id;
        }
    }
    for (uint32_t other : previous) {
        // The former host becomes a plain member, not a co-host, and so no longer passes the Host
        // check.
        call.api.updatePeer(other, json{{"role", kRoleMember}});
    }
    call.api.updatePeer(id, json{{"role", kRoleHost}});
    return ok();
}

// ---------------------------------------------------------------------------
// Room

// A room setting taken from one body key and pushed under a room key.
Action roomSetting(const char *bodyKey, const char *roomKey, bool isFlag)
{
    // Builds a patch with a single key: {"joinable": true} on "room/joinAble" becomes {"canjoin":
    // true}. Both key pointers are kept by the handler and must stay valid as long as the route.
    return [bodyKey, roomKey, isFlag](Call &call) {
        json patch = json::object();
        if (isFlag) {
            bool flag = false;
            if (!readFlag(call.body, bodyKey, flag)) {
                return badParams(QStringLiteral("%1 missing").arg(QLatin1String(bodyKey)));
            }
            patch[roomKey] = flag;
        } else {
            int value = 0;
            if (!JsonRead::get(call.body, bodyKey, value)) {
                return badParams(QStringLiteral("%1 missing").arg(QLatin1String(bodyKey)));
            }
            patch[roomKey] = value;
        }
        call.api.updateRoomInfo(call.roomnum, patch);
        return ok();
    };
}

HttpResponse setRoomBackground(Call &call)
{
    // Translates the "type" of the request into the room key, and doubles as the list of accepted
    // types.
    static const QMap<QString, const char *> kKeys = {
        {QStringLiteral("default_bg"), "defaultbg"},
        {QStringLiteral("lessons_bg"), "lessonsbg"},
        {QStringLiteral("start_up_bg"), "startupbg"},
        {QStringLiteral("mobile_vbg"), "mobilevbg"},
    };
    const QString type = JsonRead::text(call.body, "type");
    QString url;
    if (!kKeys.contains(type) || !JsonRead::get(call.body, "url", url)) {
        return badParams(QStringLiteral("type or url"));
    }
    call.api.updateRoomInfo(call.roomnum, json{{kKeys.value(type), url.toStdString()}});
    return ok();
}

HttpResponse setFocus(Call &call)
{
    bool focus = false;
    if (!readFlag(call.body, "focus", focus)) {
        return badParams(QStringLiteral("focus missing"));
    }
    uint32_t id = 0;
    // A peer is needed only to set the focus. Clearing it skips the lookup, so id stays 0 and
    // "focuspeer" 0 is stored, a number targetOf() accepts for no peer.
    if (focus && !targetOf(call, &id)) {
        return noPeer();
    }
    call.api.updateRoomInfo(call.roomnum, json{{"focuspeer", id}});
    return ok();
}

HttpResponse setFocusStream(Call &call)
{
    bool focus = false;
    QString stream;
    if (!readFlag(call.body, "focus", focus)) {
        return badParams(QStringLiteral("focus missing"));
    }
    // "streamid" is required only when the focus is being set; with "focus" false it is not even
    // read.
    if (focus && !JsonRead::get(call.body, "streamid", stream)) {
        return badParams(QStringLiteral("streamid missing"));
    }
    // null tells the clients that no stream is in focus.
    call.api.updateRoomInfo(call.roomnum,
                            json{{"focusstream", focus ? json(stream.toStdString()) : json()}});
    return ok();
}

HttpResponse setVideoMargin(Call &call)
{
    // Empty parts are kept by split(), so "10,,20,0" still counts four parts and is then refused
    // at the second, which is no number.
    const QStringList parts = JsonRead::text(call.body, "margin").split(QLatin1Char(','));
    if (parts.size() != 4) {
        return badParams(QStringLiteral("margin is \"top,left,bottom,right\""));
    }
    // The order must match that of the text: "10, 0, 20, 5" gives top 10, left 0, bottom 20 and
    // right 5.
    const char *keys[] = {"videomargintop", "videomarginleft", "videomarginbottom",
                          "videomarginright"};
    json patch = json::object();
    for (int i = 0; i < 4; ++i) {
        bool number = false;
        const int value = parts.at(i).trimmed().toInt(&number);
        if (!number) {
            return badParams(QStringLiteral("margin is \"top,left,bottom,right\""));
        }
        patch[keys[i]] = value;
    }
    // Reached only when all four numbers were read, so a bad part changes no margin.
    call.api.updateRoomInfo(call.roomnum, patch);
    return ok();
}

HttpResponse setRoomName(Call &call)
{
    const QString name = JsonRead::text(call.body, "roomname");
    if (name.isEmpty()) {
        return badParams(QStringLiteral("roomname missing"));
    }
    call.api.updateRoomInfo(call.roomnum, json{{"roomname", name.toStdString()}});
    return ok();
}

HttpResponse setRoomPassword(Call &call)
{
    // The new password comes under "roomname"; empty removes it.
    QString password;
    // get() tells a missing key from an empty text. That matters here, because the first is an
    // error and the second removes the password.
    if (!JsonRead::get(call.body, "roomname", password)) {
        return badParams(QStringLiteral("roomname missing"));
    }
    call.api.setPassword(call.roomnum, password);
    return ok();
}

// True for exactly "true" or a non-zero integer such as "1". "0", "True", "yes" and an empty text
// give false, as toInt() returns 0 for text that is no number.
bool textFlag(const QString &text)
{
    return text == QLatin1String("true") || text.toInt() != 0;
}

HttpResponse setRoomInfo(Call &call)
{
    json items = json::array();
    json params = json::object();
    // "items" lists the keys to change and "params" holds their texts, for example ["isrecord"]
    // with {"isrecord": "1"}. Keys found only in "params" are ignored.
    if (!JsonRead::get(call.body, "items", items) || !items.is_array()
        || !JsonRead::get(call.body, "params", params) || !params.is_object()) {
        return badParams(QStringLiteral("items and params"));
    }
    json patch = json::object();
    for (const json &item : items) {
        if (!item.is_string()) {
            return badParams(QStringLiteral("items are keys"));
        }
        const std::string key = item.get<std::string>();
        QString value;
        if (!JsonRead::get(params, key.c_str(), value)) {
            return badParams(QStringLiteral("no text for %1").arg(QString::fromStdString(key)));
        }
        if (key == "adminpass") {
            // devSetAdminPassword() takes an empty text as removal, after which no one could
            // authenticate in this room, so it is refused here.
            if (value.isEmpty()) {
                return badParams(QStringLiteral("the admin password cannot be empty"));
            }
            // Both passwords are set as their item is met, since they are kept apart from the room
            // info; the other keys wait in the patch until the list is done.
            devSetAdminPassword(call.server, call.roomnum, value);
        } else if (key == "roompass") {
            call.api.setPassword(call.roomnum, value);
        } else if (key == "isrecord" || key == "isshowagenda" || key == "isspeakfocus") {
            // These keys are stored as booleans although they arrive as text; the remaining keys
            // are stored as the text itself.
            patch[key] = textFlag(value);
        } else {
            patch[key] = value.toStdString();
        }
    }
    // A request that sets only passwords leaves the patch empty and causes no room info update.
    if (!patch.empty()) {
        call.api.updateRoomInfo(call.roomnum, patch);
    }
    return ok();
}

// An unset text goes out as null, not as "".
json textOrNull(const QString &text)
{
    return text.isEmpty() ? json() : json(text.toStdString());
}

HttpResponse roomInfo(Call &call)
{
    const DevRoom &room = call.room();
    json info = json::object();
    info["adminpass"] = textOrNull(call.server.state<DevAdminState>().adminPasswords.value(call.roomnum));
    info["roompass"] = textOrNull(room.password);
    // The flags are answered as 1 or 0, not as true or false.
    for (const char *key : {"isrecord", "isshowagenda", "isspeakfocus"}) {
        bool flag = false;
        JsonRead::getFlag(room.settings, key, flag);
        info[key] = flag ? 1 : 0;
    }
    return ok(json{{"room", info}});
}

HttpResponse roomPassword(Call &call)
{
    return ok(json{{"room", json{{"roompass", textOrNull(call.room().password)}}}});
}

HttpResponse setCurrentPeriod(Call &call)
{
    uint32_t id = 0;
    if (!JsonRead::get(call.body, "bizId", id)) {
        return badParams(QStringLiteral("bizId missing"));
    }
    // setInProgress() also sends the push. It returns false for a room without an agenda as well
    // as for an unknown period.
    if (!DevAgendaApi(call.server).setInProgress(call.roomnum, id)) {
        return badParams(QStringLiteral("no such period"));
    }
    return ok();
}

HttpResponse setPeerAppData(Call &call)
{
    uint32_t id = 0;
    if (!targetOf(call, &id)) {
        return noPeer();
    }
    // This is the check that Access::SelfOrHost leaves to the action: a plain member may write
    // only to its own peer.
    if (id != call.caller && !call.host) {
        return DevServer::errorReply(kDevErrHostPermission, QStringLiteral("permission deny"));
    }
    QString data;
    if (!JsonRead::get(call.body, "appdata", data)) {
        return badParams(QStringLiteral("appdata missing"));
    }
    call.api.updatePeer(id, json{{"appdata", data.toStdString()}});
    return ok();
}

} // namespace

void devSetAdminPassword(DevServer &server, const QString &roomnum, const QString &password)
{
    auto &passwords = server.state<DevAdminState>().adminPasswords;
    // Removing the entry keeps empty passwords out of the map, and authenticate() refuses rooms
    // that have none.
    if (password.isEmpty()) {
        passwords.remove(roomnum);
    } else {
        passwords.insert(roomnum, password);
    }
}

void installAdminApi(DevServer &server)
{
    devSetAdminPassword(server, QString::fromLatin1(kDevSeedRoomNum),
                        QString::fromLatin1(kDevSeedAdminPassword));

    // Open to plain members, because this is where a caller first gets the host role. The token
    // and a joined peer are still required by route().
    adminPost(server, "auth", [](Call &call) { return authenticate(call, kRoleHost); }, Access::Anyone);
    // The client sends this one path with a leading slash, so it arrives doubled.
    for (const char *path : {"/api/rtc/admin/unoinHost", "//api/rtc/admin/unoinHost"}) {
        route(server, "POST", QString::fromLatin1(path), Access::Anyone,
              [](Call &call) { return authenticate(call, kRoleCoHost); });
    }

    adminPost(server, "peer/camera", peerCommand("cancamera", "CMD_PEER_CAMERA"));
    adminPost(server, "peer/audio", peerCommand("canspeak", "CMD_PEER_AUDIO"));
    adminPost(server, "peer/words", peerCommand("canwords", "CMD_PEER_WORDS"));
    adminPost(server, "peer/share", [](Call &call) {
        uint32_t id = 0;
        bool flag = false;
        if (!targetOf(call, &id)) {
            return noPeer();
        }
        if (!readFlag(call.body, "canshare", flag)) {
            return badParams(QStringLiteral("canshare missing"));
        }
        // Unlike camera, audio and words, this flag has no push type of its own, so it goes
        // through updatePeer().
        call.api.updatePeer(id, json{{"canshare", flag}});
        return ok();
    });
    adminPost(server, "peer/name", [](Call &call) {
        uint32_t id = 0;
        if (!targetOf(call, &id)) {
            return noPeer();
        }
        const QString name = JsonRead::text(call.body, "name");
        if (name.isEmpty()) {
            return DevServer::errorReply(kDevErrPeerEmptyName, QStringLiteral("name is empty"));
        }
        call.api.updatePeer(id, json{{"displayname", name.toStdString()}});
        return ok();
    });
    adminPost(server, "room/allWords", roomCommand("canwords", "CMD_ALL_WORDS"));
    adminPost(server, "room/allAudio", roomCommand("canspeak", "CMD_ALL_AUDIO"));
    adminPost(server, "peer/chickout", kickOut);
    adminPost(server, "peer/black", [](Call &call) {
        DevPeer *target = targetOf(call);
        if (!target) {
            return noPeer();
        }
        blacklist(call, *target);
        return ok();
    });
    adminPost(server, "room/closemeeting", closeMeeting);
    adminPost(server, "peer/unionHost", setUnionHost);
    adminPost(server, "peer/host", setHost);

    adminPost(server, "room/name", setRoomName);
    adminPost(server, "room/pass", setRoomPassword);
    adminPost(server, "room/joinAble", roomSetting("joinable", "canjoin", true));
    adminPost(server, "room/setroombg", setRoomBackground);
    adminPost(server, "room/focus", setFocus);
    adminPost(server, "room/focusStream", setFocusStream);
    adminPost(server, "room/layoutFollow", roomSetting("follow", "roomlayoutfollow", true));
    adminPost(server, "room/layout", roomSetting("layout", "roomlayout", false));
    adminPost(server, "room/hideNoCamera", roomSetting("hide", "hidenocamera", true));
    adminPost(server, "room/videoStyle", roomSetting("style", "videostyle", false));
    adminPost(server, "room/videoMargin", setVideoMargin);
    adminPost(server, "room/currentBiz", setCurrentPeriod);
    adminPost(server, "room/setroominfo", setRoomInfo);
    adminGet(server, "room/roominfo", roomInfo);
    adminGet(server, "room/roompwd", roomPassword);

    // Registered with its full path, as it lies outside the "admin/" prefix that adminPost() adds.
    route(server, "POST", QStringLiteral("/api/rtc/peer/appdata"), Access::SelfOrHost, setPeerAppData);
}
