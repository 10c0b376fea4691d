/*
 * Exercises the signalling service from both ends: the JSON it builds for outgoing commands, and
 * the checks that decide which incoming messages it emits as sigSigling and when a killprocess
 * runs the kill action. Most tests drive the service inside a fake kernel, where a fake client
 * records requests and is answered by hand, and a fake room supplies the roles and the joined
 * flag. The last two tests start a development server and let meeting clients talk through it, one
 * of them also with a child process. Where a refused message has to be shown, a harmless probe is
 * sent after it, and the probe's arrival marks the point where checking can begin.
 */
#include "fakeservices.h"
#include "meetingclient.h"

#include "services/siglingservice.h"

#include <QtTest>

#include <atomic>

namespace {

// These ids are also written as plain numbers in the rows below: 12 and 7 inside the expected JSON
// of sendBody_data, and "1" in the row that passes the host's id as text. Changing one means
// changing those rows too.
constexpr uint32_t kOwnId = 12;
constexpr uint32_t kHostId = 1;
constexpr uint32_t kCoHostId = 2;
constexpr uint32_t kMemberId = 7;
constexpr uint32_t kStrangerId = 99; // not in the room

// The command, sender and addressee are JSON values rather than typed arguments, so a row can pass
// an id or "all" as addressee, or a wrong type such as the number 5 as command.
json message(const json &cmd, const json &body, const json &from, const json &to, int scope)
{
    return json{{"CMD", cmd}, {"BODY", body}, {"FROM", from}, {"TO", to}, {"SCOPE", scope}};
}

} // namespace

class TestSiglingService : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around each data row as well as each plain test, so no recorded
    // request, role or kill count carries over from one row to the next.
    void init();
    void cleanup();

    void sendBody_data();
    void sendBody();
    void sendWhileNotJoined();
    void sendFromOtherThread();
    void knock();

    void receive_data();
    void receive();
    void receiveWhileNotJoined();

    void wire();
    void killProcessEndsOnlyForHost();

private:
    // Fires `first`, then a harmless probe, and waits for the probe: whatever
    // `first` produced has been delivered by then.
    QList<json> deliver(const json &first);

    std::unique_ptr<FakeKernel<ISiglingService, SiglingService>> m_kernel;
    // Atomic because the kill action may raise it on a different thread from the one that compares
    // it.
    std::atomic<int> m_kills{0};
};

void TestSiglingService::init()
{
    m_kills = 0;
    m_kernel = std::make_unique<FakeKernel<ISiglingService, SiglingService>>();
    // Replaces the real ending of the process with a counter, so that the accepted kill rows can
    // run inside the test program itself.
    m_kernel->service()->setKillAction([this] { ++m_kills; });
    FakeRoomService *room = m_kernel->room();
    // The local peer is a plain member, so whatever rights a message carries must come from its
    // sender's role. kStrangerId is deliberately not entered here, which leaves it without a peer
    // entry.
    room->setPeer(kOwnId, QString(), PeerInfo::kRoleMember);
    room->setPeer(kHostId, QString(), PeerInfo::kRoleHost);
    room->setPeer(kCoHostId, QString(), PeerInfo::kRoleCoHost);
    room->setPeer(kMemberId, QString(), PeerInfo::kRoleMember);
    room->setCurrentId(kOwnId);
    // Sending and receiving both depend on this flag; the two "not joined" tests turn it off
    // again.
    room->setJoined(true);
}

void TestSiglingService::cleanup()
{
    m_kernel.reset();
}

void TestSiglingService::sendBody_data()
{
    QTest::addColumn<bool>("toOne");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("scope"); // -1: the default
    QTest::addColumn<QByteArray>("expected");

    // The expected text can be compared byte for byte because the JSON library keeps object keys
    // sorted: BODY, CMD, FROM, SCOPE, TO. Without an explicit scope, a room-wide message carries 0
    // and a message to one peer carries 1.
    QTest::newRow("room-wide, default scope")
        << false << "share_update" << QByteArray(R"({"ShareStatus":1,"ShareStreamId":"s-1"})") << -1
        << QByteArray(
               R"({"BODY":{"ShareStatus":1,"ShareStreamId":"s-1"},"CMD":"share_update","FROM":12,"SCOPE":0,"TO":"all"})");
    QTest::newRow("one peer, default scope")
        << true << "send_logs" << QByteArray(R"({"type":"request"})") << -1
        << QByteArray(
               R"({"BODY":{"type":"request"},"CMD":"send_logs","FROM":12,"SCOPE":1,"TO":7})");
    // An explicit 0 must survive even though the message goes to a single peer, so SCOPE cannot
    // simply be derived from TO. The name checks that UTF-8 text passes through unescaped.
    QTest::newRow("one peer, explicit scope, non-ASCII body")
        << true << "LiveUpdate" << QByteArray(R"({"peerId":7,"peerName":"Zoë"})") << 0
        << QByteArray(
               R"({"BODY":{"peerId":7,"peerName":"Zoë"},"CMD":"LiveUpdate","FROM":12,"SCOPE":0,"TO":7})");
}

void TestSiglingService::sendBody()
{
    QFETCH(bool, toOne);
    QFETCH(QString, cmd);
    QFETCH(QByteArray, body);
    QFETCH(int, scope);
    QFETCH(QByteArray, expected);

    SiglingService *service = m_kernel->service();
    const json bodyJson = json::parse(body.toStdString());
    // Connected before the send, so that the answer cannot arrive unobserved.
    Collector<uint32_t> rets(service, &ISiglingService::sigSendSiglingRet);
    m_kernel->call([&] {
        // A negative scope selects the overload without a scope argument, which puts the service's
        // own default under test; a value from the row is passed on as it is.
        if (toOne && scope < 0) {
            service->sendSiglingTo(cmd, bodyJson, kMemberId);
        } else if (toOne) {
            service->sendSiglingTo(cmd, bodyJson, kMemberId, Room::Scope(scope));
        } else if (scope < 0) {
            service->sendSigling(cmd, bodyJson);
        } else {
            service->sendSigling(cmd, bodyJson, Room::Scope(scope));
        }
    });

    // Read without waiting, which relies on call() returning only after the lambda has run on the
    // kernel thread.
    const QList<FakeClient::Request> calls = m_kernel->client()->requests();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().kind, QStringLiteral("signalling"));
    QCOMPARE(QByteArray::fromStdString(calls.first().body.dump()), expected);

    m_kernel->client()->answer(0, json{{"errcode", 0}});
    QTRY_COMPARE(rets.count(), 1);
    QCOMPARE(std::get<0>(rets.at(0)), 0u);
}

void TestSiglingService::sendWhileNotJoined()
{
    m_kernel->room()->setJoined(false);
    SiglingService *service = m_kernel->service();
    // One line for each of the three calls below. QtTest uses up one expectation per matching
    // message and fails the test if one is left over, so each call has to warn.
    QTest::ignoreMessage(QtWarningMsg, "not in room");
    QTest::ignoreMessage(QtWarningMsg, "not in room");
    QTest::ignoreMessage(QtWarningMsg, "not in room");
    m_kernel->call([&] {
        service->sendSigling(QStringLiteral("share_update"), json::object());
        service->sendSiglingTo(QStringLiteral("send_logs"), json::object(), kMemberId);
        service->knock();
    });
    QCOMPARE(m_kernel->client()->requestCount(), 0);
}

// A widget calling the slot directly from its own thread still gets the send
// done on the kernel thread, where the link lives.
void TestSiglingService::sendFromOtherThread()
{
    m_kernel->service()->sendSiglingTo(QStringLiteral("subscribe"),
                                       json{{"status", 1}, {"peerId", 7}, {"streamId", "s"}},
                                       kMemberId);
    // The send is handed over to the kernel thread, so the request may appear only after the slot
    // has returned.
    QTRY_COMPARE(m_kernel->client()->requestCount(), 1);
    QVERIFY(m_kernel->client()->requests().first().onOwnThread);
    QCOMPARE(m_kernel->client()->requests().first().body.value("CMD", ""), std::string("subscribe"));
}

void TestSiglingService::knock()
{
    SiglingService *service = m_kernel->service();
    Collector<uint32_t> rets(service, &ISiglingService::sigKnockRet);
    m_kernel->call([&] { service->knock(); });
    const QList<FakeClient::Request> calls = m_kernel->client()->requests();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().kind, QStringLiteral("get"));
    QCOMPARE(calls.first().url, QStringLiteral("api/rtc/room/knock"));
    // A nonzero code shows that the server's errcode is passed on unchanged: 4 in the answer
    // becomes 4 in sigKnockRet.
    m_kernel->client()->answer(0, json{{"errcode", 4}});
    QTRY_COMPARE(rets.count(), 1);
    QCOMPARE(std::get<0>(rets.at(0)), 4u);
}

QList<json> TestSiglingService::deliver(const json &first)
{
    Collector<json> seen(m_kernel->service(), &ISiglingService::sigSigling);
    // The probe uses a command that a plain member may send to everyone, so it passes the checks
    // that may stop the message before it. Events are handled in the order fired, hence its
    // arrival means the first one has been dealt with.
    const json probe = message("probe", json::object(), kMemberId, "all", 0);
    m_kernel->client()->fire<SiglingEvent>(first);
    m_kernel->client()->fire<SiglingEvent>(probe);
    if (!QTest::qWaitFor(
            [&] { return seen.count() > 0 && std::get<0>(seen.all().last()) == probe; })) {
        // Reached when the probe does not arrive within qWaitFor's default of five seconds. A row
        // that expects delivery then fails on its size check.
        return {};
    }
    QList<json> delivered;
    for (const auto &call : seen.all()) {
        // The probe is filtered out by value, so a message under test must not be equal to it.
        if (std::get<0>(call) != probe) {
            delivered << std::get<0>(call);
        }
    }
    return delivered;
}

void TestSiglingService::receive_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<int>("kills");

    // Rows hold the serialised text, which receive() parses again and later compares with what was
    // delivered.
    auto row = [](const char *name, const json &msg, bool delivered, int kills) {
        QTest::newRow(name) << QByteArray::fromStdString(msg.dump()) << delivered << kills;
    };
    const json request = {{"type", "request"}, {"action", "enable"}};
    const json response = {{"type", "response"}, {"action", "reject"}};

    row("camera request from host", message("require_camera", request, kHostId, kOwnId, 1), true,
        0);
    row("camera request from co-host", message("require_camera", request, kCoHostId, kOwnId, 1),
        true, 0);
    // The same request passes from the host and the co-host but not from a member. The restriction
    // is on requests: a member's answer, a few rows down, is let through.
    row("camera request from member", message("require_camera", request, kMemberId, kOwnId, 1),
        false, 0);
    row("microphone request from member",
        message("require_microphone", request, kMemberId, kOwnId, 1), false, 0);
    row("camera answer from member", message("require_camera", response, kMemberId, kOwnId, 1),
        true, 0);
    row("clarity from stranger",
        message("video_clarity", json{{"type", "request"}, {"action", 3}}, kStrangerId, kOwnId, 1),
        false, 0);
    // The sender's role is not enough: the message is addressed to 7 while the local peer is 12,
    // so it is dropped.
    row("logs from host to another peer",
        message("send_logs", json{{"type", "request"}}, kHostId, kMemberId, 1), false, 0);
    // The text "1" is not accepted in place of the number 1, so this sender does not get the
    // host's rights.
    row("logs from host, id as text",
        message("send_logs", json{{"type", "request"}}, "1", kOwnId, 1), false, 0);
    row("recording permission from host to all",
        message("rec_permission", json{{"ispublic", 1}}, kHostId, "all", 0), true, 0);
    row("recording permission from member",
        message("rec_permission", json{{"ispublic", 1}}, kMemberId, kOwnId, 1), false, 0);
    row("live from member",
        message("LiveUpdate", json{{"peerId", kMemberId}, {"peerName", "m"}}, kMemberId, "all", 0),
        false, 0);
    row("lift share from member", message("LiftScreenShare", json::object(), kMemberId, kOwnId, 1),
        false, 0);
    row("hide video from co-host",
        message("LiftHideNoCamara", json::object(), kCoHostId, kOwnId, 1), true, 0);
    row("focus lock from member",
        message("lock_focus", json{{"FocusStatus", 1}, {"FocusStreamId", "x"}}, kMemberId, "all",
                0),
        false, 0);
    // Sharing and subscribing are open to plain members, unlike the commands in the rows above.
    row("share update from member",
        message("share_update", json{{"ShareStatus", 2}}, kMemberId, "all", 0), true, 0);
    row("subscribe from member", message("subscribe", json{{"status", 1}}, kMemberId, kOwnId, 1),
        true, 0);
    // An accepted kill does two things: it is emitted like other messages and it runs the kill
    // action once. Refused kills, including the one without a FROM, do neither.
    row("kill from host", message("killprocess", json::object(), kHostId, kOwnId, 1), true, 1);
    row("kill from host to all", message("killprocess", json::object(), kHostId, "all", 0), true,
        1);
    row("kill from member", message("killprocess", json::object(), kMemberId, kOwnId, 1), false, 0);
    row("kill without sender", json{{"CMD", "killprocess"}, {"TO", kOwnId}}, false, 0);
    row("kill from host to another peer",
        message("killprocess", json::object(), kHostId, kMemberId, 1), false, 0);
    // Messages without a usable command are passed on unchanged, even an array. Whoever listens to
    // sigSigling must therefore check the shape before reading fields.
    row("command is a number", message(5, json::object(), kMemberId, kOwnId, 1), true, 0);
    row("no command", json{{"BODY", json::object()}, {"FROM", kMemberId}}, true, 0);
    row("not an object", json::array({1, 2}), true, 0);
}

void TestSiglingService::receive()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, delivered);
    QFETCH(int, kills);

    const json msg = json::parse(text.toStdString());
    const QList<json> seen = deliver(msg);
    if (delivered) {
        QCOMPARE(seen.size(), 1);
        QCOMPARE(QByteArray::fromStdString(seen.first().dump()), text);
    } else {
        QVERIFY(seen.isEmpty());
    }
    // No waiting is needed, because deliver() has already seen the probe that was handled after
    // this message.
    QCOMPARE(m_kills.load(), kills);
}

void TestSiglingService::receiveWhileNotJoined()
{
    m_kernel->room()->setJoined(false);
    // The same message raises the count to one in receive(); only the joined flag differs here.
    QVERIFY(deliver(message("killprocess", json::object(), kHostId, kOwnId, 1)).isEmpty());
    QCOMPARE(m_kills.load(), 0);
}

namespace {

// The request frames on the "signalling" channel that reached the server.
QStringList signallingFrames(DevServer &server)
{
    QStringList frames;
    for (const QString &frame : server.receivedFrames()) {
        // With exceptions switched off, a frame that is not JSON yields a discarded value and is
        // skipped instead of ending the test.
        const json value = json::parse(frame.toStdString(), nullptr, false);
        json meta;
        if (JsonRead::get(value, "meta", meta) && JsonRead::text(meta, "channel") == "signalling") {
            // The raw text is kept, not the parsed value, because wire() compares bytes.
            frames << frame;
        }
    }
    return frames;
}

} // namespace

// What goes on the wire, byte for byte, and what the addressee gets.
void TestSiglingService::wire()
{
    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    MeetingClient host;
    MeetingClient member;
    QVERIFY(host.join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Host")));
    QVERIFY(member.join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Member")));
    const uint32_t hostId = host.id();
    const uint32_t memberId = member.id();
    QVERIFY(hostId != 0 && memberId != 0 && hostId != memberId);
    // The host joined first and learns of the member later, so this needs waiting. The member must
    // know the host as well, since incoming commands are judged by the sender's role in the room.
    QTRY_VERIFY(host.room->hasPeer(memberId));
    QVERIFY(member.room->hasPeer(hostId));

    Collector<json> received(member.sigling, &ISiglingService::sigSigling);
    Collector<uint32_t> answers(host.sigling, &ISiglingService::sigSendSiglingRet);
    // Drops the frames from joining, so that exactly the two sends below are counted.
    fixture.server().clearLog();
    host.call([&] {
        host.sigling->sendSigling(QStringLiteral("share_update"), json{{"ShareStatus", 1}});
        host.sigling->sendSiglingTo(QStringLiteral("send_logs"), json{{"type", "request"}},
                                    memberId);
    });
    QTRY_COMPARE(answers.count(), 2);
    QCOMPARE(std::get<0>(answers.at(0)), 0u);
    QTRY_COMPARE(received.count(), 2);

    const QString roomWide
        = QStringLiteral(
              R"({"BODY":{"ShareStatus":1},"CMD":"share_update","FROM":%1,"SCOPE":0,"TO":"all"})")
              .arg(hostId);
    const QString onePeer
        = QStringLiteral(
              R"({"BODY":{"type":"request"},"CMD":"send_logs","FROM":%1,"SCOPE":1,"TO":%2})")
              .arg(hostId)
              .arg(memberId);
    const QStringList frames = signallingFrames(fixture.server());
    QCOMPARE(frames.size(), 2);
    // The body comes first in the sorted frame. The trailing comma pins down where it ends, while
    // the fields after it are left unchecked.
    QVERIFY2(frames.at(0).startsWith(QStringLiteral("{\"body\":") + roomWide + ","),
             qPrintable(frames.at(0)));
    QVERIFY2(frames.at(1).startsWith(QStringLiteral("{\"body\":") + onePeer + ","),
             qPrintable(frames.at(1)));
    QCOMPARE(QString::fromStdString(std::get<0>(received.at(0)).dump()), roomWide);
    QCOMPARE(QString::fromStdString(std::get<0>(received.at(1)).dump()), onePeer);

    // The server names the sender itself: a member cannot pass for the host.
    received.clear();
    Collector<json> hostReceived(host.sigling, &ISiglingService::sigSigling);
    member.call([&] {
        // Goes to the client directly, because the service would fill in the member's own id as
        // FROM. With the sender corrected by the server, this is a lock_focus from a member, which
        // the host's service refuses, so only the probe below is collected.
        member.kernel().client()->signalling(json{{"CMD", "lock_focus"},
                                                  {"BODY", json::object()},
                                                  {"FROM", hostId},
                                                  {"TO", "all"},
                                                  {"SCOPE", 0}},
                                             RequestCallBack());
    });
    member.call([&] { member.sigling->sendSigling(QStringLiteral("probe"), json::object()); });
    QTRY_COMPARE(hostReceived.count(), 1);
    QCOMPARE(JsonRead::text(std::get<0>(hostReceived.at(0)), "CMD"), QStringLiteral("probe"));
}

// The whole process ends on the host's "killprocess" and only then.
void TestSiglingService::killProcessEndsOnlyForHost()
{
    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    MeetingClient host;
    MeetingClient member;
    QVERIFY(host.join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Host")));
    QVERIFY(member.join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Member")));
    const uint32_t hostId = host.id();

    // A separate process is needed because here the kill action really ends the program that
    // receives the command.
    QProcess child;
    QString output;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &child,
                     [&] { output += QString::fromUtf8(child.readAllStandardOutput()); });
    // The child is given the same settings file and room number, which brings it to this server
    // and into the meeting with the other two.
    child.start(QStringLiteral(TALMIRE_MEETINGCHILD),
                {ClientSettings::filePath(), QString::fromLatin1(kDevSeedRoomNum),
                 QStringLiteral("Child")});
    QVERIFY(child.waitForStarted());
    // Matched against all output gathered so far, since a line may arrive in pieces. A line
    // "JOINED 0 14" would give 14 as the child's id.
    const QRegularExpression joined(QStringLiteral("JOINED 0 (\\d+)"));
    QTRY_VERIFY_WITH_TIMEOUT(joined.match(output).hasMatch(), 10000);
    const uint32_t childId = joined.match(output).captured(1).toUInt();
    QTRY_VERIFY(member.room->hasPeer(childId));
    QTRY_VERIFY(host.room->hasPeer(childId));

    // From a member, plainly and forging the host's id, then a harmless probe
    // that shows the two were handled.
    member.call([&] {
        member.sigling->sendSiglingTo(QStringLiteral("killprocess"), json::object(), childId);
        member.kernel().client()->signalling(json{{"CMD", "killprocess"},
                                                  {"BODY", json::object()},
                                                  {"FROM", hostId},
                                                  {"TO", childId},
                                                  {"SCOPE", 1}},
                                             RequestCallBack());
        member.sigling->sendSiglingTo(QStringLiteral("probe"), json::object(), childId);
    });
    QTRY_VERIFY_WITH_TIMEOUT(output.contains(QStringLiteral("SIGLING probe")), 10000);
    // The probe was sent last, so both earlier kills have been handled by now. The child must
    // still be running and must not have printed them, which shows they were refused before being
    // emitted.
    QCOMPARE(child.state(), QProcess::Running);
    QVERIFY(!output.contains(QStringLiteral("SIGLING killprocess")));

    // From the host.
    host.call([&] {
        host.sigling->sendSiglingTo(QStringLiteral("killprocess"), json::object(), childId);
    });
    // The server lives in this thread: wait with the event loop running.
    QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 10000);
    // Collects what the child wrote just before exiting and the signal handler has not yet read.
    output += QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The particular exit code tells an end caused by the command from an ordinary finish, and the
    // check before it rules out a crash.
    QCOMPARE(child.exitCode(), kKillProcessExitCode);
    QVERIFY(output.contains(QStringLiteral("SIGLING killprocess")));
}

// Supplies the event loop that the waiting macros and the in-thread server need, without requiring
// a display.
QTEST_GUILESS_MAIN(TestSiglingService)
#include "tst_siglingservice.moc"
