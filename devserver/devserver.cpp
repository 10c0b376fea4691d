/*
 * Runs a local HTTP and WebSocket server that hands out access tokens over HTTP and answers JSON
 * requests over the socket. A socket admitted with an issued token becomes a Link in m_links,
 * found by its connection number. A text frame goes through onTextMessage, which parses it and
 * answers pings, to handleRequest, which applies a scripted fault or calls the registered handler;
 * the answer returns through WsResponder and sendText. Requests caught by a fault may wait in
 * m_held until releaseHeld(). The constructor installs routes and handlers before start() opens
 * the ports.
 */
#include "devserver/devserver.h"

#include "base/textutils.h"
#include "devserver/devmodules.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <exception>
#include <utility>

namespace {
constexpr unsigned kTokenLength = 32;
// Only the latest request frames are kept for tests; a long run must not grow.
constexpr int kMaxLoggedFrames = 1000;

QString dump(const json &value)
{
    // The replace handler puts U+FFFD in place of bytes that are not valid UTF-8; the default one
    // would throw while a reply is being built. Indent -1 keeps the text on one line.
    return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}
} // namespace

// Owned through a unique_ptr in m_links, so its address stays the same while other links come and
// go. References to its session hold until onDisconnected or stop() takes the link out.
struct DevServer::Link
{
    QWebSocket *socket = nullptr;
    WsSession session;
    // Stopped by a Stall fault: what comes is kept unread, in order.
    bool stalled = false;
    QStringList unread;
    bool closed = false; // it closed while stalled: its close is handled last
};

// ---------------------------------------------------------------------------
// WsRequest, WsResponder

json WsRequest::params() const
{
    if (body.is_object()) {
        const auto it = body.find("params");
        if (it != body.end()) {
            return *it;
        }
    }
    return json();
}

void WsResponder::reply(const json &body) const
{
    // A default-constructed responder has no state and ignores the call. The answered flag is set
    // before sending, so an answer that could not be sent still counts as the one answer.
    if (!m_state || m_state->answered) {
        return;
    }
    m_state->answered = true;
    // The QPointer turns null when the server is destroyed, so a responder kept by a late callback
    // does nothing then.
    if (DevServer *server = m_state->server) {
        server->sendResponse(m_state->connection, m_state->channel, m_state->requestId, body);
    }
}

void WsResponder::ok(const json &fields) const
{
    json body = json::object();
    if (fields.is_object()) {
        body = fields;
    }
    // Written after the copy, so an "errcode" among the handler's fields cannot override the 0.
    // Fields that are not an object are left out.
    body["errcode"] = 0;
    reply(body);
}

void WsResponder::error(int errcode, const QString &message) const
{
    reply(json{{"errcode", errcode}, {"errmessage", message.toStdString()}});
}

bool WsResponder::isAnswered() const
{
    return m_state && m_state->answered;
}

quint64 WsResponder::connection() const
{
    // 0 stands for no connection: real numbers start at 1.
    return m_state ? m_state->connection : 0;
}

QString WsResponder::requestId() const
{
    return m_state ? m_state->requestId : QString();
}

// ---------------------------------------------------------------------------
// DevServer

DevServer::DevServer(const DevServerOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_http(new HttpServer(this))
{
    // Filled in before the modules are installed, so that an installer reading appKey() or
    // appSecret() gets the final value.
    if (m_options.appKey.isEmpty()) {
        m_options.appKey = QStringLiteral(TALMIRE_APP_KEY);
    }
    if (m_options.appSecret.isEmpty()) {
        m_options.appSecret = QStringLiteral(TALMIRE_APP_SECRET);
    }
    installCoreRoutes();
    installDevModules(*this);
}

DevServer::~DevServer()
{
    stop();
}

bool DevServer::start()
{
    // One of the two files alone is not enough: the server then runs without TLS.
    const bool tls = !m_options.certificate.isEmpty() && !m_options.key.isEmpty();
    if (tls) {
        m_http->setTls(m_options.certificate, m_options.key);
    }
    if (!m_http->listen(m_options.address, m_options.httpPort)) {
        m_error = QStringLiteral("HTTP: %1").arg(m_http->errorString());
        return false;
    }
    m_ws = new QWebSocketServer(
        QStringLiteral("talmire-devserver"),
        tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
    if (tls) {
        // Both ports share one TLS configuration, which is why setTls() has to come before this.
        m_ws->setSslConfiguration(m_http->sslConfiguration());
    }
    connect(m_ws, &QWebSocketServer::newConnection, this, &DevServer::onNewConnection);
    if (!m_ws->listen(m_options.address, m_options.wsPort)) {
        m_error = QStringLiteral("WebSocket: %1").arg(m_ws->errorString());
        // A failed start must not leave the HTTP half listening on its own.
        m_http->close();
        return false;
    }
    return true;
}

void DevServer::stop()
{
    if (m_ws) {
        m_ws->close();
    }
    // Hooks of closing links may touch the sessions; take them out first.
    auto links = std::move(m_links);
    m_links.clear();
    for (auto &entry : links) {
        QWebSocket *socket = entry.second->socket;
        // Cut before abort(), which would otherwise lead into onDisconnected. On a stop the closed
        // hooks therefore do not run and connectionClosed is not emitted.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (m_http->isListening()) {
        m_http->close();
    }
}

quint16 DevServer::httpPort() const
{
    return m_http->port();
}

quint16 DevServer::wsPort() const
{
    return m_ws ? m_ws->serverPort() : 0;
}

bool DevServer::isTls() const
{
    return m_http->isTls();
}

QString DevServer::apiBase() const
{
    return m_http->baseUrl();
}

QString DevServer::wsBase() const
{
    QString host = m_options.address.toString();
    if (m_options.address == QHostAddress::Any || m_options.address == QHostAddress::AnyIPv4) {
        host = QStringLiteral("127.0.0.1");
    }
    return QStringLiteral("%1://%2:%3/").arg(isTls() ? "wss" : "ws", host).arg(wsPort());
}

// --- HTTP core --------------------------------------------------------------

void DevServer::installCoreRoutes()
{
    m_http->route("GET", QStringLiteral("/api/timestamp"),
                  [this](const HttpRequest &request) { return serveTimestamp(request); });
    m_http->route("GET", QStringLiteral("/api/accesstoken"),
                  [this](const HttpRequest &request) { return serveAccessToken(request); });
}

HttpResponse DevServer::serveTimestamp(const HttpRequest &)
{
    // This is the clock serveAccessToken checks against, so a client whose own clock is off can
    // still sign with an acceptable time.
    return HttpResponse::json(json{{"errcode", 0}, {"time", now()}});
}

HttpResponse DevServer::serveAccessToken(const HttpRequest &request)
{
    const QString appKey = request.query.queryItemValue(QStringLiteral("appkey"));
    const QString timestamp = request.query.queryItemValue(QStringLiteral("timestamp"));
    const QString sign = request.query.queryItemValue(QStringLiteral("sign"));
    bool ok = false;
    // The conversion also fails on empty text, so a missing timestamp ends in the same refusal as
    // a malformed one.
    const qint64 time = timestamp.toLongLong(&ok);
    if (!ok || appKey.isEmpty() || sign.isEmpty()) {
        return errorReply(kDevErrBadRequest, QStringLiteral("appkey, timestamp and sign required"));
    }
    // makeSign gives lower-case hex, so the received sign is lowered first and upper-case digits
    // are accepted too.
    if (appKey != m_options.appKey
        || sign.toLower() != makeSign(m_options.appKey, m_options.appSecret, time)) {
        return errorReply(kDevErrBadSign, QStringLiteral("invalid sign"));
    }
    // The limit itself still passes, in both directions: with the server at 10000, the times 9700
    // and 10300 are accepted, 9699 and 10301 are not.
    if (qAbs(now() - time) > kDevSignMaxSkewSeconds) {
        return errorReply(kDevErrBadSign, QStringLiteral("timestamp expired"));
    }
    return HttpResponse::json(json{{"errcode", 0}, {"accesstoken", issueToken().toStdString()}});
}

HttpResponse DevServer::errorReply(int errcode, const QString &message)
{
    return HttpResponse::json(json{{"errcode", errcode}, {"errmessage", message.toStdString()}});
}

json DevServer::jsonBody(const HttpRequest &request)
{
    // With exceptions switched off, bad input gives a discarded value, which the caller has to
    // check for before using it.
    return json::parse(request.body.constData(), request.body.constData() + request.body.size(),
                       nullptr, false);
}

// --- Tokens and clock ---------------------------------------------------------

QString DevServer::makeSign(const QString &appKey, const QString &appSecret, qint64 time)
{
    // The parts are joined without separators: key "k", secret "s" and time 5 give the MD5 of
    // "ks5". The time is written as an unsigned 32-bit decimal, and a client must build exactly
    // the same text.
    const QString text = appKey + appSecret + QString::number(static_cast<uint32_t>(time));
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

QString DevServer::issueToken()
{
    const QString token = randomAlnumString(kTokenLength);
    // A token has no expiry of its own: it stays valid until revokeTokens() empties the set.
    m_tokens.insert(token);
    return token;
}

bool DevServer::isValidToken(const QString &token) const
{
    return !token.isEmpty() && m_tokens.contains(token);
}

void DevServer::revokeTokens()
{
    // Links already open are not closed by this, since onNewConnection checks the token once, when
    // the link is made.
    m_tokens.clear();
}

bool DevServer::hasValidAccessToken(const HttpRequest &request) const
{
    return accessTokenError(request) == 0;
}

int DevServer::accessTokenError(const HttpRequest &request) const
{
    const QString token = QString::fromUtf8(request.header("access-token"));
    if (token.isEmpty()) {
        return kDevErrTokenEmpty;
    }
    return isValidToken(token) ? 0 : kDevErrTokenInvalid;
}

HttpResponse DevServer::accessTokenRefusal(int errcode)
{
    return errorReply(errcode, errcode == kDevErrTokenEmpty ? QStringLiteral("token empty")
                                                            : QStringLiteral("token invalid"));
}

qint64 DevServer::now() const
{
    // A clock set by a test moves both the time that is served and the sign check, so the two stay
    // consistent.
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void DevServer::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

// --- WebSocket ------------------------------------------------------------------

void DevServer::onRequest(const QString &method, WsHandler handler)
{
    m_handlers.insert(method, std::move(handler));
}

bool DevServer::hasHandler(const QString &method) const
{
    return m_handlers.contains(method);
}

void DevServer::onConnectionOpened(WsSessionHook hook)
{
    m_openedHooks.push_back(std::move(hook));
}

void DevServer::onConnectionClosed(WsSessionHook hook)
{
    m_closedHooks.push_back(std::move(hook));
}

void DevServer::onNewConnection()
{
    // One signal may stand for several waiting sockets, so the queue is emptied until it returns
    // null.
    while (QWebSocket *socket = m_ws->nextPendingConnection()) {
        const QString token
            = QUrlQuery(socket->requestUrl().query()).queryItemValue(QStringLiteral("token"));
        if (!m_acceptConnections || !isValidToken(token)) {
            qDebug() << "devserver: websocket refused, token"
                     << (isValidToken(token) ? "valid" : "invalid");
            // A refused socket never enters m_links, so onDisconnected will not free it; it has to
            // delete itself once it is closed.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // Only a bad token is refused as such: a client renews its token on that code.
            if (isValidToken(token)) {
                socket->close(QWebSocketProtocol::CloseCode(kDevCloseTryAgainLater),
                              QStringLiteral("not accepting connections"));
            } else {
                socket->close(QWebSocketProtocol::CloseCode(kDevCloseBadToken),
                              QStringLiteral("invalid token"));
            }
            continue;
        }
        // Numbers are not reused, so a delayed or held request can never reach a different link
        // that was opened later.
        const quint64 id = m_nextConnection++;
        auto link = std::make_unique<Link>();
        link->socket = socket;
        link->session.id = id;
        link->session.token = token;
        link->session.peer = socket->peerAddress();
        socket->setParent(this);
        // The callbacks capture the number and not the Link, which may be gone by the time they
        // run; the lookup then simply finds nothing.
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString &text) { onTextMessage(id, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, id] { onDisconnected(id); });
        // Taken before the move below. The Link itself stays where it is on the heap, so the
        // reference remains good.
        WsSession &session = link->session;
        m_links.emplace(id, std::move(link));

        // The hooks run first, so whatever they set up in the session is there before the client
        // gets the notice and can send requests.
        for (const auto &hook : m_openedHooks) {
            hook(session);
        }
        if (m_sendConnectNotice) {
            pushToConnection(id, json{{"type", "CONNECT_SUCCESS"}});
        }
        emit connectionOpened(id);
    }
}

void DevServer::onDisconnected(quint64 connection)
{
    const auto it = m_links.find(connection);
    if (it == m_links.end()) {
        return;
    }
    if (it->second->stalled) {
        // The link stays in m_links, and so in its room, until resumeLink has handled its unread
        // frames and calls this method again. Meanwhile sendText refuses to write to it.
        it->second->closed = true;
        return;
    }
    // Out of the map before the hooks run: a hook that pushes to the room or looks for a peer no
    // longer finds this link, while the session it is given stays alive in the local pointer.
    std::unique_ptr<Link> link = std::move(it->second);
    m_links.erase(it);
    for (const auto &hook : m_closedHooks) {
        hook(link->session);
    }
    // This runs inside a signal of that very socket, so deleting it directly would destroy the
    // sender during its own call.
    link->socket->deleteLater();
    emit connectionClosed(connection);
}

void DevServer::onTextMessage(quint64 connection, const QString &text)
{
    // Checked before any parsing, so a stalled link gets no pong either: its pings wait in the
    // same queue.
    if (Link *stalled = link(connection); stalled && stalled->stalled) {
        stalled->unread.append(text);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    const json value
        = json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        qWarning().noquote() << "devserver: not a JSON object:" << maskSecrets(text.left(512));
        return;
    }
    // A ping is an object with "type":"ping" and no "meta". It is answered here, before the frame
    // log and the faults, so neither of them sees it. The is_string() test has to come first
    // because get_ref throws on another type.
    const auto type = value.find("type");
    if (!value.contains("meta") && type != value.end() && type->is_string()
        && type->get_ref<const std::string &>() == "ping") {
        ++m_pingCount;
        emit pingReceived(connection);
        sendText(connection, QStringLiteral("{\"type\":\"pong\"}"));
        return;
    }

    const json meta = value.contains("meta") ? value["meta"] : json();
    if (!meta.is_object() || JsonRead::text(meta, "type") != QLatin1String("request")) {
        qWarning().noquote() << "devserver: not a request:" << maskSecrets(text.left(512));
        return;
    }
    WsRequest request;
    request.connection = connection;
    request.channel = JsonRead::text(meta, "channel");
    request.requestId = JsonRead::text(meta, "request_id");
    request.body = value.contains("body") ? value["body"] : json();
    request.text = text;
    const QString method = JsonRead::text(request.body, "method");
    // A body with the method "join" on the channel "biz" is filed under "join"; a body without a
    // method on the channel "media" is filed under "media".
    request.method = method.isEmpty() ? request.channel : method;

    // Logged before faults are applied, so requests that are dropped or never answered show up
    // too. Delayed and held ones re-enter at handleRequest and are not logged twice.
    m_frames.append(text);
    if (m_frames.size() > kMaxLoggedFrames) {
        m_frames.removeFirst();
    }
    // A directly connected slot runs before the request is handled, so a fault it sets still
    // applies to this request.
    emit requestReceived(connection, request.method, text);
    handleRequest(connection, request);
}

void DevServer::handleRequest(quint64 connection, const WsRequest &request, bool applyFaults)
{
    WsFault fault;
    // Replays pass false for applyFaults; otherwise a Hold or Delay meant for every request would
    // catch the same one again and again.
    if (applyFaults && takeFault(request.method, &fault)) {
        switch (fault.kind) {
        case WsFaultKind::NoAnswer:
            return;
        case WsFaultKind::Drop:
            dropConnection(connection);
            return;
        case WsFaultKind::Replace:
            sendResponse(connection, request.channel, request.requestId, fault.body);
            return;
        case WsFaultKind::Delay:
            // The server is the timer's context, so the callback is cancelled if the server is
            // destroyed. The lambda keeps its own copy of the request, and the link is looked up
            // again when the time is up.
            QTimer::singleShot(fault.delayMs, this, [this, connection, request] {
                if (m_links.count(connection)) {
                    handleRequest(connection, request, false);
                }
            });
            return;
        case WsFaultKind::Hold:
            m_held.push_back([this, connection, request] {
                if (m_links.count(connection)) {
                    handleRequest(connection, request, false);
                }
            });
            return;
        case WsFaultKind::Stall:
            // One held entry stands for the whole link: later frames gather in its unread list
            // instead of becoming entries of their own.
            if (Link *stalled = link(connection)) {
                stalled->stalled = true;
                m_held.push_back([this, connection, request] { resumeLink(connection, request); });
            }
            return;
        case WsFaultKind::None:
            break;
        }
    }

    WsResponder responder;
    responder.m_state = std::make_shared<WsResponder::State>();
    responder.m_state->server = this;
    responder.m_state->connection = connection;
    responder.m_state->requestId = request.requestId;
    responder.m_state->channel = request.channel;

    const auto handler = m_handlers.constFind(request.method);
    // Looked up before the session, so an unknown method gets its error without any handler state
    // being touched.
    if (handler == m_handlers.constEnd()) {
        responder.error(kDevErrUnknownMethod,
                        QStringLiteral("unknown method %1").arg(request.method));
        return;
    }
    WsSession *session = this->session(connection);
    // A slot of requestReceived may have dropped the link since the frame arrived.
    if (!session) {
        return;
    }
    // A copy: the handler may replace itself.
    const WsHandler call = handler.value();
    try {
        call(*session, request, responder);
    } catch (const std::exception &e) {
        qWarning().noquote() << "devserver: handler" << request.method << "failed:" << e.what();
        // Keeps the exception out of the Qt event loop. If the handler had already answered before
        // it threw, this second answer is discarded by reply().
        responder.error(500, QStringLiteral("internal error"));
    }
}

void DevServer::resumeLink(quint64 connection, const WsRequest &request)
{
    if (Link *stalled = link(connection)) {
        // Must be cleared first, or onTextMessage would put each frame straight back into the
        // unread list.
        stalled->stalled = false;
    }
    // Faults are skipped for this one request only. The unread frames go through onTextMessage
    // with faults on, so a Stall still in force stops the link again at its next matching request.
    handleRequest(connection, request, false);
    // The link may stall again, or be taken out by what a request does.
    for (Link *current = link(connection); current && !current->stalled;
         current = link(connection)) {
        if (current->unread.isEmpty()) {
            if (current->closed) {
                // Stopped at A with B, C and a close waiting, the link handles A, B and C, and
                // only then do the closed hooks run.
                onDisconnected(connection);
            }
            return;
        }
        // The frame leaves the list before it is handled, so its text survives even if handling it
        // removes the link.
        onTextMessage(connection, current->unread.takeFirst());
    }
}

DevServer::Link *DevServer::link(quint64 connection) const
{
    const auto it = m_links.find(connection);
    return it == m_links.end() ? nullptr : it->second.get();
}

bool DevServer::takeFault(const QString &method, WsFault *fault)
{
    // The entry for the method goes before "*", and at most one fault applies to a request. A
    // method entry of kind None does not shield the method from "*".
    for (const QString &key : {method, QStringLiteral("*")}) {
        auto it = m_faults.find(key);
        if (it == m_faults.end() || it->kind == WsFaultKind::None) {
            continue;
        }
        *fault = it.value();
        // With count 2, the first request leaves 1 and the second reaches 0 and erases the entry;
        // the copy above is already made by then. A count of zero or below is not touched, so that
        // fault stays until it is replaced or cleared.
        if (it->count > 0 && --it->count == 0) {
            m_faults.erase(it);
        }
        return true;
    }
    return false;
}

void DevServer::sendResponse(quint64 connection, const QString &channel, const QString &requestId,
                             const json &body)
{
    json meta = {{"request_id", requestId.toStdString()}, {"type", "response"}};
    // A request that named no channel gets a response without that member, not one with an empty
    // text.
    if (!channel.isEmpty()) {
        meta["channel"] = channel.toStdString();
    }
    sendText(connection, dump(json{{"body", body}, {"meta", meta}}));
}

bool DevServer::sendText(quint64 connection, const QString &text)
{
    const auto it = m_links.find(connection);
    // Pongs, answers, pushes and raw frames all pass this check, so silence covers them alike. A
    // true result means the text was handed to the socket, not that the client has received it.
    if (it == m_links.end() || m_silent || it->second->session.silent || it->second->closed) {
        return false;
    }
    it->second->socket->sendTextMessage(text);
    return true;
}

void DevServer::flushConnection(quint64 connection)
{
    if (Link *open = link(connection)) {
        open->socket->flush();
    }
}

WsSession *DevServer::session(quint64 connection)
{
    const auto it = m_links.find(connection);
    return it == m_links.end() ? nullptr : &it->second->session;
}

QList<quint64> DevServer::connections() const
{
    QList<quint64> ids;
    for (const auto &entry : m_links) {
        ids.append(entry.first);
    }
    return ids;
}

QList<quint64> DevServer::connectionsInRoom(const QString &room) const
{
    QList<quint64> ids;
    for (const auto &entry : m_links) {
        // Without the test for an empty name, a push to room "" would reach the links that have
        // not joined a room.
        if (!room.isEmpty() && entry.second->session.room == room) {
            ids.append(entry.first);
        }
    }
    return ids;
}

WsSession *DevServer::sessionOfPeer(uint32_t peerId)
{
    for (auto &entry : m_links) {
        // Peer id 0 means not joined yet, so it must not match. The map is ordered by connection
        // number, so among several matches the oldest link is returned.
        if (peerId != 0 && entry.second->session.peerId == peerId) {
            return &entry.second->session;
        }
    }
    return nullptr;
}

QString DevServer::envelope(const QString &type, const json &body)
{
    // The double braces matter: they make "meta" an object with one member, where a single pair
    // would make an array of two strings.
    return dump(json{{"body", body}, {"meta", {{"type", type.toStdString()}}}});
}

bool DevServer::pushToConnection(quint64 connection, const json &body, const QString &type)
{
    return sendText(connection, envelope(type, body));
}

int DevServer::pushToRoom(const QString &room, const json &body, quint64 except,
                          const QString &type)
{
    const QString text = envelope(type, body);
    int sent = 0;
    for (quint64 id : connectionsInRoom(room)) {
        // The default except of 0 leaves nobody out, as no link has that number. Silent links and
        // links closed while stalled are not counted.
        if (id != except && sendText(id, text)) {
            ++sent;
        }
    }
    return sent;
}

bool DevServer::sendRaw(quint64 connection, const QString &text)
{
    return sendText(connection, text);
}

void DevServer::closeConnection(quint64 connection, int closeCode)
{
    const auto it = m_links.find(connection);
    if (it != m_links.end()) {
        // Starts the closing handshake only; the link stays in m_links until the socket reports
        // that it is disconnected.
        it->second->socket->close(QWebSocketProtocol::CloseCode(closeCode));
    }
}

void DevServer::dropConnection(quint64 connection)
{
    const auto it = m_links.find(connection);
    if (it != m_links.end()) {
        it->second->socket->abort();
    }
}

void DevServer::dropAll()
{
    // connections() returns a list of its own, so links may leave m_links while the loop runs.
    for (quint64 id : connections()) {
        dropConnection(id);
    }
}

// --- Faults and log -------------------------------------------------------------

void DevServer::setFault(const QString &method, const WsFault &fault)
{
    m_faults.insert(method, fault);
}

int DevServer::releaseHeld()
{
    // What the handlers do may hold more.
    const std::vector<std::function<void()>> held = std::exchange(m_held, {});
    // Entries added meanwhile go into the emptied m_held and wait for the next call, so this loop
    // ends even if each request is held again.
    for (const auto &handle : held) {
        handle();
    }
    // Two held requests and one stalled link with five unread frames count as 3.
    return int(held.size());
}

void DevServer::clearFaults()
{
    // Requests already held stay in m_held, and stalled links stay stalled, until releaseHeld() is
    // called.
    m_faults.clear();
}

void DevServer::setSilent(bool silent)
{
    m_silent = silent;
}

void DevServer::setSilent(quint64 connection, bool silent)
{
    if (WsSession *s = session(connection)) {
        // Separate from the server-wide flag: turning one off does not make a link speak while the
        // other is on.
        s->silent = silent;
    }
}

void DevServer::setSendConnectNotice(bool send)
{
    m_sendConnectNotice = send;
}

void DevServer::setAcceptConnections(bool accept)
{
    // Affects new links only; those already open carry on.
    m_acceptConnections = accept;
}

QStringList DevServer::receivedFrames() const
{
    return m_frames;
}

void DevServer::clearLog()
{
    m_frames.clear();
    m_pingCount = 0;
}
