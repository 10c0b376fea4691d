/*
 * Keeps the chat messages of each room in memory, serves them as history and pushes new and
 * deleted ones to the peers. Both endpoints pass through withOwnPeer(), which finds the caller's
 * peer and room from the request, so the handlers deal only with callers who are in a room.
 * History and pushes apply the same visibleTo() test, which keeps them in agreement about who sees
 * a message. devChatDelete() is the way for other server code to take a message back by its id.
 */
#include "devserver/chatapi.h"

#include "devserver/devserver.h"
#include "devserver/roomapi.h"

#include <QDateTime>

#include <limits>

namespace {

void pushToViewers(DevServer &server, const DevRoom &room, const DevChatMessage &message,
                   const char *type)
{
    const json push = {{"type", type}, {"message", message.toJson()}};
    for (const DevPeer &peer : room.peers) {
        // A peer whose connection is 0 has no link to push to and is passed over.
        if (peer.connection != 0 && message.visibleTo(peer.id)) {
            server.pushToConnection(peer.connection, push);
        }
    }
}

// The action gets references, valid for the call only, and is not run unless both peer and room
// were found.
HttpResponse withOwnPeer(DevServer &server, const HttpRequest &request,
                         const std::function<HttpResponse(DevRoom &, DevPeer &)> &action)
{
    if (const int refused = server.accessTokenError(request)) {
        return DevServer::accessTokenRefusal(refused);
    }
    DevRoomApi api(server);
    DevPeer *peer = api.peerOfRequest(request);
    DevRoom *room = peer ? api.roomOfPeer(peer->id) : nullptr;
    if (!peer || !room) {
        return DevServer::errorReply(kDevErrChatNotInRoom, QStringLiteral("not in a room"));
    }
    return action(*room, *peer);
}

HttpResponse history(DevServer &server, const HttpRequest &request)
{
    return withOwnPeer(server, request, [&server](DevRoom &room, DevPeer &peer) {
        json msgs = json::array();
        // value() gives an empty list for a room without messages and adds no entry, so the answer
        // is then an empty "msgs" array.
        for (const DevChatMessage &message :
             server.state<DevChatState>().rooms.value(room.roomnum)) {
            if (message.visibleTo(peer.id)) {
                msgs.push_back(message.toJson());
            }
        }
        return HttpResponse::json(json{{"errcode", 0}, {"msgs", msgs}});
    });
}

HttpResponse post(DevServer &server, const HttpRequest &request)
{
    return withOwnPeer(server, request, [&server, &request](DevRoom &room, DevPeer &peer) {
        const json body = DevServer::jsonBody(request);
        const QString content = JsonRead::text(body, "content");
        if (content.isEmpty()) {
            return DevServer::errorReply(kDevErrChatEmpty, QStringLiteral("content is empty"));
        }
        const auto topeer = body.is_object() ? body.find("topeer") : body.end();
        uint32_t to = 0;
        if (body.is_object() && topeer != body.end()) {
            // The range is checked before the cast because 4294967296 would become 0 as a
            // uint32_t, and 0 is what a message without "topeer" has: it names no single peer.
            if (!topeer->is_number_integer() || topeer->get<int64_t>() < 0
                || topeer->get<int64_t>() > int64_t(std::numeric_limits<uint32_t>::max())) {
                return DevServer::errorReply(kDevErrBadRequest,
                                             QStringLiteral("topeer must be a peer id"));
            }
            to = uint32_t(topeer->get<int64_t>());
        }
        if (to != 0 && !room.peers.contains(to)) {
            return DevServer::errorReply(kDevErrChatNotInRoom,
                                         QStringLiteral("peer %1 is not in the room").arg(to));
        }
        if (!peer.canwords) {
            return DevServer::errorReply(kDevErrChatForbidden,
                                         QStringLiteral("chat is not allowed"));
        }
        DevChatState &chat = server.state<DevChatState>();
        DevChatMessage message;
        // One counter serves all rooms, and a refused message takes no number from it.
        message.id = chat.nextId++;
        message.from = peer.id;
        message.topeer = to;
        message.title = content;
        message.nickname = peer.displayname;
        message.inputtime = QDateTime::fromSecsSinceEpoch(server.now(), Qt::UTC)
                                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // The first message of a room creates its list here. Storing comes before pushing, so a
        // peer that reacts to the push finds the message in the history.
        chat.rooms[room.roomnum].append(message);
        pushToViewers(server, room, message, "MSG_TEXT_CREATED");
        return HttpResponse::json(json{{"errcode", 0}, {"id", message.id}});
    });
}

} // namespace

// The text arrives as "content" but leaves as "title", and "peerid" is the sender.
json DevChatMessage::toJson() const
{
    return json{{"id", id},
                {"title", title.toStdString()},
                {"nickname", nickname.toStdString()},
                {"inputtime", inputtime.toStdString()},
                {"topeer", topeer},
                {"peerid", from}};
}

void installChatApi(DevServer &server)
{
    server.http().route("GET", QStringLiteral("/api/rtc/msgHistory"),
                        [&server](const HttpRequest &request) { return history(server, request); });
    server.http().route("POST", QStringLiteral("/api/rtc/message"),
                        [&server](const HttpRequest &request) { return post(server, request); });
}

bool devChatDelete(DevServer &server, const QString &roomnum, int id)
{
    DevChatState &chat = server.state<DevChatState>();
    auto it = chat.rooms.find(roomnum);
    if (it == chat.rooms.end()) {
        return false;
    }
    QList<DevChatMessage> &messages = it.value();
    for (int i = 0; i < messages.size(); ++i) {
        if (messages.at(i).id == id) {
            // Taken out as a copy, since the push still needs its addressee and sender to pick the
            // viewers. If the room is gone, the message is deleted without a push and the result
            // is still true.
            const DevChatMessage message = messages.takeAt(i);
            if (const DevRoom *room = DevRoomApi(server).room(roomnum)) {
                pushToViewers(server, *room, message, "MSG_TEXT_DELETED");
            }
            return true;
        }
    }
    return false;
}
