/*
 * Reads, writes and compares one stream record; parse() and streamInfoFromJson() start from a
 * default record, while fromJson() updates the one it is called on.
 */
#include "tmstreaminfo.h"

void TmStreamInfo::fromJson(const json &object)
{
    JsonRead::get(object, "peerid", peerid);
    JsonRead::get(object, "streamId", streamId);
    JsonRead::get(object, "streamType", streamType);
    JsonRead::getFlag(object, "paused", paused);
    JsonRead::get(object, "appData", appData);
}

json TmStreamInfo::toJson() const
{
    return json{
        {"peerid", peerid},
        {"streamId", streamId.toStdString()},
        {"streamType", streamType},
        {"paused", paused},
        {"appData", appData.toStdString()},
    };
}

TmStreamInfo TmStreamInfo::parse(const json &object)
{
    TmStreamInfo info;
    info.fromJson(object);
    return info;
}

bool TmStreamInfo::operator==(const TmStreamInfo &other) const
{
    // appData is compared as plain text, so the same JSON with other spacing or key order counts
    // as a difference.
    return peerid == other.peerid && streamId == other.streamId
           && streamType == other.streamType && paused == other.paused
           && appData == other.appData;
}

TmStreamInfo streamInfoFromJson(const json &object)
{
    return TmStreamInfo::parse(object);
}
