#pragma once

#include "base/jsonutil.h"

#include <QMap>
#include <QString>

#include <cstdint>

class DevServer;

// The agenda of each room (periods with their speakers), kept in memory by the
// development server, in two languages: "zh" and "en" (an agenda without an
// English version is served in Chinese for both).

struct DevAgenda
{
    json periods = json::array();   // period objects ("id", "title", …, "speakers", "inprogress")
    json periodsEn = json::array(); // the same in English; empty: `periods` is served
};

struct DevAgendaState
{
    QMap<QString, DevAgenda> agendas; // by room number
};

// The in-process API of the agenda, for the other modules and for tests. Use
// it on the server's thread.
class DevAgendaApi
{
public:
    explicit DevAgendaApi(DevServer &server);

    DevAgendaState &state();

    // Replaces a room's agenda in one language ("zh" or "en") and pushes
    // "ROOM_PERIODS_UPDATE" to the room. A "zh" agenda also drops the English
    // one, so that English clients get the new agenda until it is translated.
    void setPeriods(const QString &roomnum, const json &periods,
                    const QString &language = QStringLiteral("zh"));
    // Appends a speaker to a period (both languages) and pushes
    // "ROOM_PERIODS_UPDATE". False when the period does not exist.
    bool addSpeaker(const QString &roomnum, uint32_t periodId, const json &speaker);
    // Marks one period in progress and every other not (both languages), and
    // pushes "ROOM_PERIODS_SET_INPROGRESS" with "bizId". False when the period
    // does not exist.
    bool setInProgress(const QString &roomnum, uint32_t periodId);
    // The periods served for the language.
    json periods(const QString &roomnum, const QString &language);

private:
    DevServer &m_server;
};

// Installs GET "api/rtc/room/periods?roomid=&lang=" (answer {"errcode", "agenda"})
// and seeds a small agenda for the development room.
void installAgendaApi(DevServer &server);
