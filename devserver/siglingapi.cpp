/*
 * Passes "signalling" requests from a joined peer to one peer or to all linked peers of the same
 * room. relay checks the sender first, then the message format, then the addressee, and answers
 * with an error at the first failure. It stores nothing; rooms and links are looked up through
 * DevRoomApi for each message.
 */
#include "devserver/siglingapi.h"

#include "devserver/devserver.h"
#include "devserver/roomapi.h"

namespace {

// The joined peer on this link, or null.
DevPeer *senderOf(DevRoomApi &api, const WsSession &session)
{
    if (session.peerId == 0) {
        return nullptr;
    }
    DevPeer *peer = api.peer(session.peerId);
    // Both sides must agree, since the peer may have moved to another link.
    return peer && peer->connection == session.id ? peer : nullptr;
}

// Accepts whole numbers from 1 to 4294967295. The range is checked before the cast, which would
// turn 4294967296 into 0. Unsigned values come first because is_number_integer() is true for them
// as well.
bool readPeerId(const json &value, uint32_t &id)
{
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v == 0 || v > 0xffffffffULL) {
            return false;
        }
        id = uint32_t(v);
        return true;
    }
    if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        if (v <= 0 || v > 0xffffffffLL) {
            return false;
        }
        id = uint32_t(v);
        return true;
    }
    return false;
}

void relay(DevServer &server, WsSession &session, const WsRequest &request,
           const WsResponder &respond)
{
    DevRoomApi api(server);
    DevPeer *sender = senderOf(api, session);
    if (!sender) {
        respond.error(kDevErrSiglingNoTarget, QStringLiteral("not in a room"));
        return;
    }
    // A copy, since FROM is written into it.
    json message = request.body;
    if (!message.is_object() || !message.contains("CMD") || !message["CMD"].is_string()) {
        respond.error(kDevErrSiglingFormat, QStringLiteral("a signalling message needs a text CMD"));
        return;
    }
    // Only the type of SCOPE is checked; its value travels on unread.
    const auto scope = message.find("SCOPE");
    if (scope == message.end() || !scope->is_number_integer()) {
        respond.error(kDevErrSiglingFormat, QStringLiteral("SCOPE must be an integer"));
        return;
    }
    // Nobody speaks for another peer: the sender is the peer of this link.
    message["FROM"] = sender->id;

    const DevRoom *room = api.roomOfPeer(sender->id);
    if (!room) {
        respond.error(kDevErrSiglingNoTarget, QStringLiteral("not in a room"));
        return;
    }
    // A missing TO becomes null here and ends in the format error below.
    const json &to = message["TO"];
    if (to.is_string() && to.get_ref<const std::string &>() == "all") {
        // The sender gets its own message back too.
        for (const DevPeer &peer : room->peers) {
            if (peer.connection != 0) {
                server.pushToConnection(peer.connection, message, QStringLiteral("signalling"));
            }
        }
        respond.ok();
        return;
    }
    uint32_t target = 0;
    if (!readPeerId(to, target)) {
        respond.error(kDevErrSiglingFormat, QStringLiteral("TO must be \"all\" or a peer id"));
        return;
    }
    const auto addressee = room->peers.constFind(target);
    if (addressee == room->peers.constEnd()) {
        respond.error(kDevErrSiglingNoTarget,
                      QStringLiteral("peer %1 is not in room %2").arg(target).arg(room->roomnum));
        return;
    }
    // A peer in its grace time is still in the room: the message is dropped, yet the sender gets
    // an ok.
    if (addressee->connection != 0) {
        server.pushToConnection(addressee->connection, message, QStringLiteral("signalling"));
    }
    respond.ok();
}

} // namespace

void installSiglingApi(DevServer &server)
{
    server.onRequest(
        QStringLiteral("signalling"),
        [&server](WsSession &session, const WsRequest &request, const WsResponder &respond) {
            relay(server, session, request, respond);
        });
}
