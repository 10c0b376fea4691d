#pragma once

#include "base/jsonutil.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>

class DevServer;

// "api/rtc/version/update" (the version record the state holds),
// "api/rtc/uploadfiles" (reports are kept), and packages served under
// "/downloads/<name>".
void installUpdateApi(DevServer &server);

struct UpdateState
{
    // The "version" member of the update answer; null: the answer has none.
    json version;
    int errcode = 0;
    QList<QUrlQuery> checks;           // queries of the update checks, in order
    QList<json> uploadReports;         // bodies posted to api/rtc/uploadfiles
    QMap<QString, QByteArray> packages; // served at "/downloads/<name>" (decoded)
};

// The address under which a package of that name is served, the name
// percent-encoded as one path segment.
QString packageAddress(DevServer &server, const QString &name);
