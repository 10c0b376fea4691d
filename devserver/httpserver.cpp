/*
 * Serves HTTP/1.0 and HTTP/1.1, plain or over TLS, from registered handlers and mounted folders,
 * and can spoil chosen answers on purpose with injected faults. Bytes from a socket collect in its
 * Connection buffer; processBuffer cuts them into head and body, parseHead checks the head,
 * dispatch applies a fault or asks handle for the answer, and sendResponse writes it and makes the
 * connection ready for the next request or closes it. The connection list is the shared state:
 * work that is delayed or queued looks its connection up there again instead of keeping a pointer
 * to it. When TLS is wanted, setTls has to come before listen, which refuses to start if the
 * certificate or key did not load.
 */
#include "devserver/httpserver.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Static files are read whole; this keeps one request from filling memory.
constexpr qint64 kMaxStaticFileBytes = 256LL * 1024 * 1024;

// Codes without an entry fall back by class, so 418 gives "Client Error", 599 gives "Error" and
// 299 gives "Status"; the status line thus always has some phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 417:
        return "Expectation Failed";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return status >= 500 ? "Error" : (status >= 400 ? "Client Error" : "Status");
    }
}

// RFC 9110 token characters.
bool isToken(const QByteArray &text)
{
    // An empty name or method is refused here, since the loop below would accept it.
    if (text.isEmpty()) {
        return false;
    }
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || QByteArray("!#$%&'*+-.^_`|~").contains(c);
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool hasControlCharacters(const QByteArray &text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Plain char may be signed: byte 0xE9 would then be negative and pass for a control
        // character. The cast makes it 233, so bytes above 0x7f are accepted; tab is let through
        // as well.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

bool pathMatchesPrefix(const QString &path, const QString &prefix)
{
    if (!path.startsWith(prefix)) {
        return false;
    }
    // "/files" covers "/files" and "/files/x", not "/filesystem".
    return prefix.endsWith(QLatin1Char('/')) || path.size() == prefix.size()
           || path.at(prefix.size()) == QLatin1Char('/');
}

} // namespace

// Accepts plain or TLS connections and hands them to the server.
class HttpListener : public QTcpServer
{
public:
    explicit HttpListener(HttpServer *server)
        : QTcpServer(server)
        , m_server(server)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Read for each new connection, so a listener that is already running follows a later
        // setTls. The sockets go straight to acceptSocket and not into QTcpServer's pending queue.
        if (m_server->m_tlsReady) {
            auto *socket = new QSslSocket(m_server);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            socket->setSslConfiguration(m_server->m_ssl);
            // The signal handlers are attached before the handshake starts, so that an error or
            // disconnect during it already reaches the server.
            m_server->acceptSocket(socket);
            socket->startServerEncryption();
            return;
        }
        auto *socket = new QTcpSocket(m_server);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_server->acceptSocket(socket);
    }

private:
    HttpServer *m_server;
};

// One client connection and how far its current request has got. The state runs Head, Body,
// Waiting and then back to Head, or to Closing once an answer ends the connection. The socket is
// not owned here: it is a child of the server and is released with deleteLater when the connection
// is dropped.
struct HttpServer::Connection
{
    enum class State { Head, Body, Waiting, Closing };

    QTcpSocket *socket = nullptr;
    // Bytes received but not yet used; it may already hold the start of the next request when a
    // client sends several without waiting.
    QByteArray buffer;
    State state = State::Head;
    HttpRequest request;
    qint64 bodyLength = 0;
    bool keepAlive = true;
};

// The lookup works in any letter case because parseHead stores the names in lower case; an absent
// header gives an empty value.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    return headers.value(name.toLower());
}

HttpResponse HttpResponse::json(const nlohmann::json &value, int status)
{
    HttpResponse response;
    response.status = status;
    response.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    // Compact output. The replace handler puts U+FFFD in place of invalid UTF-8, where the default
    // handler would throw.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    response.body = QByteArray(text.data(), int(text.size()));
    return response;
}

HttpResponse HttpResponse::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    HttpResponse response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(contentType)));
    response.body = body;
    return response;
}

HttpResponse HttpResponse::redirect(const QByteArray &location, int status)
{
    HttpResponse response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Location"), QByteArray(location)));
    return response;
}

HttpResponse HttpResponse::error(int status, const QByteArray &message)
{
    return json(nlohmann::json{{"error", message.toStdString()}}, status);
}

// Unlike a request's headers, these keep the case the handler gave them, so both sides are lowered
// for the comparison. With duplicates the first one wins.
QByteArray HttpResponse::header(const QByteArray &name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto &pair : headers) {
        if (pair.first.toLower() == wanted) {
            return pair.second;
        }
    }
    return QByteArray();
}

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
{
}

HttpServer::~HttpServer()
{
    close();
}

void HttpServer::setTls(const QString &certificatePath, const QString &keyPath)
{
    // Recorded before anything is loaded: if loading fails, listen sees a request for TLS that is
    // not ready and refuses, rather than serving plain HTTP.
    m_tlsRequested = true;
    m_tlsReady = false;
    // FixedString takes the path literally, so characters such as * or [ in a folder name are not
    // treated as a pattern.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(
        certificatePath, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    QFile keyFile(keyPath);
    QByteArray keyData;
    if (keyFile.open(QIODevice::ReadOnly)) {
        keyData = keyFile.readAll();
    }
    // The PEM data is tried as an RSA key first and then as an elliptic curve key. An unreadable
    // file leaves keyData empty, which makes both attempts fail and ends in the error below.
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    }
    if (chain.isEmpty() || key.isNull()) {
        m_error = QStringLiteral("cannot load the TLS certificate %1 or key %2")
                      .arg(certificatePath, keyPath);
        qWarning("devserver: %s", qPrintable(m_error));
        return;
    }
    m_ssl = QSslConfiguration::defaultConfiguration();
    // The file has to begin with the server's own certificate, followed by any intermediate ones.
    m_ssl.setLocalCertificate(chain.first());
    m_ssl.setLocalCertificateChain(chain);
    m_ssl.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tlsReady = true;
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    if (m_tlsRequested && !m_tlsReady) {
        return false;
    }
    if (!QSslSocket::supportsSsl() && m_tlsReady) {
        m_error = QStringLiteral("TLS is not available in this build");
        return false;
    }
    // Listening again replaces the previous listener and drops its connections. If the new address
    // then fails, the server is left not listening, with the reason in m_error.
    close();
    auto *listener = new HttpListener(this);
    if (!listener->listen(address, port)) {
        m_error = listener->errorString();
        delete listener;
        return false;
    }
    m_listener = listener;
    m_address = address;
    return true;
}

void HttpServer::close()
{
    if (m_listener) {
        m_listener->close();
        delete m_listener;
        m_listener = nullptr;
    }
    // The list is emptied before the sockets are touched, so a queued drop or a late answer that
    // looks for its connection finds nothing. Each socket is disconnected from the server before
    // abort, which would otherwise raise its disconnected signal here. Routes, faults and request
    // counts are kept.
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto &connection : connections) {
        connection->socket->disconnect(this);
        connection->socket->abort();
        connection->socket->deleteLater();
    }
}

bool HttpServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 HttpServer::port() const
{
    // The port really bound, which matters after listening on port 0, where the system picks one.
    return m_listener ? m_listener->serverPort() : 0;
}

bool HttpServer::isTls() const
{
    return m_tlsReady;
}

QString HttpServer::baseUrl() const
{
    QString host;
    if (m_address == QHostAddress::Any || m_address == QHostAddress::AnyIPv4
        || m_address.isNull()) {
        host = QStringLiteral("127.0.0.1");
    } else if (m_address == QHostAddress::AnyIPv6) {
        host = QStringLiteral("[::1]");
    } else if (m_address.protocol() == QAbstractSocket::IPv6Protocol) {
        host = QLatin1Char('[') + m_address.toString() + QLatin1Char(']');
    } else {
        host = m_address.toString();
    }
    return QStringLiteral("%1://%2:%3/")
        .arg(m_tlsReady ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port());
}

QString HttpServer::errorString() const
{
    return m_error;
}

QSslConfiguration HttpServer::sslConfiguration() const
{
    return m_ssl;
}

void HttpServer::route(const QByteArray &method, const QString &path, HttpHandler handler)
{
    // The registered method is put in upper case but the request's method is compared as sent, so
    // a request with "get" does not match a GET route. The method "*" matches any.
    m_routes.push_back({method.toUpper(), path, false, std::move(handler)});
}

void HttpServer::routePrefix(const QByteArray &method, const QString &prefix, HttpHandler handler)
{
    m_routes.push_back({method.toUpper(), prefix, true, std::move(handler)});
}

void HttpServer::serveStatic(const QString &urlPrefix, const QString &folder)
{
    // Made absolute at registration, so a later change of the working directory does not move the
    // mount. The folder need not exist yet; it is resolved again for each request.
    m_static.push_back({urlPrefix, QFileInfo(folder).absoluteFilePath()});
}

void HttpServer::setFault(const QString &path, const HttpFault &fault)
{
    // A count of zero removes the fault. A positive count is the number of requests it will hit,
    // and a negative one keeps it until it is replaced or cleared.
    if (fault.kind == HttpFaultKind::None || fault.count == 0) {
        m_faults.remove(path);
        return;
    }
    m_faults.insert(path, fault);
}

void HttpServer::clearFaults()
{
    m_faults.clear();
}

int HttpServer::requestCount(const QString &path) const
{
    // "*" asks for the sum over all paths. Requests refused while their head was being read are
    // not counted, because dispatch does the counting.
    if (path == QLatin1String("*")) {
        int total = 0;
        for (int count : m_requestCounts) {
            total += count;
        }
        return total;
    }
    return m_requestCounts.value(path);
}

int HttpServer::connectionCount() const
{
    // Includes connections that are closing but have not been dropped yet.
    return int(m_connections.size());
}

void HttpServer::setMaxBodyBytes(qint64 bytes)
{
    // Applies to heads parsed from now on; a body of exactly this size is still accepted.
    m_maxBodyBytes = bytes;
}

void HttpServer::acceptSocket(QTcpSocket *socket)
{
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    // This pointer stays valid when the list grows or shrinks, since the list holds owning
    // pointers and not the connections themselves. The readyRead handler may capture it because
    // the drop paths disconnect the socket from the server.
    Connection *raw = connection.get();
    m_connections.push_back(std::move(connection));

    connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
    // Queued, so that a connection never disappears under the code that is
    // still working on it.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        QMetaObject::invokeMethod(
            this,
            [this, socket] {
                // The socket pointer is only compared here, not followed, so it does not matter if
                // the connection went away in the meantime. When an error and a disconnect both
                // queue a drop, the second finds nothing.
                auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                       [socket](const auto &c) { return c->socket == socket; });
                if (it != m_connections.end()) {
                    dropConnection(it->get());
                }
            },
            Qt::QueuedConnection);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        // Errors that leave the socket connected or still closing are ignored; only those that
        // ended it lead to a drop.
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, socket] {
                auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                       [socket](const auto &c) { return c->socket == socket; });
                if (it != m_connections.end()) {
                    dropConnection(it->get());
                }
            },
            Qt::QueuedConnection);
    });
    if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
        connect(ssl, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this,
                [](const QList<QSslError> &errors) {
                    for (const QSslError &error : errors) {
                        qDebug("devserver: TLS: %s", qPrintable(error.errorString()));
                    }
                });
    }
    // Bytes that arrived before the handlers were attached would not be announced again, so they
    // are picked up by hand.
    if (socket->bytesAvailable() > 0) {
        onReadyRead(raw);
    }
}

void HttpServer::dropConnection(Connection *connection)
{
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [connection](const auto &c) { return c.get() == connection; });
    if (it == m_connections.end()) {
        return;
    }
    // Taken out first, because erasing the entry destroys the Connection that the argument points
    // to. Callers must not touch it afterwards.
    QTcpSocket *socket = connection->socket;
    m_connections.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpServer::onReadyRead(Connection *connection)
{
    // The last answer has been written, so further input is read and thrown away and cannot start
    // another request.
    if (connection->state == Connection::State::Closing) {
        connection->socket->readAll();
        return;
    }
    connection->buffer.append(connection->socket->readAll());
    // A peer that keeps sending while its request waits must not fill memory.
    if (connection->state == Connection::State::Waiting
        && connection->buffer.size() > kHttpMaxHeadBytes + m_maxBodyBytes) {
        dropConnection(connection);
        return;
    }
    processBuffer(connection);
}

// Works through the buffer until it needs more bytes, the connection is closing, or a request is
// waiting for its answer. The loop is what serves several requests that arrived in one read: after
// an immediate answer the state is Head again and the next one is parsed at once.
void HttpServer::processBuffer(Connection *connection)
{
    for (;;) {
        if (connection->state == Connection::State::Head) {
            int end = connection->buffer.indexOf("\r\n\r\n");
            int separator = 4;
            const int bareEnd = connection->buffer.indexOf("\n\n");
            // Heads that end in bare line feeds are accepted too. The earlier of the two endings
            // wins; otherwise a blank "\n\n" could be passed over in favour of a "\r\n\r\n"
            // further on, inside the body or the next request.
            if (bareEnd >= 0 && (end < 0 || bareEnd < end)) {
                end = bareEnd;
                separator = 2;
            }
            if (end < 0) {
                // Without this limit a client that never ends its head could grow the buffer
                // without bound. The check below applies the same limit to a head that arrived
                // complete.
                if (connection->buffer.size() > kHttpMaxHeadBytes) {
                    refuse(connection, 431, "request head too large");
                }
                return;
            }
            if (end + separator > kHttpMaxHeadBytes) {
                refuse(connection, 431, "request head too large");
                return;
            }
            const QByteArray head = connection->buffer.left(end);
            // The blank line goes with the head, so the buffer now begins with the body.
            connection->buffer.remove(0, end + separator);
            if (!parseHead(connection, head)) {
                return;
            }
            connection->state = Connection::State::Body;
        }
        if (connection->state == Connection::State::Body) {
            // The state stays Body, so the next readyRead resumes here without parsing the head
            // again. A length of zero passes at once.
            if (connection->buffer.size() < connection->bodyLength) {
                return;
            }
            connection->request.body = connection->buffer.left(int(connection->bodyLength));
            connection->buffer.remove(0, int(connection->bodyLength));
            // Set before dispatch, because a silent, delayed or held request leaves it so, and the
            // loop then stops with later bytes still buffered.
            connection->state = Connection::State::Waiting;
            dispatch(connection);
            continue;
        }
        return;
    }
}

// Checks the head and fills in the connection's request, body length and keep-alive choice. On
// false the refusal has already been sent and the connection is closing, so the caller just
// returns. Nothing is stored in the connection until every check has passed.
bool HttpServer::parseHead(Connection *connection, const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    // Stray empty lines before a request are allowed (RFC 9112, 2.2).
    while (!lines.isEmpty() && lines.first().isEmpty()) {
        lines.removeFirst();
    }
    if (lines.isEmpty()) {
        refuse(connection, 400, "malformed request line");
        return false;
    }
    const QList<QByteArray> parts = lines.first().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty()
        || hasControlCharacters(parts[1]) || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) {
        refuse(connection, 400, "malformed request line");
        return false;
    }

    HttpRequest request;
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];
    request.peer = connection->socket->peerAddress();

    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const int colon = line.indexOf(':');
        // Covers a line without a colon and one with an empty name. Folded lines and "Name :
        // value" fail the token check below because of the space in the name.
        if (colon <= 0) {
            refuse(connection, 400, "malformed header");
            return false;
        }
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isToken(name) || hasControlCharacters(value)) {
            refuse(connection, 400, "malformed header");
            return false;
        }
        const QByteArray key = name.toLower();
        if (request.headers.contains(key)) {
            // Lengths of 5 and 6 leave it unclear where the body ends, so they are refused. The
            // same length given twice is kept once, since "5, 5" would not parse as a number.
            // Other repeated headers are joined with commas in the order they came.
            if (key == "content-length" && request.headers.value(key) != value) {
                refuse(connection, 400, "conflicting content length");
                return false;
            }
            if (key != "content-length") {
                request.headers[key] += ", " + value;
            }
        } else {
            request.headers.insert(key, value);
        }
    }

    // Target: origin form "/path?query", absolute form, or "*".
    QByteArray pathPart = request.target;
    QByteArray queryPart;
    if (!pathPart.startsWith('/') && pathPart != "*") {
        const QUrl url = QUrl::fromEncoded(pathPart, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty()) {
            refuse(connection, 400, "malformed request target");
            return false;
        }
        pathPart = url.path(QUrl::FullyEncoded).toLatin1();
        if (pathPart.isEmpty()) {
            pathPart = "/";
        }
        queryPart = url.query(QUrl::FullyEncoded).toLatin1();
    } else {
        const int question = pathPart.indexOf('?');
        if (question >= 0) {
            queryPart = pathPart.mid(question + 1);
            pathPart = pathPart.left(question);
        }
    }
    const int hash = queryPart.indexOf('#');
    if (hash >= 0) {
        queryPart = queryPart.left(hash);
    }
    // Decoded only after the query was split off, so an escaped question mark stays in the path:
    // "/a%3Fb?c=1" gives path "/a?b" and query "c=1". Routes, faults, request counts and static
    // files all work with this decoded path.
    request.path = QUrl::fromPercentEncoding(pathPart);
    request.query = QUrlQuery(QString::fromLatin1(queryPart));

    // The body is measured by Content-Length alone, so a chunked body would be taken for the next
    // request.
    if (!request.header("transfer-encoding").isEmpty()) {
        refuse(connection, 501, "chunked request bodies are not supported");
        return false;
    }
    qint64 length = 0;
    const QByteArray lengthText = request.header("content-length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        length = lengthText.toLongLong(&ok);
        // toLongLong also accepts a sign, so "+5" would get through without the digit check; a
        // number too large for 64 bits clears ok.
        const bool digitsOnly = std::all_of(lengthText.begin(), lengthText.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
        if (!ok || !digitsOnly || length < 0) {
            refuse(connection, 400, "malformed content length");
            return false;
        }
    }
    if (length > m_maxBodyBytes) {
        refuse(connection, 413, "request body too large");
        return false;
    }

    // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 closes it unless told
    // "keep-alive".
    const QByteArray connectionHeader = request.header("connection").toLower();
    if (request.version == "HTTP/1.0") {
        connection->keepAlive = connectionHeader.contains("keep-alive");
    } else {
        connection->keepAlive = !connectionHeader.contains("close");
    }
    connection->bodyLength = length;
    connection->request = request;

    // Sent after the length check, so a client that asks first is told 413 before it uploads a
    // body that is too large.
    if (length > 0 && request.header("expect").toLower() == "100-continue") {
        connection->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    return true;
}

// A fault for the exact path comes before the "*" one. Each call uses up one hit of a counted
// fault: with a count of 2, the second call takes it to zero and removes the entry. The caller
// gets its own copy, so removal does not affect it.
bool HttpServer::takeFault(const QString &path, HttpFault *fault)
{
    auto it = m_faults.find(path);
    if (it == m_faults.end()) {
        it = m_faults.find(QStringLiteral("*"));
    }
    if (it == m_faults.end()) {
        return false;
    }
    *fault = it.value();
    if (it->count > 0 && --it->count == 0) {
        m_faults.erase(it);
    }
    return true;
}

void HttpServer::dispatch(Connection *connection)
{
    // A copy, because sendResponse resets the connection's request and the delayed and held
    // answers run after this function has returned.
    const HttpRequest request = connection->request;
    m_requestCounts[request.path] += 1;

    HttpFault fault;
    if (!takeFault(request.path, &fault)) {
        sendResponse(connection, request, handle(request), !connection->keepAlive);
        return;
    }
    switch (fault.kind) {
    case HttpFaultKind::None:
        sendResponse(connection, request, handle(request), !connection->keepAlive);
        return;
    case HttpFaultKind::Status:
        sendResponse(connection, request, HttpResponse::error(fault.status, "fault"),
                     !connection->keepAlive);
        return;
    case HttpFaultKind::Silence:
        // Stays in Waiting: later requests on this connection are never read.
        return;
    case HttpFaultKind::CloseMidBody:
        // The handler runs as usual, but half of its body is sent and the connection is closed.
        sendResponse(connection, request, handle(request), true, true);
        return;
    case HttpFaultKind::Delay: {
        const QPointer<QTcpSocket> socket = connection->socket;
        // The server is the timer's context object, so the call is dropped if the server is
        // destroyed first.
        QTimer::singleShot(std::max(0, fault.delayMs), this,
                           [this, socket, request] { answerLater(socket, request); });
        return;
    }
    case HttpFaultKind::Hold: {
        const QPointer<QTcpSocket> socket = connection->socket;
        m_held.push_back([this, socket, request] { answerLater(socket, request); });
        return;
    }
    }
}

// Gives the answer that a delay or hold put off. The handler runs now and not when the request
// arrived, so it sees the state of this moment. The guarded pointer catches a deleted socket; the
// search catches one that was dropped but still awaits deletion.
void HttpServer::answerLater(const QPointer<QTcpSocket> &socket, const HttpRequest &request)
{
    if (!socket) {
        return;
    }
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [&socket](const auto &c) { return c->socket == socket; });
    if (it == m_connections.end()) {
        return;
    }
    Connection *target = it->get();
    sendResponse(target, request, handle(request), !target->keepAlive);
    // Requests that came in during the wait are still in the buffer and will cause no new
    // readyRead, so they are worked off here.
    if (target->state == Connection::State::Head) {
        processBuffer(target);
    }
}

int HttpServer::releaseHeld()
{
    // Swapped out first, since an answer may go on to a buffered request that is held in turn and
    // adds to m_held. Such a request waits for the next release. The returned count includes
    // answers whose client has gone.
    const std::vector<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &answer : held) {
        answer();
    }
    return int(held.size());
}

// Picks the answer in a fixed order: an exact route, the longest matching prefix route, a static
// mount, then 405 if some route knew the path and 404 if none did. Exceptions from a handler
// become a 500, so they do not escape into the event loop.
HttpResponse HttpServer::handle(const HttpRequest &request)
{
    // The handler is copied: it may register routes and so move the one it came from.
    auto call = [&request](HttpHandler handler) {
        try {
            return handler(request);
        } catch (const std::exception &e) {
            qWarning("devserver: handler of %s %s failed: %s", request.method.constData(),
                     qPrintable(request.path), e.what());
        } catch (...) {
            qWarning("devserver: handler of %s %s failed", request.method.constData(),
                     qPrintable(request.path));
        }
        return HttpResponse::error(500, "internal error");
    };

    auto methodMatches = [](const Route &route, const QByteArray &method) {
        return route.method == "*" || route.method == method;
    };

    bool pathKnown = false;
    // HEAD tries its own routes first and then those for GET. Both kinds of route are tried for
    // one method before the next, so a HEAD prefix route comes before an exact GET route.
    const QList<QByteArray> methods = request.method == "HEAD" ? QList<QByteArray>{"HEAD", "GET"}
                                                               : QList<QByteArray>{request.method};
    for (const QByteArray &method : methods) {
        // The most recent registration of a path wins.
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
            if (!it->prefix && it->path == request.path) {
                pathKnown = true;
                if (methodMatches(*it, method)) {
                    return call(it->handler);
                }
            }
        }
        const Route *best = nullptr;
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
            if (it->prefix && pathMatchesPrefix(request.path, it->path)) {
                pathKnown = true;
                // Strictly longer, while walking from newest to oldest: "/api/v1" beats "/api",
                // and of two equal prefixes the newer one stays.
                if (methodMatches(*it, method) && (!best || it->path.size() > best->path.size())) {
                    best = &*it;
                }
            }
        }
        if (best) {
            return call(best->handler);
        }
    }

    // Reached also when a route knows the path under another method, so a file can be served by
    // GET where only POST is registered.
    if (request.method == "GET" || request.method == "HEAD") {
        const StaticMount *best = nullptr;
        for (const StaticMount &mount : m_static) {
            if (pathMatchesPrefix(request.path, mount.prefix)
                && (!best || mount.prefix.size() > best->prefix.size())) {
                best = &mount;
            }
        }
        if (best) {
            return serveStaticFile(*best, request);
        }
    }
    if (pathKnown) {
        return HttpResponse::error(405, "method not allowed");
    }
    return HttpResponse::error(404, "not found");
}

HttpResponse HttpServer::serveStaticFile(const StaticMount &mount, const HttpRequest &request) const
{
    const QString relative = request.path.mid(mount.prefix.size());
    if (relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0))) {
        return HttpResponse::error(400, "bad path");
    }
    // Empty parts are skipped, so with the prefix "/files" the path "/files/a//b.txt" becomes
    // "a/b.txt". The path is already decoded, so "%2e%2e" shows up as ".." in the loop below.
    const QStringList segments = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        if (segment == QLatin1String("..") || segment == QLatin1String(".")) {
            return HttpResponse::error(403, "forbidden");
        }
    }
    // Resolved to its real path, so that the comparison with the file's real path still holds when
    // the mount itself is reached through a link. It is empty when the folder does not exist.
    const QString root = QFileInfo(mount.folder).canonicalFilePath();
    if (root.isEmpty()) {
        return HttpResponse::error(404, "not found");
    }
    QFileInfo info(root + QLatin1Char('/') + segments.join(QLatin1Char('/')));
    if (info.isDir()) {
        info = QFileInfo(info.absoluteFilePath() + QStringLiteral("/index.html"));
    }
    // Symbolic links must not lead out of the folder either.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !info.isFile()) {
        return HttpResponse::error(404, "not found");
    }
    // The added slash keeps a sibling out: with the root "/srv/www", the file "/srv/www2/a" does
    // not pass.
    if (!canonical.startsWith(root + QLatin1Char('/'))) {
        return HttpResponse::error(403, "forbidden");
    }
    if (info.size() > kMaxStaticFileBytes) {
        return HttpResponse::error(413, "file too large");
    }
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly)) {
        return HttpResponse::error(403, "forbidden");
    }
    // Kept between calls, so the type database is not set up again for each file. The type comes
    // from the file name, not the content.
    static const QMimeDatabase mimeDatabase;
    const QByteArray type
        = mimeDatabase.mimeTypeForFile(canonical, QMimeDatabase::MatchExtension).name().toLatin1();
    return HttpResponse::text(file.readAll(), 200, type);
}

void HttpServer::sendResponse(Connection *connection, const HttpRequest &request,
                              HttpResponse response, bool closeAfter, bool cutBody)
{
    QByteArray out;
    out.reserve(256 + response.body.size());
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
           + "\r\n";
    for (const auto &pair : response.headers) {
        const QByteArray name = pair.first.toLower();
        // These describe how the message is framed, which is decided here; a handler's own values
        // could contradict the bytes really sent.
        if (name == "content-length" || name == "connection" || name == "transfer-encoding") {
            continue;
        }
        out += pair.first + ": " + pair.second + "\r\n";
    }
    // The full size even when the body is left out for HEAD or cut. A cut body of 10 bytes
    // announces 10 and sends 5, which is how the client notices the break.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    if (request.method != "HEAD") {
        out += cutBody ? response.body.left(response.body.size() / 2) : response.body;
    }
    connection->socket->write(out);
    emit requestServed(request.method, request.path, response.status);

    if (closeAfter || cutBody) {
        connection->state = Connection::State::Closing;
        connection->buffer.clear();
        // Qt closes the socket after the pending bytes are written, so the answer still goes out.
        // The entry leaves the list later, through the queued disconnect handler.
        connection->socket->disconnectFromHost();
        return;
    }
    // Ready for the next request. The buffer is left alone because it may already hold it;
    // processBuffer or answerLater goes on from there.
    connection->state = Connection::State::Head;
    connection->request = HttpRequest();
    connection->bodyLength = 0;
}

void HttpServer::refuse(Connection *connection, int status, const QByteArray &message)
{
    HttpRequest request = connection->request;
    // A refused head was not stored in the connection, so requestServed reports "-" with an empty
    // path. The connection is always closed, since after a bad head it is unknown where the next
    // request would begin.
    request.method = request.method.isEmpty() ? QByteArray("-") : request.method;
    sendResponse(connection, request, HttpResponse::error(status, message), true);
}
