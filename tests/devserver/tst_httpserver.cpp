/*
 * Exercises an HttpServer over real loopback connections and checks what comes back on the wire.
 * init() builds a fresh server with two routes for each test function or data row and cleanup()
 * destroys it, so routes, faults and request counters do not carry over. RawClient sends
 * hand-written bytes and cuts complete responses off its receive buffer, and the tests compare
 * these with the server's own counters. Client and server share one thread, so bytes move while a
 * wait runs the event loop, and a test has to wait for an effect before checking it.
 */
#include "devserver/httpserver.h"
#include "testcert.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Upper limit of a wait, not a fixed pause: a wait ends as soon as its condition holds, so a
// generous value costs time only when a test fails.
constexpr int kWaitMs = 5000;

struct RawResponse
{
    int status = 0;
    // insert() replaces an earlier value, so of a repeated header the last one is kept.
    QMap<QByteArray, QByteArray> headers; // lower-cased names
    QByteArray body;
};

// A client that speaks raw bytes, so that the tests can send what no HTTP
// library would. It waits by spinning the event loop, since the server runs in
// the same thread.
class RawClient
{
public:
    // Takes ownership of a socket passed in: the unique_ptr deletes it, so the caller must have
    // created it with new and must not delete it.
    explicit RawClient(QTcpSocket *socket = nullptr)
        : m_socket(socket ? socket : new QTcpSocket)
    {
    }

    // ConnectedState is the client's view. The server may not have accepted the connection yet,
    // which is why truncatedBody() also waits for connectionCount().
    bool connectTo(quint16 port)
    {
        m_socket->connectToHost(QHostAddress::LocalHost, port);
        return QTest::qWaitFor(
            [this] { return m_socket->state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }

    // write() queues the bytes; they go out during the next wait that runs the event loop.
    void send(const QByteArray &bytes) { m_socket->write(bytes); }

    // Takes one response per call, in the order received, so two requests sent together need two
    // calls. On a timeout *response is left as it was.
    bool readResponse(RawResponse *response, int timeoutMs = kWaitMs)
    {
        return QTest::qWaitFor([&] { return tryParse(response); }, timeoutMs);
    }

    // Everything that arrived so far, unparsed.
    QByteArray pending()
    {
        pull();
        return m_buffer;
    }

    bool waitClosed()
    {
        return QTest::qWaitFor(
            [this] {
                // Moves the bytes out on each poll, so that pending() can still show after the
                // close what the server sent before it.
                pull();
                return m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            kWaitMs);
    }

    bool isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    QTcpSocket *socket() const { return m_socket.get(); }

private:
    void pull() { m_buffer += m_socket->readAll(); }

    // Polled until a whole response is buffered. Until then it returns false and consumes nothing,
    // so the next poll starts again from the same bytes.
    bool tryParse(RawResponse *response)
    {
        pull();
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return false;
        }
        // Splitting at the line feed leaves a carriage return at the end of each line; the
        // trimmed() calls below remove it.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        RawResponse parsed;
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        if (statusLine.size() < 2) {
            return false;
        }
        // "HTTP/1.1 404 Not Found" splits into "HTTP/1.1", "404" and so on, so the status is at
        // index 1.
        parsed.status = statusLine.at(1).toInt();
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            parsed.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                  lines[i].mid(colon + 1).trimmed());
        }
        // Without a Content-Length this is 0, and the response counts as complete at the end of
        // its head. A body that ends with the connection would not be seen here.
        const int length = parsed.headers.value("content-length").toInt();
        // The 4 is the blank line's "\r\n\r\n". With the head ending at index 60 and a length of
        // 5, the response is complete at 69 buffered bytes.
        if (m_buffer.size() < end + 4 + length) {
            return false;
        }
        parsed.body = m_buffer.mid(end + 4, length);
        // Removes just this response; what follows belongs to the next one on the same connection.
        m_buffer.remove(0, end + 4 + length);
        *response = parsed;
        return true;
    }

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
};

// extra must consist of whole header lines, each with its own "\r\n", because the blank line that
// ends the head is appended directly to it.
QByteArray get(const QByteArray &target, const QByteArray &extra = QByteArray())
{
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extra + "\r\n";
}

} // namespace

class tst_HttpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void routesAndKeepAlive();
    void unknownRouteAndMethod();
    void badRequests_data();
    void badRequests();
    void truncatedBody();
    void staticFiles_data();
    void staticFiles();
    void faultStatusCounts();
    void faultDelay();
    void faultSilence();
    void faultCloseMidBody();
    void tls();

private:
    // The server must still answer a well-formed request from a new client.
    void verifyStillServing();

    std::unique_ptr<HttpServer> m_server;
};

// A failed check here makes Qt Test skip the test function, so the tests can rely on a listening
// server.
void tst_HttpServer::init()
{
    m_server = std::make_unique<HttpServer>();
    // Registered for GET alone, so that DELETE on this path can show the 405 in
    // unknownRouteAndMethod().
    m_server->route("GET", QStringLiteral("/hello"),
                    [](const HttpRequest &) { return HttpResponse::text("hello"); });
    // Takes any method and returns what the handler was given, so a test can check the server's
    // parsing and decoding from outside.
    m_server->route("*", QStringLiteral("/echo"), [](const HttpRequest &request) {
        return HttpResponse::json({{"method", request.method.toStdString()},
                                   {"path", request.path.toStdString()},
                                   {"q", request.query.queryItemValue("q").toStdString()},
                                   {"agent", request.header("X-Agent").toStdString()},
                                   {"body", request.body.toStdString()}});
    });
    QVERIFY(m_server->listen());
    // No port was asked for, so the tests have to read the actual one from port().
    QVERIFY(m_server->port() != 0);
    QCOMPARE(m_server->baseUrl(), QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port()));
}

void tst_HttpServer::cleanup()
{
    // Handlers that captured a test's local variables go away with the server, before the next
    // init() creates another.
    m_server.reset();
}

// A failed QVERIFY returns from this helper and not from the calling test, which goes on with the
// failure recorded. It needs "/hello" to be free of faults when its request arrives.
void tst_HttpServer::verifyStillServing()
{
    RawClient client;
    QVERIFY(client.connectTo(m_server->port()));
    client.send(get("/hello"));
    RawResponse response;
    QVERIFY(client.readResponse(&response));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, QByteArray("hello"));
}

void tst_HttpServer::routesAndKeepAlive()
{
    // Attached before the first request so that none is missed. The signal's arguments are read
    // below as method, path and status.
    QSignalSpy served(m_server.get(), &HttpServer::requestServed);
    RawClient client;
    QVERIFY(client.connectTo(m_server->port()));

    // Two requests in one write, then a third on the same connection.
    client.send("POST /echo?q=a%20b HTTP/1.1\r\nHost: x\r\nX-AGENT: tester\r\n"
                "Content-Length: 5\r\n\r\nabcde"
                + get("/hello"));
    // Content-Length 5 ends the first body exactly after "abcde"; the GET behind it must be read
    // as a new request and not as more body.
    RawResponse first;
    QVERIFY(client.readResponse(&first));
    QCOMPARE(first.status, 200);
    QCOMPARE(first.headers.value("connection"), QByteArray("keep-alive"));
    const nlohmann::json echoed = nlohmann::json::parse(first.body.toStdString());
    QCOMPARE(echoed.value("method", ""), std::string("POST"));
    QCOMPARE(echoed.value("path", ""), std::string("/echo"));
    QCOMPARE(echoed.value("q", ""), std::string("a b"));
    // Sent as "X-AGENT" and looked up as "X-Agent", so this holds only if header names are matched
    // without regard to case.
    QCOMPARE(echoed.value("agent", ""), std::string("tester"));
    QCOMPARE(echoed.value("body", ""), std::string("abcde"));

    RawResponse second;
    QVERIFY(client.readResponse(&second));
    QCOMPARE(second.body, QByteArray("hello"));

    client.send(get("/echo/%2E%2E?x=1", "Connection: close\r\n"));
    RawResponse third;
    QVERIFY(client.readResponse(&third));
    QCOMPARE(third.status, 404); // the decoded path is "/echo/..", no route
    QCOMPARE(third.headers.value("connection"), QByteArray("close"));
    QVERIFY(client.waitClosed());

    // The request that ended in 404 is reported as well, hence 3. It does not raise the count of
    // "/echo" below, since its path is a different one.
    QCOMPARE(served.count(), 3);
    QCOMPARE(served.at(0).at(0).toByteArray(), QByteArray("POST"));
    QCOMPARE(served.at(0).at(1).toString(), QStringLiteral("/echo"));
    QCOMPARE(served.at(0).at(2).toInt(), 200);
    QCOMPARE(m_server->requestCount(QStringLiteral("/echo")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/hello")), 1);
    // waitClosed() showed the client's side alone; the server may drop its connection a little
    // later, so this has to poll.
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

void tst_HttpServer::unknownRouteAndMethod()
{
    // A prefix matches whole path segments: "/files" and "/files/a/b" belong to it, "/filesystem"
    // does not, as the cases below show.
    m_server->routePrefix("GET", QStringLiteral("/files"), [](const HttpRequest &request) {
        return HttpResponse::text(request.path.toUtf8());
    });
    // An exception from a handler must become a 500 answer and must not leave the server's event
    // handling.
    m_server->route("GET", QStringLiteral("/boom"), [](const HttpRequest &) -> HttpResponse {
        throw std::runtime_error("handler failed");
    });
    const struct
    {
        QByteArray request;
        int status;
        QByteArray body;
    } cases[] = {
        {get("/nothing"), 404, QByteArray()},
        {"DELETE /hello HTTP/1.1\r\n\r\n", 405, QByteArray()},
        {get("/files/a/b"), 200, "/files/a/b"},
        {get("/files"), 200, "/files"},
        {get("/filesystem"), 404, QByteArray()},
        {get("/boom"), 500, QByteArray()},
    };
    // One connection serves all the cases: these refusals concern a well-formed request, so they
    // must leave it open, unlike those in badRequests().
    RawClient client;
    QVERIFY(client.connectTo(m_server->port()));
    for (const auto &c : cases) {
        client.send(c.request);
        RawResponse response;
        QVERIFY(client.readResponse(&response));
        QCOMPARE(response.status, c.status);
        if (c.status >= 400) {
            // Refusals carry a small JSON body.
            const auto body = nlohmann::json::parse(response.body.toStdString(), nullptr, false);
            // Parsing with exceptions turned off yields a discarded value for invalid JSON, which
            // then fails is_object().
            QVERIFY(body.is_object() && body.contains("error"));
            QVERIFY(response.headers.value("content-type").startsWith("application/json"));
        } else {
            QCOMPARE(response.body, c.body);
        }
    }
    QVERIFY(client.isOpen());
}

void tst_HttpServer::badRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("garbage line") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("unknown version") << QByteArray("GET / HTTP/9\r\n\r\n") << 400;
    QTest::newRow("space in target") << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nBroken\r\n\r\n") << 400;
    QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nHost : x\r\n\r\n") << 400;
    QTest::newRow("bad length") << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 12x\r\n\r\n")
                                << 400;
    QTest::newRow("negative length")
        << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
    // Both announced lengths could be read from the two body bytes, so the refusal has to come
    // from the contradiction and not from missing data.
    QTest::newRow("conflicting lengths")
        << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
        << 400;
    // 67108865 is 64 * 1024 * 1024 + 1. No body follows, so the server must refuse on the
    // announced length alone.
    QTest::newRow("body too large")
        << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n") << 413;
    QTest::newRow("chunked body") << QByteArray(
        "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                  << 501;
    // Here the head is complete, with one header value of 17 * 1024 = 17408 bytes; the next row
    // never completes its head.
    QTest::newRow("oversized header")
        << QByteArray("GET /hello HTTP/1.1\r\nX-Big: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n")
        << 431;
    // No end of head at all: refused once the limit is passed.
    QTest::newRow("endless head") << QByteArray("GET /hello HTTP/1.1\r\n"
                                                + QByteArray(20 * 1024, 'b'))
                                  << 431;
}

void tst_HttpServer::badRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    RawClient client;
    QVERIFY(client.connectTo(m_server->port()));
    client.send(request);
    RawResponse response;
    QVERIFY(client.readResponse(&response));
    QCOMPARE(response.status, status);
    // After such input the start of a next request is uncertain, so the answer has to announce the
    // close and the server has to carry it out.
    QCOMPARE(response.headers.value("connection"), QByteArray("close"));
    QVERIFY(client.waitClosed());
    // A refused request must not be counted for the path it named.
    QCOMPARE(m_server->requestCount(QStringLiteral("/echo")), 0);
    verifyStillServing();
}

void tst_HttpServer::truncatedBody()
{
    RawClient client;
    QVERIFY(client.connectTo(m_server->port()));
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n0123456789");
    // Needed before the disconnect: the count is also 0 before the server accepts, so without this
    // step the check for 0 below could pass before anything had happened.
    QTRY_COMPARE(m_server->connectionCount(), 1);
    client.socket()->disconnectFromHost();
    QTRY_COMPARE(m_server->connectionCount(), 0);
    QCOMPARE(m_server->requestCount(QStringLiteral("/echo")), 0);
    verifyStillServing();
}

// The body column is compared for status 200 only; the refused rows leave it empty.
void tst_HttpServer::staticFiles_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("file") << QByteArray("/static/a.txt") << 200 << QByteArray("inside");
    QTest::newRow("nested") << QByteArray("/static/sub/b.txt") << 200 << QByteArray("nested");
    QTest::newRow("folder index") << QByteArray("/static/sub/") << 200 << QByteArray("index");
    QTest::newRow("missing") << QByteArray("/static/none.txt") << 404 << QByteArray();
    QTest::newRow("dot dot") << QByteArray("/static/../secret.txt") << 403 << QByteArray();
    QTest::newRow("nested dot dot")
        << QByteArray("/static/sub/../../secret.txt") << 403 << QByteArray();
    QTest::newRow("encoded dot dot")
        << QByteArray("/static/%2e%2e/secret.txt") << 403 << QByteArray();
    // Becomes "../secret.txt" once decoded, so a search for ".." between literal slashes of the
    // raw target would miss it.
    QTest::newRow("encoded slash") << QByteArray("/static/..%2Fsecret.txt") << 403 << QByteArray();
    QTest::newRow("backslash") << QByteArray("/static/..%5Csecret.txt") << 400 << QByteArray();
    // The path itself contains nothing suspicious; the refusal depends on where the link leads.
    QTest::newRow("symlink out") << QByteArray("/static/link.txt") << 403 << QByteArray();
}

void tst_HttpServer::staticFiles()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto write = [&](const QString &name, const QByteArray &content) {
        QFile file(dir.filePath(name));
        // True only if the whole content was accepted. The file is closed, and so flushed, when
        // the local QFile is destroyed.
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("root/sub")));
    // Lies beside "root", the served folder, so any answer that contains it came from outside that
    // folder.
    QVERIFY(write(QStringLiteral("secret.txt"), "secret"));
    QVERIFY(write(QStringLiteral("root/a.txt"), "inside"));
    QVERIFY(write(QStringLiteral("root/sub/b.txt"), "nested"));
    QVERIFY(write(QStringLiteral("root/sub/index.html"), "index"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("secret.txt")),
                        dir.filePath(QStringLiteral("root/link.txt"))));
    m_server->serveStatic(QStringLiteral("/static/"), dir.filePath(QStringLiteral("root")));

    RawClient client;
    QVERIFY(client.connectTo(m_server->port()));
    client.send(get(target));
    RawResponse response;
    QVERIFY(client.readResponse(&response));
    QCOMPARE(response.status, status);
    if (status == 200) {
        QCOMPARE(response.body, body);
    }
    // Holds for refusals too: an error body may neither carry the file's content nor repeat a
    // target that names "secret.txt".
    QVERIFY(!response.body.contains("secret"));
}

void tst_HttpServer::faultStatusCounts()
{
    // After the kind come the delay in milliseconds, the status and the number of requests
    // affected, where -1 means until cleared. With 2, the three requests below get 503, 503 and
    // 200.
    m_server->setFault(QStringLiteral("/hello"), {HttpFaultKind::Status, 0, 503, 2});
    RawClient client;
    QVERIFY(client.connectTo(m_server->port()));
    QList<int> statuses;
    for (int i = 0; i < 3; ++i) {
        client.send(get("/hello"));
        RawResponse response;
        QVERIFY(client.readResponse(&response));
        statuses << response.status;
    }
    QCOMPARE(statuses, (QList<int>{503, 503, 200}));

    // "*" covers every path until cleared; a fault never runs the handler.
    int calls = 0;
    m_server->route("GET", QStringLiteral("/count"), [&calls](const HttpRequest &) {
        ++calls;
        return HttpResponse::text("counted");
    });
    m_server->setFault(QStringLiteral("*"), {HttpFaultKind::Status, 0, 500, -1});
    for (const QByteArray target : {QByteArray("/count"), QByteArray("/count")}) {
        client.send(get(target));
        RawResponse response;
        QVERIFY(client.readResponse(&response));
        QCOMPARE(response.status, 500);
    }
    QCOMPARE(calls, 0);
    // Faulted requests are counted although the handler never ran, so requestCount() tells what
    // arrived and not what was handled.
    QCOMPARE(m_server->requestCount(QStringLiteral("/count")), 2);
    m_server->clearFaults();
    client.send(get("/count"));
    RawResponse response;
    QVERIFY(client.readResponse(&response));
    QCOMPARE(response.status, 200);
    QCOMPARE(calls, 1);
}

void tst_HttpServer::faultDelay()
{
    constexpr int delayMs = 150;
    // The 500 has no effect for this kind: the delayed request is still answered by its handler
    // with 200.
    m_server->setFault(QStringLiteral("/hello"), {HttpFaultKind::Delay, delayMs, 500, 1});
    RawClient slow;
    QVERIFY(slow.connectTo(m_server->port()));
    QElapsedTimer clock;
    clock.start();
    slow.send(get("/hello") + get("/echo"));

    // Another client is served while the first waits.
    verifyStillServing();

    RawResponse first;
    QVERIFY(slow.readResponse(&first));
    // Only a lower bound is checked; an upper one would depend on the machine's load.
    QVERIFY(clock.elapsed() >= delayMs);
    QCOMPARE(first.status, 200);
    QCOMPARE(first.body, QByteArray("hello"));
    // The request queued behind the delayed one follows in order.
    RawResponse second;
    QVERIFY(slow.readResponse(&second));
    QVERIFY(second.body.contains("/echo"));
}

void tst_HttpServer::faultSilence()
{
    m_server->setFault(QStringLiteral("/hello"), {HttpFaultKind::Silence, 0, 500, 1});
    RawClient silent;
    QVERIFY(silent.connectTo(m_server->port()));
    silent.send(get("/hello"));
    // Proves that the server has read the request. Without it, the missing answer below could
    // simply mean that nothing had arrived yet.
    QTRY_COMPARE(m_server->requestCount(QStringLiteral("/hello")), 1);

    // The fault was used up: another client is answered, the silent one is not.
    verifyStillServing();
    QVERIFY(silent.pending().isEmpty());
    QVERIFY(silent.isOpen());

    // A connection that was never answered must still be released when its client leaves.
    silent.socket()->disconnectFromHost();
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

void tst_HttpServer::faultCloseMidBody()
{
    const QByteArray body(1000, 'z');
    m_server->route("GET", QStringLiteral("/big"),
                    [body](const HttpRequest &) { return HttpResponse::text(body); });
    // -1 keeps the fault in force for both the raw client and the network manager below.
    m_server->setFault(QStringLiteral("/big"), {HttpFaultKind::CloseMidBody, 0, 500, -1});

    RawClient client;
    QVERIFY(client.connectTo(m_server->port()));
    client.send(get("/big"));
    QVERIFY(client.waitClosed());
    // readResponse() would time out here, since it waits for all 1000 announced bytes and the
    // server sends 500.
    const QByteArray received = client.pending();
    const int end = received.indexOf("\r\n\r\n");
    QVERIFY(end > 0);
    QVERIFY(received.left(end).contains("Content-Length: 1000"));
    QCOMPARE(received.mid(end + 4), QByteArray(500, 'z'));

    // A real client sees the cut as an error.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(m_server->baseUrl() + "big")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(kWaitMs));
    QVERIFY2(reply->error() != QNetworkReply::NoError,
             qPrintable(QStringLiteral("status %1, %2 bytes read")
                            .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                            .arg(reply->readAll().size())));
    delete reply;
    verifyStillServing();
}

void tst_HttpServer::tls()
{
    QTemporaryDir dir;
    QString cert;
    QString key;
    QVERIFY(makeTestCertificate(dir.path(), &cert, &key));

    // A server of its own, because the one from init() already listens without TLS.
    HttpServer server;
    server.route("GET", QStringLiteral("/hello"),
                 [](const HttpRequest &) { return HttpResponse::text("secure hello"); });
    server.setTls(cert, key);
    QVERIFY(server.isTls());
    QVERIFY(server.listen());
    QCOMPARE(server.baseUrl(), QStringLiteral("https://127.0.0.1:%1/").arg(server.port()));

    auto fetch = [&](bool trustCertificate) {
        // One manager per request: a manager reuses its connection to a host
        // whatever TLS configuration the next request carries.
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(server.baseUrl() + "hello"));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (trustCertificate) {
            // Replaces the list of authorities with the test certificate alone. Without this the
            // defaults apply, which do not know it, and the handshake fails.
            ssl.setCaCertificates(QSslCertificate::fromPath(cert));
        }
        request.setSslConfiguration(ssl);
        QNetworkReply *reply = manager.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A timeout is not reported here. An unfinished reply still says NoError, so a caller must
        // also compare the body to know that an answer came.
        finished.wait(kWaitMs);
        const QPair<QNetworkReply::NetworkError, QByteArray> result(reply->error(),
                                                                    reply->readAll());
        delete reply;
        return result;
    };

    const auto refused = fetch(false);
    QCOMPARE(refused.first, QNetworkReply::SslHandshakeFailedError);
    const auto trusted = fetch(true);
    QCOMPARE(trusted.first, QNetworkReply::NoError);
    QCOMPARE(trusted.second, QByteArray("secure hello"));

    // A plain-text client on the TLS port gets nothing, and the server goes on.
    RawClient plain;
    QVERIFY(plain.connectTo(server.port()));
    plain.send(get("/hello"));
    // The request is no valid start of a TLS handshake, so the server has to end this connection
    // without reaching a handler.
    QVERIFY(plain.waitClosed());
    QVERIFY(!plain.pending().contains("secure hello"));
    QCOMPARE(fetch(true).second, QByteArray("secure hello"));

    HttpServer broken;
    broken.setTls(dir.filePath(QStringLiteral("missing.crt")), key);
    QVERIFY(!broken.isTls());
    // With an unreadable certificate the server must refuse to listen and not fall back to plain
    // HTTP.
    QVERIFY(!broken.listen());
}

QTEST_GUILESS_MAIN(tst_HttpServer)
#include "tst_httpserver.moc"
