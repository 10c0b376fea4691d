/*
 * Applies one agenda period's JSON to a Period and compares periods field by field. Running
 * fromJson again updates the record in place, but the speakers are rebuilt as a whole whenever an
 * array is given.
 */
#include "period.h"

void Period::fromJson(const json &object)
{
    if (!object.is_object()) {
        return;
    }
    // bizid follows id only when an id was read, so an object without one leaves bizid as it was.
    if (JsonRead::get(object, "id", id)) {
        bizid = id;
    }
    JsonRead::get(object, "title", title);
    JsonRead::get(object, "date", date);
    JsonRead::get(object, "datetime", datetime);
    JsonRead::get(object, "chairsname", chairsname);
    JsonRead::get(object, "hostsname", hostsname);
    JsonRead::get(object, "remarksname", remarksname);
    JsonRead::get(object, "chairs", chairs);
    JsonRead::get(object, "hosts", hosts);
    JsonRead::get(object, "remarks", remarks);
    JsonRead::get(object, "inprogress", inprogress);

    json list;
    if (JsonRead::get(object, "speakers", list) && list.is_array()) {
        speakers.clear();
        // For an array of an object, a number and another object, the keys are 0 and 2.
        uint32_t position = 0;
        for (const json &entry : list) {
            // The key is the array position, so a malformed entry still uses up its slot.
            if (entry.is_object()) {
                speakers.insert(position, Speaker::parse(entry));
            }
            ++position;
        }
    }
}

Period Period::parse(const json &object)
{
    Period period;
    period.fromJson(object);
    return period;
}

bool Period::operator==(const Period &o) const
{
    return id == o.id && bizid == o.bizid && title == o.title && date == o.date
           && datetime == o.datetime && chairsname == o.chairsname && hostsname == o.hostsname
           && remarksname == o.remarksname && chairs == o.chairs && hosts == o.hosts
           && remarks == o.remarks && speakers == o.speakers && inprogress == o.inprogress;
}
