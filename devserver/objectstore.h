#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class DevServer;

// A small object store in the development server: signed PUTs (the HMAC-SHA1
// header signature, "Authorization: OSS <keyId>:<signature>") under
// "/oss/<bucket>/<key>", public GETs of what was stored at the same address.
// The client's storage endpoint for it is objectStoreEndpoint().
void installObjectStore(DevServer &server);

// "https://127.0.0.1:<port>/oss" (http without TLS).
QString objectStoreEndpoint(DevServer &server);

// A request whose Date lies further than this from the server clock is refused.
constexpr qint64 kDevStoreMaxSkewSecs = 15 * 60;

struct StoredObject
{
    QByteArray data;
    QByteArray contentType;
};

// DevServer::state<ObjectStoreState>(). The key pair and bucket default to the
// client's compiled-in storage values.
struct ObjectStoreState
{
    QString bucket;
    QString keyId;
    QString keySecret;
    bool configured = false;

    QMap<QString, StoredObject> objects; // by object key (bucket left out)
    QStringList puts;                    // keys of accepted PUTs, in order
    int refusedPuts = 0;
    // Scripted: a PUT whose key contains one of these texts fails with 500.
    QStringList failKeysContaining;
};

ObjectStoreState &objectStoreState(DevServer &server);
