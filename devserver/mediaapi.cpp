/*
 * Handles the requests by which a joined peer creates, changes and closes its own streams, kept as
 * JSON objects in the peer's record. A request is checked for membership, then for its shape, then
 * against the streams already held, and no stream changes until these checks pass. After the
 * change the other peers of the room get a push, and the sender gets its reply last. A refusal
 * ends the request without a push.
 */
#include "devserver/mediaapi.h"

#include "devserver/devserver.h"
#include "devserver/roomapi.h"

namespace {

// The values are the numbers on the wire: read from "method" and sent back as "type". The range
// check in setStream() has to follow when one is added.
enum class StreamMethod { Create = 0, Update = 1, Close = 2 };

// The stream keys a client may set; anything else in "data" is not kept.
const char *const kStreamKeys[] = {"streamId", "streamType", "paused", "appData"};

// An empty result stands for a missing or non-string id. Since setStream() refuses empty ids, such
// a record never matches a request.
std::string streamIdOf(const json &stream)
{
    if (!stream.is_object()) {
        return std::string();
    }
    const auto id = stream.find("streamId");
    return id != stream.end() && id->is_string() ? id->get<std::string>() : std::string();
}

json::iterator findStream(json &streams, const std::string &id)
{
    for (auto it = streams.begin(); it != streams.end(); ++it) {
        if (streamIdOf(*it) == id) {
            return it;
        }
    }
    return streams.end();
}

// The owner is skipped, so creating an id again that the peer itself holds is not a conflict.
bool heldByOther(const DevRoom &room, uint32_t owner, const std::string &id)
{
    for (const DevPeer &peer : room.peers) {
        if (peer.id == owner || !peer.streams.is_array()) {
            continue;
        }
        for (const json &stream : peer.streams) {
            if (streamIdOf(stream) == id) {
                return true;
            }
        }
    }
    return false;
}

void setStream(DevServer &server, WsSession &session, const WsRequest &request,
               const WsResponder &respond)
{
    DevRoomApi api(server);
    DevPeer *owner = session.peerId != 0 ? api.peer(session.peerId) : nullptr;
    DevRoom *room = owner ? api.roomOfPeer(owner->id) : nullptr;
    // A peer id in the session is not enough: the peer's record must also name this session as its
    // connection, so a session that the record no longer points to cannot change the streams.
    if (!owner || owner->connection != session.id || !room) {
        respond.error(kDevErrStreamNotInRoom, QStringLiteral("not in a room"));
        return;
    }
    const json &body = request.body;
    const auto method = body.is_object() ? body.find("method") : body.end();
    const auto data = body.is_object() ? body.find("data") : body.end();
    if (!body.is_object() || method == body.end() || !method->is_number_integer()
        || method->get<int64_t>() < 0 || method->get<int64_t>() > 2 || data == body.end()
        || !data->is_object() || !data->contains("streamId") || !(*data)["streamId"].is_string()
        || (*data)["streamId"].get_ref<const std::string &>().empty()) {
        respond.error(kDevErrStreamFormat,
                      QStringLiteral("expected {\"method\": 0|1|2, \"data\": stream object}"));
        return;
    }
    // The 64-bit range check above makes this narrowing harmless; without it a method of
    // 4294967297 would be cut to 1 and taken for an update.
    const auto how = StreamMethod(method->get<int>());
    const std::string id = (*data)["streamId"].get<std::string>();

    json stream = json::object();
    for (const char *key : kStreamKeys) {
        if (data->contains(key)) {
            stream[key] = (*data)[key];
        }
    }
    // Set from the record and absent from kStreamKeys, so a sender cannot pass its stream off as
    // another peer's.
    stream["peerid"] = owner->id;

    if (!owner->streams.is_array()) {
        owner->streams = json::array();
    }
    auto held = findStream(owner->streams, id);
    switch (how) {
    case StreamMethod::Create:
        if (heldByOther(*room, owner->id, id)) {
            respond.error(kDevErrStreamTaken, QStringLiteral("stream id in use by another peer"));
            return;
        }
        if (held == owner->streams.end()) {
            // Keys the client left out get these defaults in the stored stream only. Creating with
            // just "streamId" and "paused": true stores streamType 0 and an empty appData, but the
            // push carries neither.
            json fresh = {{"peerid", owner->id},
                          {"streamId", id},
                          {"streamType", 0},
                          {"paused", false},
                          {"appData", ""}};
            fresh.update(stream);
            owner->streams.push_back(fresh);
        } else {
            held->update(stream);
        }
        break;
    case StreamMethod::Update:
        if (held == owner->streams.end()) {
            respond.error(kDevErrStreamNotExist, QStringLiteral("no such stream"));
            return;
        }
        held->update(stream);
        break;
    case StreamMethod::Close:
        if (held == owner->streams.end()) {
            respond.error(kDevErrStreamNotExist, QStringLiteral("no such stream"));
            return;
        }
        owner->streams.erase(held);
        break;
    }

    const json push = {{"type", int(how)}, {"data", stream}};
    for (const DevPeer &peer : room->peers) {
        if (peer.id != owner->id && peer.connection != 0) {
            server.pushToConnection(peer.connection, push, QStringLiteral("media"));
        }
    }
    respond.ok();
}

} // namespace

void installMediaApi(DevServer &server)
{
    server.onRequest(
        QStringLiteral("media"),
        [&server](WsSession &session, const WsRequest &request, const WsResponder &respond) {
            setStream(server, session, request, respond);
        });
}

// Returns a copy, and an empty array for an unknown peer.
json devPeerStreams(DevServer &server, uint32_t peerId)
{
    DevRoomApi api(server);
    const DevPeer *peer = api.peer(peerId);
    return peer && peer->streams.is_array() ? peer->streams : json::array();
}
