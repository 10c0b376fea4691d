// A hostile server: messages nested without bound or larger than any real one,
// on every path by which the server reaches the client.
#include "base/events.h"
#include "base/paths.h"
#include "devserverfixture.h"
#include "kernel/client.h"
#include "testslowdown.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include <memory>

namespace {

// The ways in: a message nobody asked for, the answer to a socket request, and the reply to an
// HTTP request.
enum class Path { Push, Answer, Http };
enum class Payload { Deep100k, Deep5000In20k, History60k, Body10M };

// Longer than any line the client may write for one message.
constexpr int kMaxLogLineChars = 2 * kMaxLoggedJsonChars;
// The event loop may stall this long at most while a message is refused. The
// fault this guards against froze it for about 19 s; the margin keeps a busy
// two-core machine from failing the case, and grows with a sanitizer's cost.
constexpr qint64 kMaxStallMs = TestSlowdown::scaled(10000);
// What one hostile message may cost in peak memory.
constexpr long kMaxGrowthKb = 256 * 1024;

// Well-formed JSON of any depth: nested(2, "0") gives [[0]]. The text grows by two bytes per
// level.
QByteArray nested(int depth, const QByteArray &core)
{
    return QByteArray(depth, '[') + core + QByteArray(depth, ']');
}

// The first three are refused for their depth and the last for its size. All are valid JSON, so a
// refusal cannot come from a syntax error.
QByteArray payload(Payload kind)
{
    switch (kind) {
    case Payload::Deep100k:
        // 200,001 bytes: 100,000 brackets on either side of one digit.
        return nested(100000, "0");
    case Payload::Deep5000In20k:
        // 10,000 brackets around a quoted string of 10,240 characters, 20,242 bytes in all. The
        // depth is the offence here, in a message of modest size.
        return nested(5000, '"' + QByteArray(10 * 1024, 'x') + '"');
    case Payload::History60k:
        // A chat history whose one message hides 30,000 levels.
        return "{\"msgs\":[{\"id\":1,\"message\":\"hi\",\"data\":" + nested(30000, "{\"id\":2}")
               + "}]}";
    case Payload::Body10M:
        // One flat string of 10,485,760 characters without any nesting, so only a limit on size
        // can refuse it.
        return '"' + QByteArray(10 * 1024 * 1024, 'a') + '"';
    }
    return QByteArray();
}

// The peak of this process so far, in kilobytes on Linux. It never falls, so the difference of two
// readings is how far the work between them raised the peak.
long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Keeps what a request's callbacks were given and how often they ran. The callbacks hold a pointer
// to this object, so it must outlive the request.
struct Outcome
{
    int successes = 0;
    int failures = 0;
    json reply;
    uint32_t code = 0;
    QString message;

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

// The longest gap between ticks of a fast timer: how long the event loop stalled.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_clock.start();
        // restart() returns the time since the last tick and begins the next measurement in one
        // step, so no time is lost between ticks.
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = qMax(m_longest, m_clock.restart()); });
        m_timer.start(10);
    }
    // Counts the gap still open as well. Without it, a stall that has just ended would be missed,
    // since the timer has not ticked again yet.
    qint64 longest() const { return qMax(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

Q_DECLARE_METATYPE(Path)
Q_DECLARE_METATYPE(Payload)

class tst_ClientHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hostileMessages_data();
    void hostileMessages();

private:
    // The last connection the server lists, or 0 when it has none.
    quint64 serverConnection() const;

    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<Client> m_client;
    // The data of the pushes that got through to the client's listeners, in order of arrival.
    QList<json> m_pushes;
};

void tst_ClientHostile::initTestCase()
{
    setApplicationIdentity();
}

// Brings up a client with a token and an open socket. The token comes first and the test waits for
// it, because the socket is opened with reconnect() only after that.
void tst_ClientHostile::init()
{
    m_fixture = std::make_unique<DevServerFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->errorString()));
    m_client = std::make_unique<Client>();
    m_client->setSettings(m_fixture->clientSettings());
    // A refused answer must fail at once, not by its time limit.
    m_client->setRequestTimeout(60000);
    m_pushes.clear();
    connect(m_client.get(), &IInterface::fireEvent, this, [this](QEvent *event) {
        // The client sends other events through the same signal; those are passed over.
        if (auto *push = dynamic_cast<SysPushEvent *>(event)) {
            m_pushes.append(push->data());
        }
    });
    // Set up before the client does anything, so that no connection is missed and exactly one can
    // be demanded.
    QSignalSpy connects(m_client.get(), &IClient::sigSocketConnect);
    m_client->init();
    QTRY_VERIFY(m_client->isTokenReady());
    m_client->reconnect();
    QTRY_COMPARE(connects.count(), 1);
}

void tst_ClientHostile::cleanup()
{
    // The client goes first, while its server still stands, so it does not see the connection
    // break during the teardown.
    m_client.reset();
    m_fixture.reset();
}

quint64 tst_ClientHostile::serverConnection() const
{
    const QList<quint64> ids = m_fixture->server().connections();
    return ids.isEmpty() ? 0 : ids.last();
}

// Three paths with four payloads each give twelve cases.
void tst_ClientHostile::hostileMessages_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<Payload>("kind");
    QTest::addColumn<QString>("reason"); // in the warning

    // The limit is taken from the client's own constant, so the expected text follows when the
    // limit changes. The size reason is matched by its opening words alone.
    const QString deep = QStringLiteral("nested deeper than %1 levels").arg(kMaxServerJsonDepth);
    const QString large = QStringLiteral("more than");
    const struct
    {
        const char *name;
        Path path;
    } paths[] = {{"push", Path::Push}, {"socket answer", Path::Answer}, {"http reply", Path::Http}};
    for (const auto &p : paths) {
        QTest::addRow("%s, nested 100,000 deep", p.name) << p.path << Payload::Deep100k << deep;
        QTest::addRow("%s, nested 5,000 deep in 20 KB", p.name)
            << p.path << Payload::Deep5000In20k << deep;
        QTest::addRow("%s, 60 KB history", p.name) << p.path << Payload::History60k << deep;
        QTest::addRow("%s, 10 MB body", p.name) << p.path << Payload::Body10M << large;
    }
}

// Sends the payload by the chosen path and checks that the message is refused there, that the next
// one works, and that the refusal costs one warning, short log lines, little time and little
// memory.
void tst_ClientHostile::hostileMessages()
{
    QFETCH(Path, path);
    QFETCH(Payload, kind);
    QFETCH(QString, reason);
    DevServer &server = m_fixture->server();
    // Built before the memory reading and the stall meter, so the cost of making the payload is
    // not charged to the client.
    const QByteArray value = payload(kind);
    LogCapture log;
    const long rssBefore = maxRssKb();
    StallMeter stall;

    Outcome outcome;
    QString warning;
    if (path == Path::Push) {
        warning = QStringLiteral("websocket message refused");
        const QByteArray frame = "{\"body\":{\"type\":\"HOSTILE\",\"data\":" + value
                                 + "},\"meta\":{\"type\":\"notice\"}}";
        // Sent as finished text, because the test server must not have to build the nested value
        // as a JSON object itself.
        QVERIFY(server.sendRaw(serverConnection(), QString::fromUtf8(frame)));
        // A push behind it arrives, alone.
        server.pushToConnection(serverConnection(), json{{"type", "AFTER"}});
        QTRY_COMPARE(m_pushes.size(), 1);
        // The hostile push went out first on the same connection, so had it been let through, it
        // would stand here in place of "AFTER".
        QCOMPARE(m_pushes.first(), (json{{"type", "AFTER"}}));
    } else if (path == Path::Answer) {
        warning = QStringLiteral("websocket message refused");
        server.onRequest(
            QStringLiteral("hostile"),
            [&server, &value](WsSession &, const WsRequest &, const WsResponder &respond) {
                // The envelope's meta comes after the body.
                const QByteArray frame
                    = "{\"body\":{\"errcode\":0,\"data\":" + value + "},\"meta\":{\"request_id\":\""
                      + respond.requestId().toLatin1() + "\",\"type\":\"response\"}}";
                server.sendRaw(respond.connection(), QString::fromUtf8(frame));
            });
        m_client->socketBizReq(json{{"method", "hostile"}}, outcome.cb(), outcome.fb());
        // The macro's default wait of five seconds is far below the request limit of 60 seconds
        // set in init(). So the failure must come from the refusal, although it carries the
        // timeout code.
        QTRY_COMPARE(outcome.failures, 1);
        QCOMPARE(outcome.successes, 0);
        QCOMPARE(outcome.code, kSocketRequestTimeoutCode);
        QVERIFY2(outcome.message.contains(QStringLiteral("refused")), qPrintable(outcome.message));
        // The refused answer must also take its request off the waiting list, or the request would
        // fail a second time at its limit.
        QCOMPARE(m_client->pendingRequestCount(), 0);
        // The next request is answered as usual.
        server.onRequest(QStringLiteral("echo"),
                         [](WsSession &, const WsRequest &, const WsResponder &respond) {
                             respond.ok({{"n", 1}});
                         });
        Outcome next;
        m_client->socketBizReq(json{{"method", "echo"}}, next.cb(), next.fb());
        QTRY_COMPARE(next.successes, 1);
        QCOMPARE(next.reply["n"], json(1));
    } else {
        warning = QStringLiteral("http reply refused");
        server.http().route("GET", QStringLiteral("/api/hostile"), [&value](const HttpRequest &) {
            return HttpResponse::text("{\"errcode\":0,\"data\":" + value + "}", 200,
                                      "application/json");
        });
        m_client->get(QStringLiteral("api/hostile"), outcome.cb(), outcome.fb());
        // The HTTP failure must name the reason itself, while the socket failure above only has to
        // say that the answer was refused.
        QTRY_COMPARE(outcome.failures, 1);
        QCOMPARE(outcome.successes, 0);
        QCOMPARE(outcome.code, uint32_t(QNetworkReply::ProtocolFailure));
        QVERIFY2(outcome.message.contains(reason), qPrintable(outcome.message));
        // The next request is answered as usual.
        Outcome next;
        m_client->get(QStringLiteral("api/timestamp"), next.cb(), next.fb());
        QTRY_COMPARE(next.successes, 1);
        QCOMPARE(next.reply["errcode"], json(0));
    }

    // Refusing one message must not cost the connection.
    QVERIFY(m_client->isConnected());
    // The push case leaves its one harmless push; the other two cases leave none.
    QVERIFY(m_pushes.size() <= 1);
    QCOMPARE(log.count(warning), 1);
    // Each line must stay short, and at least one must hold both the warning and the reason. A
    // warning that quoted the whole payload would break the length rule.
    bool named = false;
    for (const QString &line : log.messages()) {
        QVERIFY2(line.size() <= kMaxLogLineChars, qPrintable(QString::number(line.size())));
        named = named || (line.contains(warning) && line.contains(reason));
    }
    // The report is cut to 2,000 characters so that a failure does not print a huge log.
    QVERIFY2(named, qPrintable(log.messages().join('\n').left(2000)));
    QVERIFY2(stall.longest() < kMaxStallMs, qPrintable(QString::number(stall.longest())));
    QVERIFY2(maxRssKb() - rssBefore < kMaxGrowthKb,
             qPrintable(QString::number(maxRssKb() - rssBefore)));
}

QTEST_MAIN(tst_ClientHostile)
#include "tst_client_hostile.moc"
