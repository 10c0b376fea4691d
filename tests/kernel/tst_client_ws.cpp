/*
 * Runs a Client against a DevServer held in the same process and checks what each side sees: the
 * text of sent frames, how incoming frames are routed, and what becomes of requests when answers
 * come late, twice or not at all. A fresh server, client and pair of signal spies are built before
 * each test or data row and torn down after it. Most tests first call connectClient(), which
 * fetches a token and then waits for the link; tests that change a timeout or the heartbeat do so
 * before the step that uses it. Incoming messages end up in m_events, while link changes are
 * counted by the spies. Faults are provoked from the server side, by dropping links, revoking
 * tokens or holding requests, or by pointing the client at an address that cannot work.
 */
#include "base/events.h"
#include "base/paths.h"
#include "devserverfixture.h"
#include "kernel/client.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <memory>

namespace {

// Selects the call that requestTimeout() makes. The three differ in how a time-out reaches the
// caller: through the failure callback, the same with a third callback for a late answer, or as an
// ordinary body.
enum class Caller { Biz, BizWithLateHandler, Signalling };

// Counts and keeps what a request's callbacks deliver. The callbacks capture this object's
// address, so it must not be moved or copied once they are handed out, and it must outlive any
// call still to come. The counters, rather than flags, let a test notice a request that is
// answered twice.
struct Outcome
{
    int successes = 0;
    int failures = 0;
    // Null until the first success; a later success overwrites it.
    json body;
    uint32_t code = 0;
    QString message;

    RequestCallBack cb()
    {
        return [this](json b) {
            ++successes;
            body = b;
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

// Accepts TCP connections and never answers: a WebSocket handshake hangs.
class SilentServer
{
public:
    // No port is given, so the system picks a free one and wsBase() reads it back. Tests can
    // therefore run side by side without clashing.
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it returns null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++accepted;
                // The socket stays open, owned by the server, so the peer gets neither an answer
                // nor a close for as long as this object lives.
                socket->setParent(&m_server);
            }
        });
    }
    QString wsBase() const
    {
        return QStringLiteral("ws://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    int accepted = 0;

private:
    QTcpServer m_server;
};

} // namespace

// Lets Caller be used as a test data column and fetched with QFETCH. It specialises a Qt template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Caller)

class tst_ClientWs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row, with init() and cleanup() around each run.
    void requestEnvelope_data();
    void requestEnvelope();
    void incomingMessages_data();
    void incomingMessages();
    void connectionNoticeTwice();
    void envelopeAsWritten_data();
    void envelopeAsWritten();
    void malformedFrames_data();
    void malformedFrames();
    void unknownResponseId();
    void resetWhileConnected();
    void reconnect();
    void refusedToken();
    void refusedTokenIsRenewed_data();
    void refusedTokenIsRenewed();
    void heartbeat();
    void watchdog();
    void watchdogLeavesNewerAttempt();
    void unusableAddressIsADisconnect_data();
    void unusableAddressIsADisconnect();
    void tlsCertificate();

    void requestTimeout_data();
    void requestTimeout();
    void lateHandlerGoesWithItsLink();
    void stalledLinkIsReadInOrderWhenLetGo();
    void answerBeforeTimeout();
    void requestWhileDisconnected();

    void kernelFixture();

private:
    // Token, then link up (CONNECT_SUCCESS seen).
    bool connectClient();
    // The connection the server lists last, or 0 when it has none. After a reconnect this is the
    // newer link, even while an older one is still listed.
    quint64 serverConnection() const;

    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<Client> m_client;
    // Filled by the handler set up in init(). connectClient() empties it, so tests count from the
    // moment the link is up.
    QList<RecordedEvent> m_events;
    std::unique_ptr<QSignalSpy> m_connects;
    std::unique_ptr<QSignalSpy> m_disconnects;
};

void tst_ClientWs::initTestCase()
{
    setApplicationIdentity();
}

// Builds the pair but does not start the client: no token is fetched and no link opened until a
// test asks for it. That leaves room to set timeouts first, and lets requestWhileDisconnected()
// use a client that never had a link.
void tst_ClientWs::init()
{
    m_fixture = std::make_unique<DevServerFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->errorString()));
    m_client = std::make_unique<Client>();
    m_client->setSettings(m_fixture->clientSettings());
    m_events.clear();
    // Copies the type and payload out while the event is at hand, so the tests never keep the
    // pointer. An event that is none of the three payload classes, such as AccessTokenReady, is
    // recorded by its type alone.
    connect(m_client.get(), &IInterface::fireEvent, this, [this](QEvent *event) {
        RecordedEvent record;
        record.type = int(event->type());
        if (auto *e = dynamic_cast<SysPushEvent *>(event)) {
            record.data = e->data();
        } else if (auto *e = dynamic_cast<SiglingEvent *>(event)) {
            record.data = e->data();
        } else if (auto *e = dynamic_cast<MediaEvent *>(event)) {
            record.data = e->data();
        }
        m_events.append(record);
    });
    // Attached before anything can connect, so the counts cover the client's whole life and start
    // at 0.
    m_connects = std::make_unique<QSignalSpy>(m_client.get(), &IClient::sigSocketConnect);
    m_disconnects = std::make_unique<QSignalSpy>(m_client.get(), &IClient::sigSocketDisconnect);
}

// Runs after a failed test too. The client goes before the fixture, so its server is still there
// while it shuts down.
void tst_ClientWs::cleanup()
{
    m_connects.reset();
    m_disconnects.reset();
    m_client.reset();
    m_fixture.reset();
}

// Works in two steps because the link's address carries the token: a reconnect before the token is
// ready would have nothing to present. It returns false on a time-out rather than using QVERIFY,
// which returns without a value and so does not fit a bool function; callers wrap the call in
// QVERIFY instead.
bool tst_ClientWs::connectClient()
{
    m_client->init(); // makes the socket and fetches the token
    if (!QTest::qWaitFor([this] { return m_client->isTokenReady(); }, 5000)) {
        return false;
    }
    // Fetching the token fires an event of its own. Clearing it here is what lets tests expect
    // exactly one event after one push.
    m_events.clear();
    // Compared with the earlier count, so a connection signalled before this call cannot pass for
    // the new one.
    const int before = m_connects->count();
    m_client->reconnect();
    return QTest::qWaitFor([&] { return m_connects->count() > before; }, 5000)
           && m_client->isConnected();
}

quint64 tst_ClientWs::serverConnection() const
{
    const QList<quint64> ids = m_fixture->server().connections();
    return ids.isEmpty() ? 0 : ids.last();
}

void tst_ClientWs::requestEnvelope_data()
{
    QTest::addColumn<QString>("channel");
    QTest::newRow("biz") << "biz";
    QTest::newRow("signalling") << "signalling";
    QTest::newRow("media") << "media";
}

// Sends one request through each of the three entry points and compares the whole frame as text,
// so a change in key order, spacing or escaping fails even where the JSON would mean the same.
void tst_ClientWs::requestEnvelope()
{
    QFETCH(QString, channel);
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    json seen;
    // The server finds the handler for a biz request by the method in its body, here "echo", and
    // for the other two by the channel name. A media body has a "method" too, but it is the number
    // 0 and is not used for this.
    const QString method = channel == QLatin1String("biz") ? QStringLiteral("echo") : channel;
    server.onRequest(method,
                     [&seen](WsSession &, const WsRequest &request, const WsResponder &respond) {
                         seen = request.body;
                         respond.ok({{"echo", request.body}});
                     });
    // Leaves the request's own frame as the only one in the log when it is counted below.
    server.clearLog();

    json body;
    Outcome outcome;
    if (channel == QLatin1String("biz")) {
        // The name holds characters outside ASCII, to show that they travel as plain UTF-8 and
        // come back unchanged.
        body = {{"method", "echo"}, {"params", {{"zeta", 1}, {"name", "Zoë 会"}}}};
        m_client->socketBizReq(body, outcome.cb(), outcome.fb());
    } else if (channel == QLatin1String("signalling")) {
        body = {{"CMD", "subscribe"},
                {"BODY", {{"status", 1}}},
                {"FROM", 7},
                {"TO", "all"},
                {"SCOPE", 0}};
        m_client->signalling(body, outcome.cb());
    } else {
        body = {{"method", 0}, {"data", {{"streamid", "s1"}}}};
        m_client->setStream(body, outcome.cb());
    }
    QTRY_COMPARE(outcome.successes, 1);
    QCOMPARE(outcome.failures, 0);
    QCOMPARE(outcome.body["errcode"], json(0));
    QCOMPARE(outcome.body["echo"], body);
    QCOMPARE(seen, body);
    // An answered request must be forgotten, or its time-out could still fire.
    QCOMPARE(m_client->pendingRequestCount(), 0);

    QCOMPARE(server.receivedFrames().size(), 1);
    const QString frame = server.receivedFrames().first();
    // The id differs from run to run, so its form is checked here, 16 digits or lower-case
    // letters, and the captured value is put back into the expected text.
    const QRegularExpression id(QStringLiteral("\"request_id\":\"([0-9a-z]{16})\""));
    const QRegularExpressionMatch match = id.match(frame);
    QVERIFY2(match.hasMatch(), qPrintable(frame));
    const QString expected
        = QStringLiteral("{\"body\":%1,\"meta\":{\"channel\":\"%2\",\"request_id\":\"%3\",\"type\":"
                         "\"request\"}}")
              .arg(QString::fromStdString(body.dump()), channel, match.captured(1));
    QCOMPARE(frame, expected);
}

void tst_ClientWs::incomingMessages_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<json>("body");
    QTest::addColumn<int>("eventType");

    QTest::newRow("notice") << "notice" << json{{"type", "PEER_JOIN"}, {"peer", {{"id", 5}}}}
                            << EventType::SysPush;
    // A null body marks the row whose envelope has no "body" at all.
    QTest::newRow("notice without body") << "notice" << json() << EventType::SysPush;
    QTest::newRow("signalling") << "signalling" << json{{"CMD", "require_camera"}, {"FROM", 3}}
                                << EventType::Sigling;
    QTest::newRow("media") << "media" << json{{"method", 1}, {"data", {{"streamid", "x"}}}}
                           << EventType::Media;
}

void tst_ClientWs::incomingMessages()
{
    QFETCH(QString, type);
    QFETCH(json, body);
    QFETCH(int, eventType);
    QVERIFY(connectClient());
    // The push helper takes a body, so the envelope without one is written by hand. The client
    // must still fire the event, with null as its data, which is why the same comparison serves
    // every row.
    if (body.is_null()) {
        QVERIFY(m_fixture->server().sendRaw(serverConnection(),
                                            QStringLiteral("{\"meta\":{\"type\":\"notice\"}}")));
    } else {
        QVERIFY(m_fixture->server().pushToConnection(serverConnection(), body, type));
    }
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(m_events.at(0).type, eventType);
    QCOMPARE(m_events.at(0).data, body);
}

// The first CONNECT_SUCCESS came with the link and was counted by connectClient(). A second one on
// the same link is signalled again, taking the count from 1 to 2, and is not passed on as a push
// event.
void tst_ClientWs::connectionNoticeTwice()
{
    QVERIFY(connectClient());
    QCOMPARE(m_connects->count(), 1);
    QVERIFY(m_client->webSocket());
    m_fixture->server().pushToConnection(serverConnection(), json{{"type", "CONNECT_SUCCESS"}});
    QTRY_COMPARE(m_connects->count(), 2);
    QVERIFY(m_client->isConnected());
    QVERIFY(m_events.isEmpty());
}

// The envelope is read from the text as the server wrote it: names with
// escapes, spacing and repeated names must route as the built value would.
void tst_ClientWs::envelopeAsWritten_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<json>("data");
    QTest::addColumn<bool>("connects");
    // The inner {1} builds the array [1], while the outer pair builds an object.
    QTest::newRow("spaced") << R"( { "meta" : { "type" : "notice" } , "body" : { "a" : [ 1 ] } } )"
                            << json{{"a", {1}}} << false;
    QTest::newRow("body first") << R"({"body":{"type":"B"},"meta":{"type":"notice"}})"
                                << json{{"type", "B"}} << false;
    QTest::newRow("escaped envelope name")
        << R"({"m\u0065ta":{"type":"notice"},"body":{"type":"E"}})" << json{{"type", "E"}} << false;
    QTest::newRow("escaped message type")
        << R"({"meta":{"type":"n\u006ftice"},"body":{"type":"E"}})" << json{{"type", "E"}} << false;
    QTest::newRow("escaped body name")
        << R"({"meta":{"type":"notice"},"b\u006fdy":{"type":"E"}})" << json{{"type", "E"}} << false;
    QTest::newRow("repeated body: the last wins")
        << R"({"meta":{"type":"notice"},"body":{"type":"1"},"body":{"type":"2"}})"
        << json{{"type", "2"}} << false;
    QTest::newRow("escaped connection notice")
        << R"({"meta":{"type":"notice"},"body":{"type":"CONNECT_\u0053UCCESS"}})" << json() << true;
    QTest::newRow("connection notice, escaped name")
        << R"({"meta":{"type":"notice"},"body":{"t\u0079pe":"CONNECT_SUCCESS"}})" << json() << true;
}

void tst_ClientWs::envelopeAsWritten()
{
    QFETCH(QString, frame);
    QFETCH(json, data);
    QFETCH(bool, connects);
    QVERIFY(connectClient());
    const int connectsBefore = m_connects->count();
    QVERIFY(m_fixture->server().sendRaw(serverConnection(), frame));
    // Messages on one link are handled in order, so once this push is seen the frame before it has
    // been dealt with. Without it, a frame that fires no event could not be told from one still on
    // its way.
    m_fixture->server().pushToConnection(serverConnection(), json{{"type", "AFTER"}});
    const json after{{"type", "AFTER"}};
    QTRY_VERIFY(!m_events.isEmpty() && m_events.last().data == after);
    QCOMPARE(m_connects->count(), connectsBefore + (connects ? 1 : 0));
    // A connection notice raises only the signal, leaving AFTER as the single event. Any other row
    // gives two events, the frame's own first.
    if (connects) {
        QCOMPARE(m_events.size(), 1);
    } else {
        QCOMPARE(m_events.size(), 2);
        QCOMPARE(m_events.at(0).type, EventType::SysPush);
        QCOMPARE(m_events.at(0).data, data);
    }
}

void tst_ClientWs::malformedFrames_data()
{
    QTest::addColumn<QString>("frame");
    QTest::newRow("not JSON") << "{\"meta\":";
    QTest::newRow("array") << "[1,2]";
    QTest::newRow("no meta") << "{\"body\":{\"type\":\"X\"}}";
    QTest::newRow("meta not an object") << "{\"meta\":\"notice\",\"body\":{}}";
    QTest::newRow("type a number") << "{\"meta\":{\"type\":3},\"body\":{}}";
    // Types are matched with regard to case, so "Notice" is not "notice".
    QTest::newRow("unknown type") << "{\"meta\":{\"type\":\"Notice\"},\"body\":{}}";
    QTest::newRow("request id a number")
        << "{\"meta\":{\"type\":\"response\",\"request_id\":12},\"body\":{}}";
    QTest::newRow("notice type a number")
        << "{\"meta\":{\"type\":\"notice\"},\"body\":{\"type\":7}}";
    // 1e999 is valid JSON syntax but exceeds the largest double, about 1.8e308. The envelope is in
    // order, yet the message is dropped whole rather than passed on with a changed number.
    QTest::newRow("a number beyond a double")
        << "{\"meta\":{\"type\":\"notice\"},\"body\":{\"type\":\"X\",\"n\":1e999}}";
}

void tst_ClientWs::malformedFrames()
{
    QFETCH(QString, frame);
    QVERIFY(connectClient());
    LogCapture log;
    const int pings = m_fixture->server().pingCount();
    QVERIFY(m_fixture->server().sendRaw(serverConnection(), frame));
    // A valid push behind it shows the bad frame has been handled.
    m_fixture->server().pushToConnection(serverConnection(), json{{"type", "AFTER"}});
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(m_events.at(0).data, (json{{"type", "AFTER"}}));
    QVERIFY(m_client->isConnected());
    // A bad frame must not make the client send a ping either; it is dropped and the link left as
    // it was.
    QCOMPARE(m_fixture->server().pingCount(), pings);
}

// Sends an answer for an id that belongs to no request, then the real one, then the real id again,
// and expects only the second to reach the caller.
void tst_ClientWs::unknownResponseId()
{
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    WsResponder held;
    // The responder is copied out of the handler, so the test itself decides when the request is
    // answered. Its id is empty until the handler has run, which is what the wait below looks at.
    server.onRequest(
        QStringLiteral("hold"),
        [&held](WsSession &, const WsRequest &, const WsResponder &respond) { held = respond; });
    Outcome outcome;
    m_client->socketBizReq(json{{"method", "hold"}}, outcome.cb(), outcome.fb());
    QTRY_VERIFY(!held.requestId().isEmpty());
    server.sendRaw(serverConnection(),
                   QStringLiteral("{\"body\":{\"errcode\":0},\"meta\":{\"type\":\"response\","
                                  "\"request_id\":\"0000000000000000\"}}"));
    held.ok({{"n", 1}});
    QTRY_COMPARE(outcome.successes, 1);
    // Had the stray answer been taken for this request, the body would hold only errcode and no
    // "n".
    QCOMPARE(outcome.body["n"], json(1));
    // The same id answered again is not a pending request any more.
    server.sendRaw(
        serverConnection(),
        QStringLiteral(
            "{\"body\":{\"n\":2},\"meta\":{\"type\":\"response\",\"request_id\":\"%1\"}}")
            .arg(held.requestId()));
    server.pushToConnection(serverConnection(), json{{"type", "AFTER"}});
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(outcome.successes, 1);
    QCOMPARE(outcome.failures, 0);
}

void tst_ClientWs::resetWhileConnected()
{
    QVERIFY(connectClient());
    QSignalSpy closed(&m_fixture->server(), &DevServer::connectionClosed);
    // The client's own state changes within this call, so the two checks that follow do not wait.
    // The disconnect signal and the close at the server arrive later, through the event loop.
    m_client->reset();
    QVERIFY(!m_client->isConnected());
    QVERIFY(!m_client->isTokenReady());
    QTRY_COMPARE(m_disconnects->count(), 1);
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(m_client->webSocket()->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    // Requests now fail at once.
    Outcome outcome;
    m_client->socketBizReq(json{{"method", "x"}}, outcome.cb(), outcome.fb());
    QTRY_COMPARE(outcome.failures, 1);
}

void tst_ClientWs::reconnect()
{
    // Capturing starts before the first connection, so the log covers each address the client
    // opens in this test.
    LogCapture log;
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    // Both spies start after the first link is up, so here 1 means the second link, whereas
    // m_connects already stands at 1.
    QSignalSpy opened(&server, &DevServer::connectionOpened);
    QSignalSpy closed(&server, &DevServer::connectionClosed);

    // Connected: the link is closed (1000) and opened anew.
    m_client->reconnect();
    QTRY_COMPARE(m_connects->count(), 2);
    // By the time the new link is up, the old one must have been reported lost exactly once. A
    // repeated signal would count as a further loss to its listeners.
    QCOMPARE(m_disconnects->count(), 1);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(m_client->webSocket()->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QVERIFY(m_client->isConnected());
    QCOMPARE(server.connections().size(), 1);

    // Down: it only opens.
    server.dropAll();
    QTRY_COMPARE(m_disconnects->count(), 2);
    QVERIFY(!m_client->isConnected());
    m_client->reconnect();
    QTRY_COMPARE(m_connects->count(), 3);
    // With no link to close there is no extra disconnect: the count stays at the 2 reached by the
    // drop.
    QCOMPARE(m_disconnects->count(), 2);
    QCOMPARE(opened.count(), 2);

    // The address is logged with its token masked.
    QVERIFY(log.contains(QStringLiteral("?token=***")));
    QVERIFY(!log.contains(m_client->accessToken()));
}

void tst_ClientWs::refusedToken()
{
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    // Revoked before the drop, so the server no longer knows the token by the time the client
    // tries again.
    server.revokeTokens();
    server.dropAll();
    QTRY_COMPARE(m_disconnects->count(), 1);
    m_client->reconnect();
    // The first disconnect was the drop, the second is the refused attempt. No connection is
    // signalled in between, so the connect count stays at 1.
    QTRY_COMPARE(m_disconnects->count(), 2);
    QCOMPARE(m_connects->count(), 1);
    QVERIFY(!m_client->isConnected());
    QVERIFY(server.connections().isEmpty());
}

void tst_ClientWs::refusedTokenIsRenewed_data()
{
    QTest::addColumn<int>("closeCode"); // 0: a retry refused by a server that forgot the token
    QTest::addColumn<bool>("renewed");
    QTest::newRow("retry refused for the token") << 0 << true;
    // A close with this code counts as a refusal of the token even though the link had been up, so
    // no failed retry is needed first.
    QTest::newRow("link closed for the token") << kCloseTokenInvalid << true;
    QTest::newRow("link closed normally") << int(QWebSocketProtocol::CloseCodeNormal) << false;
    QTest::newRow("server going away") << int(QWebSocketProtocol::CloseCodeGoingAway) << false;
}

// Separates losing the link from losing the token. Only a refusal or the token's own close code
// may lead to a new token; after an ordinary close the old one is kept and reused.
void tst_ClientWs::refusedTokenIsRenewed()
{
    QFETCH(int, closeCode);
    QFETCH(bool, renewed);
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    const QString old = m_client->accessToken();
    if (closeCode == 0) {
        server.revokeTokens();
        server.dropAll();
        QTRY_COMPARE(m_disconnects->count(), 1);
        m_client->reconnect();
        QTRY_COMPARE(m_disconnects->count(), 2);
    } else {
        server.closeConnection(serverConnection(), closeCode);
        QTRY_COMPARE(m_disconnects->count(), 1);
    }
    if (!renewed) {
        QVERIFY(m_client->checkToken()); // still held, no fetch started
        QCOMPARE(m_client->accessToken(), old);
        QVERIFY(m_events.isEmpty());
        return;
    }
    // The client fetches the new token unasked; the test has only watched the link go down. The
    // event's arrival means the token can be read.
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(m_events.at(0).type, EventType::AccessTokenReady);
    const QString fresh = m_client->accessToken();
    QVERIFY(fresh != old);
    QVERIFY(server.isValidToken(fresh));
    // The request headers have to follow the token, or calls made with them would still carry the
    // revoked one.
    QCOMPARE(m_client->headers().value(QStringLiteral("Access-Token")), fresh);
    // The new token is let in.
    m_client->reconnect();
    QTRY_COMPARE(m_connects->count(), 2);
    QVERIFY(m_client->isConnected());
}

void tst_ClientWs::heartbeat()
{
    // Short enough for the test to see many beats: six pings at 40 ms take about a quarter of a
    // second.
    m_client->setHeartbeatInterval(40);
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    // Answered pings keep the link up.
    QTRY_VERIFY(server.pingCount() >= 6);
    QVERIFY(m_client->isConnected());
    // One ping may be on its way at this moment, so 1 is allowed as well as 0.
    QVERIFY(m_client->missedHeartbeats() <= 1);

    // The server goes on counting pings but no longer answers them, so the misses add up until the
    // client gives the link up.
    server.setSilent(true);
    const int before = server.pingCount();
    QTRY_COMPARE(m_disconnects->count(), 1);
    // The last ping may die in the abort that follows it.
    QVERIFY(server.pingCount() - before >= kMaxMissedHeartbeats - 1);
    QVERIFY(server.pingCount() - before <= kMaxMissedHeartbeats);
    QCOMPARE(m_client->missedHeartbeats(), kMaxMissedHeartbeats);
    QVERIFY(!m_client->isConnected());
}

// Checks that a handshake which never completes ends as a disconnect. The token is fetched from
// the real server first; only then is the WebSocket address turned to the silent one.
void tst_ClientWs::watchdog()
{
    m_client->init();
    QTRY_VERIFY(m_client->isTokenReady());
    SilentServer silent;
    ClientSettings settings = m_client->settings();
    settings.wsBase = silent.wsBase();
    m_client->setSettings(settings);
    m_client->setConnectTimeout(100);
    m_client->reconnect();
    QTRY_COMPARE(m_disconnects->count(), 1);
    // Shows that the TCP connection was made, so the disconnect came from the connect timeout and
    // not from a refused connection.
    QCOMPARE(silent.accepted, 1);
    QVERIFY(!m_client->isConnected());
}

void tst_ClientWs::watchdogLeavesNewerAttempt()
{
    m_client->init();
    QTRY_VERIFY(m_client->isTokenReady());
    SilentServer silent;
    ClientSettings settings = m_client->settings();
    settings.wsBase = silent.wsBase();
    m_client->setSettings(settings);

    m_client->setConnectTimeout(100);
    m_client->reconnect(); // first attempt, watchdog at 100 ms
    // Waits until the first attempt has reached the server, so the second replaces one that is
    // really under way.
    QTRY_COMPARE(silent.accepted, 1);
    m_client->setConnectTimeout(1500);
    QElapsedTimer clock;
    clock.start();
    m_client->reconnect(); // newer attempt, its own watchdog at 1500 ms
    QTRY_COMPARE_WITH_TIMEOUT(m_disconnects->count(), 1, 5000);
    // If the first attempt's watchdog also ended the newer one, the disconnect would come at about
    // 100 ms; if dropping the first attempt were signalled, it would come at once. The bound of
    // 1000 lies well above both and leaves 500 ms for an early timer.
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(silent.accepted, 2);
}

void tst_ClientWs::unusableAddressIsADisconnect_data()
{
    QTest::addColumn<QString>("wsBase");
    // The bracket of the IPv6 address is not closed, so this fails as a URL. The next row parses
    // and fails only for its scheme.
    QTest::newRow("does not parse") << QStringLiteral("ws://[::1/");
    QTest::newRow("not a WebSocket scheme") << QStringLiteral("ftp://127.0.0.1/");
}

void tst_ClientWs::unusableAddressIsADisconnect()
{
    // Each failed attempt must be heard as a disconnect: the room service
    // schedules its next try, and finally gives up, on that signal.
    QFETCH(QString, wsBase);
    m_client->init();
    QTRY_VERIFY(m_client->isTokenReady());
    ClientSettings settings = m_client->settings();
    settings.wsBase = wsBase;
    m_client->setSettings(settings);
    m_client->reconnect();
    QTRY_COMPARE(m_disconnects->count(), 1);
    // A second try shows that the first failure left the client able to try, and to report, again.
    m_client->reconnect();
    QTRY_COMPARE(m_disconnects->count(), 2);
    QCOMPARE(m_connects->count(), 0);
    QVERIFY(!m_client->isConnected());
}

// Uses a server and client of its own; the pair made by init() stays unused here.
void tst_ClientWs::tlsCertificate()
{
    DevServerFixture tls(DevServerFixture::Mode::Tls);
    if (!tls.start()) {
        QSKIP("no test certificate (openssl missing)");
    }
    Client client;
    client.setSettings(tls.clientSettings(true));
    QSignalSpy connects(&client, &IClient::sigSocketConnect);
    QSignalSpy disconnects(&client, &IClient::sigSocketDisconnect);
    QSignalSpy errors(&client, &IClient::sigNetWorkErr);
    // The token is fetched while the CA file is still set. The refusal below can then only come
    // from the WebSocket's own handshake, not from a missing token.
    client.init();
    QTRY_VERIFY(client.isTokenReady());

    // Without the CA file the server's certificate is refused.
    client.setSettings(tls.clientSettings(false));
    client.reconnect();
    QTRY_COMPARE(disconnects.count(), 1);
    QCOMPARE(connects.count(), 0);
    QVERIFY(errors.count() >= 1);
    QVERIFY(tls.server().connections().isEmpty());

    // The same client gets in once the CA file is back, so a refused certificate leaves nothing
    // behind that blocks later attempts.
    client.setSettings(tls.clientSettings(true));
    client.reconnect();
    QTRY_COMPARE(connects.count(), 1);
    QVERIFY(client.isConnected());
}

void tst_ClientWs::requestTimeout_data()
{
    QTest::addColumn<Caller>("caller");
    QTest::newRow("socketBizReq") << Caller::Biz;
    QTest::newRow("socketBizReq with a late handler") << Caller::BizWithLateHandler;
    QTest::newRow("signalling") << Caller::Signalling;
}

// Lets a request time out while the server still holds it, then releases it, and checks that the
// caller hears exactly one result while the late answer goes to the late handler or is dropped.
void tst_ClientWs::requestTimeout()
{
    QFETCH(Caller, caller);
    m_client->setRequestTimeout(100);
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    const QString method
        = caller == Caller::Signalling ? QStringLiteral("signalling") : QStringLiteral("slow");
    server.onRequest(method, [](WsSession &, const WsRequest &, const WsResponder &respond) {
        respond.ok({{"late", true}});
    });
    // Handled once the time-out has been reported.
    WsFault held;
    held.kind = WsFaultKind::Hold;
    server.setFault(method, held);

    LogCapture log;
    Outcome outcome;
    Outcome late;
    switch (caller) {
    case Caller::Biz:
        m_client->socketBizReq(json{{"method", "slow"}}, outcome.cb(), outcome.fb());
        break;
    case Caller::BizWithLateHandler:
        m_client->socketBizReq(json{{"method", "slow"}}, outcome.cb(), outcome.fb(), late.cb());
        break;
    case Caller::Signalling:
        m_client->signalling(json{{"CMD", "x"}}, outcome.cb());
        break;
    }
    // The sum is watched because signalling() reports a time-out as a success and the other calls
    // report it as a failure.
    QTRY_COMPARE(outcome.successes + outcome.failures, 1);
    if (caller == Caller::Signalling) {
        // With no failure callback to use, the code and message come as the fields of a body.
        // Callers of signalling() must therefore look at errcode.
        QCOMPARE(outcome.body, (json{{"errcode", 702}, {"errmessage", "request timeout"}}));
    } else {
        QCOMPARE(outcome.failures, 1);
        QCOMPARE(outcome.code, 702u);
        QCOMPARE(outcome.message, QStringLiteral("request timeout"));
    }
    QVERIFY(log.contains(QStringLiteral("request failed [id:")));
    QVERIFY(log.contains(QStringLiteral("]: timeout")));
    QCOMPARE(m_client->pendingRequestCount(), 0);
    // A timed-out request is no longer pending in any case; it is remembered further only if
    // somebody wants the late answer.
    QCOMPARE(m_client->awaitingLateCount(), caller == Caller::BizWithLateHandler ? 1 : 0);

    // The server handles it after all: the answer reaches the late handler
    // where there is one, and is dropped otherwise; nobody is answered twice.
    QCOMPARE(server.releaseHeld(), 1);
    if (caller == Caller::BizWithLateHandler) {
        QTRY_COMPARE(late.successes, 1);
        // The handler sent only "late"; the errcode of 0 is added by ok().
        QCOMPARE(late.body, (json{{"errcode", 0}, {"late", true}}));
        QCOMPARE(m_client->awaitingLateCount(), 0);
    } else {
        // Waiting for the log line proves that the late answer has arrived, so the count below is
        // not checked too early.
        QTRY_VERIFY(log.contains(QStringLiteral("response after timeout dropped")));
    }
    QCOMPARE(outcome.successes + outcome.failures, 1);
}

// A request whose link goes after its time-out can get no answer any more:
// its late handler is let go with the link.
void tst_ClientWs::lateHandlerGoesWithItsLink()
{
    m_client->setRequestTimeout(100);
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    server.setFault(QStringLiteral("slow"), WsFault{WsFaultKind::NoAnswer});
    Outcome outcome;
    Outcome late;
    m_client->socketBizReq(json{{"method", "slow"}}, outcome.cb(), outcome.fb(), late.cb());
    QTRY_COMPARE(outcome.failures, 1);
    // The time-out has been reported, but the late handler is kept because this link could still
    // bring the answer.
    QCOMPARE(m_client->awaitingLateCount(), 1);

    const int before = m_connects->count();
    m_client->reconnect();
    // Once the new link is up the old one has been given up, and the entry tied to it must be gone
    // without its handler having been called.
    QTRY_VERIFY(m_connects->count() > before);
    QCOMPARE(m_client->awaitingLateCount(), 0);
    QCOMPARE(late.successes, 0);
    QCOMPARE(outcome.successes + outcome.failures, 1);
}

// The server stops reading a link at a request and goes on when the test
// lets it: the request, what the link brought after it and its close come
// in that order, the close last, and other links are served meanwhile.
void tst_ClientWs::stalledLinkIsReadInOrderWhenLetGo()
{
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    const quint64 stalled = serverConnection();
    QStringList handled;
    // The name is captured by value as a pointer to a string literal, so it stays valid after the
    // loop.
    for (const char *method : {"first", "second", "other"}) {
        server.onRequest(
            QString::fromLatin1(method),
            [&handled, method](WsSession &session, const WsRequest &, const WsResponder &respond) {
                handled << QStringLiteral("%1@%2").arg(method).arg(session.id);
                respond.ok();
            });
    }
    // The server outlives this test function. Tying the connection to a local object ends it
    // before the list it writes to is destroyed.
    QObject context;
    connect(&server, &DevServer::connectionClosed, &context,
            [&handled](quint64 id) { handled << QStringLiteral("closed@%1").arg(id); });
    WsFault stall;
    stall.kind = WsFaultKind::Stall;
    stall.count = 1;
    server.setFault(QStringLiteral("first"), stall);
    Outcome first;
    Outcome second;
    m_client->socketBizReq(json{{"method", "first"}}, first.cb(), first.fb());
    m_client->socketBizReq(json{{"method", "second"}}, second.cb(), second.fb());
    // Only "first" counts as held. "second" was sent on the same link and waits behind it, unread.
    QTRY_COMPARE(server.heldCount(), 1);

    const int ups = m_connects->count();
    m_client->reconnect();
    QTRY_COMPARE(m_connects->count(), ups + 1);
    const quint64 next = serverConnection();
    QVERIFY(next != stalled);
    Outcome other;
    m_client->socketBizReq(json{{"method", "other"}}, other.cb(), other.fb());
    QTRY_COMPARE(other.successes, 1);
    QCOMPARE(handled, QStringList{QStringLiteral("other@%1").arg(next)});
    // The client has left the old link, but the server has not read the close yet and so still
    // lists it.
    QVERIFY(server.connections().contains(stalled));

    // The release works through everything waiting before it returns, so the order is compared
    // without a wait. With ids 1 and 2 for the old and new links, the list would read other@2,
    // first@1, second@1, closed@1.
    QCOMPARE(server.releaseHeld(), 1);
    const QString old = QString::number(stalled);
    QCOMPARE(handled, (QStringList{QStringLiteral("other@%1").arg(next), "first@" + old,
                                   "second@" + old, "closed@" + old}));
    QVERIFY(!server.connections().contains(stalled));
    // Their answers went nowhere: the link had gone.
    QCoreApplication::processEvents();
    QCOMPARE(first.successes + second.successes, 0);
}

void tst_ClientWs::answerBeforeTimeout()
{
    m_client->setRequestTimeout(300);
    QVERIFY(connectClient());
    DevServer &server = m_fixture->server();
    server.onRequest(QStringLiteral("slow"), [](WsSession &, const WsRequest &,
                                                const WsResponder &respond) { respond.ok(); });
    // The answer is held back for 100 ms, well within the limit of 300.
    server.setFault(QStringLiteral("slow"), WsFault{WsFaultKind::Delay, 100});
    Outcome answered;
    m_client->socketBizReq(json{{"method", "slow"}}, answered.cb(), answered.fb());
    QTRY_COMPARE(answered.successes, 1);
    QCOMPARE(answered.body, (json{{"errcode", 0}}));

    // A request made later and never answered times out after the first
    // one's time limit would have passed; the first stays answered once.
    server.setFault(QStringLiteral("never"), WsFault{WsFaultKind::NoAnswer});
    Outcome unanswered;
    m_client->socketBizReq(json{{"method", "never"}}, unanswered.cb(), unanswered.fb());
    // The second request starts at least 100 ms after the first and fails 300 ms later, so at 400
    // ms or more on the first one's clock. A timer left over from the first would have fired at
    // 300 and shown up in the two checks below.
    QTRY_COMPARE(unanswered.failures, 1);
    QCOMPARE(answered.successes, 1);
    QCOMPARE(answered.failures, 0);
}

// The client has neither a token nor a link. Both calls must still report back, each in its own
// way, so that no caller is left waiting.
void tst_ClientWs::requestWhileDisconnected()
{
    Outcome biz;
    m_client->socketBizReq(json{{"method", "joinRoom"}}, biz.cb(), biz.fb());
    QCOMPARE(biz.failures, 0); // never inside the caller's own call
    QTRY_COMPARE(biz.failures, 1);
    QCOMPARE(biz.code, 702u);
    QCOMPARE(biz.successes, 0);

    Outcome sigling;
    m_client->signalling(json{{"CMD", "x"}}, sigling.cb());
    QTRY_COMPARE(sigling.successes, 1);
    QCOMPARE(sigling.body["errcode"], json(702));
    QCOMPARE(m_client->pendingRequestCount(), 0);
    // The requests failed on the client's side; no frame reached the server.
    QVERIFY(m_fixture->server().receivedFrames().isEmpty());
}

// Repeats the basic path, token, link, push and request, with the client owned by a TestKernel and
// used from another thread; m_client is not started.
void tst_ClientWs::kernelFixture()
{
    // Written before the kernel starts, so the settings that point to this server are in place
    // when it looks for them.
    m_fixture->writeClientSettings();
    TestKernel kernel;
    kernel.start();
    EventRecorder *recorder = kernel.recorder();
    QTRY_COMPARE(recorder->count(EventType::AccessTokenReady), 1);

    QObject receiver;
    int connects = 0;
    // The receiver lives in the test's thread and the connection is queued, so the lambda runs
    // there, inside the wait below, and a plain int is enough.
    connect(
        kernel.client(), &IClient::sigSocketConnect, &receiver, [&connects] { ++connects; },
        Qt::QueuedConnection);
    // Queued, so that the reconnect runs in the client's own thread and not in the one calling it.
    QMetaObject::invokeMethod(kernel.client(), "reconnect", Qt::QueuedConnection);
    QTRY_COMPARE(connects, 1);
    QVERIFY(kernel.client()->isConnected());

    DevServer &server = m_fixture->server();
    server.pushToConnection(server.connections().first(), json{{"type", "ROOM_UPDATE"}, {"n", 1}});
    QTRY_COMPARE(recorder->count(EventType::SysPush), 1);
    QCOMPARE(recorder->events(EventType::SysPush).first().data,
             (json{{"type", "ROOM_UPDATE"}, {"n", 1}}));

    // A request from another thread is carried over to the kernel thread.
    server.onRequest(QStringLiteral("ping2"), [](WsSession &, const WsRequest &,
                                                 const WsResponder &respond) { respond.ok(); });
    // Atomic because the callback may run in the kernel thread while this thread polls the value.
    std::atomic<int> answers{0};
    kernel.client()->socketBizReq(json{{"method", "ping2"}}, [&answers](json) { ++answers; });
    QTRY_COMPARE(answers.load(), 1);
}

// Supplies a main() with an event loop but no GUI, so the tests run without a display. Waits such
// as QTRY_COMPARE depend on that loop to deliver the socket and timer events.
QTEST_GUILESS_MAIN(tst_ClientWs)
#include "tst_client_ws.moc"
