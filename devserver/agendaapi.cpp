/*
 * Keeps an agenda for each room, as a main list of periods and an English copy, and serves it over
 * HTTP. The data lives in the server's DevAgendaState, so the short-lived DevAgendaApi objects all
 * work on the same agendas. Changes are made to the stored lists first and then announced to the
 * room with a push that does not carry the list. Periods are matched by "id" across the two
 * copies, so both must use the same ids. Installing the API also seeds the development room with a
 * sample agenda.
 */
#include "devserver/agendaapi.h"

#include "devserver/devserver.h"
#include "devserver/roomapi.h"

namespace {

const char kLanguageEnglish[] = "en";

// A period without an "id" counts as 0.
uint32_t periodId(const json &period)
{
    return JsonRead::value<uint32_t>(period, "id", 0);
}

// Returns the first match as a pointer into the given array, so a change to the array's size can
// invalidate it. Entries that are no objects are skipped.
json *findPeriod(json &periods, uint32_t id)
{
    if (!periods.is_array()) {
        return nullptr;
    }
    for (json &period : periods) {
        if (period.is_object() && periodId(period) == id) {
            return &period;
        }
    }
    return nullptr;
}

// One agenda row: a speech (display style 0) or a sub-period / sub-host line
// (1 to 3); "disabled" speeches are listed but cannot be picked for a share.
json seedSpeaker(uint32_t id, const char *name, const char *unit, const char *title,
                 const char *time, int displaystyle = 0, int disabled = 0)
{
    // Both title fields get the same text, as do both speaker fields: the language is chosen by
    // the caller, which builds one whole agenda for each language.
    return json{{"id", id},
                {"title", title},
                {"titleen", title},
                {"speakers", name},
                {"speakersen", name},
                {"speaktime", time},
                {"description", ""},
                {"displaystyle", displaystyle},
                {"unit", unit},
                {"speakerintro", json::array({"title"})},
                {"disabled", disabled},
                {"starttime", 0}};
}

json seedPeriod(uint32_t id, const char *title, const char *datetime, bool inprogress,
                const char *const names[3], const char *const values[3], const json &speakers)
{
    // names holds the labels and values the people, and both run in the order chairs, hosts,
    // remarks. A swapped entry would put people under the wrong label.
    return json{{"id", id},
                {"title", title},
                {"date", "2026-01-01"},
                {"datetime", datetime},
                {"chairsname", names[0]},
                {"hostsname", names[1]},
                {"remarksname", names[2]},
                {"chairs", values[0]},
                {"hosts", values[1]},
                {"remarks", values[2]},
                {"inprogress", inprogress},
                {"speakers", speakers}};
}

// The development room's agenda in one language: an opening in progress with
// speeches, a sub-period line and a disabled speech; a workshop; a closing.
json seedAgenda(bool english)
{
    // Only the texts depend on the language. The ids must stay equal in both versions, because
    // addSpeaker() and setInProgress() use one id to change both copies.
    const char *const names[3]
        = {english ? "Chairs" : "主席", english ? "Hosts" : "主持人", english ? "Judges" : "评委"};
    const char *const opening[3]
        = {"Ann Lee", english ? "Bob Stone, Cid Park" : "Bob Stone、Cid Park", "Dee Moss"};
    const char *const workshop[3] = {"Cid Park", "", ""};
    const char *const closing[3] = {"", "Ann Lee", ""};
    const char *unit = english ? "Development unit" : "开发部";
    return json::array(
        {seedPeriod(
             1, english ? "Opening" : "开幕", "09:00-10:00", true, names, opening,
             json::array(
                 {seedSpeaker(11, "Ann Lee", unit, english ? "Welcome" : "欢迎辞", "09:00-09:20"),
                  seedSpeaker(12, "Bob Stone", unit, english ? "Plans" : "年度计划", "09:20-09:40"),
                  seedSpeaker(13, "", "", english ? "Questions" : "提问环节", "09:40-09:50", 1),
                  seedSpeaker(14, "Cid Park", unit, english ? "Demo" : "演示", "09:50-10:00", 0,
                              1)})),
         seedPeriod(2, english ? "Workshop" : "工作坊", "10:30-12:00", false, names, workshop,
                    json::array({seedSpeaker(21, "Cid Park", unit,
                                             english ? "Hands on" : "动手实践", "10:30-12:00")})),
         seedPeriod(3, english ? "Closing" : "闭幕", "14:00-14:30", false, names, closing,
                    json::array({seedSpeaker(31, "Dee Moss", unit, english ? "Summary" : "总结",
                                             "14:00-14:30"),
                                 seedSpeaker(32, "Ann Lee", "", english ? "Thanks" : "致谢",
                                             "14:20-14:30", 2)}))});
}

} // namespace

DevAgendaApi::DevAgendaApi(DevServer &server)
    : m_server(server)
{}

DevAgendaState &DevAgendaApi::state()
{
    return m_server.state<DevAgendaState>();
}

void DevAgendaApi::setPeriods(const QString &roomnum, const json &periods, const QString &language)
{
    // Creates the agenda if the room has none yet.
    DevAgenda &agenda = state().agendas[roomnum];
    // Anything but an array is stored as an empty agenda, so the stored lists can be walked as
    // arrays.
    const json list = periods.is_array() ? periods : json::array();
    if (language == QLatin1String(kLanguageEnglish)) {
        // Leaves the main list alone. To set both, the main list must come first, since storing it
        // empties the English copy.
        agenda.periodsEn = list;
    } else {
        // A new agenda: the English copy of the old one no longer fits it.
        agenda.periods = list;
        agenda.periodsEn = json::array();
    }
    DevRoomApi(m_server).pushToRoom(roomnum, json{{"type", "ROOM_PERIODS_UPDATE"}});
}

bool DevAgendaApi::addSpeaker(const QString &roomnum, uint32_t periodId, const json &speaker)
{
    // find() is used so that an unknown room is reported as false and does not gain an empty
    // agenda.
    auto it = state().agendas.find(roomnum);
    if (it == state().agendas.end()) {
        return false;
    }
    bool found = false;
    // The same speaker entry goes into each copy that has the period. A copy without it is passed
    // over, and one hit is enough for success.
    for (json *list : {&it->periods, &it->periodsEn}) {
        if (json *period = findPeriod(*list, periodId)) {
            json &speakers = (*period)["speakers"];
            // operator[] adds a null "speakers" to a period that has none; it is made an array
            // here so that push_back() has a list to extend.
            if (!speakers.is_array()) {
                speakers = json::array();
            }
            speakers.push_back(speaker);
            found = true;
        }
    }
    // One push covers both copies, and none is sent if nothing changed.
    if (found) {
        DevRoomApi(m_server).pushToRoom(roomnum, json{{"type", "ROOM_PERIODS_UPDATE"}});
    }
    return found;
}

bool DevAgendaApi::setInProgress(const QString &roomnum, uint32_t periodId)
{
    auto it = state().agendas.find(roomnum);
    // The main list decides whether the period exists. Checking before the loop means an unknown
    // id leaves the current period in progress.
    if (it == state().agendas.end() || !findPeriod(it->periods, periodId)) {
        return false;
    }
    for (json *list : {&it->periods, &it->periodsEn}) {
        // Every period is rewritten, so the earlier one is switched off in the same pass: with ids
        // 1, 2 and 3, choosing 2 gives false, true, false.
        for (json &period : *list) {
            if (period.is_object()) {
                // The leading :: is needed because the parameter periodId hides the function of
                // the same name.
                period["inprogress"] = ::periodId(period) == periodId;
            }
        }
    }
    DevRoomApi(m_server).pushToRoom(roomnum,
                                    json{{"type", "ROOM_PERIODS_SET_INPROGRESS"}, {"bizId", periodId}});
    return true;
}

json DevAgendaApi::periods(const QString &roomnum, const QString &language)
{
    const auto it = state().agendas.constFind(roomnum);
    if (it == state().agendas.constEnd()) {
        return json::array();
    }
    // English is served only if that copy has periods; otherwise the main list is returned, for
    // example after setPeriods() stored a new agenda and emptied the copy.
    if (language == QLatin1String(kLanguageEnglish) && it->periodsEn.is_array()
        && !it->periodsEn.empty()) {
        return it->periodsEn;
    }
    return it->periods;
}

void installAgendaApi(DevServer &server)
{
    DevAgenda seed;
    seed.periods = seedAgenda(false);
    seed.periodsEn = seedAgenda(true);
    // Inserted directly and not through setPeriods(), which would store one language at a time and
    // push to the room on each call.
    DevAgendaApi(server).state().agendas.insert(QString::fromLatin1(kDevSeedRoomNum), seed);

    server.http().route("GET", QStringLiteral("/api/rtc/room/periods"), [&server](const HttpRequest &request) {
        if (const int refused = server.accessTokenError(request)) {
            return DevServer::accessTokenRefusal(refused);
        }
        bool ok = false;
        // A missing or non-numeric "roomid" leaves ok false. toUInt() returns 0 in that case, so
        // the flag keeps such a request from matching a room by number.
        const uint32_t roomId = request.query.queryItemValue(QStringLiteral("roomid")).toUInt(&ok);
        const QString language = request.query.queryItemValue(QStringLiteral("lang"));
        DevRoomApi rooms(server);
        // The request names a room by its numeric id while agendas are stored by room number, so
        // the rooms are searched to get from one to the other.
        for (const DevRoom &room : rooms.state().rooms) {
            if (ok && room.id == roomId) {
                return HttpResponse::json(
                    json{{"errcode", 0}, {"agenda", DevAgendaApi(server).periods(room.roomnum, language)}});
            }
        }
        return DevServer::errorReply(kDevErrRoomNotExist, QStringLiteral("room does not exist"));
    });
}
