// The real client program in a meeting while its log cannot be written or
// its log4qt.properties names a destination that never answers: it stays in
// the meeting, the server link is never held, and SIGTERM (or the host's
// "killprocess") ends it in order, its leave seen by the others at once.
// The client reads log4qt.properties next to its own binary, so each row
// runs the program from a folder of its own (links to the built files).
#include "app/app.h"
#include "base/paths.h"
#include "config/clientsettings.h"
#include "devserver/roomapi.h"
#include "devserverfixture.h"
#include "machinefolders.h"
#include "meetingclient.h"
#include "processwait.h"
#include "reportedprocess.h"
#include "silenthost.h"
#include "smalldisk.h"
#include "testslowdown.h"
#include "watchedroom.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

// From its start until the others see it in the meeting.
constexpr int kJoinMs = TestSlowdown::scaled(30000);
// Until what a row waits for in the program's output or the room.
constexpr int kSeenMs = TestSlowdown::scaled(20000);
// From SIGTERM until the program has ended: within its own bounds, well
// before its back-stop.
constexpr int kEndMs = App::kSignalExitLimitSeconds * 1000 - 3000;
// How often the program looks at its log4qt.properties.
constexpr int kWatchMs = 100;
// The disk of the log folder, in the row that fills it.
constexpr qint64 kLogDiskBytes = 4 * 1024 * 1024;
// What a failed check shows of each of the program's outputs: its end.
constexpr int kShownChars = 6000;

const char kHarmless[] = "log4j.logger.extra=DEBUG\n";
const char kFullDevice[] = "log4j.rootLogger=DEBUG, full\n"
                           "log4j.appender.full=org.apache.log4j.FileAppender\n"
                           "log4j.appender.full.File=/dev/full\n"
                           "log4j.appender.full.layout=org.apache.log4j.PatternLayout\n";

QByteArray socketAppender(quint16 port)
{
    return QStringLiteral("log4j.rootLogger=DEBUG, remote\n"
                          "log4j.appender.remote=org.apache.log4j.XMLSocketAppender\n"
                          "log4j.appender.remote.RemoteHost=127.0.0.1\n"
                          "log4j.appender.remote.Port=%1\n")
        .arg(port)
        .toUtf8();
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return false;
    }
    // A later time stamp than the one read, whatever the clock's resolution.
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    return true;
}

// One client program with a machine and a program folder of its own; its
// standard output (the console log) and error kept apart.
class LoggingClient
{
public:
    LoggingClient()
    {
        m_valid = m_machine.isValid() && QDir().mkpath(m_machine.path("bin"))
                  && QDir().mkpath(logFolder())
                  && QFile::setPermissions(logFolder(),
                                           QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool valid() const { return m_valid; }
    QString logFolder() const { return m_machine.logFolder(); }
    QString program() const { return m_machine.path("bin") + QStringLiteral("/talmire"); }
    QString properties() const
    {
        return m_machine.path("bin") + QStringLiteral("/log4qt.properties");
    }

    // The program and what it loads from its folder, linked (or copied) in.
    bool makeProgramFolder()
    {
        const QDir built = QFileInfo(QStringLiteral(TALMIRE_BIN)).dir();
        for (const QString &name : built.entryList(QDir::Files)) {
            const QByteArray from = QFile::encodeName(built.filePath(name));
            const QString to = m_machine.path("bin") + QLatin1Char('/') + name;
            if (::link(from.constData(), QFile::encodeName(to).constData()) != 0
                && !QFile::copy(built.filePath(name), to)) {
                return false;
            }
        }
        return true;
    }

    void writeSettings(const ClientSettings &settings) const
    {
        DevServerFixture::writeClientSettingsFile(m_machine.settingsFile(), settings);
    }

    // With a disk of its own over the log folder when diskBytes is not 0.
    void start(const QString &room, const QString &name, qint64 diskBytes = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        m_machine.addTo(&env);
        env.insert(QString::fromLatin1(App::kQuickJoinEnv), room + QLatin1Char(':') + name);
        env.insert(QStringLiteral("TALMIRE_TEST_LOG_WATCH_MS"), QString::number(kWatchMs));
        m_process.setProcessEnvironment(env);
        if (diskBytes > 0) {
            SmallDisk::start(m_process, logFolder(), diskBytes, program(), {});
        } else {
            m_process.start(program(), QStringList());
        }
    }

    QProcess &process() { return m_process; }
    QByteArray err() { return m_process.err(); }
    QByteArray shown() { return m_process.shown(kShownChars); }

private:
    MachineFolders m_machine;
    bool m_valid = false;
    ReportedProcess m_process{ReportedProcess::Channels::Apart};
};

} // namespace

class tst_AppLogging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logThatFailsLeavesTheMeetingAlone_data();
    void logThatFailsLeavesTheMeetingAlone();
    void silentLogHostHoldsNoMeeting_data();
    void silentLogHostHoldsNoMeeting();

private:
    // The client in the room under name, with properties as its
    // log4qt.properties (and a disk of its own over its log folder when
    // diskBytes is not 0); *id is its peer id there.
    void startInRoom(WatchedRoom &room, LoggingClient &client, const QByteArray &properties,
                     const QString &name, qint64 diskBytes, uint32_t *id);
    // The client, told to end, ends in order: status 0 within its bounds,
    // its leave seen by the others at once.
    void verifyEndsInOrder(WatchedRoom &room, LoggingClient &client, uint32_t id);
};

void tst_AppLogging::initTestCase()
{
    QVERIFY(QFileInfo::exists(QStringLiteral(TALMIRE_BIN)));
}

void tst_AppLogging::startInRoom(WatchedRoom &room, LoggingClient &client,
                                 const QByteArray &properties, const QString &name,
                                 qint64 diskBytes, uint32_t *id)
{
    QVERIFY(room.open());
    QVERIFY(client.valid());
    QVERIFY(client.makeProgramFolder());
    QVERIFY(writeFile(client.properties(), properties));
    client.writeSettings(room.fixture().clientSettings());
    client.start(QString::fromLatin1(kDevSeedRoomNum), name, diskBytes);
    QVERIFY2(QTest::qWaitFor([&] { return room.idOf(name) != 0; }, kJoinMs),
             client.shown().constData());
    *id = room.idOf(name);
}

void tst_AppLogging::verifyEndsInOrder(WatchedRoom &room, LoggingClient &client, uint32_t id)
{
    QVERIFY2(waitForProcessEnd(client.process(), kEndMs), client.shown().constData());
    QVERIFY2(client.process().exitStatus() == QProcess::NormalExit, client.shown().constData());
    QVERIFY2(client.process().exitCode() == 0, client.shown().constData());
    QTRY_VERIFY_WITH_TIMEOUT(room.sawLeave(id), kSeenMs);
}

void tst_AppLogging::logThatFailsLeavesTheMeetingAlone_data()
{
    // The log folder's disk fills in the meeting, or log4qt.properties, read
    // again in it, adds an appender whose File is /dev/full.
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("log folder's disk fills") << true;
    QTest::newRow("/dev/full appender on a re-read") << false;
}

void tst_AppLogging::logThatFailsLeavesTheMeetingAlone()
{
    // A write that fails is told once and dropped: the program stays in the
    // meeting, and SIGTERM ends it in order with its leave, status 0.
    QFETCH(bool, fullDisk);
    QString why;
    if (fullDisk && !SmallDisk::available(&why)) {
        QSKIP(qPrintable(why));
    }
    WatchedRoom room;
    LoggingClient client;
    const QString name = QStringLiteral("Fay");
    uint32_t id = 0;
    startInRoom(room, client, kHarmless, name, fullDisk ? kLogDiskBytes : 0, &id);
    if (QTest::currentTestFailed()) {
        return;
    }

    QByteArray told;
    if (fullDisk) {
        const qint64 pid = client.process().processId();
        QVERIFY(SmallDisk::fill(pid, client.logFolder()));
        told = "(" + QFile::encodeName(client.logFolder()) + "/talmire.log) cannot write: ";
    } else {
        QVERIFY(writeFile(client.properties(), kFullDevice));
        told = "(/dev/full) cannot write: ";
    }
    QVERIFY2(QTest::qWaitFor([&] { return client.err().contains(told); }, kSeenMs),
             client.shown().constData());
    // It stays in the meeting: it sees another participant come and go,
    // logging all the while.
    MeetingClient joe;
    QVERIFY(joe.join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Joe")));
    QVERIFY(joe.leave());
    QVERIFY2(client.process().state() == QProcess::Running, client.shown().constData());
    QVERIFY(room.idOf(name) == id);

    QCOMPARE(::kill(pid_t(client.process().processId()), SIGTERM), 0);
    verifyEndsInOrder(room, client, id);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(client.err().count(told), 1);
}

void tst_AppLogging::silentLogHostHoldsNoMeeting_data()
{
    QTest::addColumn<bool>("reRead");
    QTest::newRow("at start") << false;
    QTest::newRow("on a re-read in the meeting") << true;
}

void tst_AppLogging::silentLogHostHoldsNoMeeting()
{
    // A socket appender whose host never answers holds the log's thread for
    // minutes, and nothing else: at start the program joins promptly; read
    // again in a meeting, the server link goes on (a participant who joins
    // meanwhile is seen: made host, its "killprocess" is obeyed); and the
    // end comes in order, its leave seen at once, within the program's
    // bounds.
    QFETCH(bool, reRead);
    SilentHost host;
    if (!host.silent()) {
        QSKIP("no port on this machine leaves a connect unanswered");
    }
    const int before = host.connecting();
    WatchedRoom room;
    LoggingClient client;
    uint32_t id = 0;
    startInRoom(room, client, reRead ? QByteArray(kHarmless) : socketAppender(host.port()),
                QStringLiteral("Sol"), 0, &id);
    if (QTest::currentTestFailed()) {
        return;
    }
    if (reRead) {
        QVERIFY(writeFile(client.properties(), socketAppender(host.port())));
    }
    QVERIFY2(QTest::qWaitFor([&] { return host.connecting() > before; }, kSeenMs),
             client.shown().constData());

    if (reRead) {
        MeetingClient joe;
        QVERIFY(joe.join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Joe")));
        DevRoomApi(room.fixture().server()).setRole(joe.id(), 1);
        joe.call(
            [&] { joe.sigling->sendSiglingTo(QStringLiteral("killprocess"), json::object(), id); });
        // Its end comes while the one who asked for it is still there.
        QVERIFY2(waitForProcessEnd(client.process(), kEndMs), client.shown().constData());
    } else {
        QCOMPARE(::kill(pid_t(client.process().processId()), SIGTERM), 0);
    }
    verifyEndsInOrder(room, client, id);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY2(client.err().contains("logging: the log's thread is held ("),
             client.shown().constData());
}

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    QCoreApplication app(argc, argv);
    tst_AppLogging test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applogging.moc"
