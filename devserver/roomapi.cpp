/*
 * Keeps rooms and their peers in the server's DevRoomsState and answers the calls that join,
 * leave, read and change them. A join passes its checks, then creates a peer or reattaches one the
 * link owns. From then on session.peerId and the peer's connection point at each other, and the
 * HTTP handlers find the caller through that pair. DevRoomApi edits the stored record first and
 * pushes the notice to the room's linked peers afterwards. A closed link leaves its peer without a
 * connection until the grace time runs out. DevRoomApi holds no state of its own, so each handler
 * builds one when called.
 */
#include "devserver/roomapi.h"

#include "devserver/authapi.h"
#include "devserver/devserver.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QTimer>

namespace {

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A room without a password accepts whatever was sent. Otherwise either the clear text or the MD5
// digest is enough, and a wrong "password" still leaves "md5psw" to be tried. Empty values never
// match.
bool passwordAccepted(const DevRoom &room, const json &params)
{
    if (room.password.isEmpty()) {
        return true;
    }
    const QString typed = JsonRead::text(params, "password");
    if (!typed.isEmpty() && typed == room.password) {
        return true;
    }
    const QString digest = JsonRead::text(params, "md5psw");
    // md5Hex gives lowercase digits, so ignoring case lets a client send uppercase ones.
    return !digest.isEmpty() && digest.compare(md5Hex(room.password), Qt::CaseInsensitive) == 0;
}

json peerPush(const char *type, const DevPeer &peer, uint32_t roomId)
{
    return json{{"type", type}, {"peer", peer.toJson(roomId)}};
}

} // namespace

// ---------------------------------------------------------------------------
// Records

json DevPeer::toJson(uint32_t roomId) const
{
    // Token, account, appid, pinfo and connection stay out of this object, because it is sent to
    // the other peers of the room too.
    return json{{"id", id},
                {"displayname", displayname.toStdString()},
                {"roomid", roomId},
                {"role", role},
                {"canspeak", canspeak},
                {"canshare", canshare},
                {"canwords", canwords},
                {"cancamera", cancamera},
                {"appdata", appdata.toStdString()},
                {"streams", streams.is_array() ? streams : json::array()}};
}

// Either match is enough: the token covers a link without an account, the account covers a sign-in
// that brought a new token. Empty values are skipped, or two links without an account would own
// each other's peers. joinRoom must set session.userId before it asks.
bool DevPeer::isOwnedBy(const WsSession &session) const
{
    if (!token.isEmpty() && token == session.token) {
        return true;
    }
    return !account.isEmpty() && account == session.userId;
}

json DevRoom::toJson(bool withPeers) const
{
    // The settings go in first so that the fields written after them win over a setting with the
    // same key.
    json room = settings.is_object() ? settings : json::object();
    room["id"] = id;
    room["roomnum"] = roomnum.toStdString();
    room["roomname"] = roomname.toStdString();
    room["channelid"] = channelid.toStdString();
    room["canjoin"] = canjoin;
    if (withPeers) {
        json peerList = json::array();
        // QMap iterates by key, so peers are listed by ascending id.
        for (const DevPeer &peer : peers) {
            peerList.push_back(peer.toJson(id));
        }
        room["peers"] = peerList;
    }
    return room;
}

// ---------------------------------------------------------------------------
// DevRoomApi

DevRoomApi::DevRoomApi(DevServer &server)
    : m_server(server)
{}

DevRoomsState &DevRoomApi::state()
{
    return m_server.state<DevRoomsState>();
}

// Ids count up from nextRoomId, and the channel id derives from the number: "1234" gives
// "channel-1234". A room already stored under the number is replaced whole, its peers included.
DevRoom &DevRoomApi::addRoom(const QString &roomnum, const QString &roomname,
                             const QString &password, int capacity)
{
    DevRoomsState &s = state();
    DevRoom room;
    room.id = s.nextRoomId++;
    room.roomnum = roomnum;
    room.roomname = roomname.isEmpty() ? roomnum : roomname;
    room.channelid = QStringLiteral("channel-%1").arg(roomnum);
    room.password = password;
    room.capacity = capacity;
    s.rooms.insert(roomnum, room);
    // Returns the stored copy, not the local one, so that a caller can go on setting fields, as
    // installRoomApi does with firstIsHost.
    return s.rooms[roomnum];
}

void DevRoomApi::removeRoom(const QString &roomnum)
{
    DevRoom *r = room(roomnum);
    if (!r) {
        return;
    }
    // The ids are copied because removePeer changes the map. Each removal pushes "MEMBER_OUT" to
    // those still left, so the room itself must stay in the state until the loop is done.
    const QList<uint32_t> ids = r->peers.keys();
    for (uint32_t id : ids) {
        removePeer(id);
    }
    state().rooms.remove(roomnum);
}

DevRoom *DevRoomApi::room(const QString &roomnum)
{
    auto &rooms = state().rooms;
    const auto it = rooms.find(roomnum);
    return it == rooms.end() ? nullptr : &*it;
}

// Searches room by room; a peer id is meant to be in use in one room at a time, which unusedPeerId
// sees to.
DevRoom *DevRoomApi::roomOfPeer(uint32_t peerId)
{
    for (DevRoom &r : state().rooms) {
        if (r.peers.contains(peerId)) {
            return &r;
        }
    }
    return nullptr;
}

DevPeer *DevRoomApi::peer(uint32_t peerId)
{
    DevRoom *r = roomOfPeer(peerId);
    // The pointer leads into the room's map and is void once the peer is removed, so code that
    // removes peers keeps the id instead.
    return r ? &r->peers[peerId] : nullptr;
}

void DevRoomApi::setPassword(const QString &roomnum, const QString &password)
{
    if (DevRoom *r = room(roomnum)) {
        r->password = password;
    }
}

void DevRoomApi::setCapacity(const QString &roomnum, int capacity)
{
    if (DevRoom *r = room(roomnum)) {
        r->capacity = capacity;
    }
}

void DevRoomApi::setCanJoin(const QString &roomnum, bool canjoin)
{
    if (DevRoom *r = room(roomnum)) {
        r->canjoin = canjoin;
    }
}

void DevRoomApi::setPeerGrace(int ms)
{
    state().peerGraceMs = ms;
}

// Sorts each key of the patch to its place: {"canjoin": false, "roomlayout": 2} changes the
// canjoin field and stores roomlayout in settings. An unknown room or a patch that is not an
// object changes nothing and pushes nothing.
void DevRoomApi::updateRoomInfo(const QString &roomnum, const json &patch)
{
    DevRoom *r = room(roomnum);
    if (!r || !patch.is_object()) {
        return;
    }
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.key() == "canjoin") {
            JsonRead::getFlag(patch, "canjoin", r->canjoin);
        } else if (it.key() == "roomname") {
            // "id", "roomnum" and "peers" are not taken from a patch: the number is the key of the
            // rooms map, and peers have their own records.
            JsonRead::get(patch, "roomname", r->roomname);
        } else if (it.key() != "id" && it.key() != "roomnum" && it.key() != "peers") {
            r->settings[it.key()] = it.value();
        }
    }
    // The notice carries the patch as it was passed in, not the whole room.
    pushToRoom(roomnum, json{{"type", "ROOM_INFO_UPDATE"}, {"room", patch}});
}

bool DevRoomApi::updatePeer(uint32_t peerId, const json &patch)
{
    DevRoom *r = roomOfPeer(peerId);
    if (!r || !patch.is_object()) {
        return false;
    }
    DevPeer &p = r->peers[peerId];
    JsonRead::get(patch, "displayname", p.displayname);
    JsonRead::get(patch, "role", p.role);
    JsonRead::getFlag(patch, "canspeak", p.canspeak);
    JsonRead::getFlag(patch, "canshare", p.canshare);
    JsonRead::getFlag(patch, "canwords", p.canwords);
    JsonRead::getFlag(patch, "cancamera", p.cancamera);
    JsonRead::get(patch, "appdata", p.appdata);
    // Sent after the fields are set, so that the push shows the new values. It goes out even when
    // the patch changed nothing.
    pushToRoom(r->roomnum, peerPush("MEMBER_INFO_UPDATE", p, r->id));
    return true;
}

void DevRoomApi::setRole(uint32_t peerId, int role)
{
    updatePeer(peerId, json{{"role", role}});
}

// Removes the record, unlinks its session and then tells the room. Returns false, with no push,
// when no room has the peer.
bool DevRoomApi::removePeer(uint32_t peerId)
{
    DevRoom *r = roomOfPeer(peerId);
    if (!r) {
        return false;
    }
    // take() hands back a copy, which is still needed for the session and the push. The peer is
    // out of the map by then, so it gets no notice of its own leaving.
    const DevPeer p = r->peers.take(peerId);
    state().dropSerials.remove(peerId);
    if (p.connection != 0) {
        if (WsSession *session = m_server.session(p.connection)) {
            // The session is cleared only if it still names this peer; it may have moved on to
            // another one.
            if (session->peerId == peerId) {
                session->peerId = 0;
                session->room.clear();
            }
        }
    }
    pushToRoom(r->roomnum, peerPush("MEMBER_OUT", p, r->id));
    return true;
}

// Returns how many pushes the server accepted. Peers waiting out their grace time have no
// connection and are passed over. unusedPeerId never hands out 0, so the default exceptPeer leaves
// nobody out.
int DevRoomApi::pushToRoom(const QString &roomnum, const json &body, uint32_t exceptPeer)
{
    DevRoom *r = room(roomnum);
    if (!r) {
        return 0;
    }
    int sent = 0;
    for (const DevPeer &p : qAsConst(r->peers)) {
        if (p.id != exceptPeer && p.connection != 0 && m_server.pushToConnection(p.connection, body)) {
            ++sent;
        }
    }
    return sent;
}

// Goes from token to link to peer, and yields the first link that matches. Links that have not
// joined are skipped, so a second link with the same token does not hide the joined one.
DevPeer *DevRoomApi::peerOfRequest(const HttpRequest &request)
{
    const QString token = QString::fromUtf8(request.header("access-token"));
    if (token.isEmpty()) {
        return nullptr;
    }
    for (quint64 id : m_server.connections()) {
        WsSession *session = m_server.session(id);
        if (!session || session->token != token || session->peerId == 0) {
            continue;
        }
        DevPeer *p = peer(session->peerId);
        // The peer must point back at this link, or it has been taken over by another.
        if (p && p->connection == id) {
            return p;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Handlers

namespace {

// Grants the wanted id if no room uses it, else takes the next free number. With 1001 in use and
// nextPeerId at 1001, the loop steps to 1002, returns it and leaves the counter at 1003. Zero is
// skipped because it means "no peer".
uint32_t unusedPeerId(DevRoomApi &api, uint32_t wanted)
{
    DevRoomsState &s = api.state();
    if (wanted != 0 && !api.peer(wanted)) {
        return wanted;
    }
    while (s.nextPeerId == 0 || api.peer(s.nextPeerId)) {
        ++s.nextPeerId;
    }
    return s.nextPeerId++;
}

void joinRoom(DevServer &server, WsSession &session, const WsRequest &request,
              const WsResponder &respond)
{
    DevRoomApi api(server);
    const json params = request.params();
    if (!params.is_object()) {
        respond.error(kDevErrBadRequest, QStringLiteral("params must be an object"));
        return;
    }
    const QString roomnum = JsonRead::text(params, "roomnum");
    const QString displayname = JsonRead::text(params, "displayname");
    if (roomnum.isEmpty()) {
        respond.error(kDevErrRoomEmptyNum, QStringLiteral("room number is empty"));
        return;
    }
    if (displayname.isEmpty()) {
        respond.error(kDevErrPeerEmptyName, QStringLiteral("display name is empty"));
        return;
    }
    DevRoom *room = api.room(roomnum);
    if (!room) {
        respond.error(kDevErrRoomNotExist, QStringLiteral("room does not exist"));
        return;
    }
    // The account signed in through this link's access token, if any.
    session.userId = devAccountOfAccessToken(server, session.token);
    const QString appid = JsonRead::text(params, "appid");
    // Checked ahead of the rejoin test, so a blacklisted owner cannot come back to its peer
    // either.
    if ((!appid.isEmpty() && room->blacklist.contains(appid))
        || (!session.userId.isEmpty() && room->blacklist.contains(session.userId))) {
        respond.error(kDevErrPeerInBlack, QStringLiteral("blacklisted peer"));
        return;
    }
    // 0 stands for no wanted id, which makes the join a new one.
    const uint32_t wantedId = JsonRead::value<uint32_t>(params, "peerid", 0);
    // A rejoin of a peer still in the room (its link dropped, or this link
    // joins again) skips the entry checks and keeps the peer's state. Only its
    // owner may do that: anybody else naming the id is a new peer and passes
    // every check, or a link could take over the host.
    const bool known = wantedId != 0 && room->peers.contains(wantedId);
    const bool rejoin = known && room->peers.value(wantedId).isOwnedBy(session);
    if (known && !rejoin) {
        qWarning().noquote() << "devserver: a link that does not own peer" << wantedId
                             << "names it; joining as a new peer";
    }
    // These checks come before the link gives up its old peer, so a refused join leaves it in the
    // room it was in.
    if (!rejoin) {
        if (!room->canjoin) {
            respond.error(kDevErrRoomCanNotJoin, QStringLiteral("room cannot be joined now"));
            return;
        }
        if (!passwordAccepted(*room, params)) {
            respond.error(kDevErrRoomPassword, QStringLiteral("room password error"));
            return;
        }
        // Peers without a link count too, as their places are held during the grace time. With
        // capacity 2 and two peers, one of them dropped, a newcomer is refused.
        if (room->capacity > 0 && room->peers.size() >= room->capacity) {
            respond.error(kDevErrRoomFull, QStringLiteral("room is full"));
            return;
        }
    }

    // The link gives up whatever other peer it held.
    if (session.peerId != 0 && !(rejoin && session.peerId == wantedId)) {
        // This also frees the id: a link that holds 1001 in one room and joins another with peerid
        // 1001 gets 1001 again from unusedPeerId.
        api.removePeer(session.peerId);
    }
    // removePeer may have replaced the map's storage; look the room up again.
    room = api.room(roomnum);

    DevPeer *peer = nullptr;
    if (rejoin) {
        peer = &room->peers[wantedId];
        // The peer moves to this link. The link that held it is cleared first, so that its later
        // close or requests do not act on the peer.
        if (peer->connection != 0 && peer->connection != session.id) {
            if (WsSession *old = server.session(peer->connection)) {
                old->peerId = 0;
                old->room.clear();
            }
        }
        // Compared before the name is overwritten; the others are told of a rejoin only if the
        // name changed.
        const bool renamed = peer->displayname != displayname;
        peer->connection = session.id;
        peer->displayname = displayname;
        peer->token = session.token;
        // A rejoin matched by token alone may have no account; the one on record is then kept.
        if (!session.userId.isEmpty()) {
            peer->account = session.userId;
        }
        api.state().dropSerials.remove(peer->id);
        if (renamed) {
            api.pushToRoom(roomnum, peerPush("MEMBER_INFO_UPDATE", *peer, room->id), peer->id);
        }
    } else {
        DevPeer fresh;
        fresh.id = unusedPeerId(api, wantedId);
        fresh.displayname = displayname;
        // Evaluated after the link's old peer was removed, so a sole peer that joins its room anew
        // finds it empty and can become host.
        fresh.role = room->firstIsHost && room->peers.isEmpty() ? 1 : 0;
        fresh.connection = session.id;
        fresh.token = session.token;
        fresh.account = session.userId;
        room->peers.insert(fresh.id, fresh);
        // The map holds a copy of fresh, so later changes must go to that copy.
        peer = &room->peers[fresh.id];
        // The newcomer is left out because the reply below gives it the whole room.
        api.pushToRoom(roomnum, peerPush("MEMBER_IN", *peer, room->id), peer->id);
    }
    peer->appid = JsonRead::text(params, "appid");
    peer->pinfo = JsonRead::text(params, "pinfo");
    // Completes the pair with peer->connection; HTTP calls and signalling refuse a peer unless
    // both sides agree.
    session.peerId = peer->id;
    session.room = roomnum;
    respond.ok(json{{"peer", peer->toJson(room->id)}, {"room", room->toJson(true)}});
}

void leaveRoom(DevServer &server, WsSession &session, const WsResponder &respond)
{
    DevRoomApi api(server);
    // A link may still name a peer that is gone; the stale id and room are cleared before the
    // error goes out.
    if (session.peerId == 0 || !api.peer(session.peerId)) {
        session.peerId = 0;
        session.room.clear();
        respond.error(kDevErrPeerNotExist, QStringLiteral("not in a room"));
        return;
    }
    api.removePeer(session.peerId);
    respond.ok();
}

// Ignores a link that has no peer or whose peer now sits on another link. Otherwise the peer loses
// its connection and is removed at once if the grace time is 0 or less, else by a timer.
void linkClosed(DevServer &server, WsSession &session)
{
    DevRoomApi api(server);
    DevPeer *peer = session.peerId != 0 ? api.peer(session.peerId) : nullptr;
    if (!peer || peer->connection != session.id) {
        return;
    }
    peer->connection = 0;
    // The id is copied because removePeer destroys the record, and the timer looks the peer up
    // afresh, as it may be gone by then.
    const uint32_t peerId = peer->id;
    DevRoomsState &state = api.state();
    if (state.peerGraceMs <= 0) {
        api.removePeer(peerId);
        return;
    }
    const quint64 serial = ++state.dropSerials[peerId];
    QPointer<DevServer> guard(&server);
    QTimer::singleShot(state.peerGraceMs, &server, [guard, peerId, serial] {
        if (!guard) {
            return;
        }
        DevRoomApi later(*guard);
        DevPeer *p = later.peer(peerId);
        if (p && p->connection == 0 && later.state().dropSerials.value(peerId) == serial) {
            later.removePeer(peerId);
        }
    });
}

// The HTTP calls act on the caller's own peer: the one joined on the link that
// carries the request's access token.
HttpResponse withOwnPeer(DevServer &server, const HttpRequest &request,
                         const std::function<HttpResponse(DevRoomApi &, DevPeer &)> &action)
{
    // The token is checked first, so a bad one gets the token refusal rather than "not in a room".
    if (const int refused = server.accessTokenError(request)) {
        return DevServer::accessTokenRefusal(refused);
    }
    DevRoomApi api(server);
    DevPeer *peer = api.peerOfRequest(request);
    if (!peer) {
        return DevServer::errorReply(kDevErrPeerNotExist, QStringLiteral("not in a room"));
    }
    return action(api, *peer);
}

// The key serves as both the name in the request body and the name in the peer patch. updatePeer
// then pushes the change to the room, the caller included.
HttpResponse setOwnFlag(DevServer &server, const HttpRequest &request, const char *key)
{
    return withOwnPeer(server, request, [&request, key](DevRoomApi &api, DevPeer &peer) {
        const json body = DevServer::jsonBody(request);
        bool flag = false;
        if (!JsonRead::getFlag(body, key, flag)) {
            return DevServer::errorReply(kDevErrBadRequest, QStringLiteral("%1 missing").arg(key));
        }
        api.updatePeer(peer.id, json{{key, flag}});
        return HttpResponse::json(json{{"errcode", 0}});
    });
}

} // namespace

void installRoomApi(DevServer &server)
{
    DevRoomApi api(server);
    // Without a password or capacity argument the seed room is open and has no limit.
    DevRoom &seed = api.addRoom(QString::fromLatin1(kDevSeedRoomNum),
                                QString::fromUtf8(kDevSeedRoomName));
    seed.firstIsHost = true;

    server.onRequest(QStringLiteral("joinRoom"),
                     [&server](WsSession &session, const WsRequest &request,
                               const WsResponder &respond) {
                         joinRoom(server, session, request, respond);
                     });
    server.onRequest(QStringLiteral("leaveRoom"),
                     [&server](WsSession &session, const WsRequest &, const WsResponder &respond) {
                         leaveRoom(server, session, respond);
                     });
    server.onConnectionClosed([&server](WsSession &session) { linkClosed(server, session); });

    // The room as it is now, for GET as for POST.
    const auto room = [&server](const HttpRequest &request) {
        return withOwnPeer(server, request, [](DevRoomApi &api, DevPeer &peer) {
            // Not null here: withOwnPeer has just found this peer through roomOfPeer.
            const DevRoom *joined = api.roomOfPeer(peer.id);
            return HttpResponse::json(json{{"errcode", 0}, {"room", joined->toJson(true)}});
        });
    };
    server.http().route("GET", QStringLiteral("/api/rtc/room"), room);
    server.http().route("POST", QStringLiteral("/api/rtc/room"), room);
    server.http().route("POST", QStringLiteral("/api/rtc/name"), [&server](const HttpRequest &request) {
        return withOwnPeer(server, request, [&request](DevRoomApi &api, DevPeer &peer) {
            const QString name = JsonRead::text(DevServer::jsonBody(request), "name");
            if (name.isEmpty()) {
                return DevServer::errorReply(kDevErrPeerEmptyName, QStringLiteral("name is empty"));
            }
            api.updatePeer(peer.id, json{{"displayname", name.toStdString()}});
            return HttpResponse::json(json{{"errcode", 0}});
        });
    });
    // The meeting window knocks after every join and rejoin, and again at once
    // when refused, so a joined caller always gets errcode 0.
    server.http().route("GET", QStringLiteral("/api/rtc/room/knock"), [&server](const HttpRequest &request) {
        return withOwnPeer(server, request, [](DevRoomApi &api, DevPeer &peer) {
            api.state().knocks.append(peer.id);
            return HttpResponse::json(json{{"errcode", 0}});
        });
    });
    server.http().route("POST", QStringLiteral("/api/rtc/autio"), [&server](const HttpRequest &request) {
        return setOwnFlag(server, request, "canspeak");
    });
    server.http().route("POST", QStringLiteral("/api/rtc/camera"), [&server](const HttpRequest &request) {
        return setOwnFlag(server, request, "cancamera");
    });
}
