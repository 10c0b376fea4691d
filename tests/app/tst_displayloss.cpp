// A display that goes away (its X server ends or dies) while a program works
// on it: Qt ends the program by exit(1) from inside its event loop. The
// client in a meeting still leaves it at once, removes its sockets and ends
// its log; the share helper, sharing, stops its capture and leaves the
// channel at once, without a crash. Each program gets an X server of the
// test's own, which the row ends.
#include "app/app.h"
#include "base/paths.h"
#include "channelwatcher.h"
#include "config/clientsettings.h"
#include "devserver/roomapi.h"
#include "devserverfixture.h"
#include "machinefolders.h"
#include "platform/rtc/hublink.h"
#include "processscan.h"
#include "processwait.h"
#include "reportedprocess.h"
#include "scopedvariable.h"
#include "screenshare/sharemailbox.h"
#include "socketfolders.h"
#include "testslowdown.h"
#include "uidriverclient.h"
#include "watchedroom.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace agora::rtc;

namespace {

constexpr int kDisplayStartMs = TestSlowdown::scaled(20000);
constexpr int kInMeetingMs = TestSlowdown::scaled(30000);
constexpr int kSharingMs = TestSlowdown::scaled(20000);
// The others see the program leave within this of its display's end: its
// own leave, never the server's grace or the hub's loss of a member.
constexpr int kLeaveSeenMs = TestSlowdown::scaled(5000);
// The program has ended within this of its display's end.
constexpr int kEndMs = TestSlowdown::scaled(15000);
// Qt's status for a display that went away.
constexpr int kLostDisplayStatus = 1;
constexpr int kShownChars = 8000;
constexpr int kHelperUid = 1042;
constexpr int kFramesBeforeLoss = 5;
const char kAppId[] = "fedcba98765432100123456789abcdef";
// The one output of Xvfb, after which Qt names its screen.
const char kXvfbScreen[] = "screen";

// Whether the log ends with its STOP banner: only the banner's own lines
// (each with its frame of '#') follow the STOP line.
bool endsWithStop(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).contains("STOP")) {
            return true;
        }
        if (!lines.at(i).contains('#')) {
            return false;
        }
    }
    return false;
}

// The rows of a test by how the display goes: the signal its server gets.
void addDisplayEndRows()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("X server killed") << int(SIGKILL);
    QTest::newRow("X server ended") << int(SIGTERM);
}

// An X server of the row's own, on the first free display.
class OwnDisplay
{
public:
    ~OwnDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    bool start()
    {
        // Only who holds the cookie may connect: the programs of the row.
        if (!m_authorityDir.isValid() || !writeAuthority()) {
            return false;
        }
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"),
                        authorityFile(), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(kDisplayStartMs)) {
            return false;
        }
        // It writes its number once it takes connections.
        QByteArray written;
        const bool ready = QTest::qWaitFor(
            [&] {
                written += m_server.readAllStandardOutput();
                return written.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            kDisplayStartMs);
        bool number = false;
        written.trimmed().toInt(&number);
        if (!ready || !number) {
            return false;
        }
        m_name = QLatin1Char(':') + QString::fromLatin1(written.trimmed());
        return true;
    }

    QString name() const { return m_name; }
    QString errors() { return QString::fromLocal8Bit(m_server.readAllStandardError()); }

    // The display goes away: its server ends (SIGTERM) or dies (SIGKILL).
    bool end(int signal)
    {
        return ::kill(pid_t(m_server.processId()), signal) == 0
               && waitForProcessEnd(m_server, kDisplayStartMs);
    }

    // What a program on it needs in its environment.
    void addTo(QProcessEnvironment *environment) const
    {
        environment->insert(QStringLiteral("DISPLAY"), m_name);
        environment->insert(QStringLiteral("XAUTHORITY"), authorityFile());
        environment->insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment->insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    }

private:
    QString authorityFile() const { return m_authorityDir.filePath(QStringLiteral("auth")); }

    // One entry for any display (an empty display number matches every
    // one), so that it is written before the server picks its number.
    bool writeAuthority() const
    {
        const auto counted = [](const QByteArray &bytes) {
            return QByteArray(1, char(bytes.size() >> 8)) + char(bytes.size() & 0xff) + bytes;
        };
        QByteArray cookie(kCookieBytes, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(cookie.data()),
                                              kCookieBytes / 4);
        const QByteArray entry = QByteArray("\xff\xff", 2) + counted(QByteArray())
                                 + counted(QByteArray()) + counted("MIT-MAGIC-COOKIE-1")
                                 + counted(cookie);
        QFile file(authorityFile());
        return file.open(QIODevice::WriteOnly)
               && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
               && file.write(entry) == entry.size();
    }

    static constexpr int kCookieBytes = 16;

    QTemporaryDir m_authorityDir;
    QProcess m_server;
    QString m_name;
};

// A client program on a machine of its own (home, data, runtime and
// temporary folder: short, since its sockets live in it), pointed at the
// development server, joining the seeded room at its start, on a display.
class ClientMachine
{
public:
    enum class Driven { No, Yes };

    ClientMachine(const DevServerFixture &fixture, const OwnDisplay &display,
                  Driven driven = Driven::No)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_machine.addTo(&m_env);
        display.addTo(&m_env);
        if (driven == Driven::Yes) {
            UiDriverClient::prepare(&m_env, QStringLiteral(TALMIRE_DRIVER_DIR), driverSocket());
        }
        DevServerFixture::writeClientSettingsFile(m_machine.settingsFile(),
                                                  fixture.clientSettings());
        QSettings file(m_machine.settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("/rtc/appId"), QString::fromLatin1(kAppId));
    }

    ~ClientMachine()
    {
        const QByteArray helper = log("ostrevan.log");
        if (QTest::currentTestFailed() && !helper.isEmpty()) {
            qWarning().noquote() << "its share helper's log:\n"
                                        + QString::fromUtf8(helper.right(kShownChars));
        }
    }

    bool isValid() const { return m_machine.isValid() && m_driverDir.isValid(); }
    QString folder(const char *sub) const { return m_machine.path(sub); }
    QString hubFolder() const { return folder("tmp") + QLatin1Char('/') + HubLink::folderName(); }
    // The test driver's socket: not the program's, and out of its machine.
    QString driverSocket() const { return m_driverDir.filePath(QStringLiteral("ui")); }
    ReportedProcess &client() { return m_client; }

    void start(const QString &name)
    {
        m_name = name;
        QProcessEnvironment env = m_env;
        env.insert(QString::fromLatin1(App::kQuickJoinEnv),
                   QString::fromLatin1(kDevSeedRoomNum) + QLatin1Char(':') + name);
        m_client.setProcessEnvironment(env);
        m_client.start(QStringLiteral(TALMIRE_BIN), QStringList());
    }

    QByteArray log(const char *name = "talmire.log") const
    {
        QFile file(m_machine.logFolder() + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // What a failed check shows: the end of the log.
    QByteArray shown() const { return log().right(kShownChars); }

    // In the meeting, as the log and the room have it; *id is its peer id
    // there.
    bool inMeeting(const WatchedRoom &room, uint32_t *id)
    {
        static const QRegularExpression join(
            QStringLiteral("QAgoraSDKSignal::join \"([^\"]*)\" (\\d+)"));
        const QByteArray text = log();
        const QRegularExpressionMatch joined = join.match(QString::fromUtf8(text));
        if (!text.contains("login room sucess") || !text.contains("MeetingWidget: window")
            || !joined.hasMatch()) {
            return false;
        }
        m_channel = joined.captured(1);
        m_engineUid = joined.captured(2).toUInt();
        *id = room.idOf(m_name);
        return *id != 0;
    }
    QString channel() const { return m_channel; }
    unsigned int engineUid() const { return m_engineUid; }

    // The client has ended within kEndMs of since (or has ended, for an
    // invalid one): with Qt's status for a lost display, its log ended, no
    // sanitizer report, no socket of its machine left, nothing of it
    // running (its helper included).
    void verifyEndedAfter(const QElapsedTimer &since)
    {
        const int left = since.isValid() ? kEndMs - int(since.elapsed()) : 0;
        QVERIFY2(waitForProcessEnd(m_client, qMax(left, 0)), shown().constData());
        QVERIFY2(m_client.exitStatus() == QProcess::NormalExit, shown().constData());
        QCOMPARE(m_client.exitCode(), kLostDisplayStatus);
        QVERIFY2(!m_client.output().contains(QLatin1String("Sanitizer")),
                 qPrintable(m_client.output().right(kShownChars)));
        const QByteArray text = log();
        QVERIFY2(text.contains("X11 connection broke"), shown().constData());
        QVERIFY2(endsWithStop(text), shown().constData());
        const QStringList sockets = socketsIn(m_machine.path());
        QVERIFY2(sockets.isEmpty(), qPrintable(sockets.join(QLatin1Char(' '))));
        const QByteArray home = "HOME=" + QFile::encodeName(folder("home"));
        QTRY_COMPARE_WITH_TIMEOUT(ProcessScan::processesWith({home}), QList<qint64>(), kEndMs);
    }

private:
    MachineFolders m_machine;
    QTemporaryDir m_driverDir{QDir::tempPath() + QStringLiteral("/d-XXXXXX")};
    QProcessEnvironment m_env;
    ReportedProcess m_client;
    QString m_name;
    QString m_channel;
    unsigned int m_engineUid = 0;
};

} // namespace

class tst_DisplayLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clientInAMeetingLeaves_data();
    void clientInAMeetingLeaves();
    void sharingClientLeaves();
    void sharingHelperLeaves_data();
    void sharingHelperLeaves();
};

void tst_DisplayLoss::initTestCase()
{
    QVERIFY(QFile::exists(QStringLiteral(TALMIRE_BIN)));
    QVERIFY(QFile::exists(QStringLiteral(TALMIRE_OSTREVAN)));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(), "no Xvfb");
}

void tst_DisplayLoss::clientInAMeetingLeaves_data()
{
    addDisplayEndRows();
}

// The others see the client leave at once (the server keeps a participant
// whose link dropped for longer than the row waits); it ends with Qt's
// status, its single-instance and hub sockets gone, its log ended, nothing
// of it left running.
void tst_DisplayLoss::clientInAMeetingLeaves()
{
    QFETCH(int, signal);

    WatchedRoom room;
    QVERIFY(room.open());

    OwnDisplay display;
    QVERIFY2(display.start(), qPrintable(display.errors()));
    ClientMachine machine(room.fixture(), display);
    QVERIFY(machine.isValid());
    machine.start(QStringLiteral("Dana"));
    uint32_t id = 0;
    QVERIFY2(QTest::qWaitFor([&] { return machine.inMeeting(room, &id); }, kInMeetingMs),
             machine.shown().constData());
    // Both of its sockets are there to be left: the single-instance server's
    // and the hub its engine hosts for the meeting's channel.
    QTRY_VERIFY2_WITH_TIMEOUT(socketsIn(machine.folder("runtime")).size() == 1
                                  && socketsIn(machine.hubFolder()).size() == 1,
                              machine.shown().constData(), kInMeetingMs);

    QElapsedTimer sinceLoss;
    QVERIFY(display.end(signal));
    sinceLoss.start();
    QTRY_VERIFY2_WITH_TIMEOUT(room.sawLeave(id), machine.shown().constData(), kLeaveSeenMs);
    machine.verifyEndedAfter(sinceLoss);
}

// Sharing its screen, the client loses the display it shares: the share's
// participant leaves the channel at once too, not dropped with the hub that
// the client's engine hosts (the client ends its helper before its engine
// leaves), and nothing of the client or its helper is left.
void tst_DisplayLoss::sharingClientLeaves()
{
    WatchedRoom room;
    QVERIFY(room.open());

    OwnDisplay display;
    QVERIFY2(display.start(), qPrintable(display.errors()));
    ClientMachine machine(room.fixture(), display, ClientMachine::Driven::Yes);
    QVERIFY(machine.isValid());
    machine.start(QStringLiteral("Sam"));
    uint32_t id = 0;
    QVERIFY2(QTest::qWaitFor([&] { return machine.inMeeting(room, &id); }, kInMeetingMs),
             machine.shown().constData());
    UiDriverClient driver;
    QVERIFY(driver.connectTo(machine.driverSocket()));
    // The toolbar shows while the mouse moves over the meeting window.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     driver.ok({{"cmd", "hover"}, {"class", "MeetingWidget"}});
                     return driver.visible({{"name", "btn_share_screen"}});
                 },
                 kSharingMs),
             machine.shown().constData());
    QVERIFY(driver.ok({{"cmd", "click"}, {"name", "btn_share_screen"}}));
    QTRY_VERIFY2_WITH_TIMEOUT(driver.visible({{"name", "btn_start_share"}}),
                              machine.shown().constData(), kSharingMs);
    QVERIFY(driver.ok({{"cmd", "click"}, {"name", "btn_start_share"}}));

    // The test's engine meets the client's and its helper's in the client's
    // temporary folder.
    const unsigned int shareUid = machine.engineUid() + ScreenCaptureController::kShareUidOffset;
    {
        ScopedVariable temporary("TMPDIR", QFile::encodeName(machine.folder("tmp")));
        ChannelWatcher watcher(kAppId);
        watcher.join(machine.channel());
        QTRY_VERIFY2_WITH_TIMEOUT(watcher.frames(shareUid) >= kFramesBeforeLoss,
                                  machine.shown().constData(), kSharingMs);

        QElapsedTimer sinceLoss;
        QVERIFY(display.end(SIGKILL));
        sinceLoss.start();
        QTRY_VERIFY2_WITH_TIMEOUT(watcher.leftAs(shareUid) >= 0, machine.shown().constData(),
                                  kLeaveSeenMs);
        QVERIFY2(watcher.leftAs(shareUid) == int(USER_OFFLINE_QUIT), machine.shown().constData());
        QTRY_VERIFY2_WITH_TIMEOUT(room.sawLeave(id), machine.shown().constData(), kLeaveSeenMs);
        QVERIFY2(waitForProcessEnd(machine.client(), kEndMs - int(sinceLoss.elapsed())),
                 machine.shown().constData());
    }
    // The watcher, gone, hosts no hub in the client's folder any more.
    machine.verifyEndedAfter(QElapsedTimer());
}

void tst_DisplayLoss::sharingHelperLeaves_data()
{
    addDisplayEndRows();
}

// The helper shares its display's screen into a channel the test watches; the
// display goes: the watcher sees the share's participant leave (not drop) at
// once, and the helper ends with Qt's status, its log ended, no crash.
void tst_DisplayLoss::sharingHelperLeaves()
{
    QFETCH(int, signal);

    // The same folders as the helper, and the engine's account that it takes
    // from the client settings file.
    const QString settingsFile = ClientSettings::filePath();
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("/rtc/appId"), QString::fromLatin1(kAppId));
    }
    const QString logName = logPath() + QStringLiteral("ostrevan.log");
    QFile::remove(logName);
    const auto log = [&logName] {
        QFile file(logName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto shown = [&log] { return log().right(kShownChars); };

    OwnDisplay display;
    QVERIFY2(display.start(), qPrintable(display.errors()));

    const QString channel = QStringLiteral("lost-%1-%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QTest::currentDataTag() ? qHash(QTest::currentDataTag()) : 0);
    const QString key = ShareMailbox::makeKey(channel, kHelperUid - 1000);
    ShareMailbox mailbox(key);
    QVERIFY(mailbox.create());
    ChannelWatcher watcher(kAppId);
    watcher.join(channel);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    display.addTo(&env);
    ReportedProcess helper;
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(TALMIRE_OSTREVAN),
                 {"-s", key, "-r", channel, "-u", QString::number(kHelperUid), "-d",
                  QString::fromLatin1(kXvfbScreen), "-t", "0"});
    QVERIFY(helper.waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(watcher.present(kHelperUid), shown().constData(), kSharingMs);
    QTRY_VERIFY2_WITH_TIMEOUT(watcher.frames(kHelperUid) >= kFramesBeforeLoss, shown().constData(),
                              kSharingMs);

    QElapsedTimer sinceLoss;
    QVERIFY(display.end(signal));
    sinceLoss.start();
    QTRY_VERIFY2_WITH_TIMEOUT(watcher.leftAs(kHelperUid) >= 0, shown().constData(), kLeaveSeenMs);
    QCOMPARE(watcher.leftAs(kHelperUid), int(USER_OFFLINE_QUIT));
    QVERIFY2(waitForProcessEnd(helper, kEndMs - int(sinceLoss.elapsed())), shown().constData());
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit, qPrintable(helper.output()));
    QCOMPARE(helper.exitCode(), kLostDisplayStatus);
    QVERIFY2(!helper.output().contains(QLatin1String("Sanitizer")),
             qPrintable(helper.output().right(kShownChars)));
    QVERIFY2(endsWithStop(log()), shown().constData());
}

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    QCoreApplication app(argc, argv);
    tst_DisplayLoss test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_displayloss.moc"
