/*
 * Converts a Speaker to and from JSON and compares two of them. The JSON library finds the free
 * functions from_json() and to_json() by argument type; they go through parse() and toJson(), so a
 * new field has to be added to the member functions and to operator== only.
 */
#include "speaker.h"

namespace {
json stringArray(const QStringList &list)
{
    // Starting from json::array() makes an empty list come out as [] and not as null.
    json array = json::array();
    for (const QString &entry : list) {
        array.push_back(entry.toStdString());
    }
    return array;
}
} // namespace

void Speaker::fromJson(const json &object)
{
    if (!object.is_object()) {
        return;
    }
    JsonRead::get(object, "id", id);
    JsonRead::get(object, "title", title);
    JsonRead::get(object, "titleen", titleen);
    JsonRead::get(object, "speakers", speakers);
    JsonRead::get(object, "speaktime", speaktime);
    JsonRead::get(object, "description", description);
    JsonRead::get(object, "speakersen", speakersen);
    JsonRead::get(object, "unit", unit);
    JsonRead::get(object, "displaystyle", displaystyle);
    JsonRead::get(object, "speakerintro", speakerintro);
    // Read whenever present; a null or non-number is malformed and skipped.
    const auto start = object.find("starttime");
    // A boolean passes as well as a number. With "starttime" null or "9" as text, starttime keeps
    // the value it had.
    if (start != object.end() && (start->is_number() || start->is_boolean())) {
        JsonRead::get(object, "starttime", starttime);
    }
    JsonRead::get(object, "disabled", disabled);
}

json Speaker::toJson() const
{
    return json{
        {"id", id},
        {"title", title.toStdString()},
        {"titleen", titleen.toStdString()},
        {"speakers", speakers.toStdString()},
        {"speaktime", speaktime.toStdString()},
        {"description", description.toStdString()},
        {"speakersen", speakersen.toStdString()},
        {"displaystyle", displaystyle},
        {"unit", unit.toStdString()},
        {"starttime", starttime},
        {"speakerintro", stringArray(speakerintro)},
    };
}

Speaker Speaker::parse(const json &object)
{
    // Starts from a default record, so nothing of an earlier speaker shows through.
    Speaker speaker;
    speaker.fromJson(object);
    return speaker;
}

bool Speaker::operator==(const Speaker &o) const
{
    // disabled counts here although toJson() omits it: a speaker with disabled 1, written and
    // parsed back, has 0 and compares unequal.
    return id == o.id && title == o.title && titleen == o.titleen && speakers == o.speakers
           && speaktime == o.speaktime && description == o.description
           && speakersen == o.speakersen && displaystyle == o.displaystyle && unit == o.unit
           && speakerintro == o.speakerintro && disabled == o.disabled
           && starttime == o.starttime;
}

void from_json(const json &object, Speaker &speaker)
{
    speaker = Speaker::parse(object);
}

void to_json(json &object, const Speaker &speaker)
{
    object = speaker.toJson();
}
