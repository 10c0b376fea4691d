#pragma once

#include <QString>

// The deployment settings read from the client settings file
// (writableDataPath()/configs/client_config.ini). Every value has a
// compiled-in default (CMake cache variables) that the file overrides.
struct ClientSettings
{
    QString serverHost;       // "/server/host"
    QString apiBase;          // "/server/api", default "https://<host>/"
    QString wsBase;           // "/server/ws", default "wss://<host>:8080/"
    QString caFile;           // "/server/caFile", default empty (system CAs only)
    QString webHost;          // "/server/webHost", the public web site (join links), default <host>
    QString webScheme;        // "/server/webScheme", default "https"
    QString appKey;           // "/app/key"
    QString appSecret;        // "/app/secret"
    QString rtcAppId;         // "/rtc/appId"
    QString storageEndpoint;  // "/storage/endpoint"
    QString storageBucket;    // "/storage/bucket"
    QString storageKeyId;     // "/storage/keyId"
    QString storageKeySecret; // "/storage/keySecret"

    static QString filePath();
    static ClientSettings load();
    // The same, from another settings file (tests, tools).
    static ClientSettings load(const QString &path);
    static ClientSettings defaults();
};
