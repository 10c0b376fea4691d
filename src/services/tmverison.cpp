/*
 * Reads an update record from JSON, settling updatetype when none is given, and compares two
 * records.
 */
#include "tmverison.h"

void TmVerison::fromJson(const json &object)
{
    if (!object.is_object()) {
        return;
    }
    JsonRead::get(object, "appintro", appintro);
    JsonRead::get(object, "platform", platform);
    JsonRead::get(object, "version", version);
    JsonRead::get(object, "file", file);
    // An absent type overwrites the old one: a record holding 1 goes to 3.
    const auto type = object.find("updatetype");
    if (type == object.end() || type->is_null()) {
        updatetype = kDefaultUpdateType;
    } else {
        JsonRead::get(object, "updatetype", updatetype);
    }
}

TmVerison TmVerison::parse(const json &object)
{
    TmVerison version;
    // Needed for input that is no object: fromJson() then returns early and the member's initial 0
    // would remain.
    version.updatetype = kDefaultUpdateType;
    version.fromJson(object);
    return version;
}

bool TmVerison::operator==(const TmVerison &o) const
{
    return appintro == o.appintro && platform == o.platform && version == o.version
           && file == o.file && updatetype == o.updatetype;
}
