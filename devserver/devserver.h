#pragma once

#include "base/jsonutil.h"
#include "devserver/errorcodes.h"
#include "devserver/httpserver.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

class QWebSocket;
class QWebSocketServer;

struct DevServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 httpPort = 0; // 0: any free port
    quint16 wsPort = 0;   // 0: any free port
    // TLS for both the API and the WebSocket when both are given (PEM files).
    QString certificate;
    QString key;
    // Empty: the client's compiled-in defaults.
    QString appKey;
    QString appSecret;
};

// errcodes the server's own checks answer with.
constexpr int kDevErrBadRequest = kDevErrParams;
constexpr int kDevErrBadSign = kDevErrClientInvalid; // wrong application key or sign
constexpr int kDevErrUnknownMethod = kDevErrMethodNotAllowed;
// A sign is accepted only for a time this close to the server clock.
constexpr qint64 kDevSignMaxSkewSeconds = 300;
// WebSocket close code for a connection without a valid access token.
constexpr int kDevCloseBadToken = 4001;
// WebSocket close code for a valid connection turned away (setAcceptConnections).
constexpr int kDevCloseTryAgainLater = 1013;

// One WebSocket connection and what the meeting handlers know about it. The
// object lives as long as the connection; keep the id, not the pointer.
struct WsSession
{
    quint64 id = 0;
    QString token;              // the access token it connected with
    QHostAddress peer;          // remote address
    uint32_t peerId = 0;        // set by the room handlers on join
    QString room;               // room number joined; empty when none
    QString userId;             // the account signed in through its access token (set on join)
    bool silent = false;        // scripted: the server sends nothing on this link
    json data = json::object(); // free-form per-feature data
};

// One request that arrived over the WebSocket.
struct WsRequest
{
    quint64 connection = 0;
    QString channel;   // "biz", "media" or "signalling"
    QString method;    // the handler key (see DevServer::onRequest)
    QString requestId; // echoed in the response
    json body;         // the request body as sent
    QString text;      // the whole frame

    // body["params"], or null.
    json params() const;
};

class DevServer;

// Answers one request, now or later (copies share the state); the first
// answer wins, later ones are dropped. An answer to a connection that has
// closed meanwhile goes nowhere.
class WsResponder
{
public:
    WsResponder() = default;

    void reply(const json &body) const;
    // {"errcode":0} with the given members added.
    void ok(const json &fields = json::object()) const;
    void error(int errcode, const QString &message) const;
    bool isAnswered() const;
    quint64 connection() const;
    QString requestId() const;

private:
    friend class DevServer;
    struct State
    {
        QPointer<DevServer> server;
        quint64 connection = 0;
        QString requestId;
        QString channel;
        bool answered = false;
    };
    std::shared_ptr<State> m_state;
};

using WsHandler
    = std::function<void(WsSession &session, const WsRequest &request, const WsResponder &respond)>;
using WsSessionHook = std::function<void(WsSession &session)>;

enum class WsFaultKind {
    None,
    NoAnswer, // the request is taken but never answered
    Delay,    // the request is handled delayMs later
    Replace,  // answered at once with `body` instead of the handler (wrong types, …)
    Drop,     // the connection is aborted when the request arrives
    Hold,     // the request is handled when the test calls releaseHeld()
    // The link is read no further from this request on, as by a server busy
    // with it: the request, the frames that come after it and the link's
    // close wait for releaseHeld(), which handles them in the order they
    // came, the close last. Other links are served meanwhile.
    Stall,
};

struct WsFault
{
    WsFaultKind kind = WsFaultKind::None;
    int delayMs = 0;
    json body;
    int count = -1; // -1: every request, n: the next n
};

// The local meeting server: the HTTP API (HttpServer) and the WebSocket on its
// own port. It issues access tokens, accepts WebSocket connections only with a
// valid token, sends the connection notice, answers pings, routes requests to
// handlers by method and pushes to connections and rooms. The meeting API
// (rooms, signalling, media, chat, accounts, …) is added by modules in their
// own files (see devmodules.h). Lives in, and calls handlers on, the thread
// that created it.
class DevServer : public QObject
{
    Q_OBJECT

public:
    explicit DevServer(const DevServerOptions &options = DevServerOptions(),
                       QObject *parent = nullptr);
    ~DevServer() override;

    bool start();
    void stop();
    QString errorString() const { return m_error; }

    HttpServer &http() { return *m_http; }
    quint16 httpPort() const;
    quint16 wsPort() const;
    bool isTls() const;
    QString apiBase() const; // "https://127.0.0.1:<port>/" (http without TLS)
    QString wsBase() const;  // "wss://127.0.0.1:<port>/" (ws without TLS)
    QString appKey() const { return m_options.appKey; }
    QString appSecret() const { return m_options.appSecret; }

    // --- Routing -----------------------------------------------------------
    // WebSocket requests go to the handler of body["method"] when that is a
    // text (the "biz" channel), otherwise to the handler of the channel name
    // ("signalling", "media"). A request without a handler is answered with
    // kDevErrUnknownMethod. A later registration replaces an earlier one.
    void onRequest(const QString &method, WsHandler handler);
    bool hasHandler(const QString &method) const;
    // Called when a connection has been accepted / has gone (before the
    // session is forgotten), e.g. to take a peer out of its room.
    void onConnectionOpened(WsSessionHook hook);
    void onConnectionClosed(WsSessionHook hook);

    // --- Sessions and pushes ----------------------------------------------
    WsSession *session(quint64 connection);
    QList<quint64> connections() const;
    QList<quint64> connectionsInRoom(const QString &room) const;
    WsSession *sessionOfPeer(uint32_t peerId); // the first session with that peer id
    // {"body":body,"meta":{"type":type}}; type "notice", "signalling" or "media".
    static QString envelope(const QString &type, const json &body);
    bool pushToConnection(quint64 connection, const json &body,
                          const QString &type = QStringLiteral("notice"));
    // To every connection in the room except `except`; returns how many.
    int pushToRoom(const QString &room, const json &body, quint64 except = 0,
                   const QString &type = QStringLiteral("notice"));
    // Any text, as it stands (malformed frames, wrong types, …).
    bool sendRaw(quint64 connection, const QString &text);
    // Writes what is queued for the link at once, not when the event loop
    // next turns: a write to a link the client has reset fails there, and
    // the link goes with what was not read from it yet.
    void flushConnection(quint64 connection);
    void closeConnection(quint64 connection, int closeCode = 1000);
    void dropConnection(quint64 connection); // aborts the TCP link, no close frame
    void dropAll();

    // --- Tokens and clock ----------------------------------------------------
    QString issueToken();
    bool isValidToken(const QString &token) const;
    void revokeTokens();
    // True when the request's "Access-Token" header holds an issued token.
    bool hasValidAccessToken(const HttpRequest &request) const;
    // 0 for an issued token, kDevErrTokenEmpty when the header is missing or
    // empty, kDevErrTokenInvalid otherwise.
    int accessTokenError(const HttpRequest &request) const;
    // The errcode reply for a request whose access token is refused.
    static HttpResponse accessTokenRefusal(int errcode);
    qint64 now() const;                           // server time, seconds since 1970 (UTC)
    void setClock(std::function<qint64()> clock); // empty: the system clock
    static QString makeSign(const QString &appKey, const QString &appSecret, qint64 time);

    // --- Scripted faults ---------------------------------------------------
    void setFault(const QString &method, const WsFault &fault); // method "*": every request
    void clearFaults();
    // Handles the requests a Hold fault keeps, in arrival order (those of
    // links that closed meanwhile go nowhere), and goes on reading the links
    // a Stall fault stopped; returns how many requests and links were held.
    int releaseHeld();
    int heldCount() const { return int(m_held.size()); }
    void setSilent(bool silent); // nothing is sent on any link (no pongs, answers, pushes)
    void setSilent(quint64 connection, bool silent);
    void setSendConnectNotice(bool send);
    void setAcceptConnections(bool accept); // false: close every new link at once

    // --- Per-feature state ---------------------------------------------------
    // One object of type T per server, made on first use; modules keep their
    // meeting state here (rooms, accounts, messages, …).
    template<typename T>
    T &state()
    {
        auto it = m_states.find(std::type_index(typeid(T)));
        if (it == m_states.end()) {
            it = m_states.emplace(std::type_index(typeid(T)), std::make_shared<T>()).first;
        }
        return *static_cast<T *>(it->second.get());
    }

    // --- What arrived, for tests ---------------------------------------------
    QStringList receivedFrames() const; // request frames of every link, pings left out
    int pingCount() const { return m_pingCount; }
    void clearLog();

    // Helpers for handlers.
    static HttpResponse errorReply(int errcode, const QString &message); // HTTP 200 with errcode
    static json jsonBody(const HttpRequest &request); // discarded value when not JSON

signals:
    void connectionOpened(quint64 connection);
    void connectionClosed(quint64 connection);
    void requestReceived(quint64 connection, const QString &method, const QString &text);
    void pingReceived(quint64 connection);

private:
    friend class WsResponder;
    struct Link;

    void installCoreRoutes();
    void onNewConnection();
    void onTextMessage(quint64 connection, const QString &text);
    void onDisconnected(quint64 connection);
    void handleRequest(quint64 connection, const WsRequest &request, bool applyFaults = true);
    // Handles the request a Stall fault stopped at, then what the link
    // brought since, in order, until it stalls again.
    void resumeLink(quint64 connection, const WsRequest &request);
    Link *link(quint64 connection) const;
    void sendResponse(quint64 connection, const QString &channel, const QString &requestId,
                      const json &body);
    bool sendText(quint64 connection, const QString &text);
    bool takeFault(const QString &method, WsFault *fault);
    HttpResponse serveTimestamp(const HttpRequest &request);
    HttpResponse serveAccessToken(const HttpRequest &request);

    DevServerOptions m_options;
    HttpServer *m_http = nullptr;
    QWebSocketServer *m_ws = nullptr;
    QString m_error;
    std::map<quint64, std::unique_ptr<Link>> m_links;
    quint64 m_nextConnection = 1;
    QHash<QString, WsHandler> m_handlers;
    std::vector<WsSessionHook> m_openedHooks;
    std::vector<WsSessionHook> m_closedHooks;
    QHash<QString, WsFault> m_faults;
    std::vector<std::function<void()>> m_held;
    QSet<QString> m_tokens;
    std::function<qint64()> m_clock;
    bool m_silent = false;
    bool m_sendConnectNotice = true;
    bool m_acceptConnections = true;
    QStringList m_frames;
    int m_pingCount = 0;
    std::map<std::type_index, std::shared_ptr<void>> m_states;
};
