/*
 * Lists and adds the meetings of the signed-in account through a GET and a POST handler on the
 * same path. Both check the access token first, then find the account, and reach the lists through
 * meetingState(), which fills in the sample meetings on its first call. A POST is validated in
 * full before its record is appended, so a refused one adds no meeting.
 */
#include "devserver/meetingapi.h"

#include "devserver/authapi.h"
#include "devserver/devserver.h"
#include "devserver/httpserver.h"

#include <QDateTime>

namespace {

// Year first and zero-padded, so that times in this format sort as plain text; the POST handler
// relies on this when it compares start and end.
const char kTimeFormat[] = "yyyy/MM/dd hh:mm";

json meeting(const QString &theme, const QString &start, const QString &end,
             const QString &members)
{
    return json{{"theme", theme.toStdString()},
                {"start_time", start.toStdString()},
                {"end_time", end.toStdString()},
                {"members", members.toStdString()},
                {"lecture_microphone", true},
                {"lecture_camera", true},
                {"class_microphone", true},
                {"class_camera", true}};
}

QString at(const QDate &day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute)).toString(QLatin1String(kTimeFormat));
}

// The flag makes the seeding happen once, before either handler can read or add a meeting. Dates
// count from the day of that first call: on a Monday, two meetings fall on Tuesday and one on
// Thursday, while the weekly one has no times.
DevMeetingState &meetingState(DevServer &server)
{
    DevMeetingState &state = server.state<DevMeetingState>();
    if (!state.seeded) {
        state.seeded = true;
        const QDate today = QDateTime::fromSecsSinceEpoch(server.now()).date();
        const QString team = QStringLiteral("Ann Lee, Bob Stone");
        state.meetings.insert(
            QLatin1String(kDevSeedMobile),
            json::array({meeting(QStringLiteral("Weekly team sync"), QString(), QString(), team),
                         meeting(QStringLiteral("Design review"), at(today.addDays(1), 14, 0),
                                 at(today.addDays(1), 15, 0), team),
                         meeting(QStringLiteral("Release planning"), at(today.addDays(1), 9, 30),
                                 at(today.addDays(1), 10, 30), team),
                         meeting(QStringLiteral("Customer demo"), at(today.addDays(3), 10, 0),
                                 at(today.addDays(3), 11, 30), QStringLiteral("Cid Park"))}));
    }
    return state;
}

// Empty counts as valid and means an undated meeting; other text has to match the format and be a
// real date, so month 13 fails.
bool validTime(const QString &text)
{
    return text.isEmpty() || QDateTime::fromString(text, QLatin1String(kTimeFormat)).isValid();
}

// Takes the fields by value to add the errcode; without an argument the reply is just {"errcode":
// 0}.
HttpResponse ok(json fields = json::object())
{
    fields["errcode"] = 0;
    return HttpResponse::json(fields);
}

} // namespace

void installMeetingApi(DevServer &server)
{
    server.http().route("GET", QStringLiteral("/api/meetings"), [&server](const HttpRequest &r) {
        if (const int refused = server.accessTokenError(r)) {
            return DevServer::accessTokenRefusal(refused);
        }
        const QString mobile = devAccountOfRequest(server, r);
        if (mobile.isEmpty()) {
            return DevServer::errorReply(kDevErrNotSignedIn, QStringLiteral("not signed in"));
        }
        // value() gives an empty array for an account without meetings and does not add it to the
        // map.
        return ok(json{{"meetings", meetingState(server).meetings.value(mobile, json::array())}});
    });

    server.http().route("POST", QStringLiteral("/api/meetings"), [&server](const HttpRequest &r) {
        if (const int refused = server.accessTokenError(r)) {
            return DevServer::accessTokenRefusal(refused);
        }
        const QString mobile = devAccountOfRequest(server, r);
        if (mobile.isEmpty()) {
            return DevServer::errorReply(kDevErrNotSignedIn, QStringLiteral("not signed in"));
        }
        const json body = DevServer::jsonBody(r);
        if (!body.is_object()) {
            return DevServer::errorReply(kDevErrParams, QStringLiteral("not a meeting"));
        }
        QString theme, start, end, members;
        JsonRead::get(body, "theme", theme);
        JsonRead::get(body, "start_time", start);
        JsonRead::get(body, "end_time", end);
        JsonRead::get(body, "members", members);
        const bool tooLong = theme.size() > kDevMaxMeetingTextLength
                             || members.size() > kDevMaxMeetingTextLength;
        // Compared as text: 14:00 to 13:00 on one day is refused, equal times pass. The result has
        // meaning only for well-formed times, which the next condition also demands.
        const bool endsEarly = !start.isEmpty() && !end.isEmpty() && end < start;
        if (tooLong || !validTime(start) || !validTime(end) || endsEarly) {
            return DevServer::errorReply(kDevErrParams, QStringLiteral("bad meeting"));
        }
        // operator[] inserts a null value for a new account, which the check below turns into an
        // array before its size is taken.
        json &list = meetingState(server).meetings[mobile];
        if (!list.is_array()) {
            list = json::array();
        }
        // Seeded meetings count too. With 199 stored one more is accepted, with 200 it is refused.
        if (int(list.size()) >= kDevMaxMeetingsPerAccount) {
            return DevServer::errorReply(kDevErrParams, QStringLiteral("too many meetings"));
        }
        json record = meeting(theme, start, end, members);
        for (const char *key :
             {"lecture_microphone", "lecture_camera", "class_microphone", "class_camera"}) {
            // Declared inside the loop so that each switch starts as on and does not inherit the
            // value of the one before.
            bool on = true;
            JsonRead::get(body, key, on);
            record[key] = on;
        }
        list.push_back(record);
        return ok();
    });
}
