/*
 * Builds the client's deployment settings by laying the values of an ini file over compiled-in
 * defaults. The load without arguments picks the standard path and hands it to the other one,
 * which asks defaults() for its fallbacks and reads the keys one by one. No state is kept between
 * calls, so a struct loaded earlier does not follow later edits of the file.
 */
#include "config/clientsettings.h"

#include "base/paths.h"

#include <QDir>
#include <QSettings>

QString ClientSettings::filePath()
{
    return QDir::fromNativeSeparators(writableDataPath())
           + QStringLiteral("/configs/client_config.ini");
}

ClientSettings ClientSettings::defaults()
{
    // caFile is not set here and stays empty, which load() then uses as its fallback.
    ClientSettings s;
    s.serverHost = QStringLiteral(TALMIRE_SERVER_HOST);
    s.apiBase = QStringLiteral("https://%1/").arg(s.serverHost);
    s.wsBase = QStringLiteral("wss://%1:8080/").arg(s.serverHost);
    s.webHost = s.serverHost;
    s.webScheme = QStringLiteral("https");
    s.appKey = QStringLiteral(TALMIRE_APP_KEY);
    s.appSecret = QStringLiteral(TALMIRE_APP_SECRET);
    s.rtcAppId = QStringLiteral(TALMIRE_RTC_APP_ID);
    s.storageEndpoint = QStringLiteral(TALMIRE_STORAGE_ENDPOINT);
    s.storageBucket = QStringLiteral(TALMIRE_STORAGE_BUCKET);
    s.storageKeyId = QStringLiteral(TALMIRE_STORAGE_KEY_ID);
    s.storageKeySecret = QStringLiteral(TALMIRE_STORAGE_KEY_SECRET);
    return s;
}

ClientSettings ClientSettings::load()
{
    return load(filePath());
}

ClientSettings ClientSettings::load(const QString &path)
{
    const QSettings file(path, QSettings::IniFormat);
    const ClientSettings d = defaults();
    ClientSettings s;
    // The fallback applies only to an absent key; a key present without a value gives an empty
    // string.
    auto read = [&file](const char *key, const QString &fallback) {
        return file.value(QLatin1String(key), fallback).toString();
    };
    // Read first, because three later fallbacks are built from it: with only /server/host=lab in
    // the file, webHost becomes lab and wsBase points at lab on port 8080.
    s.serverHost = read("/server/host", d.serverHost);
    // The addresses follow a host given in the file unless they are given too.
    s.apiBase = read("/server/api", QStringLiteral("https://%1/").arg(s.serverHost));
    s.wsBase = read("/server/ws", QStringLiteral("wss://%1:8080/").arg(s.serverHost));
    s.caFile = read("/server/caFile", d.caFile);
    s.webHost = read("/server/webHost", s.serverHost);
    s.webScheme = read("/server/webScheme", d.webScheme);
    s.appKey = read("/app/key", d.appKey);
    s.appSecret = read("/app/secret", d.appSecret);
    s.rtcAppId = read("/rtc/appId", d.rtcAppId);
    s.storageEndpoint = read("/storage/endpoint", d.storageEndpoint);
    s.storageBucket = read("/storage/bucket", d.storageBucket);
    s.storageKeyId = read("/storage/keyId", d.storageKeyId);
    s.storageKeySecret = read("/storage/keySecret", d.storageKeySecret);
    return s;
}
