#include "devserverfixture.h"
#include "testslowdown.h"

#include "base/events.h"
#include "devserver/roomapi.h"
#include "entrance/pendingjoins.h"
#include "kernel/client.h"
#include "services/roomservice.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QWebSocket>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);
const QString kMissingRoom = QStringLiteral("9999");
const TmRunTimeEnv kEnv{QString(), "ACME", "M1"};

using Answers = QList<QPair<uint32_t, quint64>>;

enum class LinkFault { Refused, NeverUp, NoToken };
// When the account signs out, against the join's time-out.
enum class SignOut { Never, BeforeTimeOut, AfterTimeOut };
// When a meeting window's own leave reaches the room service after a sign-out.
enum class WindowLeave { Never, WhileOnItsWay, AfterTheAnswer };
enum class FirstJoinEnd { Admitted, Refused, LinkDrops };
// How a password join on the link of an earlier one that timed out ends.
enum class NextJoinEnd { Admitted, Refused, TimesOut, SignedOutThenRefused };
// When the next join is asked for, against the first one's time-out and the
// server's late reading of its link.
enum class NextAsked { AfterTheTimeOut, WhileTheFirstWaits, AfterASignOut, AfterTheLateAnswer };
// What closes a link, other than a join that opens the next one. At the
// program's exit the server reads the link after the exit gave up waiting
// for it, or while the exit waits.
enum class LinkClose { MissedHeartbeats, Exit, ExitReadWhileItWaits };
// Where the meeting window's own leave is when the program ends.
enum class WindowLeft { Not, OnItsWay, Answered };
// What ends a meeting on this client.
enum class MeetingEnd { SignOut, WindowLeave };
// The last answer the exit waits for: given, never, or refused unread.
enum class LastAnswer { Given, Never, Refused };
// When the client stops waiting for a join, against the leave after it.
enum class JoinTimeOut { Never, BeforeTheLeave, AfterTheLeavesAnswer };

// Keeps the next request of its kind until the test lets it go.
WsFault heldOnce()
{
    WsFault fault;
    fault.kind = WsFaultKind::Hold;
    fault.count = 1;
    return fault;
}

// The link is read no further from the next request of its kind on, until
// the test lets it go.
WsFault stalledOnce()
{
    WsFault fault;
    fault.kind = WsFaultKind::Stall;
    fault.count = 1;
    return fault;
}

// The next request of its kind gets no answer.
WsFault unansweredOnce()
{
    WsFault fault;
    fault.kind = WsFaultKind::NoAnswer;
    fault.count = 1;
    return fault;
}

HttpFault httpHeldOnce()
{
    HttpFault fault;
    fault.kind = HttpFaultKind::Hold;
    fault.count = 1;
    return fault;
}

// Warnings from every thread, for the checks that a bad message was reported.
QMutex g_warningsMutex;
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;
// Released by each exit that waits for the answers on its link.
QSemaphore g_exitWaits;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg) {
        QMutexLocker locker(&g_warningsMutex);
        g_warnings << text;
    } else if (type == QtInfoMsg && text.startsWith(QLatin1String("the exit waits"))) {
        g_exitWaits.release();
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
    }
}

QStringList warnings()
{
    QMutexLocker locker(&g_warningsMutex);
    return g_warnings;
}

QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The request frames the server received for one method, parsed whole.
QList<json> requestFrames(DevServer &server, const QString &method)
{
    QList<json> result;
    for (const QString &frame : server.receivedFrames()) {
        const json value = json::parse(frame.toStdString(), nullptr, false);
        json body;
        if (JsonRead::get(value, "body", body) && JsonRead::text(body, "method") == method) {
            result << value;
        }
    }
    return result;
}

// The same, as their bodies.
QList<json> requests(DevServer &server, const QString &method)
{
    QList<json> result;
    for (const json &frame : requestFrames(server, method)) {
        result << frame["body"];
    }
    return result;
}

// The methods of the requests the server read after the first leave.
QStringList methodsAfterTheLeave(DevServer &server)
{
    QStringList methods;
    bool left = false;
    for (const QString &frame : server.receivedFrames()) {
        const json value = json::parse(frame.toStdString(), nullptr, false);
        json body;
        JsonRead::get(value, "body", body);
        const QString method = JsonRead::text(body, "method", QStringLiteral("(no method)"));
        if (left) {
            methods << method;
        }
        left = left || method == QLatin1String("leaveRoom");
    }
    return methods;
}

// A member of a request's "params", as text.
QString param(const json &request, const char *key)
{
    json params;
    JsonRead::get(request, "params", params);
    if (JsonRead::given(params, key) && !params[key].is_string()) {
        return QString::fromStdString(params[key].dump());
    }
    return JsonRead::text(params, key);
}

// One client: its own kernel with Client, StorageService and RoomService on the
// kernel thread. What the room service emits is written into `log` on the test
// thread, in order.
class Member
{
public:
    explicit Member(int retryIntervalMs = kReconnectIntervalMs, int giveUpMs = kReconnectGiveUpMs)
        : room(new RoomService)
    {
        room->setReconnectTimings(retryIntervalMs, giveUpMs);
        kernel.add<IRoomService>(room);
        watch();
        kernel.start();
    }

    // Joins once the Client holds its access token, as a user would.
    void join(const QString &name, const QString &digest = QString(), const QString &roomnum = kRoom)
    {
        QVERIFY(QTest::qWaitFor(
            [this] { return kernel.recorder()->count(EventType::AccessTokenReady) > 0; },
            TestSlowdown::scaled(5000)));
        kernel.call([=] { room->join(roomnum, name, digest, kEnv); });
    }
    void call(const std::function<void(RoomService *)> &fn)
    {
        kernel.call([=] { fn(room); });
    }
    // The account service's sign-out event.
    void signOut()
    {
        call([](RoomService *r) {
            BizEvent event(EventType::LoggedOut);
            emit r->fireEvent(&event);
        });
    }
    QMap<uint32_t, PeerInfo> peers() { return room->getPeers(); }
    uint32_t id() { return room->getCurrentId(); }
    int count(const QString &entry) const { return log.count(entry); }
    int countPrefix(const QString &prefix) const
    {
        int n = 0;
        for (const QString &entry : log) {
            n += entry.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }

    // Every join answer with the ticket it carries, in order.
    QList<QPair<uint32_t, quint64>> answers() const
    {
        QMutexLocker locker(&m_answersMutex);
        return m_answers;
    }
    // Once this returns, the server has read every frame the link sent before.
    void roundTrip()
    {
        bool answered = false;
        kernel.call([&] {
            kernel.client()->socketBizReq(
                json{{"method", "roundTrip"}, {"params", ""}},
                [&](const json &) { answered = true; },
                [&](uint32_t, const QString &) { answered = true; });
        });
        QVERIFY(QTest::qWaitFor([&] { return kernel.get<bool>([&] { return answered; }); },
                                TestSlowdown::scaled(5000)));
    }

    TestKernel kernel;
    RoomService *room;
    QObject context;
    QStringList log;
    int ups = 0; // connections of the link

private:
    void watch()
    {
        auto add = [this](const QString &entry) { log << entry; };
        const auto q = Qt::QueuedConnection;
        auto code = [add](const char *name) {
            return [add, name](uint32_t errcode) { add(QStringLiteral("%1:%2").arg(name).arg(errcode)); };
        };
        auto peer = [add](const char *name) {
            return [add, name](const PeerInfo &p) { add(QStringLiteral("%1:%2").arg(name).arg(p.id)); };
        };
        QObject::connect(room, &IRoomService::sigJoinRet, &context, code("join"), q);
        QObject::connect(
            room, &IRoomService::sigJoinRet, &context,
            [this](uint32_t errcode, quint64 ticket) {
                QMutexLocker locker(&m_answersMutex);
                m_answers.append(qMakePair(errcode, ticket));
            },
            Qt::DirectConnection);
        QObject::connect(room, &IRoomService::sigLeaveRet, &context, code("leave"), q);
        QObject::connect(room, &IRoomService::sigChangeDisplayNameRet, &context, code("name"), q);
        QObject::connect(room, &IRoomService::sigSetAudioRet, &context, code("audio"), q);
        QObject::connect(room, &IRoomService::sigSetCameraRet, &context, code("camera"), q);
        QObject::connect(room, &IRoomService::sigUpdateRoomRet, &context, code("updateRoom"), q);
        QObject::connect(room, &IRoomService::sigPeerJoin, &context, peer("peerJoin"), q);
        QObject::connect(room, &IRoomService::sigPeerLeave, &context, peer("peerLeave"), q);
        QObject::connect(room, &IRoomService::sigPeerUpdate, &context, peer("peerUpdate"), q);
        QObject::connect(room, &IRoomService::sigCmdPeerOut, &context, peer("cmdOut"), q);
        QObject::connect(room, &IRoomService::sigCmdPeerAudio, &context, peer("cmdAudio"), q);
        QObject::connect(room, &IRoomService::sigRoomUpdate, &context,
                         [add](const Room &r) { add("roomUpdate:" + r.roomname); }, q);
        QObject::connect(room, &IRoomService::sigRoomFocusStream, &context,
                         [add](const QString &s) { add("focus:" + s); }, q);
        QObject::connect(room, &IRoomService::sigLayoutFollowStatus, &context,
                         [add](bool on) { add(QStringLiteral("follow:%1").arg(on)); }, q);
        QObject::connect(room, &IRoomService::sigCmdAllAudio, &context,
                         [add](bool on) { add(QStringLiteral("allAudio:%1").arg(on)); }, q);
        QObject::connect(room, &IRoomService::sigFirstRetryConnect, &context, [add] { add("retry"); }, q);
        QObject::connect(room, &IRoomService::sigFirstRetryConnectDone, &context,
                         [add] { add("retryDone"); }, q);
        QObject::connect(room, &IRoomService::sigReconnectTimeout, &context, [add] { add("timeout"); }, q);
        QObject::connect(kernel.client(), &IClient::sigSocketDisconnect, &context,
                         [add] { add("socketDown"); }, q);
        QObject::connect(
            kernel.client(), &IClient::sigSocketConnect, &context, [this] { ++ups; }, q);
    }

    mutable QMutex m_answersMutex;
    QList<QPair<uint32_t, quint64>> m_answers;
};

// Blocks until `member`'s exit waits for the answers on its link, or its
// kernel has ended, without handling the server's events meanwhile: the
// server reads nothing of the link until the test goes on.
bool exitWaitsOrEnded(Member &member)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < TestSlowdown::scaled(5000)) {
        if (g_exitWaits.tryAcquire(1, 10) || member.kernel.kernel()->wait(0)) {
            return true;
        }
    }
    return false;
}

// Stops a client's kernel thread at the notice of its link's close, its
// leave sent already, until the test lets it go.
class CloseNotice
{
public:
    explicit CloseNotice(Client *client)
        : m_closing(std::make_shared<QSemaphore>())
        , m_go(std::make_shared<QSemaphore>())
    {
        QObject::connect(
            client, &IClient::sigSocketClosing, &m_hook,
            [client, closing = m_closing, go = m_go](bool) {
                client->webSocket()->flush();
                closing->release();
                go->acquire();
            },
            Qt::DirectConnection);
    }
    ~CloseNotice() { letGo(); }

    bool waitForIt() { return m_closing->tryAcquire(1, TestSlowdown::scaled(5000)); }
    void letGo()
    {
        if (!std::exchange(m_goGiven, true)) {
            m_go->release();
        }
    }

private:
    std::shared_ptr<QSemaphore> m_closing;
    std::shared_ptr<QSemaphore> m_go;
    bool m_goGiven = false;
    QObject m_hook;
};

// `first` joins, then `second`; both are admitted, and `first` has heard of
// `second`.
void joinInTurn(Member &first, const QString &firstName, Member &second, const QString &secondName)
{
    first.join(firstName);
    QTRY_COMPARE(first.count("join:0"), 1);
    second.join(secondName);
    QTRY_COMPARE(second.count("join:0"), 1);
    QTRY_COMPARE(first.peers().size(), 2);
}

// Ann's meeting goes on under her own id, and nothing left it.
void expectMeetingGoesOn(DevServer &server, Member &ann, uint32_t id)
{
    QVERIFY(ann.room->isJoin());
    QCOMPARE(ann.id(), id);
    ann.roundTrip();
    QCOMPARE(DevRoomApi(server).room(kRoom)->peers.keys(), QList<uint32_t>{id});
    QCOMPARE(requests(server, "leaveRoom").size(), 0);
}

// Ann joins (unless `waitsLong`, the client stops waiting for the answer
// soon), and the server keeps the join by `fault` (it holds the join, or
// stops reading her link as the join arrives): `link`.
void joinKeptByTheServer(DevServer &server, Member &ann, quint64 ticket, const WsFault &fault,
                         quint64 *link, bool waitsLong = false)
{
    QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) > 0);
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs,
                                waitsLong ? kSocketRequestTimeoutMs : TestSlowdown::scaled(300));
    server.setFault("joinRoom", fault);
    ann.call([ticket](RoomService *r) {
        r->join(kRoom, QStringLiteral("Ann"), QString(), kEnv, ticket);
    });
    QTRY_COMPARE(server.heldCount(), 1);
    QCOMPARE(server.connections().size(), 1);
    *link = server.connections().first();
}

} // namespace

Q_DECLARE_METATYPE(SignOut)
Q_DECLARE_METATYPE(WindowLeave)
Q_DECLARE_METATYPE(NextJoinEnd)
Q_DECLARE_METATYPE(NextAsked)
Q_DECLARE_METATYPE(LinkClose)
Q_DECLARE_METATYPE(WindowLeft)
Q_DECLARE_METATYPE(MeetingEnd)
Q_DECLARE_METATYPE(JoinTimeOut)
Q_DECLARE_METATYPE(LastAnswer)

class TestRoomService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void twoClientsJoinAndLeave();
    void joinRefused_data();
    void joinRefused();
    void joinViaPasswordAfterRefusal();
    void lateAdmissionIsLeft_data();
    void lateAdmissionIsLeft();
    void lateAdmissionBeforeAPasswordJoin_data();
    void lateAdmissionBeforeAPasswordJoin();
    void lateRejoinAnswerIsTaken();
    void rejoinAdmittedAfterTheLeaveIsLeft_data();
    void rejoinAdmittedAfterTheLeaveIsLeft();
    void closedLinkTakesNoJoinWithIt_data();
    void closedLinkTakesNoJoinWithIt();
    void everyCloseTakesNoJoinWithIt_data();
    void everyCloseTakesNoJoinWithIt();
    void heartbeatGiveUpKeepsTheMeeting();
    void exitInAMeetingLeavesIt_data();
    void exitInAMeetingLeavesIt();
    void exitWhileTheServerPushes_data();
    void exitWhileTheServerPushes();
    void exitLeavesAnAdmissionDuringItsWait_data();
    void exitLeavesAnAdmissionDuringItsWait();
    void exitWaitsForAnswersOnly_data();
    void exitWaitsForAnswersOnly();
    void leaveEndsTheJoinsBeforeIt();
    void joinRightAfterLeave();
    void leaveOnACutLink_data();
    void leaveOnACutLink();
    void joinWaitingForALeaveDropped_data();
    void joinWaitingForALeaveDropped();
    void joinReplacedBeforeItWentOut_data();
    void joinReplacedBeforeItWentOut();
    void joinWhoseLinkFails_data();
    void joinWhoseLinkFails();
    void signOutEndsTheAccountsJoins_data();
    void signOutEndsTheAccountsJoins();
    void answersGoToTheirOwnPage_data();
    void answersGoToTheirOwnPage();
    void nextJoinWaitsForTheJoinOnItsWay_data();
    void nextJoinWaitsForTheJoinOnItsWay();
    void signOutInAMeetingLeavesIt_data();
    void signOutInAMeetingLeavesIt();
    void signOutDuringAnOutage();
    void passwordJoinReplacesAJoinWaitingForItsLink_data();
    void passwordJoinReplacesAJoinWaitingForItsLink();
    void joinBoundLeavesOutTheTokenFetch_data();
    void joinBoundLeavesOutTheTokenFetch();
    void reconnectRestoresRoom();
    void reconnectGivesUp();
    void reopenedLinkCancelsRetry();
    void rejoinAfterServerRestart();
    void restartedServerRefusingGivesUp();
    void peerAndRoomCalls();
    void roomInfoPush();
    void hostCommandPushes();
    void malformedPushes();

private:
    static int pendingRequests(Member &member)
    {
        return member.kernel.get<int>(
            [&] { return member.kernel.client()->pendingRequestCount(); });
    }
    // The server of the test speaks TLS: the encrypting socket buffers what
    // is sent too.
    void serveOverTls()
    {
        m_fixture = std::make_unique<DevServerFixture>(DevServerFixture::Mode::Tls);
        QVERIFY2(m_fixture->start(), qPrintable(m_fixture->errorString()));
        m_fixture->writeClientSettings();
    }
    quint64 linkOf(uint32_t peerId)
    {
        WsSession *session = m_fixture->server().sessionOfPeer(peerId);
        return session ? session->id : 0;
    }

    std::unique_ptr<DevServerFixture> m_fixture;
};

void TestRoomService::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordWarnings);
}

void TestRoomService::init()
{
    m_fixture = std::make_unique<DevServerFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->errorString()));
    m_fixture->writeClientSettings();
    QMutexLocker locker(&g_warningsMutex);
    g_warnings.clear();
    g_exitWaits.tryAcquire(g_exitWaits.available());
}

void TestRoomService::cleanup()
{
    m_fixture.reset();
}

void TestRoomService::twoClientsJoinAndLeave()
{
    Member ann;
    Member bob;
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    const uint32_t annId = ann.id();
    QVERIFY(annId != 0);
    QCOMPARE(ann.log, (QStringList{QStringLiteral("peerJoin:%1").arg(annId), "join:0"}));
    QCOMPARE(ann.peers().keys(), QList<uint32_t>{annId});
    QCOMPARE(ann.room->getRoom().roomname, QString::fromUtf8(kDevSeedRoomName));
    QVERIFY(ann.room->isJoin());

    bob.join("Bob");
    QTRY_COMPARE(bob.count("join:0"), 1);
    const uint32_t bobId = bob.id();
    QVERIFY(bobId != annId);
    QCOMPARE(bob.peers().keys(), (QList<uint32_t>{annId, bobId}));
    QCOMPARE(bob.peers().value(annId).displayname, QStringLiteral("Ann"));
    QTRY_COMPARE(ann.count(QStringLiteral("peerJoin:%1").arg(bobId)), 1);
    QCOMPARE(ann.peers().keys(), (QList<uint32_t>{annId, bobId}));
    QCOMPARE(ann.peers().value(bobId).displayname, QStringLiteral("Bob"));
    QCOMPARE(ann.room->getCurrentPeer().role, 1); // the first in the seeded room hosts it

    // The first request of a join carries no peer id, and the computer's make.
    const json first = requests(m_fixture->server(), "joinRoom").value(0);
    QCOMPARE(param(first, "roomnum"), kRoom);
    QCOMPARE(param(first, "peerid"), QString());
    QCOMPARE(param(first, "pinfo"), QStringLiteral("ACME M1"));
    QCOMPARE(param(first, "appversion"), QStringLiteral("2.21.06252"));
    QCOMPARE(param(first, "appid").size(), 32);

    bob.call([](RoomService *r) { r->leave(); });
    QTRY_COMPARE(bob.count("leave:0"), 1);
    QTRY_COMPARE(ann.count(QStringLiteral("peerLeave:%1").arg(bobId)), 1);
    QCOMPARE(ann.peers().keys(), QList<uint32_t>{annId});
    QVERIFY(!bob.room->isJoin());
    QVERIFY(bob.peers().isEmpty());
    QCOMPARE(bob.id(), 0u);
    QCOMPARE(bob.kernel.recorder()->count(EventType::RoomLeft), 1);

    // A second join in the same run.
    bob.join("Bob again");
    QTRY_COMPARE(bob.count("join:0"), 2);
    QCOMPARE(bob.peers().size(), 2);
    QTRY_COMPARE(ann.countPrefix("peerJoin:"), 3);
    QCOMPARE(ann.peers().value(bob.id()).displayname, QStringLiteral("Bob again"));
    QCOMPARE(bob.kernel.recorder()->count(EventType::RoomJoined), 2);
}

void TestRoomService::joinRefused_data()
{
    QTest::addColumn<QString>("roomPassword");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QString>("roomnum");
    QTest::addColumn<int>("expected");

    QTest::newRow("no password needed") << QString() << 0 << QString() << kRoom << 0;
    QTest::newRow("right digest") << "secret" << 0 << md5("secret") << kRoom << 0;
    QTest::newRow("wrong digest") << "secret" << 0 << md5("guess") << kRoom << 1004;
    QTest::newRow("password missing") << "secret" << 0 << QString() << kRoom << 1004;
    QTest::newRow("room full") << QString() << 1 << QString() << kRoom << 1005;
    QTest::newRow("no such room") << QString() << 0 << QString() << "9999" << 1002;
}

void TestRoomService::joinRefused()
{
    QFETCH(QString, roomPassword);
    QFETCH(int, capacity);
    QFETCH(QString, digest);
    QFETCH(QString, roomnum);
    QFETCH(int, expected);

    DevRoomApi api(m_fixture->server());
    api.setPassword(kRoom, roomPassword);
    api.setCapacity(kRoom, capacity);
    if (capacity > 0) {
        DevPeer occupant;
        occupant.id = 77;
        occupant.displayname = "Occupant";
        api.room(kRoom)->peers.insert(occupant.id, occupant);
    }

    Member member;
    member.join("Ann", digest, roomnum);
    QTRY_COMPARE(member.countPrefix("join:"), 1);
    QCOMPARE(member.log.last(), QStringLiteral("join:%1").arg(expected));
    QCOMPARE(member.room->isJoin(), expected == 0);
    const QList<RecordedEvent> joined = member.kernel.recorder()->events(EventType::RoomJoined);
    QCOMPARE(joined.size(), 1);
    QCOMPARE(int(joined.first().payload), expected);
    if (expected != 0) {
        QVERIFY(member.peers().isEmpty());
    }
}

void TestRoomService::joinViaPasswordAfterRefusal()
{
    DevRoomApi api(m_fixture->server());
    api.setPassword(kRoom, "secret");
    Member member;
    member.join("Ann", md5("old"));
    QTRY_COMPARE(member.count("join:1004"), 1);

    member.call([](RoomService *r) { r->joinViaPassword(kRoom, "Ann", "secret"); });
    QTRY_COMPARE(member.count("join:0"), 1);
    const json retry = requests(m_fixture->server(), "joinRoom").value(1);
    QCOMPARE(param(retry, "password"), QStringLiteral("secret"));
    QCOMPARE(param(retry, "md5psw"), md5("old"));
}

// A join whose answer comes after the request timed out is reported once, as
// a failure; the late answer goes to nobody's page, and an admission is left.
void TestRoomService::lateAdmissionIsLeft_data()
{
    QTest::addColumn<SignOut>("signOut");
    QTest::addColumn<bool>("refused");
    QTest::newRow("admitted after its time-out") << SignOut::Never << false;
    QTest::newRow("refused after its time-out") << SignOut::Never << true;
    QTest::newRow("signed out while it waits, admitted after its time-out")
        << SignOut::BeforeTimeOut << false;
    QTest::newRow("timed out, signed out, then admitted") << SignOut::AfterTimeOut << false;
}

// The server handles a join only after the client stopped waiting for it: the
// join was answered as failed, so the account must not stay in the room.
void TestRoomService::lateAdmissionIsLeft()
{
    QFETCH(SignOut, signOut);
    QFETCH(bool, refused);
    constexpr quint64 kTicket = 71;
    DevServer &server = m_fixture->server();
    Member ann;
    quint64 link = 0;
    joinKeptByTheServer(server, ann, kTicket, heldOnce(), &link);
    if (QTest::currentTestFailed()) {
        return;
    }
    if (signOut == SignOut::BeforeTimeOut) {
        ann.signOut();
    }
    QTRY_COMPARE(ann.answers(), (Answers{{701, kTicket}}));
    // Later requests wait as long as usual.
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, kSocketRequestTimeoutMs);
    if (signOut == SignOut::AfterTimeOut) {
        ann.signOut();
    }
    if (refused) {
        DevRoomApi(server).setPassword(kRoom, QStringLiteral("locked"));
    }
    QCOMPARE(server.releaseHeld(), 1);

    if (!refused) {
        QTRY_COMPARE(requests(server, "leaveRoom").size(), 1);
    }
    QTRY_VERIFY(DevRoomApi(server).room(kRoom)->peers.isEmpty());
    ann.roundTrip();
    QVERIFY(DevRoomApi(server).room(kRoom)->peers.isEmpty());
    QCOMPARE(requests(server, "leaveRoom").size(), refused ? 0 : 1);
    // Answered once, and nobody heard of a meeting.
    QCOMPARE(ann.answers(), (Answers{{701, kTicket}}));
    QVERIFY(!ann.room->isJoin());
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomJoined), 0);
    QCOMPARE(ann.countPrefix("leave:"), 0);
    QCOMPARE(ann.countPrefix("peerJoin:"), 0);
}

void TestRoomService::lateAdmissionBeforeAPasswordJoin_data()
{
    QTest::addColumn<NextJoinEnd>("nextEnd");
    QTest::newRow("the next join is admitted") << NextJoinEnd::Admitted;
    QTest::newRow("the next join is refused") << NextJoinEnd::Refused;
    QTest::newRow("the next join times out") << NextJoinEnd::TimesOut;
    QTest::newRow("the next join is given up at a sign-out, then refused")
        << NextJoinEnd::SignedOutThenRefused;
}

// A password join goes on the open link, where an earlier one that timed out
// can still be admitted. A leave sent at that late admission would be handled
// after the next join: the late membership waits for the next join's answer,
// and is left however that join ends unless it is admitted.
void TestRoomService::lateAdmissionBeforeAPasswordJoin()
{
    QFETCH(NextJoinEnd, nextEnd);
    constexpr quint64 kFirst = 81;
    constexpr quint64 kNext = 82;
    const bool nextAdmitted = nextEnd == NextJoinEnd::Admitted;
    DevServer &server = m_fixture->server();
    DevRoomApi api(server);
    api.setPassword(kRoom, QStringLiteral("secret"));
    Member ann;
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:1004"), 1);

    server.setFault("joinRoom", heldOnce());
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, TestSlowdown::scaled(300));
    ann.call([](RoomService *r) {
        r->joinViaPassword(kRoom, QStringLiteral("Ann"), QStringLiteral("secret"), kFirst);
    });
    QTRY_COMPARE(ann.answers(), (Answers{{1004, 0}, {701, kFirst}}));
    // The client's time-out says nothing of the server: it holds the join.
    QTRY_COMPARE(server.heldCount(), 1);
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, kSocketRequestTimeoutMs);
    if (nextEnd == NextJoinEnd::TimesOut) {
        server.setFault("joinRoom", unansweredOnce());
    } else {
        server.setFault("joinRoom", heldOnce());
    }
    const QString password = nextAdmitted ? QStringLiteral("secret") : QStringLiteral("wrong");
    ann.call(
        [=](RoomService *r) { r->joinViaPassword(kRoom, QStringLiteral("Ann"), password, kNext); });
    QTRY_COMPARE(requests(server, "joinRoom").size(), 3);
    if (nextEnd == NextJoinEnd::SignedOutThenRefused) {
        ann.signOut();
    }
    // Those held, in the order they came: the first is admitted late.
    QCOMPARE(server.releaseHeld(), nextEnd == NextJoinEnd::TimesOut ? 1 : 2);
    if (nextEnd == NextJoinEnd::TimesOut) {
        // The late membership waits for the next join, which then times out.
        ann.roundTrip();
        QCOMPARE(api.room(kRoom)->peers.size(), 1);
        QCOMPARE(requests(server, "leaveRoom").size(), 0);
        ann.kernel.call([&] { ann.kernel.client()->expirePendingRequests(); });
    }

    uint32_t nextAnswer = 1004;
    if (nextAdmitted) {
        nextAnswer = 0;
    } else if (nextEnd == NextJoinEnd::TimesOut) {
        nextAnswer = 701;
    }
    const Answers expected{{1004, 0}, {701, kFirst}, {nextAnswer, kNext}};
    QTRY_COMPARE(ann.answers(), expected);
    if (nextAdmitted) {
        QVERIFY(ann.room->isJoin());
        QTRY_COMPARE(api.room(kRoom)->peers.keys(), QList<uint32_t>{ann.id()});
    } else {
        QTRY_VERIFY(api.room(kRoom)->peers.isEmpty());
        QVERIFY(!ann.room->isJoin());
    }
    ann.roundTrip();
    QCOMPARE(ann.answers(), expected);
    QCOMPARE(api.room(kRoom)->peers.size(), nextAdmitted ? 1 : 0);
    QCOMPARE(requests(server, "leaveRoom").size(), nextAdmitted ? 0 : 1);
}

// A rejoin after a dropped link that the server admits after its time-out is
// the answer to that rejoin: the meeting goes on.
void TestRoomService::lateRejoinAnswerIsTaken()
{
    DevServer &server = m_fixture->server();
    Member ann(100);
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    const uint32_t id = ann.id();

    server.setFault("joinRoom", heldOnce());
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, TestSlowdown::scaled(300));
    server.dropAll();
    QTRY_COMPARE(ann.answers(), (Answers{{0, 0}, {701, 0}}));
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, kSocketRequestTimeoutMs);
    QCOMPARE(server.releaseHeld(), 1);

    QTRY_COMPARE(ann.answers(), (Answers{{0, 0}, {701, 0}, {0, 0}}));
    expectMeetingGoesOn(server, ann, id);
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomJoined), 2);
}

void TestRoomService::rejoinAdmittedAfterTheLeaveIsLeft_data()
{
    QTest::addColumn<MeetingEnd>("end");
    QTest::addColumn<JoinTimeOut>("timeOut");
    QTest::addColumn<bool>("inOrder"); // the server handles the link's requests in turn
    QTest::newRow("signed out") << MeetingEnd::SignOut << JoinTimeOut::Never << false;
    QTest::newRow("signed out, the rejoin timed out")
        << MeetingEnd::SignOut << JoinTimeOut::BeforeTheLeave << false;
    QTest::newRow("signed out, the rejoin timed out after the leave's answer")
        << MeetingEnd::SignOut << JoinTimeOut::AfterTheLeavesAnswer << false;
    QTest::newRow("the window leaves") << MeetingEnd::WindowLeave << JoinTimeOut::Never << false;
    QTest::newRow("the window leaves, the rejoin timed out")
        << MeetingEnd::WindowLeave << JoinTimeOut::BeforeTheLeave << false;
    QTest::newRow("the window leaves, the rejoin timed out after the leave's answer")
        << MeetingEnd::WindowLeave << JoinTimeOut::AfterTheLeavesAnswer << false;
    QTest::newRow("signed out, read in order") << MeetingEnd::SignOut << JoinTimeOut::Never << true;
    QTest::newRow("the window leaves, the rejoin timed out, read in order")
        << MeetingEnd::WindowLeave << JoinTimeOut::BeforeTheLeave << true;
}

// In a meeting the link drops, and the server keeps the rejoin inside itself
// while it handles what comes after it on the link: the meeting ends here,
// its leave is answered "not in a room", and then the server admits the
// rejoin. That admission is nobody's meeting: it is left at once, also when
// the client stopped waiting for the rejoin only after the leave's answer. A
// server that reads the link in order admits the rejoin before it reads the
// leave, which ends it: no second leave goes.
void TestRoomService::rejoinAdmittedAfterTheLeaveIsLeft()
{
    QFETCH(MeetingEnd, end);
    QFETCH(JoinTimeOut, timeOut);
    QFETCH(bool, inOrder);
    DevServer &server = m_fixture->server();
    DevRoomApi api(server);
    Member ann(100);
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);

    server.setFault("joinRoom", inOrder ? stalledOnce() : heldOnce());
    server.dropAll();
    QTRY_COMPARE(server.heldCount(), 1);
    const auto timesOut = [&] {
        ann.kernel.call([&] { ann.kernel.client()->expirePendingRequests(); });
        QTRY_COMPARE(ann.answers(), (Answers{{0, 0}, {701, 0}}));
    };
    if (timeOut == JoinTimeOut::BeforeTheLeave) {
        timesOut();
    }
    if (end == MeetingEnd::SignOut) {
        ann.signOut();
    } else {
        ann.call([](RoomService *r) { r->leave(); });
    }
    const QString leaveAnswer = inOrder ? QStringLiteral("leave:0") : QStringLiteral("leave:2003");
    if (inOrder) {
        QTRY_COMPARE(pendingRequests(ann), timeOut == JoinTimeOut::Never ? 2 : 1);
    } else {
        QTRY_COMPARE(ann.count(leaveAnswer), 1);
    }
    if (timeOut == JoinTimeOut::AfterTheLeavesAnswer) {
        timesOut();
    }
    QCOMPARE(server.releaseHeld(), 1);

    const int leaves = inOrder ? 1 : 2; // and one for the admission
    QTRY_VERIFY(api.room(kRoom)->peers.isEmpty());
    QTRY_COMPARE(requests(server, "leaveRoom").size(), leaves);
    QTRY_COMPARE(ann.count(leaveAnswer), 1);
    ann.roundTrip();
    QVERIFY(api.room(kRoom)->peers.isEmpty());
    QCOMPARE(requests(server, "leaveRoom").size(), leaves);
    QCOMPARE(ann.answers(), (Answers{{0, 0}, {701, 0}}));
    QVERIFY(!ann.room->isJoin());
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomJoined), 1);
    QCOMPARE(ann.log.filter(QStringLiteral("leave:")), QStringList{leaveAnswer});
}

void TestRoomService::closedLinkTakesNoJoinWithIt_data()
{
    QTest::addColumn<NextAsked>("nextAsked");
    QTest::addColumn<QString>("nextName");
    QTest::newRow("the same account joins again") << NextAsked::AfterTheTimeOut << "Ann";
    QTest::newRow("joined again while the first waits") << NextAsked::WhileTheFirstWaits << "Ann";
    QTest::newRow("signed out while it waits, then the next join")
        << NextAsked::AfterASignOut << "Bob";
    // Its answer came: the link holds nothing unanswered, and closes as it is.
    QTest::newRow("the late admission comes, then the next join")
        << NextAsked::AfterTheLateAnswer << "Bob";
}

// The server stops reading the link as a join arrives (busy, or a slow
// network) and goes on after the client stopped waiting and opened a link
// of its own for the next join. It reads the old link in order: the late
// join admits the account, then comes what the client sent after it, then
// the close; the participant of a closed link would be kept for the
// server's grace. The link the client closes carries the leave that ends it.
void TestRoomService::closedLinkTakesNoJoinWithIt()
{
    QFETCH(NextAsked, nextAsked);
    QFETCH(QString, nextName);
    constexpr quint64 kFirst = 91;
    constexpr quint64 kNext = 92;
    DevServer &server = m_fixture->server();
    Member ann;
    quint64 firstLink = 0;
    joinKeptByTheServer(server, ann, kFirst, stalledOnce(), &firstLink);
    if (QTest::currentTestFailed()) {
        return;
    }
    const auto next
        = [nextName](RoomService *r) { r->join(kRoom, nextName, QString(), kEnv, kNext); };
    if (nextAsked == NextAsked::WhileTheFirstWaits) {
        ann.call(next);
    } else if (nextAsked == NextAsked::AfterASignOut) {
        ann.signOut();
    }
    QTRY_COMPARE(ann.answers().value(0), qMakePair(701u, kFirst));
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, kSocketRequestTimeoutMs);
    DevRoomApi api(server);
    if (nextAsked == NextAsked::AfterTheLateAnswer) {
        QCOMPARE(server.releaseHeld(), 1);
        QTRY_COMPARE(requests(server, "leaveRoom").size(), 1);
        QTRY_VERIFY(api.room(kRoom)->peers.isEmpty());
    }
    if (nextAsked != NextAsked::WhileTheFirstWaits) {
        ann.call(next);
    }
    QTRY_COMPARE(ann.answers(), (Answers{{701, kFirst}, {0, kNext}}));
    if (nextAsked != NextAsked::AfterTheLateAnswer) {
        // The server goes on with the old link, which the client has closed.
        QVERIFY(server.connections().contains(firstLink));
        QCOMPARE(server.releaseHeld(), 1);
    }
    QTRY_VERIFY(!server.connections().contains(firstLink));

    // Read to its close, the old link left nobody behind: the room holds the
    // next join's participant alone, long before the grace is over.
    QCOMPARE(api.room(kRoom)->peers.keys(), QList<uint32_t>{ann.id()});
    QCOMPARE(api.room(kRoom)->peers.value(ann.id()).displayname, nextName);
    QCOMPARE(requests(server, "leaveRoom").size(), 1);
    ann.roundTrip();
    QCOMPARE(ann.answers(), (Answers{{701, kFirst}, {0, kNext}}));
    QVERIFY(ann.room->isJoin());
    QCOMPARE(ann.countPrefix("leave:"), 0);
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomJoined), 1);
}

void TestRoomService::everyCloseTakesNoJoinWithIt_data()
{
    QTest::addColumn<LinkClose>("close");
    QTest::addColumn<QString>("nextName"); // signed out, then joins; empty: nobody
    QTest::addColumn<bool>("tls");         // the encrypting socket buffers what is sent too
    QTest::addColumn<bool>("onItsWay");    // the join has not timed out when the link closes
    QTest::newRow("missed heartbeats")
        << LinkClose::MissedHeartbeats << QString() << false << false;
    QTest::newRow("missed heartbeats, a sign-out, the next person's join")
        << LinkClose::MissedHeartbeats << "Bob" << false << false;
    QTest::newRow("missed heartbeats, over TLS")
        << LinkClose::MissedHeartbeats << QString() << true << false;
    QTest::newRow("missed heartbeats, the join on its way")
        << LinkClose::MissedHeartbeats << QString() << false << true;
    QTest::newRow("the program's exit") << LinkClose::Exit << QString() << false << false;
    QTest::newRow("the program's exit, over TLS") << LinkClose::Exit << QString() << true << false;
    QTest::newRow("the program's exit, the join on its way")
        << LinkClose::Exit << QString() << false << true;
    QTest::newRow("the program's exit, read while it waits")
        << LinkClose::ExitReadWhileItWaits << QString() << false << false;
}

// As above, the server stops reading the link as a join arrives and the
// client answers the join as failed (or still waits for its answer); then
// the link is closed by something else than the next join: the heartbeat
// gives up on the silent server, or the program ends. That close carries the
// leave too.
void TestRoomService::everyCloseTakesNoJoinWithIt()
{
    QFETCH(LinkClose, close);
    QFETCH(QString, nextName);
    QFETCH(bool, tls);
    QFETCH(bool, onItsWay);
    constexpr quint64 kFirst = 93;
    constexpr quint64 kNext = 94;
    if (tls) {
        serveOverTls();
    }
    DevServer &server = m_fixture->server();
    Member ann;
    quint64 firstLink = 0;
    joinKeptByTheServer(server, ann, kFirst, stalledOnce(), &firstLink, onItsWay);
    if (QTest::currentTestFailed()) {
        return;
    }
    if (!onItsWay) {
        QTRY_COMPARE(ann.answers(), (Answers{{701, kFirst}}));
    }

    if (close == LinkClose::Exit) {
        ann.kernel.stop();
    } else if (close == LinkClose::ExitReadWhileItWaits) {
        ann.kernel.call(
            [&] { ann.kernel.client()->setExitReadTimeout(TestSlowdown::scaled(30000)); });
        ann.kernel.kernel()->quit();
        QVERIFY(exitWaitsOrEnded(ann));
    } else {
        // Four heartbeats without an answer, and the link is aborted.
        ann.kernel.setClientTimings(TestSlowdown::scaled(50), kConnectTimeoutMs,
                                    kSocketRequestTimeoutMs);
        QTRY_COMPARE(ann.count("socketDown"), 1);
        ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs,
                                    kSocketRequestTimeoutMs);
    }
    if (!nextName.isEmpty()) {
        ann.signOut();
        ann.call([nextName](RoomService *r) { r->join(kRoom, nextName, QString(), kEnv, kNext); });
        QTRY_COMPARE(ann.answers(), (Answers{{701, kFirst}, {0, kNext}}));
    }
    // The server goes on with the old link, and reads it to its close.
    QVERIFY(server.connections().contains(firstLink));
    QCOMPARE(server.releaseHeld(), 1);
    QTRY_VERIFY(!server.connections().contains(firstLink));
    QTRY_VERIFY(close != LinkClose::ExitReadWhileItWaits || ann.kernel.kernel()->isFinished());

    // Nobody is kept for the grace: the room holds the next participant alone.
    DevRoomApi api(server);
    if (nextName.isEmpty()) {
        QCOMPARE(api.room(kRoom)->peers.keys(), QList<uint32_t>());
    } else {
        QCOMPARE(api.room(kRoom)->peers.keys(), QList<uint32_t>{ann.id()});
        QCOMPARE(api.room(kRoom)->peers.value(ann.id()).displayname, nextName);
    }
    QCOMPARE(requests(server, "leaveRoom").size(), 1);
}

// The server goes silent on the link of a meeting: the heartbeat gives up
// and the meeting goes on over the next link. Nothing is left on the old one.
void TestRoomService::heartbeatGiveUpKeepsTheMeeting()
{
    DevServer &server = m_fixture->server();
    Member ann(100);
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    const uint32_t id = ann.id();

    server.setSilent(linkOf(id), true);
    ann.kernel.setClientTimings(TestSlowdown::scaled(50), kConnectTimeoutMs,
                                kSocketRequestTimeoutMs);
    QTRY_COMPARE(ann.count("retry"), 1);
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, kSocketRequestTimeoutMs);
    QTRY_COMPARE(ann.count("join:0"), 2);
    expectMeetingGoesOn(server, ann, id);
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomLeft), 0);
}

void TestRoomService::exitInAMeetingLeavesIt_data()
{
    QTest::addColumn<WindowLeft>("windowLeft");
    QTest::newRow("a meeting open") << WindowLeft::Not;
    // The server reads the window's leave, and the close, late and in order.
    QTest::newRow("the window's leave on its way") << WindowLeft::OnItsWay;
    QTest::newRow("the window's leave answered") << WindowLeft::Answered;
}

// The program ends (the kernel stops) while the account is in a meeting: the
// others see it go at once, not after the server's grace, and a meeting the
// window left already is not left twice.
void TestRoomService::exitInAMeetingLeavesIt()
{
    QFETCH(WindowLeft, windowLeft);
    DevServer &server = m_fixture->server();
    DevRoomApi api(server);
    Member ann;
    Member bob;
    joinInTurn(ann, "Ann", bob, "Bob");
    const uint32_t annId = ann.id();
    const uint32_t bobId = bob.id();

    if (windowLeft == WindowLeft::OnItsWay) {
        server.setFault("leaveRoom", stalledOnce());
    }
    if (windowLeft != WindowLeft::Not) {
        ann.call([](RoomService *r) { r->leave(); });
    }
    if (windowLeft == WindowLeft::OnItsWay) {
        QTRY_COMPARE(server.heldCount(), 1);
    } else if (windowLeft == WindowLeft::Answered) {
        QTRY_COMPARE(ann.count("leave:0"), 1);
    }
    ann.kernel.stop();
    if (windowLeft == WindowLeft::OnItsWay) {
        QCOMPARE(server.releaseHeld(), 1);
    }

    QTRY_COMPARE(api.room(kRoom)->peers.keys(), QList<uint32_t>{bobId});
    QTRY_COMPARE(bob.count(QStringLiteral("peerLeave:%1").arg(annId)), 1);
    bob.roundTrip();
    QCOMPARE(requests(server, "leaveRoom").size(), 1);
}

void TestRoomService::exitWhileTheServerPushes_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("over TLS") << true;
}

// The server pushes to Ann (chat) as she exits. Closed with pushes unread,
// her link is reset, and a server that writes to it before it has read her
// leave fails on that write and drops the link, the leave unread with it.
// The exit keeps the link open until the leave is answered.
void TestRoomService::exitWhileTheServerPushes()
{
    QFETCH(bool, tls);
    if (tls) {
        serveOverTls();
    }
    DevServer &server = m_fixture->server();
    DevRoomApi api(server);
    Member ann;
    Member bob;
    joinInTurn(ann, "Ann", bob, "Bob");
    const uint32_t annId = ann.id();
    const uint32_t bobId = bob.id();
    const quint64 annLink = linkOf(annId);
    int pushes = 0;
    const auto push = [&] {
        server.pushToConnection(annLink, json{{"type", "CHAT"}, {"n", ++pushes}});
        server.flushConnection(annLink);
    };
    // The test writes before it lets the server read: no bound may end the
    // exit's wait meanwhile.
    ann.kernel.call([&] { ann.kernel.client()->setExitReadTimeout(TestSlowdown::scaled(30000)); });
    // Ann's kernel stops at the notice of the close until pushes are on
    // their way to her: she has not read them when the link goes.
    CloseNotice notice(ann.kernel.client());
    ann.kernel.kernel()->quit();
    QVERIFY(notice.waitForIt());
    for (int i = 0; i < 3; ++i) {
        push();
    }
    notice.letGo();
    QVERIFY(exitWaitsOrEnded(ann));
    push();
    QTRY_VERIFY(ann.kernel.kernel()->isFinished());

    QTRY_COMPARE(api.room(kRoom)->peers.keys(), QList<uint32_t>{bobId});
    QTRY_COMPARE(bob.count(QStringLiteral("peerLeave:%1").arg(annId)), 1);
    bob.roundTrip();
    QCOMPARE(requests(server, "leaveRoom").size(), 1);
}

void TestRoomService::exitLeavesAnAdmissionDuringItsWait_data()
{
    QTest::addColumn<bool>("timedOut"); // the client stopped waiting for the join first
    QTest::addColumn<bool>("nextLost"); // a later join on the link is never answered
    QTest::newRow("the join on its way") << false << false;
    QTest::newRow("the join timed out") << true << false;
    QTest::newRow("the join timed out, a later one never answered") << true << true;
}

// The server keeps a join inside itself while it reads on: the program ends,
// the exit's leave is answered "not in a room", and then the server admits
// the join while the exit still waits. The exit gave the join up: the
// admission is left at once, and nobody hears of a meeting; a later join
// that the exit gave up too, still unanswered, does not hold that leave back.
void TestRoomService::exitLeavesAnAdmissionDuringItsWait()
{
    QFETCH(bool, timedOut);
    QFETCH(bool, nextLost);
    constexpr quint64 kTicket = 97;
    constexpr quint64 kNext = 98;
    DevServer &server = m_fixture->server();
    DevRoomApi api(server);
    Member ann;
    quint64 link = 0;
    joinKeptByTheServer(server, ann, kTicket, heldOnce(), &link, !timedOut);
    if (QTest::currentTestFailed()) {
        return;
    }
    if (timedOut) {
        QTRY_COMPARE(ann.answers(), (Answers{{701, kTicket}}));
        // Later requests wait as long as usual.
        ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs,
                                    kSocketRequestTimeoutMs);
    }
    if (nextLost) {
        server.setFault("joinRoom", unansweredOnce());
        ann.call([](RoomService *r) {
            r->joinViaPassword(kRoom, QStringLiteral("Ann"), QString(), kNext);
        });
        QTRY_COMPARE(requests(server, "joinRoom").size(), 2);
    }
    // The wait starts once the test lets the exit go on: a slow machine
    // still reads the answers within it. A join never answered holds it to
    // its end.
    const int bound = TestSlowdown::scaled(2000);
    ann.kernel.call([&] { ann.kernel.client()->setExitReadTimeout(bound); });

    // Ann reads both answers at once: the leave's, then the admission.
    CloseNotice notice(ann.kernel.client());
    ann.kernel.kernel()->quit();
    QVERIFY(notice.waitForIt());
    QTRY_COMPARE(requests(server, "leaveRoom").size(), 1);
    QCOMPARE(server.releaseHeld(), 1);
    QCOMPARE(api.room(kRoom)->peers.size(), 1);
    server.flushConnection(link);
    notice.letGo();
    QTRY_VERIFY_WITH_TIMEOUT(ann.kernel.kernel()->isFinished(), bound + TestSlowdown::scaled(5000));

    // Left before the link went, not at the server's grace.
    QVERIFY(api.room(kRoom)->peers.isEmpty());
    QCOMPARE(requests(server, "leaveRoom").size(), 2);
    QCOMPARE(methodsAfterTheLeave(server), QStringList{"leaveRoom"});
    QTRY_VERIFY(!server.connections().contains(link));
    QCoreApplication::processEvents();
    QCOMPARE(ann.answers(), (Answers{{701, kTicket}}));
    QCOMPARE(ann.countPrefix("peerJoin:"), 0);
}

void TestRoomService::exitWaitsForAnswersOnly_data()
{
    QTest::addColumn<LastAnswer>("lastAnswer"); // of a request on the link
    QTest::addColumn<bool>("queued"); // the meeting's work is queued when the program ends
    QTest::newRow("a request never answered") << LastAnswer::Never << false;
    QTest::newRow("an answer refused") << LastAnswer::Refused << false;
    QTest::newRow("work queued, an answer asking for more") << LastAnswer::Given << true;
    QTest::newRow("work queued, a request never answered") << LastAnswer::Never << true;
}

// The program ends in a meeting whose work is still queued on the kernel
// thread (requests the windows asked for), and an answer that comes during
// the exit's wait asks for more: none of it starts, the link carries
// nothing after the leave but leaves. A request never answered holds the
// exit no longer than its bound; one whose answer is refused (too deep to
// read) holds it no more.
void TestRoomService::exitWaitsForAnswersOnly()
{
    QFETCH(LastAnswer, lastAnswer);
    QFETCH(bool, queued);
    DevServer &server = m_fixture->server();
    DevRoomApi api(server);
    Member ann;
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    Client *client = ann.kernel.client();
    const auto send = [client](const char *method, RequestCallBack cb = RequestCallBack()) {
        client->socketBizReq(json{{"method", method}, {"params", ""}}, std::move(cb));
    };
    if (lastAnswer != LastAnswer::Given) {
        server.setFault("lost", unansweredOnce());
        ann.kernel.call([&] { send("lost"); });
        QTRY_COMPARE(requests(server, "lost").size(), 1);
    }
    if (lastAnswer == LastAnswer::Refused) {
        // Only the refusal may end the wait.
        ann.kernel.call([&] { client->setExitReadTimeout(TestSlowdown::scaled(30000)); });
    }
    if (queued) {
        // Answered once the exit waits; its handler asks for the next step.
        server.setFault("knock", heldOnce());
        ann.kernel.call([&] { send("knock", [send](const json &) { send("subscribe"); }); });
        QTRY_COMPARE(server.heldCount(), 1);
    }

    CloseNotice notice(client);
    QElapsedTimer exit;
    exit.start();
    ann.kernel.kernel()->quit();
    QVERIFY(notice.waitForIt());
    std::atomic<bool> ran{false};
    if (queued) {
        QMetaObject::invokeMethod(
            client, [send] { send("setStream"); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            ann.room, [&ran] { ran = true; }, Qt::QueuedConnection);
        QCOMPARE(server.releaseHeld(), 1);
    }
    if (lastAnswer == LastAnswer::Refused) {
        const QString id = JsonRead::text(requestFrames(server, "lost").value(0)["meta"],
                                          "request_id");
        QVERIFY(!id.isEmpty());
        const QString tooDeep = QString(kMaxServerJsonDepth + 1, QLatin1Char('['))
                                + QString(kMaxServerJsonDepth + 1, QLatin1Char(']'));
        QVERIFY(server.sendRaw(server.connections().value(0),
                               QStringLiteral("{\"meta\":{\"type\":\"response\",\"request_id\":\"%1\"},"
                                              "\"body\":%2}")
                                   .arg(id, tooDeep)));
    }
    notice.letGo();
    // Within its bound, however slow the machine.
    const int limit = TestSlowdown::scaled(kExitReadTimeoutMs + 2500);
    QTRY_VERIFY_WITH_TIMEOUT(ann.kernel.kernel()->isFinished(), limit);
    const qint64 took = exit.elapsed();

    QVERIFY(api.room(kRoom)->peers.isEmpty());
    QCOMPARE(methodsAfterTheLeave(server), QStringList());
    QVERIFY(!ran);
    if (lastAnswer == LastAnswer::Never) {
        // It waited for the answer, as long as it may and no longer.
        QVERIFY2(took >= kExitReadTimeoutMs, qPrintable(QString::number(took)));
        QVERIFY2(took < limit, qPrintable(QString::number(took)));
    }
}

// A join the server never answered is over once a leave has gone on its
// link, since the server read the join first: the close of that link, when
// the next join opens its own, carries no second leave.
void TestRoomService::leaveEndsTheJoinsBeforeIt()
{
    constexpr quint64 kLost = 95;
    constexpr quint64 kAdmitted = 96;
    DevServer &server = m_fixture->server();
    DevRoomApi api(server);
    api.setPassword(kRoom, QStringLiteral("secret"));
    Member ann;
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:1004"), 1);

    server.setFault("joinRoom", unansweredOnce());
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, TestSlowdown::scaled(300));
    ann.call([](RoomService *r) {
        r->joinViaPassword(kRoom, QStringLiteral("Ann"), QStringLiteral("secret"), kLost);
    });
    QTRY_COMPARE(ann.answers(), (Answers{{1004, 0}, {701, kLost}}));
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, kSocketRequestTimeoutMs);
    ann.call([](RoomService *r) {
        r->joinViaPassword(kRoom, QStringLiteral("Ann"), QStringLiteral("secret"), kAdmitted);
    });
    QTRY_COMPARE(ann.answers().value(2), qMakePair(0u, kAdmitted));

    ann.signOut();
    QTRY_COMPARE(ann.count("leave:0"), 1);
    ann.join("Bob", md5("secret"));
    QTRY_COMPARE(ann.count("join:0"), 2);
    ann.roundTrip();
    QCOMPARE(requests(server, "leaveRoom").size(), 1);
    QCOMPARE(api.room(kRoom)->peers.keys(), QList<uint32_t>{ann.id()});
}

// A join straight after a leave (the home page is back while the leave is
// still on its way): the join's new link would drop the leave's answer, and
// the server would keep the peer that left, as the room's host, for a while.
// The join waits for the leave: the user is again the only one, and the host.
void TestRoomService::joinRightAfterLeave()
{
    Member ann;
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    QCOMPARE(ann.room->getCurrentPeer().role, 1);

    ann.call([](RoomService *r) {
        r->leave();
        r->join(kRoom, QStringLiteral("Ann"), QString(), kEnv);
    });
    QTRY_COMPARE(ann.count("join:0"), 2);
    QCOMPARE(ann.countPrefix("leave:"), 1);
    QCOMPARE(ann.count("leave:0"), 1);
    QVERIFY(ann.log.indexOf("leave:0") < ann.log.lastIndexOf("join:0"));
    const DevRoom *room = DevRoomApi(m_fixture->server()).room(kRoom);
    QVERIFY(room);
    QCOMPARE(room->peers.keys(), QList<uint32_t>{ann.id()});
    QCOMPARE(ann.room->getCurrentPeer().role, 1);
}

// A leave sent into a link that is already cut, before anyone noticed: the
// drop comes before any answer can, and the reconnect it would start must not
// take the user back into the room being left. The leave ends at the drop (a
// join waiting for it goes at once); its request's time-out, later, ends
// nothing.
void TestRoomService::leaveOnACutLink_data()
{
    QTest::addColumn<bool>("joinWaiting");
    QTest::newRow("the leave alone") << false;
    QTest::newRow("a join waiting for the leave") << true;
}

void TestRoomService::leaveOnACutLink()
{
    QFETCH(bool, joinWaiting);
    DevServer &server = m_fixture->server();
    Member ann(50, 10000);
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs,
                                TestSlowdown::scaled(kSocketRequestTimeoutMs));
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    const uint32_t annId = ann.id();

    server.setFault("leaveRoom", unansweredOnce());
    ann.call([joinWaiting](RoomService *r) {
        r->leave();
        if (joinWaiting) {
            r->join(kRoom, QStringLiteral("Ann again"), QString(), kEnv);
        }
    });
    QTRY_COMPARE(requests(server, "leaveRoom").size(), 1);
    server.dropConnection(linkOf(annId));
    QTRY_COMPARE(ann.countPrefix("leave:"), 1);
    // The drop scheduled no retry: none came before the leave's end, and
    // none is pending.
    QCOMPARE(ann.count("retry"), 0);
    QVERIFY(!ann.kernel.get<bool>([&] { return ann.room->isRetryPending(); }));
    if (joinWaiting) {
        QTRY_COMPARE(ann.count("join:0"), 2);
    }
    // The leave's request still waits for an answer; it times out now.
    QCOMPARE(pendingRequests(ann), 1);
    ann.kernel.call([&] { ann.kernel.client()->expirePendingRequests(); });
    QCoreApplication::processEvents();

    QCOMPARE(ann.count("retry"), 0);
    const QList<json> joins = requests(server, "joinRoom");
    QCOMPARE(joins.size(), joinWaiting ? 2 : 1);
    QCOMPARE(ann.room->isJoin(), joinWaiting);
    // Ended at the drop, not by the timeout.
    QCOMPARE(ann.log.filter(QStringLiteral("leave:")), QStringList{"leave:701"});
    if (!joinWaiting) {
        QCOMPARE(ann.countPrefix("join:"), 1);
        return;
    }
    // The waiting join went after the leave, as a new one under its own name;
    // the late timeout left it alone.
    QCOMPARE(ann.log.filter(QRegularExpression(QStringLiteral("^join:"))),
             (QStringList{"join:0", "join:0"}));
    QVERIFY(ann.log.indexOf("leave:701") < ann.log.lastIndexOf("join:0"));
    QCOMPARE(param(joins.last(), "peerid"), QString());
    QCOMPARE(param(joins.last(), "displayname"), QStringLiteral("Ann again"));
    QCOMPARE(ann.countPrefix("join:"), 2);
    QVERIFY(ann.id() != 0);
    QCOMPARE(DevRoomApi(server).room(kRoom)->peers.value(ann.id()).displayname,
             QStringLiteral("Ann again"));
}

// A join asked for while a leave is unanswered waits for it; a reset (the
// reconnect gave up) or a sign-out drops it, answered as failed. It never goes
// out when the leave's answer comes.
void TestRoomService::joinWaitingForALeaveDropped_data()
{
    QTest::addColumn<bool>("reset"); // else a sign-out
    QTest::newRow("reset") << true;
    QTest::newRow("sign-out") << false;
}

void TestRoomService::joinWaitingForALeaveDropped()
{
    QFETCH(bool, reset);
    constexpr int kRequestTimeoutMs = 1000;
    Member ann;
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, kRequestTimeoutMs);
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);

    ann.call([reset](RoomService *r) {
        r->leave();
        r->join(kRoom, QStringLiteral("Ann"), QString(), kEnv);
        if (reset) {
            AllResetEvent event(EventType::AllReset);
            emit r->fireEvent(&event);
        } else {
            BizEvent event(EventType::LoggedOut);
            emit r->fireEvent(&event);
        }
    });
    QTRY_COMPARE(ann.count("join:701"), 1);
    // The leave's request is over (answered, or timed out on the link the
    // reset closed).
    QTRY_COMPARE(pendingRequests(ann), 0);
    QCoreApplication::processEvents();

    QCOMPARE(requests(m_fixture->server(), "joinRoom").size(), 1);
    QCOMPARE(ann.countPrefix("join:"), 2);
    QVERIFY(!ann.room->isJoin());
    // A sign-out leaves the leave to its answer; a reset gives it up.
    QCOMPARE(ann.countPrefix("leave:"), reset ? 0 : 1);
}

// Two joins asked for before the first one's request went out (during an
// unanswered leave, or before the link came up): the link sends the last one,
// and the one it replaced is answered at once as failed. With one answer for
// each join, a page counting its joins tells the kept one's refusal, and a
// later one's, from the answers of joins that were replaced.
void TestRoomService::joinReplacedBeforeItWentOut_data()
{
    QTest::addColumn<bool>("duringLeave");
    QTest::newRow("during one unanswered leave") << true;
    QTest::newRow("before the link is up") << false;
}

void TestRoomService::joinReplacedBeforeItWentOut()
{
    QFETCH(bool, duringLeave);
    Member ann;
    if (duringLeave) {
        ann.join("Ann");
        QTRY_COMPARE(ann.count("join:0"), 1);
    } else {
        QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) > 0);
    }
    const int joinsBefore = requests(m_fixture->server(), "joinRoom").size();
    const int answersBefore = ann.answers().size();

    PendingJoins page;
    QStringList seen;
    auto take = [&](const QPair<uint32_t, quint64> &answer) {
        const uint32_t code = answer.first;
        switch (page.take(code, answer.second)) {
        case PendingJoins::Result::NotOurs:
            seen << QStringLiteral("not ours:%1").arg(code);
            break;
        case PendingJoins::Result::Joined:
            seen << QStringLiteral("joined");
            break;
        case PendingJoins::Result::Stale:
            seen << QStringLiteral("stale:%1").arg(code);
            break;
        case PendingJoins::Result::Refused:
            seen << QStringLiteral("refused:%1").arg(code);
            break;
        }
    };
    const quint64 kept = page.sent(PendingJoins::Kind::Quick);
    const quint64 replacing = page.sent(PendingJoins::Kind::Quick);
    ann.call([=](RoomService *r) {
        if (duringLeave) {
            r->leave();
        }
        r->join(kRoom, QStringLiteral("Ann"), QString(), kEnv, kept);
        r->join(kMissingRoom, QStringLiteral("Ann"), QString(), kEnv, replacing);
    });
    QTRY_COMPARE(ann.count("join:1002"), 1);
    QCOMPARE(ann.count("leave:0"), duringLeave ? 1 : 0);
    for (const auto &answer : ann.answers().mid(answersBefore)) {
        take(answer);
    }
    QCOMPARE(seen, (QStringList{"stale:701", "refused:1002"}));
    QVERIFY(!page.isPending());
    // The replaced join never went out.
    const QList<json> sent = requests(m_fixture->server(), "joinRoom").mid(joinsBefore);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(param(sent.first(), "roomnum"), kMissingRoom);

    // The next refusal is shown too.
    const quint64 again = page.sent(PendingJoins::Kind::Quick);
    ann.call([=](RoomService *r) {
        r->join(kMissingRoom, QStringLiteral("Ann"), QString(), kEnv, again);
    });
    QTRY_COMPARE(ann.answers().size(), answersBefore + 3);
    take(ann.answers().last());
    QCOMPARE(seen.value(2), QStringLiteral("refused:1002"));
}

// A join whose request cannot go out is answered once, as failed, with its
// asker's ticket: at once when the link is turned away or no access token
// comes, at the join's own bound when the link never says it is up. A link
// that comes up later sends nothing for it.
void TestRoomService::joinWhoseLinkFails_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("connection refused") << int(LinkFault::Refused);
    QTest::newRow("connection never says it is up") << int(LinkFault::NeverUp);
    QTest::newRow("access token fetch fails") << int(LinkFault::NoToken);
}

void TestRoomService::joinWhoseLinkFails()
{
    QFETCH(int, fault);
    constexpr quint64 kTicket = 41;
    DevServer &server = m_fixture->server();
    if (fault == int(LinkFault::NoToken)) {
        server.http().setFault(QStringLiteral("/api/timestamp"),
                               HttpFault{HttpFaultKind::Status, 0, 500});
    }
    Member ann;
    if (fault == int(LinkFault::NoToken)) {
        QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenFailed) > 0);
    } else {
        QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) > 0);
    }
    if (fault == int(LinkFault::Refused)) {
        server.setAcceptConnections(false);
    } else if (fault == int(LinkFault::NeverUp)) {
        // Only this row waits for the bound; the others end before it.
        ann.call([](RoomService *r) { r->setJoinSendTimeout(500); });
        server.setSendConnectNotice(false);
    }
    ann.call(
        [](RoomService *r) { r->join(kRoom, QStringLiteral("Ann"), QString(), kEnv, kTicket); });
    QTRY_COMPARE(ann.answers(), (Answers{{701, kTicket}}));

    // The server is well again and a link comes up: nothing goes out.
    server.http().clearFaults();
    server.setAcceptConnections(true);
    server.setSendConnectNotice(true);
    ann.kernel.call([&] { ann.kernel.client()->checkToken(); });
    QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) > 0);
    const int ups = ann.ups;
    ann.kernel.call([&] { ann.kernel.client()->reconnect(); });
    QTRY_COMPARE(ann.ups, ups + 1);
    ann.roundTrip();
    QCOMPARE(requests(server, "joinRoom").size(), 0);
    QCOMPARE(ann.answers(), (Answers{{701, kTicket}}));
    QVERIFY(!ann.room->isJoin());
}

// A sign-out ends every join of the account that is gone. One that has not
// gone out never does, and its asker gets its answer; one the server admits
// after the sign-out is left at once, unnoticed by the windows.
void TestRoomService::signOutEndsTheAccountsJoins_data()
{
    QTest::addColumn<bool>("sent");
    QTest::newRow("before its request went out") << false;
    QTest::newRow("on its way, then admitted") << true;
}

void TestRoomService::signOutEndsTheAccountsJoins()
{
    QFETCH(bool, sent);
    constexpr quint64 kTicket = 51;
    DevServer &server = m_fixture->server();
    Member ann;
    QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) > 0);
    const auto signOut = [](RoomService *r) {
        BizEvent event(EventType::LoggedOut);
        emit r->fireEvent(&event);
    };
    QObject context;
    if (sent) {
        // Signed out while the server holds the request, before it answers.
        QObject::connect(&server, &DevServer::requestReceived, &context,
                         [&](quint64, const QString &method) {
                             if (method == QLatin1String("joinRoom")) {
                                 ann.call(signOut);
                             }
                         });
    }
    const int ups = ann.ups;
    ann.call([&](RoomService *r) {
        r->join(kRoom, QStringLiteral("Ann"), QString(), kEnv, kTicket);
        if (!sent) {
            signOut(r);
        }
    });
    QTRY_COMPARE(ann.answers(), (Answers{{701, kTicket}}));
    if (sent) {
        QTRY_COMPARE(requests(server, "leaveRoom").size(), 1);
        QTRY_VERIFY(DevRoomApi(server).room(kRoom)->peers.isEmpty());
    } else {
        // The link the join opened comes up all the same.
        QTRY_COMPARE(ann.ups, ups + 1);
        ann.roundTrip();
        QCOMPARE(requests(server, "joinRoom").size(), 0);
    }
    QVERIFY(!ann.room->isJoin());
    QCOMPARE(ann.id(), 0u);
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomJoined), 0);
    QCOMPARE(ann.countPrefix("leave:"), 0);
    QCOMPARE(ann.answers().size(), 1);
}

// Two pages in turn (a log-out, then the next account's home page): the
// first page's join gets no answer before the page goes, and the room service
// gives it up; the next page's join is admitted. Each page counts only the
// answers to its own joins: the next page opens its meeting, shows no error.
void TestRoomService::answersGoToTheirOwnPage_data()
{
    QTest::addColumn<bool>("sent");
    QTest::newRow("first join waiting for its link") << false;
    QTest::newRow("first join on its way") << true;
}

void TestRoomService::answersGoToTheirOwnPage()
{
    QFETCH(bool, sent);
    DevServer &server = m_fixture->server();
    Member ann;
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, 1000);
    QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) > 0);
    if (sent) {
        server.setFault("joinRoom", unansweredOnce());
    } else {
        server.setSendConnectNotice(false);
    }

    auto first = std::make_unique<PendingJoins>();
    const quint64 firstJoin = first->sent(PendingJoins::Kind::Quick);
    ann.call(
        [=](RoomService *r) { r->join(kRoom, QStringLiteral("Ann"), QString(), kEnv, firstJoin); });
    if (sent) {
        QTRY_COMPARE(requests(server, "joinRoom").size(), 1);
    } else {
        QTRY_VERIFY(ann.kernel.get<bool>([&] { return ann.kernel.client()->isConnected(); }));
    }
    // The page goes, and gives up what it asked for.
    const QList<quint64> givenUp = first->tickets();
    first.reset();
    ann.call([=](RoomService *r) {
        for (const quint64 ticket : givenUp) {
            r->giveUpJoin(ticket);
        }
    });
    server.setSendConnectNotice(true);

    PendingJoins next;
    const quint64 nextJoin = next.sent(PendingJoins::Kind::Quick);
    ann.call(
        [=](RoomService *r) { r->join(kRoom, QStringLiteral("Bob"), QString(), kEnv, nextJoin); });
    QTRY_COMPARE(ann.answers().size(), 2);
    QList<PendingJoins::Result> seen;
    for (const auto &answer : ann.answers()) {
        seen << next.take(answer.first, answer.second);
    }
    QVERIFY(seen.contains(PendingJoins::Result::Joined));
    QCOMPARE(seen.count(PendingJoins::Result::NotOurs), 1);
    QVERIFY(!next.isPending());
    QVERIFY(ann.room->isJoin());
    QCOMPARE(DevRoomApi(server).room(kRoom)->peers.value(ann.id()).displayname,
             QStringLiteral("Bob"));
}

// After a sign-out the next account's join comes while the answer to the
// first account's join is still on the link. A reopened link would lose that
// answer, and an admission lost so would leave the first participant in the
// room (the server keeps a peer whose link went, for its rejoin). The next
// join waits: the first, given up, is left at once if admitted, quietly; a
// drop of the link ends the wait, as that answer can no longer come.
void TestRoomService::nextJoinWaitsForTheJoinOnItsWay_data()
{
    QTest::addColumn<int>("firstEnd");
    QTest::newRow("the first admitted") << int(FirstJoinEnd::Admitted);
    QTest::newRow("the first refused") << int(FirstJoinEnd::Refused);
    QTest::newRow("the link drops while the next waits") << int(FirstJoinEnd::LinkDrops);
}

void TestRoomService::nextJoinWaitsForTheJoinOnItsWay()
{
    QFETCH(int, firstEnd);
    constexpr quint64 kFirst = 61;
    constexpr quint64 kNext = 62;
    const bool admitted = firstEnd == int(FirstJoinEnd::Admitted);
    DevServer &server = m_fixture->server();
    // Used on the kernel thread: declared before it, they outlive it.
    QSemaphore busy;
    QSemaphore go;
    Member ann;
    // The first join's request, lost with a dropped link, fails at this
    // timeout; the next join goes well before it.
    constexpr int kRequestTimeoutMs = TestSlowdown::scaled(5000);
    ann.kernel.setClientTimings(kHeartbeatIntervalMs, kConnectTimeoutMs, kRequestTimeoutMs);
    QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) > 0);
    server.setFault("joinRoom", heldOnce());
    const QString firstRoom = firstEnd == int(FirstJoinEnd::Refused) ? kMissingRoom : kRoom;
    ann.call([=](RoomService *r) {
        r->join(firstRoom, QStringLiteral("Ann"), QString(), kEnv, kFirst);
    });
    QTRY_COMPARE(server.heldCount(), 1);
    ann.signOut();

    const auto next
        = [](RoomService *r) { r->join(kRoom, QStringLiteral("Bob"), QString(), kEnv, kNext); };
    if (firstEnd == int(FirstJoinEnd::LinkDrops)) {
        ann.call(next);
        server.dropAll();
    } else {
        // The kernel thread is kept busy while the server answers the first
        // join: the next join is asked for before that answer is read.
        RoomService *room = ann.room;
        QMetaObject::invokeMethod(
            room,
            [&busy, &go, next, room] {
                busy.release();
                go.acquire();
                next(room);
            },
            Qt::QueuedConnection);
        busy.acquire();
        const int released = server.releaseHeld();
        go.release();
        QCOMPARE(released, 1);
    }

    // Only the next join's participant is in the room.
    DevRoomApi api(server);
    QTRY_VERIFY(ann.room->isJoin());
    QTRY_COMPARE(api.room(kRoom)->peers.keys(), QList<uint32_t>{ann.id()});
    QCOMPARE(api.room(kRoom)->peers.value(ann.id()).displayname, QStringLiteral("Bob"));
    // Each join is answered once, with its ticket: the next one goes at once
    // after a drop, before the first one's request times out.
    Answers expected;
    if (firstEnd == int(FirstJoinEnd::LinkDrops)) {
        expected = {{0, kNext}, {701, kFirst}};
    } else {
        expected = {{admitted ? 701u : 1002u, kFirst}, {0, kNext}};
    }
    QTRY_COMPARE_WITH_TIMEOUT(ann.answers(), expected, 3 * kRequestTimeoutMs);
    ann.roundTrip();
    QCOMPARE(ann.answers(), expected);
    QCOMPARE(requests(server, "joinRoom").size(), 2);
    QCOMPARE(requests(server, "leaveRoom").size(), admitted ? 1 : 0);
    // The quiet leave tells the services, not the windows.
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomLeft), admitted ? 1 : 0);
    QCOMPARE(ann.countPrefix("leave:"), 0);
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomJoined), 1);
}

// A sign-out in a meeting leaves it as the window's Leave Room does: the
// server lets the participant go at once, and the window hears of the leave.
// The window's own leave, asked for as it closes on the sign-out, rides on
// the pending one.
void TestRoomService::signOutInAMeetingLeavesIt_data()
{
    QTest::addColumn<WindowLeave>("windowLeaves");
    QTest::addColumn<bool>("joinsAgain"); // then a new meeting, and its leave
    QTest::newRow("signed out") << WindowLeave::Never << false;
    QTest::newRow("signed out, then the window leaves") << WindowLeave::WhileOnItsWay << false;
    // The window hears of the sign-out late, the leave's answer being in.
    QTest::newRow("signed out, the window leaves after the answer")
        << WindowLeave::AfterTheAnswer << false;
    QTest::newRow("signed out, then a new meeting is joined and left")
        << WindowLeave::Never << true;
}

// The account that signs out leaves its meeting; the window's own leave
// rides on that one, whenever it comes: one leave request, one answer.
void TestRoomService::signOutInAMeetingLeavesIt()
{
    QFETCH(WindowLeave, windowLeaves);
    QFETCH(bool, joinsAgain);
    DevServer &server = m_fixture->server();
    Member ann;
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);

    server.setFault("leaveRoom", heldOnce());
    ann.signOut();
    if (windowLeaves == WindowLeave::WhileOnItsWay) {
        ann.call([](RoomService *r) { r->leave(); });
    }
    QTRY_COMPARE(server.heldCount(), 1);
    ann.roundTrip();
    QCOMPARE(requests(server, "leaveRoom").size(), 1);
    QCOMPARE(server.releaseHeld(), 1);

    QTRY_COMPARE(ann.count("leave:0"), 1);
    if (windowLeaves == WindowLeave::AfterTheAnswer) {
        ann.call([](RoomService *r) { r->leave(); });
    }
    QVERIFY(DevRoomApi(server).room(kRoom)->peers.isEmpty());
    QVERIFY(!ann.room->isJoin());
    ann.roundTrip();
    QCoreApplication::processEvents();
    QCOMPARE(ann.countPrefix("leave:"), 1);
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomLeft), 1);
    QCOMPARE(requests(server, "leaveRoom").size(), 1);
    QCOMPARE(requests(server, "joinRoom").size(), 1);
    if (!joinsAgain) {
        return;
    }
    // A meeting joined after that one is left as any other.
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 2);
    ann.call([](RoomService *r) { r->leave(); });
    QTRY_COMPARE(ann.count("leave:0"), 2);
    QVERIFY(DevRoomApi(server).room(kRoom)->peers.isEmpty());
    QCOMPARE(requests(server, "leaveRoom").size(), 2);
}

// Signed out while the link is down and retried: the leave cannot go out,
// the meeting ends here all the same, no retry brings the account back, and
// the next join goes as any other.
void TestRoomService::signOutDuringAnOutage()
{
    DevServer &server = m_fixture->server();
    Member ann(60000, 120000);
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    server.setAcceptConnections(false);
    server.dropConnection(linkOf(ann.id()));
    QTRY_COMPARE(ann.count("retry"), 1);

    ann.signOut();
    QTRY_COMPARE(ann.countPrefix("leave:"), 1);
    QVERIFY(!ann.room->isJoin());
    QCOMPARE(ann.kernel.recorder()->count(EventType::RoomLeft), 1);
    QVERIFY(!ann.kernel.get<bool>([&] { return ann.room->isRetryPending(); }));

    server.setAcceptConnections(true);
    ann.join("Bob");
    QTRY_COMPARE(ann.count("join:0"), 2);
    QCOMPARE(ann.countPrefix("leave:"), 1);
}

// A password join asked for while a join waits for its link replaces it:
// the one replaced is answered as such under its own ticket, the password
// join once under its own, and the link that comes up later sends neither.
void TestRoomService::passwordJoinReplacesAJoinWaitingForItsLink_data()
{
    QTest::addColumn<bool>("tokenHeld"); // else the link never says it is up
    QTest::newRow("waiting for the access token") << true;
    QTest::newRow("waiting for the link to say it is up") << false;
}

void TestRoomService::passwordJoinReplacesAJoinWaitingForItsLink()
{
    QFETCH(bool, tokenHeld);
    constexpr quint64 kWaiting = 71;
    constexpr quint64 kPassword = 72;
    DevServer &server = m_fixture->server();
    if (tokenHeld) {
        server.http().setFault(QStringLiteral("/api/accesstoken"), httpHeldOnce());
    }
    Member ann;
    if (tokenHeld) {
        QTRY_COMPARE(server.http().heldCount(), 1);
    } else {
        QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) > 0);
        server.setSendConnectNotice(false);
    }
    ann.call(
        [](RoomService *r) { r->join(kRoom, QStringLiteral("Ann"), QString(), kEnv, kWaiting); });
    if (!tokenHeld) {
        QTRY_VERIFY(ann.kernel.get<bool>([&] { return ann.kernel.client()->isConnected(); }));
    }
    ann.call([](RoomService *r) {
        r->joinViaPassword(kRoom, QStringLiteral("Ann"), QStringLiteral("secret"), kPassword);
    });
    // Without a link the password join fails at once; a link that is open
    // but never said so carries it.
    const Answers expected{{701, kWaiting}, {tokenHeld ? 701u : 0u, kPassword}};
    QTRY_COMPARE(ann.answers(), expected);

    const int ups = ann.ups;
    if (tokenHeld) {
        QCOMPARE(server.http().releaseHeld(), 1);
        QTRY_VERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) > 0);
        ann.kernel.call([&] { ann.kernel.client()->reconnect(); });
    } else {
        QCOMPARE(server.connections().size(), 1);
        server.pushToConnection(server.connections().first(), json{{"type", "CONNECT_SUCCESS"}});
    }
    QTRY_VERIFY(ann.ups > ups);
    ann.roundTrip();
    QCOMPARE(requests(server, "joinRoom").size(), tokenHeld ? 0 : 1);
    QCOMPARE(ann.answers(), expected);
    QCOMPARE(ann.room->isJoin(), !tokenHeld);
}

// The bound of a join that has not gone out starts when the link is opened
// for it: an access token that comes later than the bound, but comes, lets
// the join go. A link that then never says it is up still ends it there.
void TestRoomService::joinBoundLeavesOutTheTokenFetch_data()
{
    QTest::addColumn<bool>("linkUp");
    QTest::newRow("the link comes up") << true;
    QTest::newRow("the link never says it is up") << false;
}

void TestRoomService::joinBoundLeavesOutTheTokenFetch()
{
    QFETCH(bool, linkUp);
    // Wide enough for a link to come up in, on a busy machine.
    constexpr int kBoundMs = TestSlowdown::scaled(1000);
    constexpr quint64 kTicket = 81;
    DevServer &server = m_fixture->server();
    server.http().setFault(QStringLiteral("/api/accesstoken"), httpHeldOnce());
    std::atomic<bool> boundOver{false}; // set on the kernel thread, which it outlives
    Member ann;
    QTRY_COMPARE(server.http().heldCount(), 1);
    server.setSendConnectNotice(linkUp);

    // The fetch is let go once the bound's time has passed on the kernel
    // thread; a bound started at the join would have run out by then.
    ann.call([&](RoomService *r) {
        r->setJoinSendTimeout(kBoundMs);
        r->join(kRoom, QStringLiteral("Ann"), QString(), kEnv, kTicket);
        QTimer::singleShot(kBoundMs * 3 / 2, Qt::PreciseTimer, r, [&] { boundOver = true; });
    });
    QTRY_VERIFY_WITH_TIMEOUT(boundOver, 3 * kBoundMs);
    QCOMPARE(ann.answers(), Answers());
    QCOMPARE(server.http().releaseHeld(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(ann.answers(), (Answers{{linkUp ? 0u : 701u, kTicket}}),
                              3 * kBoundMs);
    QCOMPARE(ann.room->isJoin(), linkUp);
    QCOMPARE(requests(server, "joinRoom").size(), linkUp ? 1 : 0);
}

void TestRoomService::reconnectRestoresRoom()
{
    DevServer &server = m_fixture->server();
    DevRoomApi api(server);
    Member ann(100, 10000);
    Member bob;
    joinInTurn(ann, "Ann", bob, "Bob");
    const uint32_t annId = ann.id();
    const uint32_t bobId = bob.id();

    // Ann's link drops and the server turns her attempts away for a while.
    server.setAcceptConnections(false);
    server.dropConnection(linkOf(annId));
    QTRY_COMPARE(ann.count("retry"), 1);
    QTRY_VERIFY(ann.count("socketDown") >= 3); // the drop and at least two refused attempts
    QCOMPARE(ann.count("retry"), 1);
    QVERIFY(ann.room->isJoin());
    QVERIFY(api.room(kRoom)->peers.contains(annId)); // the server keeps her for a rejoin

    // Meanwhile Bob leaves and Cid comes in; Ann hears of neither.
    bob.call([](RoomService *r) { r->leave(); });
    QTRY_COMPARE(bob.count("leave:0"), 1);
    const uint32_t cidId = 700;
    DevPeer cid;
    cid.id = cidId;
    cid.displayname = "Cid";
    api.room(kRoom)->peers.insert(cidId, cid);

    server.clearLog();
    server.setAcceptConnections(true);
    QTRY_COMPARE(ann.count("retryDone"), 1);
    QTRY_COMPARE(ann.count("join:0"), 2);
    QCOMPARE(ann.id(), annId);
    QCOMPARE(ann.peers().keys(), (QList<uint32_t>{cidId, annId}));
    const json rejoin = requests(server, "joinRoom").value(0);
    QCOMPARE(param(rejoin, "peerid"), QString::number(annId));

    // The rejoin reports the difference: Cid joined, Ann updated, Bob left.
    const QStringList tail = ann.log.mid(ann.log.indexOf("retryDone") + 1);
    QCOMPARE(tail, (QStringList{QStringLiteral("peerJoin:%1").arg(cidId),
                                QStringLiteral("peerUpdate:%1").arg(annId),
                                QStringLiteral("peerLeave:%1").arg(bobId), "join:0"}));
    QCOMPARE(api.room(kRoom)->peers.size(), 2);
}

void TestRoomService::reconnectGivesUp()
{
    DevServer &server = m_fixture->server();
    Member ann(100, 500);
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    QVERIFY(ann.kernel.client()->isConnected());

    server.setAcceptConnections(false);
    server.dropConnection(linkOf(ann.id()));
    QTRY_COMPARE(ann.count("timeout"), 1);
    QVERIFY(ann.count("socketDown") >= 2);
    QCOMPARE(ann.kernel.recorder()->count(EventType::AllReset), 1);
    // Every service forgot the meeting: the room service and the Client.
    QVERIFY(!ann.room->isJoin());
    QVERIFY(ann.peers().isEmpty());
    QCOMPARE(ann.id(), 0u);
    QVERIFY(!ann.kernel.client()->isConnected());
    QVERIFY(ann.kernel.get<QString>([&] { return ann.kernel.client()->accessToken(); }).isEmpty());

    // No attempt follows the give-up, even once the server accepts again.
    const int downs = ann.count("socketDown");
    server.setAcceptConnections(true);
    Member probe;
    probe.join("Probe");
    QTRY_COMPARE(probe.count("join:0"), 1);
    QCOMPARE(ann.count("socketDown"), downs);
    QCOMPARE(ann.count("timeout"), 1);
}

// The Client reopens a joined link by itself (after a token refresh): the
// drop schedules a retry, the quick reconnection must cancel it, or the retry
// would close the restored link again.
void TestRoomService::reopenedLinkCancelsRetry()
{
    Member ann(60000, 120000);
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    const uint32_t annId = ann.id();

    ann.kernel.call([&] { ann.kernel.client()->reconnect(); });
    QTRY_COMPARE(ann.count("join:0"), 2);
    QCOMPARE(ann.count("retry"), 1);
    QCOMPARE(ann.count("retryDone"), 1);
    QCOMPARE(ann.id(), annId);
    QVERIFY(!ann.kernel.get<bool>([&] { return ann.room->isRetryPending(); }));
}

// The server is killed and started again while the client is in the room: the
// restarted server knows neither the access token nor the peer. The client
// takes a new token and rejoins under its own id, every time.
void TestRoomService::rejoinAfterServerRestart()
{
    constexpr int kRestarts = 10;
    constexpr qint64 kBackWithinMs = 3000;
    Member ann(50, 10000);
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    const uint32_t annId = ann.id();
    QVERIFY(annId != 0);

    for (int round = 1; round <= kRestarts; ++round) {
        const int downs = ann.count("socketDown");
        m_fixture->server().stop();
        // The drop, and at least one attempt while the server is down.
        QTRY_VERIFY(ann.count("socketDown") >= downs + 2);
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(m_fixture->restart(), qPrintable(m_fixture->errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(ann.count("join:0"), round + 1, 10000);
        QVERIFY2(clock.elapsed() < kBackWithinMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(ann.id(), annId);
        QCOMPARE(ann.count("retryDone"), round);
        QVERIFY(ann.room->isJoin());
        const DevRoom *room = DevRoomApi(m_fixture->server()).room(kRoom);
        QVERIFY(room && room->peers.contains(annId));
        QCOMPARE(room->peers.value(annId).displayname, QStringLiteral("Ann"));
        const json rejoin = requests(m_fixture->server(), "joinRoom").value(0);
        QCOMPARE(param(rejoin, "peerid"), QString::number(annId));
    }
    QCOMPARE(ann.count("timeout"), 0);
    QCOMPARE(ann.kernel.recorder()->count(EventType::AllReset), 0);
}

// A restarted server that turns every link away: the client takes new tokens,
// but still gives up once the outage, counted from the drop, is too long.
void TestRoomService::restartedServerRefusingGivesUp()
{
    constexpr int kGiveUpMs = 800;
    Member ann(50, kGiveUpMs);
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);

    QElapsedTimer sinceDrop;
    sinceDrop.start();
    m_fixture->server().stop();
    QVERIFY(m_fixture->restart());
    m_fixture->server().setAcceptConnections(false);
    QTRY_COMPARE(ann.count("timeout"), 1);
    QVERIFY(sinceDrop.elapsed() >= kGiveUpMs);
    QVERIFY2(sinceDrop.elapsed() < kGiveUpMs + 3000,
             qPrintable(QString::number(sinceDrop.elapsed())));
    QCOMPARE(ann.kernel.recorder()->count(EventType::AllReset), 1);
    QVERIFY(ann.kernel.recorder()->count(EventType::AccessTokenReady) >= 2); // renewed on refusal
    QVERIFY(!ann.room->isJoin());
    QCOMPARE(ann.count("join:0"), 1);

    // Nothing follows the give-up.
    const int downs = ann.count("socketDown");
    m_fixture->server().setAcceptConnections(true);
    Member probe;
    probe.join("Probe");
    QTRY_COMPARE(probe.count("join:0"), 1);
    QCOMPARE(ann.count("socketDown"), downs);
}

void TestRoomService::peerAndRoomCalls()
{
    DevRoomApi api(m_fixture->server());
    Member ann;
    Member bob;
    joinInTurn(ann, "Ann", bob, "Bob");
    const uint32_t annId = ann.id();

    ann.call([](RoomService *r) { r->changeDisplayName("Annie"); });
    QTRY_COMPARE(ann.count("name:0"), 1);
    QTRY_COMPARE(bob.peers().value(annId).displayname, QStringLiteral("Annie"));
    QTRY_COMPARE(ann.room->getCurrentPeer().displayname, QStringLiteral("Annie"));

    ann.call([](RoomService *r) {
        r->setAudio(false);
        r->setCamera(false);
    });
    QTRY_COMPARE(ann.count("audio:0"), 1);
    QTRY_COMPARE(ann.count("camera:0"), 1);
    QTRY_VERIFY(!bob.peers().value(annId).canspeak && !bob.peers().value(annId).cancamera);
    QTRY_COMPARE(ann.countPrefix("peerUpdate:"), 3); // the own peer, once per change

    // The server's room changed without pushes: a re-read brings it in, keeps
    // the local fields, and reports the peers that changed.
    ann.room->setCloseCamera(true);
    ann.room->setRoomPass("1234");
    // The background page's write: kinds 0 to 3 name the four addresses.
    const Room before = ann.room->getRoom();
    ann.room->setRoomBackgroundUrl(4, "https://cdn.example/img_4.png");
    QCOMPARE(ann.room->getRoom(), before);
    ann.room->setRoomBackgroundUrl(1, "https://cdn.example/img_1.png");
    QCOMPARE(ann.room->getRoom().lessonsbg, QStringLiteral("https://cdn.example/img_1.png"));
    QCOMPARE(ann.room->getRoom().defaultbg, before.defaultbg);
    DevRoom *room = api.room(kRoom);
    room->roomname = "Renamed";
    DevPeer ghost;
    ghost.id = 555;
    ghost.displayname = "Ghost";
    room->peers.insert(ghost.id, ghost);
    room->peers.remove(bob.id());
    ann.log.clear();
    ann.call([](RoomService *r) { r->updateRoom(); });
    QTRY_COMPARE(ann.count("updateRoom:0"), 1);
    QCOMPARE(ann.log, (QStringList{"roomUpdate:Renamed", "peerJoin:555",
                                   QStringLiteral("peerUpdate:%1").arg(annId),
                                   QStringLiteral("peerLeave:%1").arg(bob.id()), "updateRoom:0"}));
    const Room stored = ann.room->getRoom();
    QCOMPARE(stored.roomname, QStringLiteral("Renamed"));
    QVERIFY(stored.closeCamera);
    QCOMPARE(stored.roompass, QStringLiteral("1234"));
    QCOMPARE(ann.peers().keys(), (QList<uint32_t>{555, annId}));

    // Calls from a peer the server does not know are refused; so is its
    // leave, which is reported as the failure it is, and forgets the room anyway.
    bob.call([](RoomService *r) { r->setAudio(true); });
    QTRY_COMPARE(bob.count("audio:2003"), 1);
    bob.call([](RoomService *r) { r->leave(); });
    QTRY_COMPARE(bob.count("leave:2003"), 1);
    QVERIFY(!bob.room->isJoin());
    QVERIFY(bob.peers().isEmpty());
    const QList<RecordedEvent> left = bob.kernel.recorder()->events(EventType::RoomLeft);
    QCOMPARE(left.size(), 1);
    QCOMPARE(int(left.first().payload), 2003);
}

void TestRoomService::roomInfoPush()
{
    DevRoomApi api(m_fixture->server());
    Member host;
    Member member;
    joinInTurn(host, "Host", member, "Member");

    api.updateRoomInfo(kRoom, json{{"roomlayoutfollow", true}, {"focusstream", "s1,s2"}});
    QTRY_COMPARE(host.count("follow:1"), 1);
    QTRY_COMPARE(member.count("focus:s1,s2"), 1);
    QTRY_COMPARE(member.countPrefix("roomUpdate:"), 1);
    QCOMPARE(member.countPrefix("follow:"), 0); // only the host follows its own switch
    QVERIFY(member.room->getRoom().roomlayoutfollow);

    // A null focus stream clears it; an update without the key leaves it.
    api.updateRoomInfo(kRoom, json{{"focusstream", nullptr}});
    QTRY_COMPARE(member.count("focus:"), 1);
    api.updateRoomInfo(kRoom, json{{"isrecord", true}});
    QTRY_COMPARE(member.countPrefix("roomUpdate:"), 3);
    QCOMPARE(member.countPrefix("focus:"), 2);
    QVERIFY(member.room->getRoom().isrecord);
    QVERIFY(member.room->getRoom().focusstream.isEmpty());
}

void TestRoomService::hostCommandPushes()
{
    DevServer &server = m_fixture->server();
    Member host;
    Member member;
    joinInTurn(host, "Host", member, "Member");
    const uint32_t hostId = host.id();
    const uint32_t memberId = member.id();
    QCOMPARE(member.peers().value(memberId).canspeak, true);

    // Members lose the microphone; the host keeps it.
    server.pushToConnection(linkOf(memberId), json{{"type", "CMD_ALL_AUDIO"}, {"CMD", false}});
    QTRY_COMPARE(member.count("allAudio:0"), 1);
    QVERIFY(!member.peers().value(memberId).canspeak);
    QVERIFY(member.peers().value(hostId).canspeak);

    // A per-peer command without its flag reads as false.
    server.pushToConnection(linkOf(memberId),
                            json{{"type", "CMD_PEER_AUDIO"}, {"peer", {{"id", hostId}}}});
    QTRY_COMPARE(member.count(QStringLiteral("cmdAudio:%1").arg(hostId)), 1);
    QVERIFY(!member.peers().value(hostId).canspeak);

    // Put out: the own peer leaves and the meeting state is forgotten.
    server.pushToConnection(linkOf(memberId),
                            json{{"type", "CMD_PEER_OUT"}, {"peer", {{"id", memberId}}}});
    QTRY_COMPARE(member.count(QStringLiteral("cmdOut:%1").arg(memberId)), 1);
    QCOMPARE(member.log.mid(member.log.size() - 2),
             (QStringList{QStringLiteral("peerLeave:%1").arg(memberId),
                          QStringLiteral("cmdOut:%1").arg(memberId)}));
    QVERIFY(!member.room->isJoin());
    QVERIFY(member.peers().isEmpty());
}

void TestRoomService::malformedPushes()
{
    DevServer &server = m_fixture->server();
    Member ann;
    ann.join("Ann");
    QTRY_COMPARE(ann.count("join:0"), 1);
    const uint32_t annId = ann.id();
    const quint64 link = linkOf(annId);
    const PeerInfo before = ann.room->getCurrentPeer();
    const Room roomBefore = ann.room->getRoom();
    ann.log.clear();

    const QList<json> bad = {
        json{{"type", "MEMBER_IN"}, {"peer", {{"id", "12"}, {"displayname", 5}}}},
        json{{"type", "MEMBER_IN"}, {"peer", "Eve"}},
        json{{"type", "MEMBER_INFO_UPDATE"}, {"peer", json::array({annId})}},
        json{{"type", "MEMBER_INFO_UPDATE"},
             {"peer", {{"id", annId}, {"displayname", 7}, {"role", "host"}, {"streams", "none"}}}},
        json{{"type", "ROOM_INFO_UPDATE"}, {"room", "closed"}},
        json{{"type", "ROOM_INFO_UPDATE"}, {"room", {{"roomname", 3}, {"focusstream", 12}}}},
        json{{"type", "MEMBER_OUT"}, {"peer", {{"id", -1}}}},
        json{{"type", 42}},
        json::array({1, 2}),
    };
    for (const json &body : bad) {
        server.pushToConnection(link, body);
    }
    server.sendRaw(link, "{\"meta\":{\"type\":\"notice\"},\"body\":");
    // A good push behind them: once it is seen, the bad ones have been handled.
    server.pushToConnection(link, json{{"type", "MEMBER_IN"}, {"peer", {{"id", 900}, {"displayname", "Zoe"}}}});
    QTRY_COMPARE(ann.count("peerJoin:900"), 1);

    QCOMPARE(ann.peers().keys(), (QList<uint32_t>{900, annId}));
    QCOMPARE(ann.room->getCurrentPeer(), before); // wrong-typed keys left the peer as it was
    QCOMPARE(ann.room->getRoom().roomname, roomBefore.roomname);
    QCOMPARE(ann.room->getRoom().focusstream, roomBefore.focusstream);
    QVERIFY(ann.room->isJoin());
    QVERIFY(ann.kernel.client()->isConnected());
    const QStringList seen = warnings();
    for (const char *type : {"MEMBER_IN", "MEMBER_INFO_UPDATE", "ROOM_INFO_UPDATE"}) {
        QVERIFY2(!seen.filter(QString::fromLatin1(type)).isEmpty(), type);
    }

    // The client still works.
    ann.call([](RoomService *r) { r->changeDisplayName("Still here"); });
    QTRY_COMPARE(ann.count("name:0"), 1);
}

QTEST_GUILESS_MAIN(TestRoomService)
#include "tst_roomservice.moc"
