/*
 * Takes a room's settings from JSON, changes single backgrounds and compares rooms. parse builds a
 * fresh Room, reads the id itself and leaves the rest to fromJson, which can also run on a Room
 * already in use to apply an update. Two keys have rules of their own there: a missing useroombg
 * still changes its field, and virtualbg is replaced as a whole.
 */
#include "room.h"

#include <iterator>

bool Room::setBackground(int kind, const QString &url)
{
    // The position in this array is the kind, so the order must stay as it is: kind 2 writes
    // startupbg.
    QString *fields[] = {&defaultbg, &lessonsbg, &startupbg, &mobilevbg};
    // Checked before indexing, with the size cast to int so that signed values are compared. With
    // four fields, 0 to 3 pass, while -1 and 4 are refused.
    if (kind < 0 || kind >= int(std::size(fields))) {
        return false;
    }
    *fields[kind] = url;
    return true;
}

void Room::fromJson(const json &object)
{
    if (!object.is_object()) {
        return;
    }
    JsonRead::get(object, "roomname", roomname);
    JsonRead::get(object, "roomnum", roomnum);
    JsonRead::get(object, "channelid", channelid);
    JsonRead::get(object, "roomlayout", roomlayout);
    JsonRead::get(object, "defaultbg", defaultbg);
    JsonRead::get(object, "lessonsbg", lessonsbg);
    JsonRead::get(object, "startupbg", startupbg);
    JsonRead::get(object, "mobilevbg", mobilevbg);
    JsonRead::get(object, "canjoin", canjoin);
    JsonRead::get(object, "roomlayoutfollow", roomlayoutfollow);
    JsonRead::get(object, "isspeakfocus", isspeakfocus);
    JsonRead::get(object, "isrecord", isrecord);
    JsonRead::get(object, "isshowagenda", isshowagenda);
    JsonRead::get(object, "focuspeer", focuspeer);
    JsonRead::get(object, "focusstream", focusstream);
    JsonRead::get(object, "hidenocamera", hidenocamera);
    JsonRead::get(object, "videostyle", videostyle);
    JsonRead::get(object, "videomargintop", videomargintop);
    JsonRead::get(object, "videomarginleft", videomarginleft);
    JsonRead::get(object, "videomarginbottom", videomarginbottom);
    JsonRead::get(object, "videomarginright", videomarginright);
    JsonRead::get(object, "shareshowtime", shareshowtime);
    JsonRead::get(object, "shareusernamefontfamily", shareusernamefontfamily);
    JsonRead::get(object, "shareusernamefontsize", shareusernamefontsize);
    JsonRead::get(object, "sharesitefontfamily", sharesitefontfamily);
    JsonRead::get(object, "sharesitefontsize", sharesitefontsize);
    JsonRead::get(object, "fontcolor", fontcolor);
    JsonRead::get(object, "sharedefaultlayout", sharedefaultlayout);
    JsonRead::get(object, "shareresolution", shareresolution);
    // An empty array is not given, so the stored captions stay.
    JsonRead::get(object, "speakerintro", speakerintro);
    JsonRead::get(object, "roomtype", roomtype);
    JsonRead::get(object, "argtitle", argtitle);
    JsonRead::get(object, "argcons", argcons);
    JsonRead::get(object, "argpros", argpros);

    // Always assigned: absent means off. A value that is no number (null, text)
    // is malformed and leaves the flag alone.
    const auto roomBg = object.find("useroombg");
    // A caller that applies a partial object has to include this key to keep the flag on.
    if (roomBg == object.end()) {
        useroombg = false;
    } else if (roomBg->is_number() || roomBg->is_boolean()) {
        // Starts at 0, so the flag goes off if nothing is read into it; 2 turns it on just as 1
        // does.
        int value = 0;
        JsonRead::get(object, "useroombg", value);
        useroombg = value != 0;
    }

    // Any array replaces the list, an empty one clears it.
    const auto backgrounds = object.find("virtualbg");
    if (backgrounds != object.end() && backgrounds->is_array()) {
        // Cleared only once the value is known to be an array, so null or text keeps the old list.
        // Entries that are not strings are dropped without leaving a gap: "a", 5, "b" gives a list
        // of two.
        virtualbg.clear();
        for (const json &entry : *backgrounds) {
            if (entry.is_string()) {
                virtualbg << QString::fromStdString(entry.get<std::string>());
            }
        }
    }

    JsonRead::get(object, "pushstreamurl", pushstreamurl);
}

Room Room::parse(const json &object)
{
    Room room;
    // Read here because fromJson leaves id alone, so applying an update to a joined room cannot
    // change which room it is.
    room.id = JsonRead::value<uint32_t>(object, "id", 0);
    room.fromJson(object);
    return room;
}

bool Room::operator==(const Room &o) const
{
    // The fields the client sets itself count too, so rooms with equal server settings still
    // differ if only roompass or closeCamera does. A field added to Room has to be added here, or
    // a change to it goes unnoticed by the comparison.
    return id == o.id && roomname == o.roomname && roomnum == o.roomnum
           && channelid == o.channelid && roomlayout == o.roomlayout && defaultbg == o.defaultbg
           && lessonsbg == o.lessonsbg && startupbg == o.startupbg && mobilevbg == o.mobilevbg
           && canjoin == o.canjoin && roomlayoutfollow == o.roomlayoutfollow
           && isspeakfocus == o.isspeakfocus && isrecord == o.isrecord
           && isshowagenda == o.isshowagenda && focuspeer == o.focuspeer
           && focusstream == o.focusstream && hidenocamera == o.hidenocamera
           && videostyle == o.videostyle && videomargintop == o.videomargintop
           && videomarginleft == o.videomarginleft && videomarginbottom == o.videomarginbottom
           && videomarginright == o.videomarginright && closeMicrophone == o.closeMicrophone
           && closeCamera == o.closeCamera && shareshowtime == o.shareshowtime
           && shareusernamefontfamily == o.shareusernamefontfamily
           && shareusernamefontsize == o.shareusernamefontsize
           && sharesitefontfamily == o.sharesitefontfamily
           && sharesitefontsize == o.sharesitefontsize && fontcolor == o.fontcolor
           && sharedefaultlayout == o.sharedefaultlayout && shareresolution == o.shareresolution
           && speakerintro == o.speakerintro && roomtype == o.roomtype && argtitle == o.argtitle
           && argcons == o.argcons && argpros == o.argpros && useroombg == o.useroombg
           && virtualbg == o.virtualbg && roompass == o.roompass
           && pushstreamurl == o.pushstreamurl;
}
