#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class QTcpServer;

struct HttpRequest
{
    QByteArray method; // "GET", "POST", …
    QByteArray target; // raw request target
    QString path;      // decoded path without query, e.g. "/api/timestamp"
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    QHostAddress peer;
    QByteArray version; // "HTTP/1.1" or "HTTP/1.0"

    QByteArray header(const QByteArray &name) const; // case-insensitive, empty if absent
};

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>>
        headers; // sent in this order (+ Content-Length, Connection)
    QByteArray body;

    static HttpResponse json(const nlohmann::json &value, int status = 200);
    static HttpResponse text(const QByteArray &body, int status = 200,
                             const QByteArray &contentType = "text/plain");
    static HttpResponse redirect(const QByteArray &location, int status = 302);
    // {"error": message} with the status; used for the server's own refusals.
    static HttpResponse error(int status, const QByteArray &message);

    QByteArray header(const QByteArray &name) const; // case-insensitive, empty if absent
};

using HttpHandler = std::function<HttpResponse(const HttpRequest &)>;

// Hold: the request is answered when the test calls releaseHeld().
enum class HttpFaultKind { None, Delay, Silence, CloseMidBody, Status, Hold };

struct HttpFault
{
    HttpFaultKind kind = HttpFaultKind::None;
    int delayMs = 0;
    int status = 500;
    int count = -1; // -1: every request, n: the next n
};

// Request and header limits of the development server.
constexpr int kHttpMaxHeadBytes = 16 * 1024;
constexpr qint64 kHttpMaxBodyBytes = 64LL * 1024 * 1024;

// A small HTTP/1.1 server for the development server and the tests: routes,
// static files, optional TLS and scripted faults. It runs in the thread it
// lives in; handlers are called there.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    void setTls(const QString &certificatePath, const QString &keyPath); // call before listen
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close();
    bool isListening() const;
    quint16 port() const;
    bool isTls() const;
    QString baseUrl() const; // "https://127.0.0.1:<port>/" or "http://…/"
    QString errorString() const;
    // The server side TLS set-up (certificate and key), e.g. for a WebSocket
    // server that shares the certificate.
    QSslConfiguration sslConfiguration() const;

    void route(const QByteArray &method, const QString &path,
               HttpHandler handler); // exact path; method "*" = any
    void routePrefix(const QByteArray &method, const QString &prefix, HttpHandler handler);
    void serveStatic(const QString &urlPrefix,
                     const QString &folder); // GET files under folder, safe paths only
    void setFault(const QString &path, const HttpFault &fault); // path "*" = every path
    void clearFaults();
    // Answers the requests a Hold fault keeps, in arrival order (those of
    // connections gone meanwhile are dropped); returns how many were held.
    int releaseHeld();
    int heldCount() const { return int(m_held.size()); }
    int requestCount(const QString &path) const; // for tests
    int connectionCount() const;                 // open client connections, for tests

    // The body limit can be lowered, e.g. by tests.
    void setMaxBodyBytes(qint64 bytes);

signals:
    void requestServed(const QByteArray &method, const QString &path, int status);

private:
    struct Connection;
    struct Route
    {
        QByteArray method;
        QString path;
        bool prefix = false;
        HttpHandler handler;
    };
    struct StaticMount
    {
        QString prefix;
        QString folder;
    };

    friend class HttpListener;
    void acceptSocket(QTcpSocket *socket);
    void onReadyRead(Connection *connection);
    void processBuffer(Connection *connection);
    bool parseHead(Connection *connection, const QByteArray &head);
    void dispatch(Connection *connection);
    HttpResponse handle(const HttpRequest &request);
    HttpResponse serveStaticFile(const StaticMount &mount, const HttpRequest &request) const;
    bool takeFault(const QString &path, HttpFault *fault);
    void sendResponse(Connection *connection, const HttpRequest &request, HttpResponse response,
                      bool closeAfter, bool cutBody = false);
    void refuse(Connection *connection, int status, const QByteArray &message);
    void dropConnection(Connection *connection);
    // Answers request on the connection of socket, if it is still there.
    void answerLater(const QPointer<QTcpSocket> &socket, const HttpRequest &request);

    QTcpServer *m_listener = nullptr;
    bool m_tlsRequested = false;
    bool m_tlsReady = false;
    QSslConfiguration m_ssl;
    QString m_error;
    QHostAddress m_address;
    qint64 m_maxBodyBytes = kHttpMaxBodyBytes;
    std::vector<Route> m_routes;
    std::vector<StaticMount> m_static;
    QHash<QString, HttpFault> m_faults;
    std::vector<std::function<void()>> m_held;
    QHash<QString, int> m_requestCounts;
    std::vector<std::unique_ptr<Connection>> m_connections;
};
