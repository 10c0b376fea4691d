// A share helper does not outlive its client. The sharer is the real client
// program, driven through its windows by the test driver, sharing its screen
// through the real helper. Killed outright, its helper is told at once by the
// system (the parent-death signal, once for each of the client's threads
// that goes; ended by its alarm a second later at the latest, should leaving
// the channel hang) and the viewer gets no more of the
// share; ended by SIGTERM, SIGINT or SIGHUP, it ends the share as its stop
// button does (the helper ends, the share stream is closed) and exits
// normally.
//
// The viewer is this process: a media engine in the channel (it hosts the
// channel's hub, so the channel outlives the sharer), a second engine that
// publishes a camera, against which the end of the share is measured, and a
// meeting client of the room that sees the streams come and go.

#include "channelwatcher.h"
#include "clientprogram.h"
#include "devserverfixture.h"
#include "meetingclient.h"
#include "testslowdown.h"
#include "uidriverclient.h"

#include "base/paths.h"
#include "config/clientsettings.h"
#include "devserver/roomapi.h"
#include "services/imediaservice.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int kStartMs = TestSlowdown::scaled(60000);
constexpr int kWaitMs = TestSlowdown::scaled(20000);
constexpr int kShareFrames = 5;
// Camera frames that show the channel going on after the share ended.
constexpr int kLaterFrames = 15;
constexpr unsigned kViewerUid = 7;
constexpr unsigned kCameraUid = 8;
// A peer whose link dropped stays in the room this long: a stream closed
// before then was closed by its client.
constexpr int kPeerGraceMs = TestSlowdown::scaled(60000);

// "pid (name) state ppid ...": the name and the parent of a process, and
// whether it still runs (a zombie has ended).
struct ProcessStat
{
    bool running = false;
    QByteArray name;
    qint64 parent = 0;

    static ProcessStat of(qint64 pid)
    {
        ProcessStat stat;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) {
            return stat;
        }
        const QByteArray line = file.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (open < 0 || close < open || rest.size() < 2) {
            return stat;
        }
        stat.name = line.mid(open + 1, close - open - 1);
        stat.running = rest.at(0) != "Z" && rest.at(0) != "X";
        stat.parent = rest.at(1).toLongLong();
        return stat;
    }
};

// The share helper the client started, 0 when there is none.
qint64 helperOf(qint64 client)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) {
            continue;
        }
        const ProcessStat stat = ProcessStat::of(pid);
        if (stat.running && stat.parent == client && stat.name == "ostrevan") {
            return pid;
        }
    }
    return 0;
}

bool ended(qint64 pid)
{
    return !ProcessStat::of(pid).running;
}

// What the sharer's helper wrote into its log file.
QString helperLog(ClientProgram &sharer)
{
    QFile file(sharer.path("data") + QStringLiteral("/talmire/talmire/alluser/log/ostrevan.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class tst_ShareLifetime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedClientTakesItsHelperAlong();
    void terminatedClientEndsItsShare_data();
    void terminatedClientEndsItsShare();

private:
    // Starts a sharer, shares its screen the user's way and waits until the
    // viewer gets the share; the helper's pid goes to *helper.
    void startSharing(ClientProgram &sharer, UiDriverClient &driver, qint64 *helper);

    DevServerFixture m_fixture;
    std::unique_ptr<MeetingClient> m_observer;
    std::unique_ptr<ChannelWatcher> m_viewer;
    std::unique_ptr<ChannelWatcher> m_camera;
    QString m_room;
};

void tst_ShareLifetime::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    DevRoomApi(m_fixture.server()).setPeerGrace(kPeerGraceMs);
    m_room = QString::fromLatin1(kDevSeedRoomNum);

    m_observer = std::make_unique<MeetingClient>();
    QVERIFY(m_observer->join(m_room, QStringLiteral("Vera")));
    const QString channel = m_observer->room->getRoom().channelid;
    QVERIFY(!channel.isEmpty());
    const QByteArray appId = ClientSettings::load().rtcAppId.toUtf8();
    m_viewer = std::make_unique<ChannelWatcher>(appId, kViewerUid);
    m_viewer->join(channel);
    m_camera = std::make_unique<ChannelWatcher>(appId, kCameraUid, ChannelWatcher::Camera::On);
    m_camera->join(channel);
    QTRY_VERIFY_WITH_TIMEOUT(m_viewer->frames(kCameraUid) > 0, kWaitMs);
}

void tst_ShareLifetime::cleanupTestCase()
{
    m_camera.reset();
    m_viewer.reset();
    if (m_observer) {
        m_observer->leave();
    }
    m_observer.reset();
}

void tst_ShareLifetime::startSharing(ClientProgram &sharer, UiDriverClient &driver, qint64 *helper)
{
    QProcessEnvironment extra;
    // This machine's channel hub is in this process's temporary folder.
    extra.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
    UiDriverClient::prepare(&extra, QStringLiteral(TALMIRE_DRIVER_DIR), sharer.path("ui"));
    sharer.writeSettings(m_fixture.clientSettings());
    sharer.start(QStringLiteral(TALMIRE_BIN), m_room, extra);
    QVERIFY(sharer.process().waitForStarted());
    QVERIFY(driver.connectTo(sharer.path("ui")));
    QTRY_VERIFY2_WITH_TIMEOUT(sharer.inMeeting(), qPrintable(sharer.output().right(4000)),
                              kStartMs);

    // The toolbar shows while the mouse moves over the meeting window and
    // hides once it rests, which a slow start lets happen before this point.
    // The row before left the pointer at the centre of its own window, where
    // this one stands too, and a hover to where the pointer already is moves
    // nothing: each try comes from elsewhere in the window.
    const auto shareButtonShown = [&] {
        if (driver.visible({{"name", "btn_share_screen"}})) {
            return true;
        }
        const QRect frame = driver.windowRect(QStringLiteral("MeetingWidget"));
        if (!frame.isEmpty()) {
            QCursor::setPos(QGuiApplication::primaryScreen(),
                            frame.topLeft() + QPoint(frame.width() / 4, frame.height() / 3));
        }
        driver.ok({{"cmd", "hover"}, {"class", "MeetingWidget"}});
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shareButtonShown(), kWaitMs);
    QVERIFY(driver.ok({{"cmd", "click"}, {"name", "btn_share_screen"}}));
    QTRY_VERIFY_WITH_TIMEOUT(driver.visible({{"name", "btn_start_share"}}), kWaitMs);
    QVERIFY(driver.ok({{"cmd", "click"}, {"name", "btn_start_share"}}));

    const unsigned shareUid = sharer.uid() + IMediaService::kShareUidOffset;
    QTRY_VERIFY2_WITH_TIMEOUT(m_viewer->frames(shareUid) >= kShareFrames,
                              qPrintable(sharer.output().right(4000)), kWaitMs);
    *helper = helperOf(sharer.process().processId());
    QVERIFY(*helper > 0);
}

void tst_ShareLifetime::killedClientTakesItsHelperAlong()
{
    ClientProgram sharer(QStringLiteral("Kim"), 1);
    UiDriverClient driver;
    qint64 helper = 0;
    startSharing(sharer, driver, &helper);
    if (QTest::currentTestFailed()) {
        return;
    }
    const unsigned shareUid = sharer.uid() + IMediaService::kShareUidOffset;

    QVERIFY(::kill(pid_t(sharer.process().processId()), SIGKILL) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(ended(helper), kWaitMs);
    // Ended by the signal the system sent when its client went, not by
    // anything that noticed later.
    // (The test's failure message is cut short: the log's end is what tells.)
    QTRY_VERIFY2_WITH_TIMEOUT(
        helperLog(sharer).contains(QStringLiteral("signal %1 - the share ends").arg(SIGTERM)),
        qPrintable(helperLog(sharer).right(600)), kWaitMs);

    // The share left the channel; the camera goes on, the share does not.
    QTRY_VERIFY_WITH_TIMEOUT(m_viewer->left(shareUid), kWaitMs);
    const int shareFrames = m_viewer->frames(shareUid);
    const int cameraFrames = m_viewer->frames(kCameraUid);
    QTRY_VERIFY_WITH_TIMEOUT(m_viewer->frames(kCameraUid) >= cameraFrames + kLaterFrames, kWaitMs);
    QCOMPARE(m_viewer->frames(shareUid), shareFrames);
    QTRY_VERIFY_WITH_TIMEOUT(sharer.process().state() == QProcess::NotRunning, kWaitMs);
}

void tst_ShareLifetime::terminatedClientEndsItsShare_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");

    QTest::newRow("SIGTERM") << int(SIGTERM) << "Tess";
    QTest::newRow("SIGINT") << int(SIGINT) << "Ines";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "Hugo";
}

void tst_ShareLifetime::terminatedClientEndsItsShare()
{
    QFETCH(int, signal);
    QFETCH(QString, name);

    ClientProgram sharer(name, 1);
    UiDriverClient driver;
    qint64 helper = 0;
    startSharing(sharer, driver, &helper);
    if (QTest::currentTestFailed()) {
        return;
    }
    const uint32_t sharerId = sharer.uid();
    const unsigned shareUid = sharerId + IMediaService::kShareUidOffset;
    const QString shareStream = IMediaService::screenShareStreamId(sharerId);

    // What the room shows of the sharer, in order.
    QStringList seen;
    QObject watching;
    connect(m_observer->media, &IMediaService::sigStreamInfoUpdate, &watching,
            [&](TmStreamInfo::StreamEvent type, TmStreamInfo info) {
                if (type == TmStreamInfo::StreamClosed && info.streamId == shareStream) {
                    seen << QStringLiteral("share closed");
                }
            });
    connect(m_observer->room, &IRoomService::sigPeerLeave, &watching, [&](PeerInfo peer) {
        if (peer.id == sharerId) {
            seen << QStringLiteral("sharer left");
        }
    });

    QVERIFY(::kill(pid_t(sharer.process().processId()), signal) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(sharer.process().state() == QProcess::NotRunning, kWaitMs);
    QCOMPARE(sharer.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sharer.process().exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(ended(helper), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_viewer->left(shareUid), kWaitMs);
    // Closed by the client before it went, not dropped with its link.
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), kWaitMs);
    QCOMPARE(seen.first(), QStringLiteral("share closed"));
    QVERIFY2(sharer.output().contains(QStringLiteral("signal %1 received").arg(signal)),
             qPrintable(sharer.output().right(4000)));
}

int main(int argc, char **argv)
{
    setApplicationIdentity();
    QApplication app(argc, argv);
    tst_ShareLifetime test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharelifetime.moc"
