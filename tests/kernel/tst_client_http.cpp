/*
 * Checks the client's HTTP side: how addresses and requests are formed, which callback or signal a
 * reply reaches, what leaves for other hosts or enters the log, and how the access token is
 * fetched. init() gives each test a fresh server and a client that has not yet sent anything. A
 * test first sets routes, faults or the clock, then sends a request with an Outcome's callbacks
 * and polls for the result; polling runs the event loop that client and server share. The token
 * tests mostly wait on m_events instead, since a token fetch reports its end by an event.
 */
#include "base/events.h"
#include "base/paths.h"
#include "devserverfixture.h"
#include "kernel/client.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// What reached one request's callbacks.
struct Outcome
{
    int successes = 0;
    int failures = 0;
    json reply;
    uint32_t code = 0;
    QString message;

    // Both callbacks write through this object's address, so an Outcome has to stay alive until
    // its request is over. Counting the calls, rather than setting a flag, lets a test notice a
    // request that is answered twice.
    RequestCallBack cb()
    {
        return [this](json r) {
            ++successes;
            reply = r;
        };
    }
    RequestFailCallBack fb()
    {
        return [this](uint32_t c, QString m) {
            ++failures;
            code = c;
            message = m;
        };
    }
};

// A one-shot HTTP server that keeps the raw request head.
class RawHttpServer : public QObject
{
public:
    // Takes any free port on the local host, so parallel servers do not collide; base() tells
    // which one it got.
    RawHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // A request may arrive in several pieces, so this runs for each piece and collects
                // them until the head and the announced body are complete.
                m_data += socket->readAll();
                const int end = m_data.indexOf("\r\n\r\n");
                // The blank line that ends the head has not come yet.
                if (end < 0) {
                    return;
                }
                const QByteArray lengthLine = "content-length:";
                // Stays 0 when no length is announced, so a GET is complete as soon as its head
                // is.
                int length = 0;
                // Splitting at the newline leaves a carriage return on each line; trimmed()
                // removes it before the number is read.
                for (const QByteArray &line : m_data.left(end).split('\n')) {
                    if (line.toLower().startsWith(lengthLine)) {
                        length = line.mid(lengthLine.size()).trimmed().toInt();
                    }
                }
                // The 4 is the length of the blank-line mark. With a head of 120 bytes and a body
                // of 4, the request is complete at 128 bytes and not before.
                if (m_data.size() < end + 4 + length) {
                    return;
                }
                // Head and body are set in the same call and only once the request is whole, so a
                // test that sees a head can read the body at once.
                head = m_data.left(end);
                body = m_data.mid(end + 4, length);
                // The announced length of 13 is exactly that of {"errcode":0}. A different body
                // needs a different number, or the client would wait for more or cut the text.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: 13\r\nConnection: close\r\n\r\n{\"errcode\":0}");
                // Closes after the pending bytes are written, so the reply is not lost.
                socket->disconnectFromHost();
            });
        });
    }
    // Ends in a slash because the client appends relative addresses such as "api/p" to it.
    QString base() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    // Names in the order and spelling in which they were sent. Counting starts at 1 to skip the
    // request line.
    QStringList headerNames() const
    {
        QStringList names;
        const QList<QByteArray> lines = head.split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            names.append(QString::fromLatin1(lines[i].left(lines[i].indexOf(':'))));
        }
        return names;
    }
    // Compares without regard to case and includes the colon, so "Accept" does not match
    // "Accept-Encoding". A missing header and an empty one both give an empty result.
    QByteArray headerValue(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith(name.toLower() + ':')) {
                return line.mid(name.size() + 1).trimmed();
            }
        }
        return QByteArray();
    }

    QByteArray head;
    QByteArray body;

private:
    QTcpServer m_server;
    // Everything received so far, including an unfinished request; head and body are cut from it.
    QByteArray m_data;
};

} // namespace

class tst_ClientHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addressing_data();
    void addressing();
    void framing_data();
    void framing();
    void replies_data();
    void replies();
    void malformedReplies_data();
    void malformedReplies();
    void failureWithoutCallback();
    void uploadForm();
    void credentialsStayOnApiHost();
    void secretsNotLogged();

    void signVector();
    void tokenFetch();
    void tokenFailures_data();
    void tokenFailures();
    void oneFetchAtATime();
    void timestampAdvances();
    void tlsNeedsCaFile();
    void signNeverLogged_data();
    void signNeverLogged();
    void tokenAnswerAfterReset();
    void throwingHandlers_data();
    void throwingHandlers();

private:
    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<Client> m_client;
    // Events the client sent out, in order. Only the type is filled in, which is enough to tell a
    // ready token from a failed one and to count announcements.
    QList<RecordedEvent> m_events;
};

void tst_ClientHttp::initTestCase()
{
    setApplicationIdentity();
}

// The client gets its settings but init() is not called on it, so no token fetch runs unless a
// test starts one. That keeps the event list and the request counts at zero.
void tst_ClientHttp::init()
{
    m_fixture = std::make_unique<DevServerFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->errorString()));
    m_client = std::make_unique<Client>();
    m_client->setSettings(m_fixture->clientSettings());
    m_events.clear();
    connect(m_client.get(), &IInterface::fireEvent, this, [this](QEvent *event) {
        RecordedEvent record;
        record.type = int(event->type());
        m_events.append(record);
    });
}

void tst_ClientHttp::cleanup()
{
    // Taken down before the server, so that the client does not meet a vanished server on its way
    // out.
    m_client.reset();
    m_fixture.reset();
}

void tst_ClientHttp::addressing_data()
{
    QTest::addColumn<QString>("url");      // %1 = host:port of the API
    QTest::addColumn<QString>("expected"); // request target the server saw

    QTest::newRow("relative") << "api/x?a=1"
                              << "/api/x?a=1";
    QTest::newRow("absolute http") << "http://%1/api/abs"
                                   << "/api/abs";
    // Only a lower-case scheme marks an address as absolute. This one is treated as relative, so
    // the whole text ends up in the path behind the base's slash.
    QTest::newRow("scheme in capitals is appended") << "HTTP://%1/api/caps"
                                                    << "/HTTP://%1/api/caps";
    // base + "/api/slash" has a doubled separator, which the network layer folds.
    QTest::newRow("leading slash") << "/api/slash"
                                   << "/api/slash";
}

void tst_ClientHttp::addressing()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(m_fixture->server().httpPort());
    // Filled in only where the mark occurs, because QString::arg() prints a warning for a text
    // without one.
    if (url.contains(QLatin1String("%1"))) {
        url = url.arg(hostPort);
    }
    if (expected.contains(QLatin1String("%1"))) {
        expected = expected.arg(hostPort);
    }

    QByteArray target;
    // Catches any GET, so even the odd target with a scheme inside gets a good answer and can be
    // compared, instead of ending in a 404.
    m_fixture->server().http().routePrefix("GET", QStringLiteral("/"),
                                           [&target](const HttpRequest &request) {
                                               target = request.target;
                                               return HttpResponse::json(json{{"errcode", 0}});
                                           });
    Outcome outcome;
    m_client->get(url, outcome.cb(), outcome.fb());
    QTRY_COMPARE(outcome.successes, 1);
    QCOMPARE(QString::fromUtf8(target), expected);
}

void tst_ClientHttp::framing_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<json>("data");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    // Even a GET carries a content type, the form one, and an empty body.
    QTest::newRow("get") << false << json()
                         << QByteArray("application/x-www-form-urlencoded; charset=utf-8")
                         << QByteArray();
    // Data left out is a null JSON value, and it is sent as the four letters null rather than as
    // an empty body.
    QTest::newRow("post without data")
        << true << json() << QByteArray("application/json; charset=utf-8") << QByteArray("null");
    // The keys are given as zeta, alpha and b, a, and must go out sorted at both levels, without
    // spaces and with the non-ASCII text unescaped.
    QTest::newRow("post sorted, compact, utf-8")
        << true << json{{"zeta", 1}, {"alpha", {{"b", true}, {"a", "Grüße 会议"}}}}
        << QByteArray("application/json; charset=utf-8")
        << QByteArray("{\"alpha\":{\"a\":\"Grüße 会议\",\"b\":true},\"zeta\":1}");
}

// Uses the raw server because the order and spelling of headers matter here; the development
// server hands its headers over in a sorted map, where that order is lost.
void tst_ClientHttp::framing()
{
    QFETCH(bool, post);
    QFETCH(json, data);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    RawHttpServer raw;
    // The raw server stands in for the API host, so credentials go to it.
    ClientSettings settings = m_fixture->clientSettings();
    settings.apiBase = raw.base();
    m_client->setSettings(settings);
    m_client->addHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer user-token"));
    m_client->addHeader(QStringLiteral("Access-Token"), QStringLiteral("access"));

    Outcome outcome;
    if (post) {
        // This branch calls the overload without data and without a callback, so the data
        // argument's default is tested too.
        if (data.is_null()) {
            m_client->post(QStringLiteral("api/p"));
        } else {
            m_client->post(QStringLiteral("api/p"), data, outcome.cb());
        }
    } else {
        m_client->get(QStringLiteral("api/g"), outcome.cb());
    }
    // Waits for the request to arrive and not for its callback, since one of the cases has none.
    QTRY_VERIFY(!raw.head.isEmpty());
    QCOMPARE(raw.headerValue("Content-Type"), contentType);
    QCOMPARE(raw.body, body);
    // Headers go out in key order.
    const QStringList names = raw.headerNames();
    // A missing name has index -1, so the chain of comparisons below proves presence as well as
    // order.
    const int accept = names.indexOf(QStringLiteral("Accept"));
    const int accessToken = names.indexOf(QStringLiteral("Access-Token"));
    const int authorization = names.indexOf(QStringLiteral("Authorization"));
    QVERIFY2(accept >= 0 && accessToken > accept && authorization > accessToken,
             qPrintable(names.join(QLatin1Char(','))));
    QCOMPARE(raw.headerValue("Accept"), QByteArray("application/json"));
}

// The code column counts only in rows that expect a failure; the success rows leave it at 0.
void tst_ClientHttp::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("successes");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("logged");

    QTest::newRow("success") << 200 << QByteArray("{\"errcode\":0,\"x\":1}") << 1 << 0 << 0
                             << QString();
    // An error the server states inside a 200 reply is a delivered answer: the caller gets it
    // through the success callback, and the client only adds a log line.
    QTest::newRow("server error goes to the success callback")
        << 200 << QByteArray("{\"errcode\":1004,\"errmessage\":\"password needed\"}") << 1 << 0 << 0
        << QStringLiteral("http error: ");
    // The failure message must carry the body, as the server's own explanation is in there.
    QTest::newRow("404 with a body")
        << 404 << QByteArray("{\"errcode\":404,\"errmessage\":\"no\"}") << 0 << 1
        << int(QNetworkReply::ContentNotFoundError)
        << QStringLiteral("Response: {\"errcode\":404,\"errmessage\":\"no\"}");
    QTest::newRow("500 without a body")
        << 500 << QByteArray() << 0 << 1 << int(QNetworkReply::InternalServerError)
        << QStringLiteral("Network Error:[");
}

void tst_ClientHttp::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, successes);
    QFETCH(int, failures);
    QFETCH(int, code);
    QFETCH(QString, logged);

    m_fixture->server().http().route("GET", QStringLiteral("/api/reply"), [&](const HttpRequest &) {
        return HttpResponse::text(body, status, "application/json");
    });
    LogCapture log;
    Outcome outcome;
    QSignalSpy networkErrors(m_client.get(), &IClient::sigNetWorkErr);
    m_client->get(QStringLiteral("api/reply"), outcome.cb(), outcome.fb());
    // Waits for either callback, so a result on the wrong side ends the wait at once and is named
    // by the next two checks.
    QTRY_COMPARE(outcome.successes + outcome.failures, 1);
    QCOMPARE(outcome.successes, successes);
    QCOMPARE(outcome.failures, failures);
    // A request with a failure callback reports there alone; the general signal stays silent.
    QCOMPARE(networkErrors.count(), 0);
    if (successes) {
        QCOMPARE(outcome.reply, json::parse(body.constData()));
    } else {
        QCOMPARE(int(outcome.code), code);
        // The number in brackets is Qt's error code, not the HTTP status: a 404 gives "Network
        // Error:[203] ".
        QVERIFY(outcome.message.startsWith(QStringLiteral("Network Error:[%1] ").arg(code)));
        if (!body.isEmpty()) {
            QVERIFY(
                outcome.message.endsWith(QStringLiteral("Response: ") + QString::fromUtf8(body)));
        }
    }
    if (!logged.isEmpty()) {
        QVERIFY(log.contains(logged));
    }
}

void tst_ClientHttp::malformedReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("withFailureCallback");
    const QByteArray jsonType("application/json");
    // A reply is well formed when it is an object with a numeric errcode. The rows break one part
    // of that at a time, starting with text cut off in the middle.
    QTest::newRow("not JSON") << QByteArray("{\"errcode\":0,") << jsonType << true;
    QTest::newRow("no errcode") << QByteArray("{\"x\":1}") << jsonType << true;
    QTest::newRow("errcode as text") << QByteArray("{\"errcode\":\"0\"}") << jsonType << true;
    QTest::newRow("errcode null") << QByteArray("{\"errcode\":null}") << jsonType << true;
    // The object inside would be a good reply; the array around it makes it a bad one.
    QTest::newRow("array") << QByteArray("[{\"errcode\":0}]") << jsonType << true;
    QTest::newRow("empty 200") << QByteArray() << jsonType << true;
    // A captive portal answers every request with its own page.
    QTest::newRow("HTML page") << QByteArray("<html><body>Sign in to the Wi-Fi</body></html>")
                               << QByteArray("text/html") << true;
    // The same page again, to see where the failure goes when nobody takes it.
    QTest::newRow("HTML page, no failure callback")
        << QByteArray("<html><body>Sign in to the Wi-Fi</body></html>") << QByteArray("text/html")
        << false;
}

// The status is 200 in all rows, so the network layer sees nothing wrong and the client has to
// detect the bad format itself.
void tst_ClientHttp::malformedReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, withFailureCallback);
    m_fixture->server().http().route("GET", QStringLiteral("/api/bad"), [&](const HttpRequest &) {
        return HttpResponse::text(body, 200, contentType);
    });
    LogCapture log;
    Outcome outcome;
    QSignalSpy networkErrors(m_client.get(), &IClient::sigNetWorkErr);
    // An empty function stands for no failure callback, the same as leaving the argument out.
    m_client->get(QStringLiteral("api/bad"), outcome.cb(),
                  withFailureCallback ? outcome.fb() : RequestFailCallBack());
    // Its one result is a failure in the network-error range, as for a
    // request that never reached the server.
    const uint32_t expected = QNetworkReply::ProtocolFailure;
    // The failure goes to the callback or to the signal, never to both, so each branch also checks
    // that the other way stayed silent.
    if (withFailureCallback) {
        QTRY_COMPARE(outcome.failures, 1);
        QCOMPARE(outcome.code, expected);
        QVERIFY(outcome.message.startsWith(QStringLiteral("Network Error:[%1] ").arg(expected)));
        QCOMPARE(networkErrors.count(), 0);
    } else {
        QTRY_COMPARE(networkErrors.count(), 1);
        // The signal's first argument is the code and its second the message.
        QCOMPARE(networkErrors.at(0).at(0).value<uint32_t>(), expected);
        QCOMPARE(outcome.failures, 0);
    }
    QVERIFY(expected < 400);
    QCOMPARE(outcome.successes, 0);
    QVERIFY(log.contains(QStringLiteral("http response format error on api :")));
    QVERIFY(log.contains(QStringLiteral("response:")));
}

// Without a failure callback the error must still surface, once, as the client's general network
// signal. The status 503 arrives there as Qt's code for an unavailable service.
void tst_ClientHttp::failureWithoutCallback()
{
    m_fixture->server().http().setFault(QStringLiteral("/api/down"),
                                        HttpFault{HttpFaultKind::Status, 0, 503});
    Outcome outcome;
    QSignalSpy networkErrors(m_client.get(), &IClient::sigNetWorkErr);
    m_client->get(QStringLiteral("api/down"), outcome.cb());
    QVERIFY(networkErrors.wait());
    QCOMPARE(networkErrors.count(), 1);
    QCOMPARE(networkErrors.at(0).at(0).value<uint32_t>(),
             uint32_t(QNetworkReply::ServiceUnavailableError));
    QVERIFY(networkErrors.at(0).at(1).toString().startsWith(QStringLiteral("Network Error:[")));
    QCOMPARE(outcome.successes, 0);
}

void tst_ClientHttp::uploadForm()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crash.dmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("DUMPDATA");
    // Closed before the upload, so the bytes are on disk when the client opens the file for
    // itself.
    file.close();

    QByteArray body;
    QByteArray contentType;
    m_fixture->server().http().route("POST", QStringLiteral("/api/upload"),
                                     [&](const HttpRequest &request) {
                                         body = request.body;
                                         contentType = request.header("content-type");
                                         return HttpResponse::json(json{{"errcode", 0}});
                                     });
    Outcome outcome;
    // The fields are given as b, a and expected as a, b, since a JSON object keeps its keys
    // sorted. Values are sent in their JSON form: the text x keeps its quotes, the number 2 has
    // none.
    m_client->upload(QStringLiteral("api/upload"), path, json{{"b", 2}, {"a", "x"}}, outcome.cb());
    QTRY_COMPARE(outcome.successes, 1);
    QVERIFY(contentType.startsWith("multipart/form-data; boundary="));
    const int a = body.indexOf("form-data; name=\"a\"");
    const int aBody = body.indexOf("\r\n\r\n\"x\"\r\n");
    const int b = body.indexOf("form-data; name=\"b\"");
    const int bBody = body.indexOf("\r\n\r\n2\r\n");
    // The file part names the full path, not just the last component.
    const int filePart = body.indexOf(
        QStringLiteral("form-data; name=\"file\";filename=\"%1\";").arg(path).toUtf8());
    const int data = body.indexOf("DUMPDATA");
    // A part that was not found has position -1 and breaks the rising chain, so this one condition
    // checks that all parts exist, that each value follows its name and that the file comes last.
    QVERIFY2(a >= 0 && a < aBody && aBody < b && b < bBody && bBody < filePart && filePart < data,
             body.constData());

    // A file that does not open is left out; the form still goes.
    body.clear();
    Outcome missing;
    m_client->upload(QStringLiteral("api/upload"), dir.filePath(QStringLiteral("none")),
                     missing.cb());
    QTRY_COMPARE(missing.successes, 1);
    QVERIFY(!body.contains("name=\"file\""));
}

// Headers added to the client apply to its requests in general, so one request goes to the API and
// two to another server, to show that the credentials are held back by destination.
void tst_ClientHttp::credentialsStayOnApiHost()
{
    HttpServer other;
    QVERIFY(other.listen());
    QMap<QByteArray, QByteArray> seenByOther;
    other.route("GET", QStringLiteral("/file"), [&](const HttpRequest &request) {
        seenByOther = request.headers;
        return HttpResponse::json(json{{"errcode", 0}});
    });
    QMap<QByteArray, QByteArray> seenByApi;
    m_fixture->server().http().route("GET", QStringLiteral("/api/me"),
                                     [&](const HttpRequest &request) {
                                         seenByApi = request.headers;
                                         return HttpResponse::json(json{{"errcode", 0}});
                                     });
    m_client->addHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer user-token"));
    m_client->addHeader(QStringLiteral("Access-Token"), QStringLiteral("access"));

    Outcome api;
    Outcome elsewhere;
    m_client->get(QStringLiteral("api/me"), api.cb());
    m_client->get(other.baseUrl() + QStringLiteral("file"), elsewhere.cb());
    QTRY_COMPARE(api.successes, 1);
    QTRY_COMPARE(elsewhere.successes, 1);
    QCOMPARE(seenByApi.value("authorization"), QByteArray("Bearer user-token"));
    QCOMPARE(seenByApi.value("access-token"), QByteArray("access"));
    QVERIFY(!seenByOther.contains("authorization"));
    QVERIFY(!seenByOther.contains("access-token"));
    // Harmless headers still go everywhere, so it is the credentials that are filtered and not all
    // headers.
    QCOMPARE(seenByOther.value("accept"), QByteArray("application/json"));

    // Cleared so that the checks below see the headers of the download and not those of the
    // earlier request.
    seenByOther.clear();
    int finished = 0;
    // The test takes ownership of the reply and deletes it at the end of the function, after the
    // finish callback has run.
    std::unique_ptr<QNetworkReply> download(
        m_client->download(other.baseUrl() + QStringLiteral("file"), [&finished] { ++finished; }));
    QTRY_COMPARE(finished, 1);
    // Without this, the two checks below would also pass for a download that never reached the
    // server.
    QVERIFY(!seenByOther.isEmpty());
    QVERIFY(!seenByOther.contains("authorization"));
    QVERIFY(!seenByOther.contains("access-token"));
}

// The same marker word sits in the header, in the posted password and in the returned token, so a
// single search covers all three. The short code has no room for it and is searched for on its
// own.
void tst_ClientHttp::secretsNotLogged()
{
    m_fixture->server().http().route("POST", QStringLiteral("/api/login"), [](const HttpRequest &) {
        return HttpResponse::json(
            json{{"errcode", 0}, {"data", {{"auth_token", "tok-SECRET-42"}, {"name", "Ann"}}}});
    });
    m_client->addHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer bearer-SECRET-7"));
    LogCapture log;
    Outcome outcome;
    m_client->post(QStringLiteral("api/login"),
                   json{{"account", "ann"}, {"password", "pw-SECRET-1"}, {"code", "991"}},
                   outcome.cb());
    QTRY_COMPARE(outcome.successes, 1);
    // Proves that the request was logged at all; in an empty log the absence of secrets would mean
    // nothing.
    QVERIFY(log.contains(QStringLiteral("api/login")));
    const QString all = log.messages().join(QLatin1Char('\n'));
    QVERIFY2(!all.contains(QStringLiteral("SECRET")), qPrintable(all));
    QVERIFY(!all.contains(QStringLiteral("991")));
}

// Compares with a fixed result first. Comparing only client and server would still pass if both
// changed in the same way.
void tst_ClientHttp::signVector()
{
    const QString key = QStringLiteral("k3y0123456789abcdefghijklmnopqrs");
    const QString secret = QStringLiteral("S3cr3t0123456789ABCDEFGHIJKLMNOP");
    QCOMPARE(Client::makeSign(key, secret, 1600000000u),
             QStringLiteral("994db53807a28b7906b182e8a71f9430"));
    QCOMPARE(DevServer::makeSign(key, secret, 1600000000),
             Client::makeSign(key, secret, 1600000000u));
}

// Follows one fetch from start to end: the client asks for the server's time, signs with it, gets
// the token and announces it.
void tst_ClientHttp::tokenFetch()
{
    DevServer &server = m_fixture->server();
    // A standing clock makes the expected sign computable in advance.
    server.setClock([] { return qint64(1600000000); });
    QUrlQuery tokenQuery;
    int tokenRequests = 0;
    // Sees the query, then lets the server's own check answer.
    server.http().route("GET", QStringLiteral("/api/accesstoken"), [&](const HttpRequest &request) {
        ++tokenRequests;
        tokenQuery = request.query;
        // Recomputes the sign from the server's own key, secret and time, so a client that signed
        // with the machine's time would be refused.
        if (request.query.queryItemValue(QStringLiteral("sign"))
            != DevServer::makeSign(server.appKey(), server.appSecret(), 1600000000)) {
            return DevServer::errorReply(kDevErrBadSign, QStringLiteral("invalid sign"));
        }
        return HttpResponse::json(
            json{{"errcode", 0}, {"accesstoken", server.issueToken().toStdString()}});
    });

    // False means that there is no token yet, not that the fetch failed; the result comes later as
    // an event.
    QVERIFY(!m_client->checkToken()); // starts the fetch
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(m_events.at(0).type, EventType::AccessTokenReady);
    QCOMPARE(tokenQuery.queryItemValue(QStringLiteral("appkey")), server.appKey());
    QCOMPARE(tokenQuery.queryItemValue(QStringLiteral("timestamp")), QStringLiteral("1600000000"));
    QVERIFY(m_client->isTokenReady());
    QVERIFY(server.isValidToken(m_client->accessToken()));
    // The token is also placed among the client's headers, so later API requests carry it without
    // further work by the caller.
    QCOMPARE(m_client->headers().value(QStringLiteral("Access-Token")), m_client->accessToken());
    // With a token held the answer is true, and the token route has still been asked just once.
    QVERIFY(m_client->checkToken());
    QCOMPARE(tokenRequests, 1);
    // Not an equality, because the client's copy of the server time runs on from the moment it was
    // received.
    QVERIFY(m_client->currentTimestamp() >= 1600000000u);

    // The all-reset forgets the token and the headers.
    m_client->addHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer x"));
    AllResetEvent reset(EventType::AllReset);
    m_client->onEvent(&reset);
    QVERIFY(!m_client->isTokenReady());
    // The whole map is compared: the token's header and the added one are gone, and the default
    // one is back in place.
    QCOMPARE(m_client->headers(), (QMap<QString, QString>{{"Accept", "application/json"}}));
}

void tst_ClientHttp::tokenFailures_data()
{
    QTest::addColumn<QString>("path"); // route replaced
    // 0 sends the body with status 200, values below 400 are sent as they are, and values from 400
    // up are set as a fault of the route.
    QTest::addColumn<int>("status");   // 0: answer `body`
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("networkError"); // sigNetWorkErr expected
    QTest::addColumn<QString>("secret");    // client's secret; empty: the right one

    // No route is replaced here: the development server itself refuses the sign, because the
    // client signs with another secret.
    QTest::newRow("wrong sign") << QString() << 0 << QByteArray() << false
                                << QStringLiteral("wrong-secret");
    QTest::newRow("clock refused")
        << "/api/timestamp" << 0 << QByteArray("{\"errcode\":5,\"errmessage\":\"busy\"}") << false
        << QString();
    // Only replies with an HTTP error status count as network errors in this table; refused,
    // malformed and empty answers do not.
    QTest::newRow("clock down") << "/api/timestamp" << 503 << QByteArray() << true << QString();
    QTest::newRow("time as text") << "/api/timestamp" << 0
                                  << QByteArray("{\"errcode\":0,\"time\":\"soon\"}") << false
                                  << QString();
    QTest::newRow("token missing")
        << "/api/accesstoken" << 0 << QByteArray("{\"errcode\":0}") << false << QString();
    QTest::newRow("token as number")
        << "/api/accesstoken" << 0 << QByteArray("{\"errcode\":0,\"accesstoken\":12}") << false
        << QString();
    QTest::newRow("token reply not JSON")
        << "/api/accesstoken" << 0 << QByteArray("<html>") << false << QString();
    QTest::newRow("token down") << "/api/accesstoken" << 500 << QByteArray() << true << QString();
    // An empty answer is a malformed one, and still the fetch's one result.
    QTest::newRow("clock empty 200")
        << "/api/timestamp" << 200 << QByteArray() << false << QString();
    QTest::newRow("clock 204") << "/api/timestamp" << 204 << QByteArray() << false << QString();
    QTest::newRow("token empty 200")
        << "/api/accesstoken" << 200 << QByteArray() << false << QString();
    QTest::newRow("token 204") << "/api/accesstoken" << 204 << QByteArray() << false << QString();
}

// Whatever goes wrong in either of the two steps, the fetch must end with exactly one failure
// event, no token and no token header.
void tst_ClientHttp::tokenFailures()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, networkError);
    QFETCH(QString, secret);

    // The settings are changed before the fetch starts, as the sign is made during it.
    if (!secret.isEmpty()) {
        ClientSettings settings = m_client->settings();
        settings.appSecret = secret;
        m_client->setSettings(settings);
    }
    if (!path.isEmpty()) {
        if (status >= 400) {
            m_fixture->server().http().setFault(path, HttpFault{HttpFaultKind::Status, 0, status});
        } else {
            // Body and status are captured by value, because the route stays with the server.
            m_fixture->server().http().route("GET", path, [body, status](const HttpRequest &) {
                return HttpResponse::text(body, status ? status : 200, "application/json");
            });
        }
    }
    QSignalSpy networkErrors(m_client.get(), &IClient::sigNetWorkErr);
    m_client->getWsToken();
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(m_events.at(0).type, EventType::AccessTokenFailed);
    QCOMPARE(networkErrors.count(), networkError ? 1 : 0);
    QVERIFY(!m_client->isTokenReady());
    QVERIFY(m_client->headers().value(QStringLiteral("Access-Token")).isEmpty());

    // The failed fetch is over: a join's check starts the next one.
    const int clockRequests
        = m_fixture->server().http().requestCount(QStringLiteral("/api/timestamp"));
    // A fetch that failed without giving up its guard would make this check start nothing, and the
    // second event would never come.
    QVERIFY(!m_client->checkToken());
    QTRY_COMPARE(m_events.size(), 2);
    // One more request and not two: the check starts a single fetch.
    QCOMPARE(m_fixture->server().http().requestCount(QStringLiteral("/api/timestamp")),
             clockRequests + 1);
}

void tst_ClientHttp::oneFetchAtATime()
{
    // The start-up fetch holds the same guard as a join's check: a check made
    // while it runs starts no second fetch (which would announce twice).
    m_fixture->server().http().setFault(QStringLiteral("/api/timestamp"),
                                        HttpFault{HttpFaultKind::Delay, 300, 0, 1});
    m_client->init();
    // Both checks say false, as there is no token yet, and both must leave the running fetch
    // alone.
    QVERIFY(!m_client->checkToken());
    QVERIFY(!m_client->checkToken());
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(m_events.at(0).type, EventType::AccessTokenReady);
    // Each step was asked for once, so neither check slipped in a fetch of its own.
    QCOMPARE(m_fixture->server().http().requestCount(QStringLiteral("/api/timestamp")), 1);
    QCOMPARE(m_fixture->server().http().requestCount(QStringLiteral("/api/accesstoken")), 1);
}

void tst_ClientHttp::timestampAdvances()
{
    m_fixture->server().setClock([] { return qint64(1700000000); });
    m_client->getWsToken();
    QTRY_COMPARE(m_events.size(), 1);
    const uint32_t first = m_client->currentTimestamp();
    // A second may pass between the answer and this reading, so two values are allowed.
    QVERIFY(first == 1700000000u || first == 1700000001u);
    // The next value must appear while the test only waits, which shows that the client counts on
    // without asking the server again.
    QTRY_VERIFY_WITH_TIMEOUT(m_client->currentTimestamp() == first + 1, 3000);
}

// Two clients differ only in the flag given to clientSettings(), so the different results come
// from the CA file alone.
void tst_ClientHttp::tlsNeedsCaFile()
{
    DevServerFixture tls(DevServerFixture::Mode::Tls);
    // Skipped rather than failed, as a machine without openssl cannot make the certificate.
    if (!tls.start()) {
        QSKIP("no test certificate (openssl missing)");
    }
    Client trusting;
    trusting.setSettings(tls.clientSettings(true));
    Outcome ok;
    trusting.get(QStringLiteral("api/timestamp"), ok.cb(), ok.fb());
    QTRY_COMPARE(ok.successes, 1);

    Client untrusting;
    untrusting.setSettings(tls.clientSettings(false));
    Outcome refused;
    untrusting.get(QStringLiteral("api/timestamp"), refused.cb(), refused.fb());
    QTRY_COMPARE(refused.failures, 1);
    QCOMPARE(refused.successes, 0);
    // The exact code matters: a server that was down or slow would also give a failure, but not
    // this one.
    QCOMPARE(int(refused.code), int(QNetworkReply::SslHandshakeFailedError));
}

void tst_ClientHttp::signNeverLogged_data()
{
    QTest::addColumn<int>("status"); // of the token request; 0: the server's answer
    QTest::newRow("token issued") << 0;
    QTest::newRow("token request failed") << 503;
}

// The sign lets the secret be attacked offline and the request be replayed.
void tst_ClientHttp::signNeverLogged()
{
    QFETCH(int, status);
    DevServer &server = m_fixture->server();
    server.setClock([] { return qint64(1600000000); });
    // Computed as the client will compute it, so the test knows the very text that must not
    // appear.
    const QString sign = DevServer::makeSign(server.appKey(), server.appSecret(), 1600000000);
    if (status != 0) {
        HttpFault fault;
        fault.kind = HttpFaultKind::Status;
        fault.status = status;
        server.http().setFault(QStringLiteral("/api/accesstoken"), fault);
    }
    // The signal's message is watched too, because an error text from the network layer may quote
    // the whole address with its sign.
    QSignalSpy errors(m_client.get(), &IClient::sigNetWorkErr);
    LogCapture log;
    m_client->checkToken();
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(m_events.at(0).type,
             status == 0 ? EventType::AccessTokenReady : EventType::AccessTokenFailed);
    QCOMPARE(server.http().requestCount(QStringLiteral("/api/accesstoken")), 1);

    // Shows that the address was logged with its sign masked. Without it, the search below could
    // pass just because nothing was written.
    QVERIFY(log.contains(QStringLiteral("&sign=***")));
    QString shown = log.messages().join(QLatin1Char('\n'));
    for (const QList<QVariant> &error : qAsConst(errors)) {
        // Argument 1 of the signal is the message; it is joined to the log so that one search
        // covers both.
        shown += error.value(1).toString();
    }
    QVERIFY2(!shown.contains(sign), qPrintable(shown));
    QCOMPARE(errors.count(), status == 0 ? 0 : 1);
}

// An answer to a token fetch started before a reset brings no token back.
void tst_ClientHttp::tokenAnswerAfterReset()
{
    HttpFault slow;
    slow.kind = HttpFaultKind::Delay;
    slow.delayMs = 300;
    m_fixture->server().http().setFault(QStringLiteral("/api/accesstoken"), slow);
    LogCapture log;
    QVERIFY(!m_client->checkToken());
    // Waits until the server has the token request, so the reset falls into the 300 ms before the
    // answer. A reset made earlier would only meet the time request.
    QTRY_COMPARE(m_fixture->server().http().requestCount(QStringLiteral("/api/accesstoken")), 1);
    AllResetEvent reset(EventType::AllReset);
    m_client->onEvent(&reset);

    // The log line proves that the late answer did arrive. An empty event list alone could also
    // mean that it was still on its way.
    QTRY_VERIFY(log.contains(QStringLiteral("access token answer after a reset dropped")));
    QVERIFY(m_events.isEmpty());
    QVERIFY(!m_client->isTokenReady());
    QVERIFY(m_client->accessToken().isEmpty());

    // A fetch after the reset works as before.
    m_fixture->server().http().clearFaults();
    // The false result shows that the reset also released the guard of the interrupted fetch; the
    // event below shows that a new one ran.
    QVERIFY(!m_client->checkToken());
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(m_events.at(0).type, EventType::AccessTokenReady);
    QVERIFY(m_client->isTokenReady());
}

void tst_ClientHttp::throwingHandlers_data()
{
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<bool>("failure"); // the failure handler throws, not the reply handler
    // Two of these derive from std::exception, while a QString and a plain text do not, so
    // handling that base class alone would not be enough. Four kinds in two handlers give eight
    // rows.
    for (const char *thrown : {"bad_alloc", "json", "QString", "text"}) {
        QTest::addRow("reply handler, %s", thrown) << thrown << false;
        QTest::addRow("failure handler, %s", thrown) << thrown << true;
    }
}

// No reply ends the program, whatever its handler throws.
void tst_ClientHttp::throwingHandlers()
{
    QFETCH(QString, thrown);
    QFETCH(bool, failure);
    auto raise = [thrown] {
        if (thrown == QLatin1String("bad_alloc")) {
            throw std::bad_alloc();
        }
        if (thrown == QLatin1String("json")) {
            throw json::parse_error::create(101, 1, "unexpected end", nullptr);
        }
        if (thrown == QLatin1String("QString")) {
            throw QStringLiteral("getPeer: no such peer where id = 9");
        }
        // The remaining kind, "text": a thrown string literal, which is caught as a const char
        // pointer.
        throw "stream info not exists";
    };
    LogCapture log;
    int calls = 0;
    const QString url
        = failure ? QStringLiteral("api/no/such/path") : QStringLiteral("api/timestamp");
    m_client->get(
        url,
        [&](json) {
            // Counted before the throw. As both handlers count, a total of 1 also shows that a
            // throwing reply handler does not lead to the failure handler being called.
            ++calls;
            raise();
        },
        [&](uint32_t, QString) {
            ++calls;
            raise();
        });
    QTRY_COMPARE(calls, 1);
    // The log names the address, which tells a maintainer whose handler it was.
    QTRY_VERIFY(log.contains(QStringLiteral("handler of %1 failed").arg(url)));

    // An ordinary request afterwards shows that the exception left the client in working order.
    Outcome next;
    m_client->get(QStringLiteral("api/timestamp"), next.cb(), next.fb());
    QTRY_COMPARE(next.successes, 1);
}

// Runs without a display: networking needs only the core application object.
QTEST_GUILESS_MAIN(tst_ClientHttp)
#include "tst_client_http.moc"
