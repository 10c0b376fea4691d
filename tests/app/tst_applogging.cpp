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
#include "meetingclient.h"
#include "processwait.h"
#include "silenthost.h"
#include "smalldisk.h"
#include "testslowdown.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// From its start until the others see it in the meeting.
constexpr int kJoinMs = TestSlowdown::scaled(30000);
// Until what a row waits for in the program's output or the room.
constexpr int kSeenMs = TestSlowdown::scaled(20000);
// From SIGTERM until the program has ended: within its own bounds, well
// before its back-stop.
constexpr int kEndMs = App::kSignalExitLimitSeconds * 1000 - 3000;
// A participant whose link dropped stays in the room this long: never, as
// far as a row can tell, so only the program's own leave takes it out.
constexpr int kNoGraceMs = 3600 * 1000;
// How often the program looks at its log4qt.properties.
constexpr int kWatchMs = 100;
// The disk of the log folder, in the row that fills it.
constexpr qint64 kLogDiskBytes = 4 * 1024 * 1024;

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
        : m_machine(QDir::tempPath() + QStringLiteral("/c-XXXXXX"))
    {
        for (const char *sub : {"home", "config", "data", "cache", "runtime", "tmp", "bin"}) {
            QDir(m_machine.path()).mkpath(QLatin1String(sub));
        }
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(logFolder());
        QFile::setPermissions(logFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out += m_process.readAllStandardOutput(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err += m_process.readAllStandardError(); });
    }
    ~LoggingClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool valid() const { return m_machine.isValid(); }
    QString path(const char *sub) const
    {
        return m_machine.path() + QLatin1Char('/') + QLatin1String(sub);
    }
    QString logFolder() const
    {
        return path("data") + QStringLiteral("/talmire/talmire/alluser/log");
    }
    QString program() const { return path("bin") + QStringLiteral("/talmire"); }
    QString properties() const { return path("bin") + QStringLiteral("/log4qt.properties"); }

    // The program and what it loads from its folder, linked (or copied) in.
    bool makeProgramFolder()
    {
        const QDir built = QFileInfo(QStringLiteral(TALMIRE_BIN)).dir();
        for (const QString &name : built.entryList(QDir::Files)) {
            const QByteArray from = QFile::encodeName(built.filePath(name));
            const QString to = path("bin") + QLatin1Char('/') + name;
            if (::link(from.constData(), QFile::encodeName(to).constData()) != 0
                && !QFile::copy(built.filePath(name), to)) {
                return false;
            }
        }
        return true;
    }

    void writeSettings(const ClientSettings &settings) const
    {
        const QString file
            = path("data") + QStringLiteral("/talmire/talmire/configs/client_config.ini");
        QDir().mkpath(QFileInfo(file).path());
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(QStringLiteral("/server/api"), settings.apiBase);
        ini.setValue(QStringLiteral("/server/ws"), settings.wsBase);
        ini.setValue(QStringLiteral("/server/caFile"), settings.caFile);
        ini.setValue(QStringLiteral("/app/key"), settings.appKey);
        ini.setValue(QStringLiteral("/app/secret"), settings.appSecret);
    }

    // With a disk of its own over the log folder when diskBytes is not 0.
    void start(const QString &room, const QString &name, qint64 diskBytes = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QPair<const char *, const char *> folders[] = {{"HOME", "home"},
                                                             {"XDG_CONFIG_HOME", "config"},
                                                             {"XDG_DATA_HOME", "data"},
                                                             {"XDG_CACHE_HOME", "cache"},
                                                             {"XDG_RUNTIME_DIR", "runtime"},
                                                             {"TMPDIR", "tmp"}};
        for (const auto &variable : folders) {
            env.insert(QLatin1String(variable.first), path(variable.second));
        }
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
    QByteArray err() { return m_err += m_process.readAllStandardError(); }
    QByteArray out() { return m_out += m_process.readAllStandardOutput(); }
    QByteArray shown()
    {
        return "stderr:\n" + err().right(6000) + "\nstdout:\n" + out().right(6000);
    }

private:
    QTemporaryDir m_machine;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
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
    // The meeting's other participant, and the ids it saw leave.
    struct Meeting
    {
        DevServerFixture fixture;
        std::unique_ptr<MeetingClient> other;
        QList<uint32_t> left;
        QObject watching;
    };
    bool openRoom(Meeting &room);
    static uint32_t idOf(Meeting &room, const QString &name);
};

void tst_AppLogging::initTestCase()
{
    QVERIFY(QFileInfo::exists(QStringLiteral(TALMIRE_BIN)));
}

bool tst_AppLogging::openRoom(Meeting &room)
{
    if (!room.fixture.start()) {
        qWarning("%s", qPrintable(room.fixture.errorString()));
        return false;
    }
    room.fixture.writeClientSettings();
    DevRoomApi(room.fixture.server()).setPeerGrace(kNoGraceMs);
    room.other = std::make_unique<MeetingClient>();
    if (!room.other->join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Olga"))) {
        return false;
    }
    connect(room.other->room, &IRoomService::sigPeerLeave, &room.watching,
            [&room](PeerInfo peer) { room.left.append(peer.id); });
    return true;
}

uint32_t tst_AppLogging::idOf(Meeting &room, const QString &name)
{
    for (const PeerInfo &peer : room.other->room->getPeers()) {
        if (peer.displayname == name) {
            return peer.id;
        }
    }
    return 0;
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
    Meeting room;
    QVERIFY(openRoom(room));
    LoggingClient client;
    QVERIFY(client.valid());
    QVERIFY(client.makeProgramFolder());
    QVERIFY(writeFile(client.properties(), kHarmless));
    client.writeSettings(room.fixture.clientSettings());
    const QString name = QStringLiteral("Fay");
    client.start(QString::fromLatin1(kDevSeedRoomNum), name, fullDisk ? kLogDiskBytes : 0);
    QVERIFY2(QTest::qWaitFor([&] { return idOf(room, name) != 0; }, kJoinMs),
             client.shown().constData());
    const uint32_t id = idOf(room, name);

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
    QVERIFY(idOf(room, name) == id);

    QCOMPARE(::kill(pid_t(client.process().processId()), SIGTERM), 0);
    QVERIFY2(waitForProcessEnd(client.process(), kEndMs), client.shown().constData());
    QVERIFY2(client.process().exitStatus() == QProcess::NormalExit, client.shown().constData());
    QVERIFY2(client.process().exitCode() == 0, client.shown().constData());
    QTRY_VERIFY_WITH_TIMEOUT(room.left.contains(id), kSeenMs);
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
    Meeting room;
    QVERIFY(openRoom(room));
    LoggingClient client;
    QVERIFY(client.valid());
    QVERIFY(client.makeProgramFolder());
    QVERIFY(writeFile(client.properties(),
                      reRead ? QByteArray(kHarmless) : socketAppender(host.port())));
    client.writeSettings(room.fixture.clientSettings());
    const QString name = QStringLiteral("Sol");
    client.start(QString::fromLatin1(kDevSeedRoomNum), name);
    QVERIFY2(QTest::qWaitFor([&] { return idOf(room, name) != 0; }, kJoinMs),
             client.shown().constData());
    const uint32_t id = idOf(room, name);
    if (reRead) {
        QVERIFY(writeFile(client.properties(), socketAppender(host.port())));
    }
    QVERIFY2(QTest::qWaitFor([&] { return host.connecting() > before; }, kSeenMs),
             client.shown().constData());

    if (reRead) {
        MeetingClient joe;
        QVERIFY(joe.join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Joe")));
        DevRoomApi(room.fixture.server()).setRole(joe.id(), 1);
        joe.call(
            [&] { joe.sigling->sendSiglingTo(QStringLiteral("killprocess"), json::object(), id); });
        QVERIFY2(waitForProcessEnd(client.process(), kEndMs), client.shown().constData());
    } else {
        QCOMPARE(::kill(pid_t(client.process().processId()), SIGTERM), 0);
        QVERIFY2(waitForProcessEnd(client.process(), kEndMs), client.shown().constData());
    }
    QVERIFY2(client.process().exitStatus() == QProcess::NormalExit, client.shown().constData());
    QVERIFY2(client.process().exitCode() == 0, client.shown().constData());
    QTRY_VERIFY_WITH_TIMEOUT(room.left.contains(id), kSeenMs);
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
