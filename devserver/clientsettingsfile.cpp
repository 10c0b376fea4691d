#include "devserver/clientsettingsfile.h"

#include "devserver/devserver.h"
#include "devserver/objectstore.h"

#include "config/settingsfile.h"

#include <QSettings>
#include <QUrl>

bool writeDevClientSettings(DevServer &server, const QString &path, const QString &caFile,
                            QString *error)
{
    const ObjectStoreState &store = objectStoreState(server);
    const QUrl api(server.apiBase());
    // The client's own file, with its sign-in: only the keys that point the
    // client here change, and on a full disk it stays as it was, whole.
    return editSettingsFile(
        path,
        [&](QSettings &file) {
            file.setValue(QStringLiteral("/server/host"), api.host());
            file.setValue(QStringLiteral("/server/api"), server.apiBase());
            file.setValue(QStringLiteral("/server/ws"), server.wsBase());
            file.setValue(QStringLiteral("/server/caFile"), caFile);
            // Join links lead to this server's own port, not to a web site's default.
            file.setValue(QStringLiteral("/server/webHost"), api.authority());
            file.setValue(QStringLiteral("/server/webScheme"), api.scheme());
            file.setValue(QStringLiteral("/app/key"), server.appKey());
            file.setValue(QStringLiteral("/app/secret"), server.appSecret());
            file.setValue(QStringLiteral("/storage/endpoint"), objectStoreEndpoint(server));
            file.setValue(QStringLiteral("/storage/bucket"), store.bucket);
            file.setValue(QStringLiteral("/storage/keyId"), store.keyId);
            file.setValue(QStringLiteral("/storage/keySecret"), store.keySecret);
        },
        error);
}

bool writeDevUserConfig(const QString &path, QString *error)
{
    // Both tabs, the quick join in front.
    return editSettingsFile(
        path, [](QSettings &file) { file.setValue(QStringLiteral("/sSystemSet/EntryType"), 0); },
        error);
}
