#include "devserver/agendaapi.h"

#include "devserver/devserver.h"
#include "devserver/roomapi.h"

namespace {

const char kLanguageEnglish[] = "en";

uint32_t periodId(const json &period)
{
    return JsonRead::value<uint32_t>(period, "id", 0);
}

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

json seedSpeaker(uint32_t id, const char *name, const char *title, const char *time)
{
    return json{{"id", id},           {"title", title},      {"titleen", title},
                {"speakers", name},   {"speakersen", name},  {"speaktime", time},
                {"description", ""},  {"displaystyle", 0},   {"unit", "Development unit"},
                {"speakerintro", json::array({"title"})},    {"disabled", 0},
                {"starttime", 0}};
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
    DevAgenda &agenda = state().agendas[roomnum];
    const json list = periods.is_array() ? periods : json::array();
    if (language == QLatin1String(kLanguageEnglish)) {
        agenda.periodsEn = list;
    } else {
        agenda.periods = list;
    }
    DevRoomApi(m_server).pushToRoom(roomnum, json{{"type", "ROOM_PERIODS_UPDATE"}});
}

bool DevAgendaApi::addSpeaker(const QString &roomnum, uint32_t periodId, const json &speaker)
{
    auto it = state().agendas.find(roomnum);
    if (it == state().agendas.end()) {
        return false;
    }
    bool found = false;
    for (json *list : {&it->periods, &it->periodsEn}) {
        if (json *period = findPeriod(*list, periodId)) {
            json &speakers = (*period)["speakers"];
            if (!speakers.is_array()) {
                speakers = json::array();
            }
            speakers.push_back(speaker);
            found = true;
        }
    }
    if (found) {
        DevRoomApi(m_server).pushToRoom(roomnum, json{{"type", "ROOM_PERIODS_UPDATE"}});
    }
    return found;
}

bool DevAgendaApi::setInProgress(const QString &roomnum, uint32_t periodId)
{
    auto it = state().agendas.find(roomnum);
    if (it == state().agendas.end() || !findPeriod(it->periods, periodId)) {
        return false;
    }
    for (json *list : {&it->periods, &it->periodsEn}) {
        for (json &period : *list) {
            if (period.is_object()) {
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
    if (language == QLatin1String(kLanguageEnglish) && it->periodsEn.is_array()
        && !it->periodsEn.empty()) {
        return it->periodsEn;
    }
    return it->periods;
}

void installAgendaApi(DevServer &server)
{
    DevAgenda seed;
    seed.periods = json::array(
        {json{{"id", 1},
              {"title", "Opening"},
              {"date", "2026-01-01"},
              {"datetime", "09:00-10:00"},
              {"inprogress", true},
              {"speakers", json::array({seedSpeaker(11, "Ann", "Welcome", "09:00-09:30"),
                                        seedSpeaker(12, "Bob", "Plans", "09:30-10:00")})}},
         json{{"id", 2},
              {"title", "Workshop"},
              {"date", "2026-01-01"},
              {"datetime", "10:30-12:00"},
              {"inprogress", false},
              {"speakers", json::array({seedSpeaker(21, "Cid", "Hands on", "10:30-12:00")})}}});
    DevAgendaApi(server).state().agendas.insert(QString::fromLatin1(kDevSeedRoomNum), seed);

    server.http().route("GET", QStringLiteral("/api/rtc/room/periods"), [&server](const HttpRequest &request) {
        if (const int refused = server.accessTokenError(request)) {
            return DevServer::accessTokenRefusal(refused);
        }
        bool ok = false;
        const uint32_t roomId = request.query.queryItemValue(QStringLiteral("roomid")).toUInt(&ok);
        const QString language = request.query.queryItemValue(QStringLiteral("lang"));
        DevRoomApi rooms(server);
        for (const DevRoom &room : rooms.state().rooms) {
            if (ok && room.id == roomId) {
                return HttpResponse::json(
                    json{{"errcode", 0}, {"agenda", DevAgendaApi(server).periods(room.roomnum, language)}});
            }
        }
        return DevServer::errorReply(kDevErrRoomNotExist, QStringLiteral("room does not exist"));
    });
}
