#include "devserver/clientsettingsfile.h"

#include "devserver/devserver.h"
#include "devserver/objectstore.h"

#include "base/privatefile.h"

#include <QSettings>
#include <QUrl>

namespace {

bool fail(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
    return false;
}

// The client's own files are its owner's alone; so they are when the server
// makes them or writes into them, before a byte of it lands.
bool makeClientFilePrivate(const QString &path, QString *error)
{
    if (!makePrivateFile(path)) {
        return fail(error, QStringLiteral("cannot write %1 as its owner's alone").arg(path));
    }
    return true;
}

} // namespace

bool writeDevClientSettings(DevServer &server, const QString &path, const QString &caFile,
                            QString *error)
{
    if (!makeClientFilePrivate(path, error)) {
        return false;
    }

    const ObjectStoreState &store = objectStoreState(server);
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QStringLiteral("/server/host"), QUrl(server.apiBase()).host());
    file.setValue(QStringLiteral("/server/api"), server.apiBase());
    file.setValue(QStringLiteral("/server/ws"), server.wsBase());
    file.setValue(QStringLiteral("/server/caFile"), caFile);
    // Join links lead to this server's own port, not to a web site's default.
    const QUrl api(server.apiBase());
    file.setValue(QStringLiteral("/server/webHost"), api.authority());
    file.setValue(QStringLiteral("/server/webScheme"), api.scheme());
    file.setValue(QStringLiteral("/app/key"), server.appKey());
    file.setValue(QStringLiteral("/app/secret"), server.appSecret());
    file.setValue(QStringLiteral("/storage/endpoint"), objectStoreEndpoint(server));
    file.setValue(QStringLiteral("/storage/bucket"), store.bucket);
    file.setValue(QStringLiteral("/storage/keyId"), store.keyId);
    file.setValue(QStringLiteral("/storage/keySecret"), store.keySecret);
    file.sync();
    if (file.status() != QSettings::NoError) {
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    }
    return true;
}

bool writeDevUserConfig(const QString &path, QString *error)
{
    if (!makeClientFilePrivate(path, error)) {
        return false;
    }
    QSettings file(path, QSettings::IniFormat);
    // Both tabs, the quick join in front.
    file.setValue(QStringLiteral("/sSystemSet/EntryType"), 0);
    file.sync();
    if (file.status() != QSettings::NoError) {
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    }
    return true;
}
