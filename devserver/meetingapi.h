#pragma once

#include "base/jsonutil.h"

#include <QMap>
#include <QString>

class DevServer;

// The scheduled meetings of each account, kept in memory. The seeded account
// starts with one long-running meeting and a few dated ones around the day the
// server started, so that a home page has something to list.

inline constexpr int kDevMaxMeetingsPerAccount = 200;
inline constexpr int kDevMaxMeetingTextLength = 200;

struct DevMeetingState
{
    // Meeting objects ("theme", "start_time", "end_time", "members", the four
    // join switches) by account mobile, in scheduling order.
    QMap<QString, json> meetings;
    bool seeded = false;
};

// Installs, for a signed-in account (the "Authorization" bearer token):
//   GET "api/meetings" → {"errcode", "meetings": [...]}
//   POST "api/meetings" with a meeting object → {"errcode"}; times are empty or
//   "yyyy/MM/dd hh:mm", a dated meeting does not end before it starts.
void installMeetingApi(DevServer &server);
