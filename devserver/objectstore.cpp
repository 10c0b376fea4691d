/*
 * Plays an object storage service in memory, addressed as /oss/, bucket, slash, key. The route
 * splits the path, checks the bucket and key, and then either hands a PUT to handlePut() or reads
 * the object for GET and HEAD. A PUT has to pass the signature, time and digest checks before its
 * body is stored. Objects, credentials, scripted failures and the count of refused uploads share
 * one ObjectStoreState per server, and errors go out as XML from storeError().
 */
#include "devserver/objectstore.h"

#include "devserver/devserver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {
// objectStoreEndpoint() spells the same path without the last slash; the two have to change
// together.
const QString kPrefix = QStringLiteral("/oss/");

QByteArray requestId()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 16).toUpper();
}

// The same id goes into the body and the header, so a client can report either. Only message is
// escaped; code is inserted as it stands and must not contain markup.
HttpResponse storeError(int status, const char *code, const QString &message)
{
    const QByteArray id = requestId();
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>";
    body += code;
    body += "</Code><Message>";
    body += message.toHtmlEscaped().toUtf8();
    body += "</Message><RequestId>";
    body += id;
    body += "</RequestId></Error>";
    HttpResponse response = HttpResponse::text(body, status, "application/xml");
    response.headers.append(qMakePair(QByteArray("x-oss-request-id"), id));
    return response;
}

// The x-oss- headers, lower-cased and sorted, "name:value\n" each.
QByteArray canonicalizedHeaders(const HttpRequest &request)
{
    QByteArray out;
    // The map iterates in key order, which is what sorts the headers. A hash container here would
    // put them in a changing order and break the signature.
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        if (it.key().startsWith("x-oss-")) {
            out += it.key() + ':' + it.value().trimmed() + '\n';
        }
    }
    return out;
}

// An absent header still leaves its empty line. A PUT of a/c.txt to bucket b with type text/plain,
// date D, no digest and no x-oss- headers signs "PUT\n\ntext/plain\nD\n/b/a/c.txt".
QByteArray expectedSignature(const ObjectStoreState &state, const HttpRequest &request,
                             const QString &key)
{
    const QByteArray toSign = request.method + '\n' + request.header("content-md5") + '\n'
                              + request.header("content-type") + '\n' + request.header("date")
                              + '\n' + canonicalizedHeaders(request) + '/'
                              + state.bucket.toUtf8() + '/' + key.toUtf8();
    return QMessageAuthenticationCode::hash(toSign, state.keySecret.toUtf8(),
                                            QCryptographicHash::Sha1)
        .toBase64();
}

// Each refused check returns before anything is stored and raises refusedPuts; a scripted failure
// also stores nothing but is not counted there.
HttpResponse handlePut(DevServer &server, const HttpRequest &request, const QString &key)
{
    ObjectStoreState &state = objectStoreState(server);
    const QByteArray authorization = request.header("authorization");
    const QByteArray expected = "OSS " + state.keyId.toUtf8() + ':'
                                + expectedSignature(state, request, key);
    if (authorization.isEmpty()) {
        ++state.refusedPuts;
        return storeError(403, "AccessDenied", QStringLiteral("anonymous PUT is not allowed"));
    }
    // The whole header is compared, so a wrong key id gets the same answer as a wrong signature.
    if (authorization != expected) {
        ++state.refusedPuts;
        return storeError(403, "SignatureDoesNotMatch",
                          QStringLiteral("the request signature does not match"));
    }
    // The C locale keeps the English day and month names readable whatever the system language is.
    const QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(request.header("date")),
                                                   QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    QDateTime utc = date;
    // The 'GMT' in the pattern is only literal text, so the result is taken as local time. This
    // relabels the same clock reading as UTC without converting it; otherwise a machine two hours
    // off UTC would see a skew of 7200 seconds.
    utc.setTimeSpec(Qt::UTC);
    if (!date.isValid() || qAbs(utc.toSecsSinceEpoch() - server.now()) > kDevStoreMaxSkewSecs) {
        ++state.refusedPuts;
        return storeError(403, "RequestTimeTooSkewed",
                          QStringLiteral("the request time is too far from the server time"));
    }
    const QByteArray md5 = request.header("content-md5");
    // The digest is optional and is the base64 of the raw MD5 bytes, not of their hex form. The
    // signature covers this header but not the body, so this is the check that ties the body to
    // it.
    if (!md5.isEmpty()
        && md5 != QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toBase64()) {
        ++state.refusedPuts;
        return storeError(400, "InvalidDigest", QStringLiteral("Content-MD5 does not match"));
    }
    // Matches anywhere in the key: "thumb" fails a/thumb/1.png. An empty text would fail every
    // key.
    for (const QString &text : qAsConst(state.failKeysContaining)) {
        if (key.contains(text)) {
            return storeError(500, "InternalError", QStringLiteral("scripted failure"));
        }
    }
    state.objects.insert(key, StoredObject{request.body, request.header("content-type")});
    state.puts << key;
    HttpResponse response = HttpResponse::text(QByteArray(), 200);
    response.headers.append(qMakePair(QByteArray("x-oss-request-id"), requestId()));
    response.headers.append(qMakePair(
        QByteArray("ETag"),
        '"' + QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex().toUpper() + '"'));
    return response;
}
} // namespace

// The build's values are filled in once, so changes made to the state after the first call are
// kept.
ObjectStoreState &objectStoreState(DevServer &server)
{
    ObjectStoreState &state = server.state<ObjectStoreState>();
    if (!state.configured) {
        state.configured = true;
        state.bucket = QStringLiteral(TALMIRE_STORAGE_BUCKET);
        state.keyId = QStringLiteral(TALMIRE_STORAGE_KEY_ID);
        state.keySecret = QStringLiteral(TALMIRE_STORAGE_KEY_SECRET);
    }
    return state;
}

QString objectStoreEndpoint(DevServer &server)
{
    QString base = server.apiBase();
    // Removes all trailing slashes so that exactly one stands before "oss".
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + QStringLiteral("/oss");
}

void installObjectStore(DevServer &server)
{
    objectStoreState(server);
    server.http().routePrefix("*", kPrefix, [&server](const HttpRequest &request) {
        ObjectStoreState &state = objectStoreState(server);
        // For /oss/b/a/c.txt the rest is b/a/c.txt, giving bucket b and key a/c.txt: only the
        // first slash separates, later ones belong to the key. For /oss/b there is no slash, so
        // the key is empty and the request gets a 400.
        const QString rest = request.path.mid(kPrefix.size());
        const int slash = rest.indexOf(QLatin1Char('/'));
        const QString bucket = slash < 0 ? rest : rest.left(slash);
        const QString key = slash < 0 ? QString() : rest.mid(slash + 1);
        if (bucket != state.bucket) {
            return storeError(404, "NoSuchBucket", QStringLiteral("the bucket does not exist"));
        }
        if (key.isEmpty()) {
            return storeError(400, "InvalidObjectName", QStringLiteral("no object key"));
        }
        if (request.method == "PUT") {
            return handlePut(server, request, key);
        }
        if (request.method == "GET" || request.method == "HEAD") {
            const auto it = state.objects.constFind(key);
            if (it == state.objects.constEnd()) {
                return storeError(404, "NoSuchKey", QStringLiteral("the object does not exist"));
            }
            return HttpResponse::text(it->data, 200,
                                      it->contentType.isEmpty() ? QByteArray("application/octet-stream")
                                                                : it->contentType);
        }
        return storeError(405, "MethodNotAllowed", QStringLiteral("method not allowed"));
    });
}
