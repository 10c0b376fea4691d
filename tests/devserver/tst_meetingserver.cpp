// The development server's meeting protocol as the client meets it: who may
// rejoin a peer, the knock, the relay of signalling, and the errcodes of every
// refusal.
#include "base/events.h"
#include "base/paths.h"
#include "devserver/adminapi.h"
#include "devserver/authapi.h"
#include "devserver/roomapi.h"
#include "devserverfixture.h"
#include "services/roomservice.h"
#include "services/siglingservice.h"
#include "widgets/errorcode.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = 10000;
const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);
const char kOtherMobile[] = "13900000001";
const char kOtherPassword[] = "other-pass-1";

// Without an indent, dump() writes no optional whitespace. Used for request bodies and for
// comparing two messages as text, which gives readable output on a mismatch.
QByteArray compact(const json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// Malformed text gives a discarded value and no exception, so a bad answer fails a test's check
// and does not end the program.
json parse(const QByteArray &text)
{
    return json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

// -1 is the value for a reply without an errcode, so a missing answer cannot pass for the success
// code 0.
int errcodeOf(const json &reply)
{
    return JsonRead::value<int>(reply, "errcode", -1);
}

// A WebSocket link of the test's own, speaking the wire protocol by hand, so a
// test can send what no client would (another peer's id, a forged sender).
class RawLink
{
public:
    // Both handlers are connected before open(), so neither the connection's id nor the first
    // frame can be missed.
    RawLink(DevServer &server, const QString &token)
        : m_token(token)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                         [this](const QString &text) { m_frames << parse(text.toUtf8()); });
        QObject::connect(&server, &DevServer::connectionOpened, &m_socket, [this](quint64 id) {
            // Takes the first connection the server reports after this object was created and
            // ignores later ones. A link created while another is still connecting may therefore
            // pick up that one's id.
            if (m_connection == 0) {
                m_connection = id;
            }
        });
        m_socket.open(QUrl(server.wsBase() + QStringLiteral("?token=") + token));
    }

    // An open socket is not enough: this waits for the server's own CONNECT_SUCCESS message. The
    // search covers all stored frames, so it also succeeds if the message came earlier.
    bool waitConnected()
    {
        return QTest::qWaitFor(
            [this] {
                for (const json &frame : qAsConst(m_frames)) {
                    if (JsonRead::text(frame["body"], "type") == QLatin1String("CONNECT_SUCCESS")) {
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
    }

    // Sends one request and waits for its answer; null when none came.
    json request(const QString &channel, const json &body)
    {
        // Ids count up within a link, so an old answer that is still in m_frames cannot be taken
        // for the answer to this request.
        const std::string id = std::to_string(++m_nextId);
        const json frame
            = {{"body", body},
               {"meta",
                {{"channel", channel.toStdString()}, {"request_id", id}, {"type", "request"}}}};
        m_socket.sendTextMessage(QString::fromStdString(frame.dump()));
        json answer;
        (void)QTest::qWaitFor(
            [&] {
                for (const json &f : qAsConst(m_frames)) {
                    const json meta = f.value("meta", json::object());
                    // The type is compared along with the id, because frames that are not answers
                    // are stored in the same list.
                    if (meta.value("type", "") == "response"
                        && meta.value("request_id", "") == id) {
                        answer = f.value("body", json());
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
        // Still null if the wait ran out; errcodeOf() is given -1 as its default for such a reply.
        return answer;
    }

    json join(const json &extra = json::object(), const QString &name = QStringLiteral("Raw"))
    {
        json params = {{"roomnum", kRoom.toStdString()}, {"displayname", name.toStdString()}};
        // update() adds keys and replaces existing ones: {"peerid": 7} extends the valid request,
        // while {"roomnum": ""} would spoil it.
        params.update(extra);
        return request(QStringLiteral("biz"), json{{"method", "joinRoom"}, {"params", params}});
    }

    // Passes the message on exactly as given, including a FROM that the caller made up.
    json signal(const json &message) { return request(QStringLiteral("signalling"), message); }

    QString token() const { return m_token; }
    // The server's id of this link; right only for links that were opened one
    // after the other (each waited for before the next).
    quint64 connection() const { return m_connection; }

private:
    QString m_token;
    QWebSocket m_socket;
    // 0 means that no connection has been reported yet.
    quint64 m_connection = 0;
    // Each received frame in order of arrival. Nothing is removed, so the waits can search it from
    // the start on each poll.
    QList<json> m_frames;
    int m_nextId = 0;
};

// A meeting client as the program has it: the transport, the room service and
// the signalling service on a kernel thread. "killprocess" is counted, not
// obeyed.
class Participant
{
public:
    Participant()
    {
        // Both services are added before start(), and the kill action and the signal connection
        // are in place by then too, so nothing the kernel does can come before them.
        m_kernel.add<IRoomService>(room);
        m_kernel.add<ISiglingService>(sigling);
        sigling->setKillAction([this] { ++kills; });
        // The queued connection to m_context runs the lambda in the thread that created this
        // object, so knockAnswers needs no lock.
        QObject::connect(
            sigling, &ISiglingService::sigKnockRet, &m_context,
            [this](uint32_t errcode) { knockAnswers << errcode; }, Qt::QueuedConnection);
        m_kernel.start();
    }

    bool join(const QString &name)
    {
        // The room service is used on the kernel thread. This call only begins the join; the wait
        // below polls until the server's answer has taken effect.
        m_kernel.call([&] { room->join(kRoom, name, QString(), TmRunTimeEnv()); });
        return QTest::qWaitFor([this] { return room->isJoin(); }, kWaitMs);
    }
    uint32_t id() { return room->getCurrentId(); }
    void call(const std::function<void()> &fn) { m_kernel.call(fn); }

    // Every signalling message the server delivered to this client.
    QList<json> delivered() const
    {
        QList<json> messages;
        for (const RecordedEvent &event : m_kernel.recorder()->events(EventType::Sigling)) {
            messages << event.data;
        }
        return messages;
    }
    // Also true if the command arrived before the call. It does not consume anything, so waiting
    // twice for the same command proves one delivery, not two.
    bool waitDelivered(const QString &cmd)
    {
        return QTest::qWaitFor(
            [&] {
                for (const json &message : delivered()) {
                    if (JsonRead::text(message, "CMD") == cmd) {
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
    }

    RoomService *room = new RoomService;
    SiglingService *sigling = new SiglingService;
    // Atomic because the kill action may run on the kernel thread while a test reads the count.
    std::atomic<int> kills{0};
    QList<uint32_t> knockAnswers; // test thread only

private:
    QObject m_context;
    // Declared last and so destroyed first: the counter, the list and the context that its
    // services report to are still there while it shuts down.
    TestKernel m_kernel;
};

// Plain HTTP calls to the server, answered while the event loop runs.
class Http
{
public:
    explicit Http(DevServer &server)
        : m_base(server.apiBase())
    {
    }

    // Returns the parsed body whatever the HTTP status, so refusals can be read like successes. On
    // a timeout the result is null and *status is not touched.
    json call(const QByteArray &verb, const QString &path, const json &body = json(),
              const QString &accessToken = QString(), const QString &bearer = QString(),
              int *status = nullptr)
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // An empty token sends no header at all; the "without access token" cases depend on this
        // difference from a wrong token.
        if (!accessToken.isEmpty()) {
            request.setRawHeader("Access-Token", accessToken.toUtf8());
        }
        if (!bearer.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        }
        // A null body sends nothing, while json::object() sends "{}".
        const QByteArray data = body.is_null() ? QByteArray() : compact(body);
        QNetworkReply *reply = m_manager.sendCustomRequest(request, verb, data);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // isFinished() is asked first, because a reply that has already finished does not emit the
        // signal again and the wait would run to its limit.
        if (!reply->isFinished() && !finished.wait(kWaitMs)) {
            reply->deleteLater();
            return json();
        }
        if (status) {
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        }
        const json answer = parse(reply->readAll());
        reply->deleteLater();
        return answer;
    }

    // Signs the account in through the access token; the account token.
    QString signIn(const QString &accessToken, const QString &mobile, const QString &password)
    {
        // The account becomes tied to the access token on the server. A RawLink opened with the
        // same token therefore counts as signed in, although it never sees the account token
        // returned here.
        const json reply
            = call("POST", QStringLiteral("api/auth/login"),
                   json{{"mobile", mobile.toStdString()}, {"password", password.toStdString()}},
                   accessToken);
        return JsonRead::text(reply, "auth_token");
    }

private:
    QString m_base;
    QNetworkAccessManager m_manager;
};

} // namespace

// Every test starts a server of its own, directly or through Meeting, so rooms, accounts and peers
// left by one row cannot influence the next.
class tst_MeetingServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void takeoverOfHostIsRefused_data();
    void takeoverOfHostIsRefused();
    void rejoinNeedsTheOwner_data();
    void rejoinNeedsTheOwner();
    void knockIsAnswered();
    void roomWideSignallingReachesSender();
    void errcodesAreTheClientsTable_data();
    void errcodesAreTheClientsTable();
    void roomEndpoint_data();
    void roomEndpoint();
};

void tst_MeetingServer::initTestCase()
{
    // Runs once before the first test, so that all the fixtures and clients work under the same
    // application identity.
    setApplicationIdentity();
}

void tst_MeetingServer::takeoverOfHostIsRefused_data()
{
    QTest::addColumn<QString>("password"); // the room's; empty: none
    QTest::addColumn<bool>("intruderKnowsIt");
    QTest::addColumn<int>("joinErrcode");

    // Here the join itself fails: naming an existing peer must not spare the intruder the
    // password. In the other two rows it gets in, but as a new peer.
    QTest::newRow("room with a password") << "secret-1" << false << kDevErrRoomPassword;
    QTest::newRow("intruder knows the password") << "secret-1" << true << 0;
    QTest::newRow("room without a password") << QString() << false << 0;
}

// A link that names the host's peer id neither gets the host's peer nor cuts
// the host off; what it sends never reaches a member as the host's.
void tst_MeetingServer::takeoverOfHostIsRefused()
{
    QFETCH(QString, password);
    QFETCH(bool, intruderKnowsIt);
    QFETCH(int, joinErrcode);

    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    // Done before the Participants are created, in each test that uses them; tests with raw links
    // alone do without it.
    fixture.writeClientSettings();
    DevServer &server = fixture.server();
    DevRoomApi api(server);

    Participant host;
    Participant member;
    // The order matters: the first to join an empty room becomes the host, which the role 1 below
    // confirms.
    QVERIFY(host.join(QStringLiteral("Host")));
    QVERIFY(member.join(QStringLiteral("Member")));
    const uint32_t hostId = host.id();
    const uint32_t memberId = member.id();
    QCOMPARE(api.peer(hostId)->role, 1);
    QTRY_VERIFY(member.room->hasPeer(hostId));
    // Remembered so that the checks after the intrusion can tell the host's original link from a
    // replaced one.
    const quint64 hostLink = api.peer(hostId)->connection;
    // Set after host and member are in, since both join without a password. An empty string means
    // that the room has none.
    api.setPassword(kRoom, password);

    // A newly issued token, so nothing but the peer id it names connects the intruder with the
    // host.
    RawLink intruder(server, server.issueToken());
    QVERIFY(intruder.waitConnected());
    json params = {{"peerid", hostId}};
    if (intruderKnowsIt) {
        params["password"] = password.toStdString();
    }
    const json joined = intruder.join(params, QStringLiteral("Intruder"));
    QCOMPARE(errcodeOf(joined), joinErrcode);
    // Stays 0 if the join was refused; in that case no "killprocess" may reach the member, and the
    // comparison in the loop below is never made with it.
    uint32_t intruderId = 0;
    if (joinErrcode == 0) {
        intruderId = JsonRead::value<uint32_t>(joined["peer"], "id", 0);
        QVERIFY(intruderId != 0);
        QVERIFY(intruderId != hostId);
        QCOMPARE(JsonRead::value<int>(joined["peer"], "role", -1), 0);
    }
    // The host keeps its peer, its role and its link.
    QCOMPARE(api.peer(hostId)->role, 1);
    QCOMPARE(api.peer(hostId)->connection, hostLink);
    // The peer names its link and the link's session names its peer. Both directions are checked,
    // because a takeover could change one and leave the other.
    QCOMPARE(server.session(hostLink)->peerId, hostId);
    QVERIFY(host.room->isJoin());

    // The intruder's "killprocess", plainly and with the host's id as sender.
    const json kill = {{"CMD", "killprocess"},
                       {"BODY", json::object()},
                       {"FROM", hostId},
                       {"TO", memberId},
                       {"SCOPE", 1}};
    // A joined intruder gets 0 despite the forged FROM: the server accepts the message and puts in
    // the true sender. An intruder outside the room is refused.
    QCOMPARE(errcodeOf(intruder.signal(kill)), joinErrcode == 0 ? 0 : kDevErrPeerNotExist);
    // A probe from the host after it shows that everything before was handled.
    host.call(
        [&] { host.sigling->sendSiglingTo(QStringLiteral("probe"), json::object(), memberId); });
    // Without this wait, a "killprocess" that was merely still on its way would look like one that
    // was never delivered.
    QVERIFY(member.waitDelivered(QStringLiteral("probe")));

    int kills = 0;
    for (const json &message : member.delivered()) {
        if (JsonRead::text(message, "CMD") == QLatin1String("killprocess")) {
            ++kills;
            // The message claimed hostId; what the member receives must carry the id of the peer
            // that really sent it.
            QCOMPARE(JsonRead::value<uint32_t>(message, "FROM", 0), intruderId);
        }
    }
    QCOMPARE(kills, joinErrcode == 0 ? 1 : 0);
    // Even where the message was delivered, the member's signalling service must not act on it,
    // since the sender is not the host.
    QCOMPARE(member.kills.load(), 0);
    QVERIFY(member.room->isJoin());
    QVERIFY(host.room->isJoin());
}

void tst_MeetingServer::rejoinNeedsTheOwner_data()
{
    QTest::addColumn<bool>("sameAccessToken");
    QTest::addColumn<QString>("ownerAccount");  // signed in through the first link; empty: none
    QTest::addColumn<QString>("joinerAccount"); // through the second link
    QTest::addColumn<bool>("rejoins");

    const QString seed = QString::fromLatin1(kDevSeedMobile);
    const QString other = QString::fromLatin1(kOtherMobile);
    // The access token alone is enough here; nobody is signed in.
    QTest::newRow("same access token, new link") << true << QString() << QString() << true;
    // Two different tokens, but the same account behind both, which also proves ownership.
    QTest::newRow("same account, other access token") << false << seed << seed << true;
    QTest::newRow("other account") << false << seed << other << false;
    QTest::newRow("not signed in") << false << seed << QString() << false;
    // The owner has no account to compare with, so a signed-in joiner gains nothing by its own.
    QTest::newRow("owner not signed in") << false << QString() << seed << false;
}

void tst_MeetingServer::rejoinNeedsTheOwner()
{
    QFETCH(bool, sameAccessToken);
    QFETCH(QString, ownerAccount);
    QFETCH(QString, joinerAccount);
    QFETCH(bool, rejoins);

    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    DevServer &server = fixture.server();
    // The second account has to be added by hand; the seed account is used without any such step.
    server.state<AuthState>().addAccount(QLatin1String(kOtherMobile), QLatin1String(kOtherPassword),
                                         QStringLiteral("Other"));
    DevRoomApi api(server);
    Http http(server);
    auto passwordOf = [](const QString &mobile) {
        return mobile == QLatin1String(kOtherMobile) ? QString::fromLatin1(kOtherPassword)
                                                     : QString::fromLatin1(kDevSeedPassword);
    };

    RawLink owner(server, server.issueToken());
    QVERIFY(owner.waitConnected());
    if (!ownerAccount.isEmpty()) {
        // Signed in before the join, so that the account is already known for this access token
        // when the peer is created.
        QVERIFY(!http.signIn(owner.token(), ownerAccount, passwordOf(ownerAccount)).isEmpty());
    }
    const json first = owner.join();
    QCOMPARE(errcodeOf(first), 0);
    const uint32_t ownerId = JsonRead::value<uint32_t>(first["peer"], "id", 0);
    QCOMPARE(api.peer(ownerId)->role, 1);

    // In the first row both links use one token. Since the owner's link was waited for above,
    // connection() is dependable for both.
    RawLink joiner(server, sameAccessToken ? owner.token() : server.issueToken());
    QVERIFY(joiner.waitConnected());
    if (!joinerAccount.isEmpty()) {
        QVERIFY(!http.signIn(joiner.token(), joinerAccount, passwordOf(joinerAccount)).isEmpty());
    }
    const json second = joiner.join(json{{"peerid", ownerId}});
    // Zero in all the rows: a claim to someone else's peer is not an error, the joiner just
    // becomes a new peer.
    QCOMPARE(errcodeOf(second), 0);
    const uint32_t secondId = JsonRead::value<uint32_t>(second["peer"], "id", 0);
    const int secondRole = JsonRead::value<int>(second["peer"], "role", -1);
    if (rejoins) {
        QCOMPARE(secondId, ownerId);
        QCOMPARE(secondRole, 1);
        // The peer has moved to the new link with its id and role.
        QCOMPARE(api.peer(ownerId)->connection, joiner.connection());
        // The old link is still open, but its session must no longer stand for the peer; otherwise
        // two links could speak for it.
        QCOMPARE(server.session(owner.connection())->peerId, 0u);
    } else {
        QVERIFY(secondId != ownerId);
        QCOMPARE(secondRole, 0);
        QCOMPARE(api.peer(ownerId)->connection, owner.connection());
        QCOMPARE(server.session(owner.connection())->peerId, ownerId);
        // Owner and joiner are separate peers, so the room now holds 2.
        QCOMPARE(api.room(kRoom)->peers.size(), 2);
    }
}

void tst_MeetingServer::knockIsAnswered()
{
    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    Participant client;
    QVERIFY(client.join(QStringLiteral("Ann")));
    client.call([&] { client.sigling->knock(); });
    // The answer comes through a queued signal, so it appears only while this wait runs the event
    // loop.
    QTRY_COMPARE_WITH_TIMEOUT(client.knockAnswers.size(), 1, kWaitMs);
    QCOMPARE(client.knockAnswers.first(), 0u);
    // Compares the entire list: the knock was recorded once, under the id of the peer that sent
    // it.
    QCOMPARE(DevRoomApi(fixture.server()).state().knocks, QList<uint32_t>{client.id()});
}

// A command to the whole room comes back to its sender (the host's own record
// and live buttons follow it); one to a single peer does not.
void tst_MeetingServer::roomWideSignallingReachesSender()
{
    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    Participant host;
    Participant member;
    QVERIFY(host.join(QStringLiteral("Host")));
    QVERIFY(member.join(QStringLiteral("Member")));
    const uint32_t hostId = host.id();
    const uint32_t memberId = member.id();
    // Waits until the host knows the member, so that both commands are sent with the room complete
    // on the host's side.
    QTRY_VERIFY(host.room->hasPeer(memberId));

    QList<json> hostSeen; // what the host's signalling service passes on
    // Declared after hostSeen and so destroyed before it, which ends the connection while the list
    // still exists.
    QObject context;
    QObject::connect(
        host.sigling, &ISiglingService::sigSigling, &context,
        [&](const json &message) { hostSeen << message; }, Qt::QueuedConnection);

    // The single-peer command goes first on purpose: if it came back to the host, it would arrive
    // ahead of the other one and show up in the checks below.
    host.call([&] {
        host.sigling->sendSiglingTo(QStringLiteral("send_logs"), json{{"type", "request"}},
                                    memberId);
        host.sigling->sendSigling(QStringLiteral("rec_permission"), json{{"ispublic", 1}});
    });
    // Addressed to everyone, a message has SCOPE 0 and TO "all"; one to a single peer has SCOPE 1
    // and that peer's id.
    const json expected = {{"BODY", {{"ispublic", 1}}},
                           {"CMD", "rec_permission"},
                           {"FROM", hostId},
                           {"SCOPE", 0},
                           {"TO", "all"}};
    QTRY_COMPARE_WITH_TIMEOUT(hostSeen.size(), 1, kWaitMs);
    QCOMPARE(compact(hostSeen.first()), compact(expected));
    // hostSeen holds what the service passed on, delivered() what arrived from the server.
    // Checking both rules out that the private command came back and was dropped on the way.
    QCOMPARE(host.delivered().size(), 1);

    QVERIFY(member.waitDelivered(QStringLiteral("rec_permission")));
    // The member gets both commands, in the order in which the host sent them.
    QCOMPARE(member.delivered().size(), 2);
    QCOMPARE(JsonRead::text(member.delivered().first(), "CMD"), QStringLiteral("send_logs"));
}

namespace {

// A server with a host and a member joined on raw links, and a third link that
// has not joined.
struct Meeting
{
    // Declared first and so destroyed last: the links and the HTTP client below go away while the
    // server still exists.
    DevServerFixture fixture;
    std::unique_ptr<RawLink> host;
    std::unique_ptr<RawLink> member;
    std::unique_ptr<RawLink> stranger;
    std::unique_ptr<Http> http;
    uint32_t hostId = 0;
    uint32_t memberId = 0;

    // The other members may be used only after this returned true. Host and member are in the seed
    // room then, and the stranger is connected with a valid token but has no peer.
    bool start()
    {
        if (!fixture.start()) {
            return false;
        }
        DevServer &s = fixture.server();
        http = std::make_unique<Http>(s);
        // The three links open side by side, so their connection() is not dependable here; the
        // cases go by token and peer id.
        host = std::make_unique<RawLink>(s, s.issueToken());
        member = std::make_unique<RawLink>(s, s.issueToken());
        stranger = std::make_unique<RawLink>(s, s.issueToken());
        if (!host->waitConnected() || !member->waitConnected() || !stranger->waitConnected()) {
            return false;
        }
        // Has to come before the member's join, because the first peer in the room becomes the
        // host. An answer without a peer id leaves 0, and start() reports failure.
        hostId = JsonRead::value<uint32_t>(host->join()["peer"], "id", 0);
        memberId = JsonRead::value<uint32_t>(member->join()["peer"], "id", 0);
        return hostId != 0 && memberId != 0;
    }
    DevServer &server() { return fixture.server(); }
    // Returns a new access object on each call. What is changed through it is the server's own
    // state, as the cases that close or fill the room rely on.
    DevRoomApi rooms() { return DevRoomApi(fixture.server()); }
    int http_(const QByteArray &verb, const QString &path, const json &body,
              const QString &accessToken, const QString &bearer = QString())
    {
        return errcodeOf(http->call(verb, path, body, accessToken, bearer));
    }
    int biz(RawLink &link, const json &body)
    {
        return errcodeOf(link.request(QStringLiteral("biz"), body));
    }
    // This channel names its methods by number: the cases below use 1 for an update and 2 for a
    // close.
    int media(RawLink &link, int method, const json &data)
    {
        return errcodeOf(
            link.request(QStringLiteral("media"), json{{"method", method}, {"data", data}}));
    }
};

struct ErrcodeCase
{
    // Also the name of the data row, so a failing case can be found and run on its own.
    const char *name;
    int expected;
    // Gets a started Meeting, provokes exactly one refusal and returns its errcode. It may change
    // the room freely, since the Meeting is not used again.
    std::function<int(Meeting &)> run;
};

// A join that would succeed, apart from what extra replaces or adds. Each case thus spoils one
// thing, and the errcode can be traced to it.
json joinParams(const json &extra)
{
    json params = {{"roomnum", kRoom.toStdString()}, {"displayname", "Guest"}};
    params.update(extra);
    return json{{"method", "joinRoom"}, {"params", params}};
}

const QList<ErrcodeCase> &errcodeCases()
{
    static const QString seedMobile = QString::fromLatin1(kDevSeedMobile);
    // Built on the first call and shared by the data function and the test, so an index means the
    // same case in both.
    static const QList<ErrcodeCase> cases = {
        // The access token of HTTP calls.
        {"knock without access token", kDevErrTokenEmpty,
         [](Meeting &m) { return m.http_("GET", "api/rtc/room/knock", json(), QString()); }},
        {"knock with an unknown access token", kDevErrTokenInvalid,
         [](Meeting &m) { return m.http_("GET", "api/rtc/room/knock", json(), "not-issued"); }},
        {"knock before joining", kDevErrPeerNotExist,
         [](Meeting &m) {
             // The stranger's token is valid, so the call gets past the token check and fails for
             // want of a peer.
             return m.http_("GET", "api/rtc/room/knock", json(), m.stranger->token());
         }},
        {"sign-in without access token", kDevErrTokenEmpty,
         [](Meeting &m) {
             return m.http_("POST", "api/auth/login",
                            json{{"mobile", kDevSeedMobile}, {"password", kDevSeedPassword}},
                            QString());
         }},
        {"upload report with an unknown access token", kDevErrTokenInvalid,
         [](Meeting &m) {
             return m.http_("POST", "api/rtc/uploadfiles", json::object(), "not-issued");
         }},
        {"chat without access token", kDevErrTokenEmpty,
         [](Meeting &m) {
             return m.http_("POST", "api/rtc/message", json{{"content", "hi"}}, QString());
         }},
        {"agenda with an unknown access token", kDevErrTokenInvalid,
         [](Meeting &m) {
             return m.http_("GET", "api/rtc/room/periods?roomid=1&lang=en", json(), "not-issued");
         }},
        {"host command without access token", kDevErrTokenEmpty,
         [](Meeting &m) {
             return m.http_("POST", "api/rtc/admin/room/name", json{{"roomname", "x"}}, QString());
         }},
        {"access token with a wrong sign", kDevErrClientInvalid,
         [](Meeting &m) {
             // App key and time are the server's own, which leaves the sign as the one thing to
             // refuse.
             return m.http_("GET",
                            QStringLiteral("api/accesstoken?appkey=%1&timestamp=%2&sign=%3")
                                .arg(m.server().appKey())
                                .arg(m.server().now())
                                .arg(QString(32, QLatin1Char('0'))),
                            json(), QString());
         }},
        {"access token without sign", kDevErrParams,
         [](Meeting &m) {
             return m.http_("GET",
                            QStringLiteral("api/accesstoken?appkey=%1").arg(m.server().appKey()),
                            json(), QString());
         }},
        // Accounts.
        {"wrong password", kDevErrAuthUnauthorized,
         [](Meeting &m) {
             return m.http_("POST", "api/auth/login",
                            json{{"mobile", kDevSeedMobile}, {"password", "wrong"}},
                            m.stranger->token());
         }},
        {"unknown mobile", kDevErrAuthUnauthorized,
         [](Meeting &m) {
             // Gives the same errcode as the wrong password above, unlike the code request for an
             // unknown mobile further down.
             return m.http_("POST", "api/auth/login",
                            json{{"mobile", "13912345678"}, {"password", kDevSeedPassword}},
                            m.stranger->token());
         }},
        {"wrong SMS code", kDevErrAuthCodeError,
         [](Meeting &m) {
             return m.http_("POST", "api/auth/loginViaCode",
                            json{{"mobile", kDevSeedMobile}, {"code", "000000"}},
                            m.stranger->token());
         }},
        {"code for an unknown mobile", kDevErrAuthUserNotExist,
         [](Meeting &m) {
             return m.http_("POST", "api/auth/loginCode", json{{"mobile", "13912345678"}},
                            m.stranger->token());
         }},
        {"reset of an unknown mobile", kDevErrAuthUserNotExist,
         [](Meeting &m) {
             // The two passwords agree, so the unknown mobile is what has to be refused; the next
             // case turns this around.
             return m.http_("POST", "api/auth/resetPass",
                            json{{"mobile", "13912345678"},
                                 {"code", "1"},
                                 {"password", "a"},
                                 {"password_confirmation", "a"}},
                            m.stranger->token());
         }},
        {"reset with passwords that differ", kDevErrParams,
         [](Meeting &m) {
             return m.http_("POST", "api/auth/resetPass",
                            json{{"mobile", kDevSeedMobile},
                                 {"code", "1"},
                                 {"password", "a"},
                                 {"password_confirmation", "b"}},
                            m.stranger->token());
         }},
        {"code for a malformed mobile", kDevErrParams,
         [](Meeting &m) {
             return m.http_("POST", "api/auth/registCode", json{{"mobile", "123"}},
                            m.stranger->token());
         }},
        {"profile without sign-in", kDevErrAuthUnauthorized,
         [](Meeting &m) { return m.http_("GET", "api/auth/me", json(), m.stranger->token()); }},
        {"renewal of an unknown account token", kDevErrAuthUnauthorized,
         [](Meeting &m) {
             // The access token is valid here; "unknown" is the account token, sent in the
             // Authorization header.
             return m.http_("POST", "api/auth/refresh", json::object(), m.stranger->token(),
                            "unknown");
         }},
        // Chat.
        {"empty chat message", kDevErrMsgEmpty,
         [](Meeting &m) {
             return m.http_("POST", "api/rtc/message", json{{"content", ""}}, m.member->token());
         }},
        {"chat while chat is taken away", kDevErrMsgNotAllowed,
         [](Meeting &m) {
             // Changes the flag directly in the server's state, so the case needs no host command
             // to work first.
             m.rooms().peer(m.memberId)->canwords = false;
             return m.http_("POST", "api/rtc/message", json{{"content", "hi"}}, m.member->token());
         }},
        {"chat from outside the room", kDevErrPeerNotExist,
         [](Meeting &m) {
             return m.http_("POST", "api/rtc/message", json{{"content", "hi"}},
                            m.stranger->token());
         }},
        // Room requests on the WebSocket.
        {"unknown method", kDevErrMethodNotAllowed,
         [](Meeting &m) {
             // The stranger has not joined either, so this also shows that an unknown method is
             // reported ahead of the missing peer.
             return m.biz(*m.stranger, json{{"method", "noSuchMethod"}});
         }},
        {"join without params", kDevErrParams,
         [](Meeting &m) {
             return m.biz(*m.stranger, json{{"method", "joinRoom"}});
         }},
        {"join without room number", kDevErrRoomEmptyNum,
         [](Meeting &m) {
             return m.biz(*m.stranger, joinParams(json{{"roomnum", ""}}));
         }},
        {"join of an unknown room", kDevErrRoomNotExist,
         [](Meeting &m) {
             return m.biz(*m.stranger, joinParams(json{{"roomnum", "9999"}}));
         }},
        {"join without name", kDevErrPeerEmptyName,
         [](Meeting &m) {
             return m.biz(*m.stranger, joinParams(json{{"displayname", ""}}));
         }},
        {"join of a closed room", kDevErrRoomCanNotJoin,
         [](Meeting &m) {
             // Host and member are already inside; the change affects the stranger's join alone.
             m.rooms().setCanJoin(kRoom, false);
             return m.biz(*m.stranger, joinParams(json::object()));
         }},
        {"join with a wrong password", kDevErrRoomPassword,
         [](Meeting &m) {
             m.rooms().setPassword(kRoom, QStringLiteral("right"));
             return m.biz(*m.stranger, joinParams(json{{"password", "wrong"}}));
         }},
        {"join of a full room", kDevErrRoomFull,
         [](Meeting &m) {
             // Two peers are in the room already, so a capacity of 2 makes the stranger the third
             // and one too many.
             m.rooms().setCapacity(kRoom, 2);
             return m.biz(*m.stranger, joinParams(json::object()));
         }},
        {"join while blacklisted", kDevErrPeerInBlack,
         [](Meeting &m) {
             // The entry is compared with the "appid" of the join and not with a name, token or
             // peer id.
             m.rooms().room(kRoom)->blacklist.insert(QStringLiteral("banned-install"));
             return m.biz(*m.stranger, joinParams(json{{"appid", "banned-install"}}));
         }},
        {"leave without joining", kDevErrPeerNotExist,
         [](Meeting &m) {
             return m.biz(*m.stranger, json{{"method", "leaveRoom"}, {"params", ""}});
         }},
        // Signalling.
        {"signalling from outside the room", kDevErrPeerNotExist,
         [](Meeting &m) {
             // The message is complete, and the sender's missing peer is the reason for the
             // refusal.
             return errcodeOf(m.stranger->signal(
                 json{{"CMD", "probe"}, {"BODY", json::object()}, {"TO", "all"}, {"SCOPE", 0}}));
         }},
        {"signalling without a command", kDevErrSigProtocol,
         [](Meeting &m) {
             return errcodeOf(
                 m.member->signal(json{{"BODY", json::object()}, {"TO", "all"}, {"SCOPE", 0}}));
         }},
        {"signalling to a peer outside the room", kDevErrPeerNotExist,
         [](Meeting &m) {
             // The sender is a member here; the errcode is about the receiver, an id that nobody
             // in the room has.
             return errcodeOf(m.member->signal(
                 json{{"CMD", "probe"}, {"BODY", json::object()}, {"TO", 99999}, {"SCOPE", 1}}));
         }},
        // Streams.
        {"stream without an id", kDevErrStreamInfoFormat,
         [](Meeting &m) {
             return m.media(*m.member, 0, json{{"streamType", 0}});
         }},
        {"update of an unknown stream", kDevErrStreamInfoNotExist,
         [](Meeting &m) {
             return m.media(*m.member, 1, json{{"streamId", "s-none"}});
         }},
        {"close of an unknown stream", kDevErrStreamInfoNotExist,
         [](Meeting &m) {
             return m.media(*m.member, 2, json{{"streamId", "s-none"}});
         }},
        {"stream from outside the room", kDevErrPeerNotExist,
         [](Meeting &m) {
             return m.media(*m.stranger, 0, json{{"streamId", "s-1"}});
         }},
        // Host commands.
        {"host command from a member", kDevErrHostPermission,
         [](Meeting &m) {
             // The member is in the room but has role 0, so it is the permission that fails and
             // not the token or the peer.
             return m.http_("POST", "api/rtc/admin/room/name", json{{"roomname", "Mine"}},
                            m.member->token());
         }},
        {"wrong host password", kDevErrHostPassword,
         [](Meeting &m) {
             return m.http_("POST", "api/rtc/admin/auth", json{{"adminpass", "wrong"}},
                            m.member->token());
         }},
        {"host command without its flag", kDevErrParams,
         [](Meeting &m) {
             // Sent by the host about an existing peer, so permission and target are in order and
             // only the setting for the camera is left out.
             return m.http_("POST", "api/rtc/admin/peer/camera", json{{"peerid", m.memberId}},
                            m.host->token());
         }},
    };
    return cases;
}

} // namespace

void tst_MeetingServer::errcodesAreTheClientsTable_data()
{
    QTest::addColumn<int>("index");
    // The rows carry an index, because a test column needs a type known to Qt's meta-type system
    // and ErrcodeCase with its std::function is not registered as one.
    for (int i = 0; i < errcodeCases().size(); ++i) {
        QTest::newRow(errcodeCases().at(i).name) << i;
    }
}

// Every refusal carries a code of the client's error table, so the error box
// names it.
void tst_MeetingServer::errcodesAreTheClientsTable()
{
    QFETCH(int, index);
    const ErrcodeCase &c = errcodeCases().at(index);
    // A new meeting for each case, since some of them close, lock or fill the room.
    Meeting meeting;
    QVERIFY2(meeting.start(), qPrintable(meeting.fixture.errorString()));
    const int errcode = c.run(meeting);
    QCOMPARE(errcode, c.expected);
    // Checked separately from the expected value: the server's constant and this test could agree
    // on a code for which the client has no text.
    QVERIFY2(!ErrorCode::text(uint32_t(errcode)).isEmpty(),
             qPrintable(QStringLiteral("%1 is not in the client's table").arg(errcode)));
}

void tst_MeetingServer::roomEndpoint_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<bool>("joined");
    QTest::addColumn<int>("errcode");
    QTest::newRow("GET, joined") << QByteArray("GET") << true << 0;
    QTest::newRow("POST, joined") << QByteArray("POST") << true << 0;
    // The refusal is told by the errcode in the body; the HTTP status is 200 in this row too.
    QTest::newRow("GET, not joined") << QByteArray("GET") << false << kDevErrPeerNotExist;
}

// The room is read with either verb, as every endpoint of the server answers:
// status 200 and an integer errcode.
void tst_MeetingServer::roomEndpoint()
{
    QFETCH(QByteArray, verb);
    QFETCH(bool, joined);
    QFETCH(int, errcode);
    Meeting meeting;
    QVERIFY2(meeting.start(), qPrintable(meeting.fixture.errorString()));
    // Both tokens are valid; they differ in whether a peer of the room belongs to them.
    const QString token = joined ? meeting.host->token() : meeting.stranger->token();
    int status = 0;
    const json reply = meeting.http->call(verb, QStringLiteral("api/rtc/room"), json(), token,
                                          QString(), &status);
    QCOMPARE(status, 200);
    // contains() goes first, so that a reply without the key fails here with its full text and is
    // not indexed by a missing key.
    QVERIFY2(reply.contains("errcode") && reply["errcode"].is_number_integer(),
             reply.dump().c_str());
    QCOMPARE(errcodeOf(reply), errcode);
    // A refusal need not contain a room, so the room number is compared on success only.
    if (errcode == 0) {
        QCOMPARE(JsonRead::text(reply["room"], "roomnum"), kRoom);
    }
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_MeetingServer)
#include "tst_meetingserver.moc"
