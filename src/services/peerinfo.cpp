/*
 * Keeps one participant's record in step with the JSON sent for it. fromJson applies a whole peer
 * object and reconciles the stream map with its list, while the three stream methods each parse
 * one stream object and act on the map by its streamId. addStream does not overwrite a held
 * record, which is what lets a repeated list leave known streams untouched.
 */
#include "peerinfo.h"

#include <QSet>

void PeerInfo::fromJson(const json &object)
{
    if (!object.is_object()) {
        return;
    }
    JsonRead::get(object, "id", id);
    JsonRead::get(object, "displayname", displayname);
    JsonRead::get(object, "roomid", roomid);
    JsonRead::getFlag(object, "cancamera", cancamera);
    JsonRead::getFlag(object, "canspeak", canspeak);
    JsonRead::getFlag(object, "canshare", canshare);
    JsonRead::getFlag(object, "canwords", canwords);
    JsonRead::get(object, "role", role);

    const auto streamsIt = object.find("streams");
    // null stands for "no streams"; any other non-array value is malformed and skipped.
    if (streamsIt != object.end() && (streamsIt->is_array() || streamsIt->is_null())) {
        QSet<QString> listed;
        if (streamsIt->is_array()) {
            for (const json &stream : *streamsIt) {
                QString streamId;
                if (!JsonRead::get(stream, "streamId", streamId)) {
                    // Without a readable streamId the entry is neither added nor listed, so it
                    // keeps no held stream alive.
                    continue;
                }
                listed.insert(streamId);
                addStream(stream);
            }
        }
        // Drops what the list did not name: with a and b held and b and c listed, c was added
        // above and a goes here. For null nothing was listed, so the map ends empty.
        for (auto it = streams.begin(); it != streams.end();) {
            if (listed.contains(it.key())) {
                ++it;
            } else {
                it = streams.erase(it);
            }
        }
    }

    const auto appdataIt = object.find("appdata");
    if (appdataIt != object.end() && appdataIt->is_string()) {
        appdata = QString::fromStdString(appdataIt->get<std::string>());
    }
}

PeerInfo PeerInfo::parse(const json &object)
{
    PeerInfo peer;
    peer.fromJson(object);
    return peer;
}

TmStreamInfo PeerInfo::addStream(const json &data)
{
    const TmStreamInfo info = TmStreamInfo::parse(data);
    // A stream object without an id names no stream.
    if (!info.streamId.isEmpty() && !streams.contains(info.streamId)) {
        streams.insert(info.streamId, info);
    }
    return info;
}

TmStreamInfo PeerInfo::updateStream(const json &data)
{
    const TmStreamInfo info = TmStreamInfo::parse(data);
    const auto it = streams.find(info.streamId);
    if (it != streams.end()) {
        // Applied to the held record itself; the returned info is parsed from data alone and may
        // differ from it.
        it->fromJson(data);
    }
    return info;
}

TmStreamInfo PeerInfo::removeStream(const json &data)
{
    const TmStreamInfo info = TmStreamInfo::parse(data);
    streams.remove(info.streamId);
    return info;
}

bool PeerInfo::operator==(const PeerInfo &other) const
{
    return id == other.id && displayname == other.displayname && roomid == other.roomid
           && role == other.role && canspeak == other.canspeak && canshare == other.canshare
           && canwords == other.canwords && cancamera == other.cancamera
           && appdata == other.appdata && streams == other.streams;
}
