// The test switch's quick join (TALMIRE_TEST_QUICK_JOIN) opens the meeting
// over the start window, as a quick join from it does, also when the join is
// answered before the sign-in that brings the start window. It ends the program
// when its input says "leave" or ends, whichever window the program is on: in
// the meeting; still leaving a meeting that was ended for everybody; back on
// the start window after that; removed by the host; after its reconnect gave
// up. scripts/run's simulated participants rely on it to end with the client.
// The client is the real program, on a machine of its own; the development
// server runs in this process, which does to the client what the host or the
// network would.
#include "clientprogram.h"
#include "devserverfixture.h"

#include "base/paths.h"
#include "devserver/roomapi.h"

#include <QApplication>
#include <QSettings>
#include <QtTest>

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 15000;
// The client gives a meeting up after 25 s without its server, then closes
// the window a second later.
constexpr int kGiveUpMs = 60000;
// A window still waiting for its leave's answer closes after 5 s at the latest.
constexpr int kEndMs = 20000;

const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);

} // namespace

class tst_AppQuickJoin : public QObject
{
    Q_OBJECT

public:
    enum State { InMeeting, LeavingEndedMeeting, StartWindowAfterEnd, Removed, ReconnectGaveUp };
    Q_ENUM(State)
    enum Input { LeaveLine, EndOfInput };
    Q_ENUM(Input)

private slots:
    void initTestCase();
    void cleanup();
    void inputEndsTheProgram_data();
    void inputEndsTheProgram();
    void meetingOpensOverTheStartWindow();

private:
    DevPeer *peerNamed(const QString &name);

    DevServerFixture m_fixture;
};

void tst_AppQuickJoin::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

void tst_AppQuickJoin::cleanup()
{
    m_fixture.server().clearFaults();
    m_fixture.server().setAcceptConnections(true);
}

DevPeer *tst_AppQuickJoin::peerNamed(const QString &name)
{
    DevRoom *room = DevRoomApi(m_fixture.server()).room(kRoom);
    if (!room) {
        return nullptr;
    }
    for (DevPeer &peer : room->peers) {
        if (peer.displayname == name) {
            return &peer;
        }
    }
    return nullptr;
}

void tst_AppQuickJoin::inputEndsTheProgram_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<Input>("input");
    QTest::addColumn<QString>("name");

    QTest::newRow("in the meeting, leave") << InMeeting << LeaveLine << "Ida";
    QTest::newRow("in the meeting, end of input") << InMeeting << EndOfInput << "Ike";
    QTest::newRow("still leaving the meeting ended for everybody")
        << LeavingEndedMeeting << EndOfInput << "Lea";
    QTest::newRow("start window after the end, leave") << StartWindowAfterEnd << LeaveLine << "Sam";
    QTest::newRow("start window after the end, end of input")
        << StartWindowAfterEnd << EndOfInput << "Sue";
    QTest::newRow("removed by the host") << Removed << EndOfInput << "Rex";
    QTest::newRow("reconnect gave up") << ReconnectGaveUp << EndOfInput << "Ray";
}

void tst_AppQuickJoin::inputEndsTheProgram()
{
    QFETCH(State, state);
    QFETCH(Input, input);
    QFETCH(QString, name);

    ClientProgram client(name, 1);
    client.writeSettings(m_fixture.clientSettings());
    client.start(QStringLiteral(TALMIRE_BIN), kRoom);
    QVERIFY(client.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(client.inMeeting() && peerNamed(name),
                              qPrintable(client.output().right(4000)), kStartMs);
    const DevPeer peer = *peerNamed(name);
    DevRoomApi api(m_fixture.server());

    switch (state) {
    case InMeeting:
        break;
    case LeavingEndedMeeting:
        // The leave is never answered: the window waits for it.
        m_fixture.server().setFault(QStringLiteral("leaveRoom"), {WsFaultKind::NoAnswer});
        api.pushToRoom(kRoom, json{{"type", "CMD_ALL_CLOSE"}});
        QTRY_VERIFY2_WITH_TIMEOUT(
            client.output().contains(QStringLiteral("the meeting was ended for everybody")),
            qPrintable(client.output().right(4000)), kStepMs);
        break;
    case StartWindowAfterEnd:
        api.pushToRoom(kRoom, json{{"type", "CMD_ALL_CLOSE"}});
        QTRY_VERIFY2_WITH_TIMEOUT(
            client.output().contains(QStringLiteral("the meeting window closes")),
            qPrintable(client.output().right(4000)), kStepMs);
        QVERIFY(client.output().contains(QStringLiteral("App: showing the start window")));
        break;
    case Removed:
        // What the host's removal does on the server.
        api.pushToRoom(kRoom,
                       json{{"type", "CMD_PEER_OUT"}, {"peer", peer.toJson(api.room(kRoom)->id)}});
        api.removePeer(peer.id);
        QTRY_VERIFY2_WITH_TIMEOUT(
            client.output().contains(QStringLiteral("the host removed this user from the room")),
            qPrintable(client.output().right(4000)), kStepMs);
        break;
    case ReconnectGaveUp:
        // The link drops and the server takes no new one.
        m_fixture.server().setAcceptConnections(false);
        m_fixture.server().dropConnection(peer.connection);
        QTRY_VERIFY2_WITH_TIMEOUT(
            client.output().contains(QStringLiteral("the meeting window closes")),
            qPrintable(client.output().right(4000)), kGiveUpMs);
        QVERIFY(client.output().contains(QStringLiteral("App: showing the start window")));
        break;
    }

    if (input == LeaveLine) {
        client.leave();
    } else {
        client.process().closeWriteChannel();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(client.process().state() == QProcess::NotRunning,
                              qPrintable(client.output().right(4000)), kEndMs);
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
}

// The start-up renewal of a saved sign-in is held until the join has been
// answered: the start window it brings still goes beneath the meeting window,
// which a window shown later would cover.
void tst_AppQuickJoin::meetingOpensOverTheStartWindow()
{
    ClientProgram client(QStringLiteral("Ora"), 1);
    client.writeSettings(m_fixture.clientSettings());
    {
        QSettings file(client.settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("/auth/token"), QStringLiteral("saved-sign-in"));
        file.setValue(QStringLiteral("/auth/expr"), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    }
    HttpFault held;
    held.kind = HttpFaultKind::Hold;
    held.count = 1;
    HttpServer &http = m_fixture.server().http();
    http.setFault(QStringLiteral("/api/auth/refresh"), held);
    client.start(QStringLiteral(TALMIRE_BIN), kRoom);
    QVERIFY(client.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(
        client.output().contains(QStringLiteral("App: test quick join answered 0"))
            && http.heldCount() == 1,
        qPrintable(client.output().right(4000)), kStartMs);
    QCOMPARE(http.releaseHeld(), 1);

    const QString meetingShown = QStringLiteral("App: showing the meeting window");
    QTRY_VERIFY2_WITH_TIMEOUT(client.output().contains(meetingShown),
                              qPrintable(client.output().right(4000)), kStepMs);
    const QString output = client.output();
    const int startWindow = output.indexOf(QStringLiteral("App: showing the start window"));
    QVERIFY2(startWindow >= 0 && startWindow < output.indexOf(meetingShown),
             qPrintable(output.right(4000)));

    client.leave();
    QTRY_VERIFY2_WITH_TIMEOUT(client.process().state() == QProcess::NotRunning,
                              qPrintable(client.output().right(4000)), kEndMs);
    QCOMPARE(client.process().exitCode(), 0);
}

int main(int argc, char **argv)
{
    setApplicationIdentity();
    QApplication app(argc, argv);
    tst_AppQuickJoin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appquickjoin.moc"
