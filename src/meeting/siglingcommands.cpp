/*
 * Translates between the JSON messages that the clients relay and typed structs. A receiver calls
 * SiglingEnvelope::read, tests the command and, where rights matter, mayCommand, and then passes
 * the body to the matching reader, whose valid flag or kind tells whether the result may be used.
 * The builders write bodies with the keys that the readers expect. No state is kept between calls.
 * Types are tested before a value is taken out, because the json getters throw on a mismatch.
 */
#include "meeting/siglingcommands.h"

namespace {

// The key is absent, or holds a value that the typed reader accepts. A key of
// another type makes the whole body invalid.
template<typename T>
bool readOptional(const json &body, const char *key, T &field)
{
    // An absent key and a null value count alike: the field keeps its default and the body stays
    // valid.
    if (!body.is_object() || !body.contains(key) || body.at(key).is_null()) {
        return true;
    }
    return JsonRead::get(body, key, field);
}

// A key that holds a string, empty strings included ("ShareStreamId": "").
bool readText(const json &body, const char *key, QString &field)
{
    if (!body.is_object() || !body.contains(key) || body.at(key).is_null()) {
        return true;
    }
    const json &value = body.at(key);
    if (!value.is_string()) {
        return false;
    }
    field = QString::fromStdString(value.get<std::string>());
    return true;
}

} // namespace

SiglingEnvelope SiglingEnvelope::read(const json &message)
{
    SiglingEnvelope envelope;
    // Anything but an object gives an envelope without command, sender or addressee, so
    // isAddressedTo and mayCommand both answer false.
    if (!message.is_object()) {
        return envelope;
    }
    envelope.cmd = JsonRead::text(message, "CMD");
    if (message.contains("BODY")) {
        // A "BODY" of null still counts as present; it is the body readers that turn down what is
        // no object.
        envelope.hasBody = true;
        envelope.body = message.at("BODY");
    }
    auto from = message.find("FROM");
    // An id written as text or as a float such as 12.0 is not taken as a sender.
    if (from != message.end() && from->is_number_integer()) {
        envelope.hasFrom = JsonRead::get(message, "FROM", envelope.from);
    }
    auto to = message.find("TO");
    if (to != message.end()) {
        if (to->is_string()) {
            // Only the exact text "all" means the room. Any other text, "12" included, leaves the
            // addressee Missing and the message is for nobody.
            envelope.addressee
                = to->get<std::string>() == "all" ? Addressee::Room : Addressee::Missing;
        } else if (to->is_number_integer() && JsonRead::get(message, "TO", envelope.to)) {
            envelope.addressee = Addressee::Peer;
        }
    }
    return envelope;
}

bool SiglingEnvelope::isAddressedTo(uint32_t selfId) const
{
    // The id counts only when a peer address was read; the default 0 in "to" must not match a
    // selfId of 0.
    return addressee == Addressee::Room || (addressee == Addressee::Peer && to == selfId);
}

bool SiglingEnvelope::mayCommand(const QMap<uint32_t, PeerInfo> &peers, uint32_t selfId) const
{
    if (!hasFrom || !isAddressedTo(selfId)) {
        return false;
    }
    // The role comes from the given peer list and not from the message; a sender missing from the
    // list is refused.
    auto sender = peers.constFind(from);
    return sender != peers.constEnd()
           && (sender->role == PeerInfo::kRoleHost || sender->role == PeerInfo::kRoleCoHost);
}

namespace SiglingBody {

DeviceMessage readDevice(const json &body)
{
    DeviceMessage message;
    if (!body.is_object()) {
        return message;
    }
    const QString type = JsonRead::text(body, "type");
    if (type == QLatin1String("request")) {
        message.kind = DeviceMessage::Kind::Request;
    } else if (type == QLatin1String("response")) {
        const QString action = JsonRead::text(body, "action");
        if (action == QLatin1String("accept")) {
            message.kind = DeviceMessage::Kind::Accept;
        } else if (action == QLatin1String("reject")) {
            message.kind = DeviceMessage::Kind::Reject;
        } else {
            // An answer with an unknown action stays apart from Invalid, which is kept for a body
            // whose type is neither request nor response.
            message.kind = DeviceMessage::Kind::OtherResponse;
        }
    }
    return message;
}

json deviceRequest()
{
    return json{{"type", "request"}, {"action", "enable"}};
}

json deviceAnswer(bool accept)
{
    return json{{"type", "response"}, {"action", accept ? "accept" : "reject"}};
}

Clarity readClarity(const json &body)
{
    Clarity clarity;
    if (!isRequest(body)) {
        return clarity;
    }
    auto action = body.find("action");
    if (action != body.end() && action->is_number()) {
        clarity.valid = JsonRead::get(body, "action", clarity.action);
    }
    return clarity;
}

json clarity(int action)
{
    return json{{"type", "request"}, {"action", action}};
}

bool isRequest(const json &body)
{
    return body.is_object() && JsonRead::text(body, "type") == QLatin1String("request");
}

json sendLogs()
{
    return json{{"type", "request"}};
}

ShareUpdate readShareUpdate(const json &body)
{
    ShareUpdate update;
    if (!body.is_object()) {
        return update;
    }
    // The chain stops at the first key of a wrong type, so earlier fields may be filled although
    // valid is false. An absent "ShareStyle" leaves style at -1.
    update.valid = readOptional(body, "ShareStatus", update.status)
                   && readText(body, "ShareStreamId", update.streamId)
                   && readOptional(body, "ShareStyle", update.style)
                   && readText(body, "ShareSpeaker", update.speaker)
                   && readText(body, "ShareContentText", update.content);
    return update;
}

json shareEnd(const QString &streamId)
{
    return json{{"ShareStatus", 0}, {"ShareStreamId", streamId.toStdString()}};
}

LockFocus readLockFocus(const json &body)
{
    LockFocus lock;
    if (!body.is_object()) {
        return lock;
    }
    lock.valid = readOptional(body, "FocusStatus", lock.status)
                 && readText(body, "FocusStreamId", lock.streamId);
    return lock;
}

json lockFocus(const QString &streamId)
{
    // The status follows from the id: a stream id gives 1, an empty one gives 0 and releases the
    // lock.
    return json{{"FocusStatus", streamId.isEmpty() ? 0 : 1},
                {"FocusStreamId", streamId.toStdString()}};
}

Subscribe readSubscribe(const json &body)
{
    Subscribe subscribe;
    if (!body.is_object()) {
        return subscribe;
    }
    auto status = body.find("status");
    auto streamId = body.find("streamId");
    // Both keys are required, unlike in the readers with optional keys: a missing status would
    // read as 0, which ends a subscription.
    if (status == body.end() || !status->is_number() || streamId == body.end()
        || !streamId->is_string()) {
        return subscribe;
    }
    subscribe.valid = JsonRead::get(body, "status", subscribe.status);
    subscribe.streamId = QString::fromStdString(streamId->get<std::string>());
    return subscribe;
}

json subscribe(int status, uint32_t peerId, const QString &streamId)
{
    // readSubscribe does not look at "peerId"; the receiver takes the subscriber from the
    // envelope's sender.
    return json{{"status", status}, {"peerId", peerId}, {"streamId", streamId.toStdString()}};
}

} // namespace SiglingBody
