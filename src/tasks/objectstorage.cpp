/*
 * Uploads one object per call to the storage service with a signed, blocking HTTP PUT. putFile()
 * loads the file and passes it to putObject(), which hashes the data, signs the request, waits in
 * a local event loop and turns the reply into a result. The TLS set-up comes from a session;
 * sessions with the same CA file share one configuration through a table guarded by a mutex.
 * ObjectStorage copies that configuration when constructed, so the session is needed only at that
 * moment.
 */
#include "objectstorage.h"

#include "config/clientsettings.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QUrl>
#include <QXmlStreamReader>

#include <atomic>

namespace {
constexpr int kMaxKeyPartLength = 64;

bool isUrlEndpoint(const QString &endpoint)
{
    return endpoint.contains(QLatin1String("://"));
}

QString trimmedSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

// Fills code, message and request id from an XML error reply. A body that is not XML ends the loop
// through the reader's error state and leaves the missing fields as they were, for the caller to
// fill.
void readErrorBody(const QByteArray &body, ObjectStorageResult &result)
{
    QXmlStreamReader xml(body);
    QString current;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            current = xml.name().toString();
        } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            if (current == QLatin1String("Code")) {
                result.code = xml.text().toString();
            } else if (current == QLatin1String("Message")) {
                result.message = xml.text().toString();
            } else if (current == QLatin1String("RequestId") && result.requestId.isEmpty()) {
                // The id from the reply header, set before this call, takes precedence.
                result.requestId = xml.text().toString();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Without this, text that follows a closed element would be taken for that element's
            // value.
            current.clear();
        }
    }
}
} // namespace

ObjectStorageConfig ObjectStorageConfig::fromClientSettings()
{
    const ClientSettings settings = ClientSettings::load();
    ObjectStorageConfig config;
    config.endpoint = settings.storageEndpoint;
    config.bucket = settings.storageBucket;
    config.keyId = settings.storageKeyId;
    config.keySecret = settings.storageKeySecret;
    config.caFile = settings.caFile;
    return config;
}

// ---------------------------------------------------------------------------

struct ObjectStorageSession::Shared
{
    QSslConfiguration ssl;
};

namespace {
QMutex g_sessionMutex;
// Keyed by CA file path, the empty path included. The pointers are weak so that the table itself
// keeps no configuration alive.
QHash<QString, std::weak_ptr<ObjectStorageSession::Shared>> g_sessions;
// Atomic because activeCount() reads it without the mutex.
std::atomic<int> g_sessionCount{0};
} // namespace

ObjectStorageSession::ObjectStorageSession(const QString &caFile)
{
    QMutexLocker locker(&g_sessionMutex);
    // An unknown path and an expired entry both give null here, and the configuration is then
    // built anew. Holding the mutex from look-up to insert keeps two first holders from building
    // one each.
    m_shared = g_sessions.value(caFile).lock();
    if (!m_shared) {
        m_shared = std::make_shared<Shared>();
        m_shared->ssl = QSslConfiguration::defaultConfiguration();
        m_shared->ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!caFile.isEmpty()) {
            const auto extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
            if (extra.isEmpty()) {
                qWarning("object storage: no certificate in the CA file %s", qPrintable(caFile));
            }
            // setCaCertificates() replaces the list, so the existing certificates are passed along
            // with the extra ones.
            m_shared->ssl.setCaCertificates(m_shared->ssl.caCertificates() + extra);
        }
        g_sessions.insert(caFile, m_shared);
    }
    ++g_sessionCount;
}

ObjectStorageSession::~ObjectStorageSession()
{
    QMutexLocker locker(&g_sessionMutex);
    --g_sessionCount;
    // Dropped before the sweep: while this session still held its share, its own entry could not
    // count as expired and would stay in the table.
    m_shared.reset();
    for (auto it = g_sessions.begin(); it != g_sessions.end();) {
        it = it.value().expired() ? g_sessions.erase(it) : std::next(it);
    }
}

QSslConfiguration ObjectStorageSession::sslConfiguration() const
{
    return m_shared->ssl;
}

int ObjectStorageSession::activeCount()
{
    return g_sessionCount.load();
}

// ---------------------------------------------------------------------------

ObjectStorage::ObjectStorage(const ObjectStorageConfig &config, const ObjectStorageSession &session)
    : m_config(config)
    , m_ssl(session.sslConfiguration())
{}

QString ObjectStorage::publicUrl(const QString &key) const
{
    if (isUrlEndpoint(m_config.endpoint)) {
        return trimmedSlashes(m_config.endpoint) + QLatin1Char('/') + m_config.bucket
               + QLatin1Char('/') + key;
    }
    return QStringLiteral("https://") + m_config.bucket + QLatin1Char('.') + m_config.endpoint
           + QLatin1Char('/') + key;
}

QUrl ObjectStorage::requestUrl(const QString &key) const
{
    QUrl url;
    if (isUrlEndpoint(m_config.endpoint)) {
        // The slashes are trimmed so that the joined path has no "//": an endpoint path "/store/"
        // with bucket "b" and key "k" gives "/store/b/k".
        url = QUrl(trimmedSlashes(m_config.endpoint));
        // Path and key are joined decoded and set in DecodedMode, so a '%' or '?' in the key is
        // encoded as a plain character and an already encoded endpoint path is not encoded twice.
        url.setPath(url.path(QUrl::FullyDecoded) + QLatin1Char('/') + m_config.bucket
                        + QLatin1Char('/') + key,
                    QUrl::DecodedMode);
    } else {
        url.setScheme(QStringLiteral("https"));
        url.setHost(m_config.bucket + QLatin1Char('.') + m_config.endpoint);
        url.setPath(QLatin1Char('/') + key, QUrl::DecodedMode);
    }
    return url;
}

ObjectStorageResult ObjectStorage::putFile(const QString &key, const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ObjectStorageResult result;
        result.code = QStringLiteral("FileOpenError");
        result.message = file.errorString();
        return result;
    }
    // The whole file is held in memory, since its MD5 goes into the headers and the signature
    // before the body is sent. The content type follows the local file's suffix, not the key's.
    return putObject(key, file.readAll(), contentTypeFor(filePath));
}

ObjectStorageResult ObjectStorage::putObject(const QString &key, const QByteArray &data,
                                             const QString &contentType)
{
    // Type, MD5 and date are each computed once and used for both signature and headers; the store
    // signs what it receives, so a differing byte would make it refuse the request.
    const QByteArray type = (contentType.isEmpty() ? contentTypeFor(key) : contentType).toUtf8();
    const QByteArray md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toBase64();
    const QByteArray date = httpDate(QDateTime::currentDateTimeUtc());
    // The header part is empty because the request sets no "x-oss-" header; adding one means
    // signing it here too.
    const QByteArray toSign = stringToSign("PUT", md5, type, date, QByteArray(),
                                           canonicalizedResource(m_config.bucket, key));

    QNetworkRequest request(requestUrl(key));
    request.setSslConfiguration(m_ssl);
    // This limits the time without any transfer, not the whole upload: a slow but steady one may
    // take longer.
    request.setTransferTimeout(m_timeoutMs);
    // A redirect would carry the signature to wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, type);
    request.setRawHeader("Content-MD5", md5);
    request.setRawHeader("Date", date);
    request.setRawHeader("Authorization",
                         authorization(m_config.keyId, signature(m_config.keySecret.toUtf8(), toSign)));

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.put(request, data);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit the signal again, and the loop would wait
    // for ever.
    if (!reply->isFinished()) {
        loop.exec();
    }

    ObjectStorageResult result;
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.requestId = QString::fromUtf8(reply->rawHeader("x-oss-request-id"));
    const QByteArray body = reply->readAll();
    // Both tests are needed: a redirect, not followed here, arrives without a network error. A 302
    // with an empty body thus fails with the code "HTTP302".
    if (reply->error() == QNetworkReply::NoError && result.httpStatus >= 200
        && result.httpStatus < 300) {
        result.ok = true;
    } else if (result.httpStatus != 0) {
        readErrorBody(body, result);
        if (result.code.isEmpty()) {
            result.code = QStringLiteral("HTTP%1").arg(result.httpStatus);
        }
        if (result.message.isEmpty()) {
            result.message = reply->errorString();
        }
    } else {
        // No HTTP status means no response came; a refused connection, for example, gives
        // "NetworkError1".
        result.code = QStringLiteral("NetworkError%1").arg(int(reply->error()));
        result.message = reply->errorString();
    }
    // The reply belongs to the local manager, so it must go before the manager does, and only
    // after its last use above.
    delete reply;
    return result;
}

QByteArray ObjectStorage::stringToSign(const QByteArray &verb, const QByteArray &contentMd5,
                                       const QByteArray &contentType, const QByteArray &date,
                                       const QByteArray &canonicalizedHeaders,
                                       const QByteArray &canonicalizedResource)
{
    return verb + '\n' + contentMd5 + '\n' + contentType + '\n' + date + '\n'
           + canonicalizedHeaders + canonicalizedResource;
}

QByteArray ObjectStorage::signature(const QByteArray &secret, const QByteArray &stringToSign)
{
    return QMessageAuthenticationCode::hash(stringToSign, secret, QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray ObjectStorage::authorization(const QString &keyId, const QByteArray &signature)
{
    return "OSS " + keyId.toUtf8() + ':' + signature;
}

QByteArray ObjectStorage::canonicalizedResource(const QString &bucket, const QString &key)
{
    // The key is signed unencoded, although requestUrl() encodes it for the wire.
    return '/' + bucket.toUtf8() + '/' + key.toUtf8();
}

QByteArray ObjectStorage::httpDate(const QDateTime &time)
{
    // The C locale keeps day and month names English on every system. "GMT" is literal text, hence
    // the conversion first: 12:00 at UTC+2 is written as 10:00:00.
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

QString ObjectStorage::contentTypeFor(const QString &fileName)
{
    // Works for a path or a key and ignores case, so "a.JPG" is a JPEG; no suffix falls through to
    // the generic type.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png")) {
        return QStringLiteral("image/png");
    }
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        return QStringLiteral("image/jpeg");
    }
    if (suffix == QLatin1String("gif")) {
        return QStringLiteral("image/gif");
    }
    if (suffix == QLatin1String("bmp")) {
        return QStringLiteral("image/bmp");
    }
    if (suffix == QLatin1String("log") || suffix == QLatin1String("txt")) {
        return QStringLiteral("text/plain");
    }
    return QStringLiteral("application/octet-stream");
}

QString safeKeyPart(const QString &text, const QString &fallback)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Letters of any script are kept. A character outside the basic plane is two surrogates,
        // neither of them a letter, and becomes "__", so the cut below can't split a pair.
        const bool keep = c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')
                          || c == QLatin1Char('.');
        out.append(keep ? c : QLatin1Char('_'));
    }
    // No ".", ".." or hidden names: a leading dot becomes '_'.
    if (out.startsWith(QLatin1Char('.'))) {
        // With this, "../a b" ends as "_._a_b".
        out[0] = QLatin1Char('_');
    }
    out.truncate(kMaxKeyPartLength);
    if (out.isEmpty()) {
        // Only empty input gets here, since unwanted characters are replaced and not removed: a
        // single space gives "_". The fallback is returned uncleaned.
        return fallback;
    }
    return out;
}
