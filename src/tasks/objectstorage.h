#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSslConfiguration>
#include <QString>

#include <memory>

class QIODevice;

// Where uploads go and with which key pair. An endpoint given as a bare host
// name is addressed virtual-host style ("https://<bucket>.<host>/<key>"); one
// given as a URL ("https://127.0.0.1:8443", optionally with a path) is
// addressed path style ("<url>/<bucket>/<key>"), which is what a local store
// without wildcard host names needs.
struct ObjectStorageConfig
{
    QString endpoint;
    QString bucket;
    QString keyId;
    QString keySecret;
    QString caFile; // extra trusted CA certificates (PEM); empty: system CAs only

    // The storage values of the client settings file.
    static ObjectStorageConfig fromClientSettings();
};

// One PUT of an object.
struct ObjectStorageResult
{
    bool ok = false;
    int httpStatus = 0;
    QString code;      // the store's error code, or the network layer's error text
    QString message;
    QString requestId;
};

// Process-wide state shared by every upload (the TLS set-up with the extra CA
// certificates). Each task holds one of these for its lifetime; the state is
// made by the first holder and released with the last, so overlapping tasks
// never tear it down under each other.
class ObjectStorageSession
{
public:
    explicit ObjectStorageSession(const QString &caFile = QString());
    ~ObjectStorageSession();

    ObjectStorageSession(const ObjectStorageSession &) = delete;
    ObjectStorageSession &operator=(const ObjectStorageSession &) = delete;

    QSslConfiguration sslConfiguration() const;

    // Number of live sessions, for tests.
    static int activeCount();

    struct Shared; // opaque

private:
    std::shared_ptr<Shared> m_shared;
};

// The storage service's REST interface, as much of it as uploads need: a PUT
// of one object signed with the HMAC-SHA1 header signature. Blocking: it runs
// its own network manager and event loop, so it is meant for pool threads.
class ObjectStorage
{
public:
    static constexpr int kRequestTimeoutMs = 8000;

    ObjectStorage(const ObjectStorageConfig &config, const ObjectStorageSession &session);

    const ObjectStorageConfig &config() const { return m_config; }

    // The address under which the object is served: the key is inserted as it
    // stands.
    QString publicUrl(const QString &key) const;
    // The address the PUT goes to (the key percent-encoded where needed).
    QUrl requestUrl(const QString &key) const;

    ObjectStorageResult putObject(const QString &key, const QByteArray &data,
                                  const QString &contentType = QString());
    ObjectStorageResult putFile(const QString &key, const QString &filePath);

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // "VERB\nContent-MD5\nContent-Type\nDate\n<x-oss- headers><resource>"
    static QByteArray stringToSign(const QByteArray &verb, const QByteArray &contentMd5,
                                   const QByteArray &contentType, const QByteArray &date,
                                   const QByteArray &canonicalizedHeaders,
                                   const QByteArray &canonicalizedResource);
    // base64(HMAC-SHA1(secret, stringToSign))
    static QByteArray signature(const QByteArray &secret, const QByteArray &stringToSign);
    // "OSS <keyId>:<signature>"
    static QByteArray authorization(const QString &keyId, const QByteArray &signature);
    // "/<bucket>/<key>"
    static QByteArray canonicalizedResource(const QString &bucket, const QString &key);
    // The HTTP date form, e.g. "Tue, 05 Mar 2024 10:00:00 GMT".
    static QByteArray httpDate(const QDateTime &time);
    static QString contentTypeFor(const QString &fileName);

private:
    ObjectStorageConfig m_config;
    QSslConfiguration m_ssl;
    int m_timeoutMs = kRequestTimeoutMs;
};

// A user-typed part of an object key (room number, display name) reduced to
// letters, digits, '-', '_' and inner dots, so that it stays one path level.
// An empty result gives `fallback`.
QString safeKeyPart(const QString &text, const QString &fallback);
