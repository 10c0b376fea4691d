// The real client program as a child process: a second copy of the same
// profile is refused by the running one, shows nothing and leaves the per-user
// configuration alone, while a copy of another profile runs beside it; and the
// start-up reaches its first window whatever the server answers; ended by a
// signal while its GUI thread hangs, it still ends; hung up in a meeting (its
// terminal closed), it leaves and ends in order. Whatever names its home
// (a relative HOME or XDG_DATA_HOME, or no HOME at all), it keeps its log and
// settings in that one folder.
#include "app/app.h"
#include "base/paths.h"
#include "config/clientsettings.h"
#include "config/quserconfig.h"
#include "consoleprocess.h"
#include "devserver/roomapi.h"
#include "devserverfixture.h"
#include "logwatch.h"
#include "machinefolders.h"
#include "processwait.h"
#include "reportedprocess.h"
#include "scopedvariable.h"
#include "socketfolders.h"
#include "testslowdown.h"
#include "userdatabase.h"
#include "watchedroom.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Bounds of the waits for the copies of the program; each wait ends as soon
// as what it waits for is there.
// From its start until it asks its server for the first time.
constexpr int kFirstRequestMs = TestSlowdown::scaled(20000);
// Until a copy ends: a refused one, or one whose sign-in failed (it builds its
// start window, which takes the exit).
constexpr int kEndMs = TestSlowdown::scaled(30000);
// What a failed row shows of a copy's log and terminal: their end.
constexpr int kShownOutputChars = 12000;

// A copy of the program whose standard input and output are an ordinary pipe
// (ReportedProcess), or, with a console, that console (null when it cannot be made).
std::unique_ptr<QProcess> makeCopy(std::optional<ConsoleProcess::Console> console,
                                   ConsoleProcess **made)
{
    *made = nullptr;
    if (!console) {
        return std::make_unique<ReportedProcess>();
    }
    auto process = std::make_unique<ConsoleProcess>(*console);
    if (!process->isValid()) {
        return nullptr;
    }
    *made = process.get();
    return process;
}

// Accepts connections and, unless told to answer, never does: the client's
// start-up sign-in waits until the test lets it go.
class TestServer : public QObject
{
public:
    explicit TestServer(QByteArray answer = QByteArray())
        : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                held.append(socket);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }

    QString apiBase() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    QString wsBase() const
    {
        return QStringLiteral("ws://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    // Lets the held requests go: each, and every later one, is refused by an
    // answer, which the client reads at once. A request whose connection is
    // dropped unanswered is sent again by the client's network layer, and on
    // a loaded machine that retry can wait for the client's own time-out.
    void release()
    {
        m_answer = QByteArrayLiteral(
            "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        for (QTcpSocket *socket : qAsConst(held)) {
            serve(socket);
        }
    }

    QList<QTcpSocket *> held;
    int answered = 0;

private:
    // Every request gets the same answer, once its head is in; a held one
    // stays in the socket.
    void serve(QTcpSocket *socket)
    {
        if (m_answer.isEmpty()) {
            return;
        }
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        while (buffer.contains("\r\n\r\n")) {
            buffer.remove(0, buffer.indexOf("\r\n\r\n") + 4);
            ++answered;
            socket->write(m_answer);
        }
    }

    QTcpServer m_server;
    QByteArray m_answer;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A profile of its own: HOME and the XDG data and configuration folders.
// The runtime folder stays shared, as it is for one user on one machine.
class Profile
{
public:
    Profile()
    {
        const QString root = m_dir.path();
        for (const char *sub : {"home", "data", "config", "cache"}) {
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        }
        m_env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    }

    // Runs fn with this profile's folders in the test's own environment.
    template<typename Fn>
    auto within(Fn fn)
    {
        QHash<QString, QByteArray> saved;
        for (const QString &name : m_env.keys()) {
            saved.insert(name, qgetenv(name.toLocal8Bit()));
            qputenv(name.toLocal8Bit(), m_env.value(name).toLocal8Bit());
        }
        auto result = fn();
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            qputenv(it.key().toLocal8Bit(), it.value());
        }
        return result;
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : m_env.keys()) {
            env.insert(name, m_env.value(name));
        }
        return env;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

// The client settings file at path (by default, where this process's client
// would read it) points at server.
void pointAt(const TestServer &server, const QString &path = ClientSettings::filePath())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("/server/api"), server.apiBase());
    settings.setValue(QStringLiteral("/server/ws"), server.wsBase());
}

// launcher: a program, and its arguments, that starts the client (given last).
void startClient(QProcess &process, const QProcessEnvironment &env,
                 const QStringList &arguments = QStringList(),
                 const QStringList &launcher = QStringList())
{
    QProcessEnvironment withExit = env;
    withExit.insert(QStringLiteral("TALMIRE_TEST_EXIT_AFTER_FIRST_WINDOW"), QStringLiteral("1"));
    process.setProcessEnvironment(withExit);
    if (launcher.isEmpty()) {
        process.start(QStringLiteral(TALMIRE_BIN), arguments);
    } else {
        process.start(launcher.first(),
                      launcher.mid(1) + QStringList(QStringLiteral(TALMIRE_BIN)) + arguments);
    }
}

// Whether sig waits to be taken by one of pid's threads.
bool signalPending(pid_t pid, int sig)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("ShdPnd:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return (mask >> (sig - 1)) & 1U;
        }
    }
    return false;
}

// Where the runtime folder, and so the local server's socket, is for a row.
enum class Runtime {
    AsGiven,
    Deep,              // XDG_RUNTIME_DIR of 200 characters
    FromDeepTemporary, // no XDG_RUNTIME_DIR: Qt makes one in a TMPDIR of 200 characters
    // The client is given XDG_RUNTIME_DIR or TMPDIR relative to the folder it
    // starts in (which is not its own folder, where it works once running).
    Relative,
    FromRelativeTemporary,
};

} // namespace

Q_DECLARE_METATYPE(Runtime)

namespace {

// This process's runtime and temporary folders for a row, and so the client
// programs' it starts; the socket of their profile's local server is at
// App::localServerName(). In a relative row a client started with
// clientEnvironment() in startFolder() is told the same folder relatively.
class RuntimeFolders
{
public:
    explicit RuntimeFolders(Runtime runtime)
    {
        if (runtime == Runtime::AsGiven) {
            return;
        }
        if (runtime == Runtime::Relative || runtime == Runtime::FromRelativeTemporary) {
            // Two levels, so that the name leads nowhere from the client's own folder.
            m_relative = QStringLiteral("started here/folder");
            m_startFolder = m_root.path();
            const QString folder = m_startFolder + QLatin1Char('/') + m_relative;
            m_ok = QDir().mkpath(folder)
                   && QFile::setPermissions(folder,
                                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_relativeName = runtime == Runtime::Relative ? "XDG_RUNTIME_DIR" : "TMPDIR";
            if (runtime == Runtime::FromRelativeTemporary) {
                m_runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
            }
            m_temporary.emplace(m_relativeName, QFile::encodeName(folder));
            return;
        }
        const QString deep = makeLongFolder(m_root.path(), 200);
        m_ok = !deep.isEmpty();
        const QByteArray folder = QFile::encodeName(deep);
        if (runtime == Runtime::Deep) {
            m_runtime.emplace("XDG_RUNTIME_DIR", folder);
        } else {
            m_runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
            m_temporary.emplace("TMPDIR", folder);
        }
    }
    bool isValid() const { return m_root.isValid() && m_ok; }

    QString startFolder() const { return m_startFolder; }
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (m_relativeName) {
            environment.insert(QLatin1String(m_relativeName), m_relative);
        }
        return environment;
    }

private:
    QTemporaryDir m_root;
    bool m_ok = true;
    QString m_startFolder;
    QString m_relative;
    const char *m_relativeName = nullptr;
    std::optional<ScopedVariable> m_runtime;
    std::optional<ScopedVariable> m_temporary;
};

void addRuntimeRows()
{
    QTest::addColumn<Runtime>("runtime");
    QTest::newRow("runtime folder") << Runtime::AsGiven;
    QTest::newRow("runtime folder of 200 characters") << Runtime::Deep;
    QTest::newRow("no runtime folder, temporary folder of 200 characters")
        << Runtime::FromDeepTemporary;
}

// An ordinary user, for the rows that start the client as one (from root).
constexpr uid_t kOrdinaryUser = 65534;

// Makes path and everything in it user's (and the group of the same number).
bool giveTo(const QString &path, uid_t user)
{
    if (::chown(QFile::encodeName(path).constData(), user, gid_t(user)) != 0) {
        return false;
    }
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (::lchown(QFile::encodeName(it.next()).constData(), user, gid_t(user)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// What names the client's home in a row of filesStayInTheirHome.
enum class Home {
    // Relative to the folder the client starts in (not its own folder, where
    // it works once running): HOME (XDG_DATA_HOME unset), or XDG_DATA_HOME.
    Relative,
    RelativeData,
    // HOME unset, or empty, for an ordinary user: the home that the user
    // database gives.
    Unset,
    Empty,
    // HOME unset, and the user database's home is no folder.
    UnsetNoneInDatabase,
    // Homes where nothing can be kept: a folder the user cannot write (as an
    // ordinary user when the test runs as root, else as itself), and the
    // user database's home `/` for an ordinary user.
    ReadOnly,
    RootInDatabase,
};

Q_DECLARE_METATYPE(Home)

namespace {

// The folders of a row of filesStayInTheirHome: where the client starts, how
// (as itself, or as the ordinary user with a user database of the test's), its
// environment, and the data folder where all it keeps must land.
class HomeFolders
{
public:
    explicit HomeFolders(Home home)
        : m_asOrdinaryUser(home != Home::Relative && home != Home::RelativeData
                           && (home != Home::ReadOnly || ::geteuid() == 0))
        // The ordinary user cannot pass the test's own temporary folder, the
        // test runner's alone.
        , m_root(m_asOrdinaryUser ? QStringLiteral("/tmp/talmire-home-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/home-XXXXXX"))
        , m_environment(QProcessEnvironment::systemEnvironment())
    {
        m_startFolder = m_root.path();
        m_ok = m_root.isValid();
        if (home == Home::ReadOnly && !m_asOrdinaryUser) {
            m_readOnlyHome = m_startFolder + QStringLiteral("/home");
            m_ok = m_ok && QDir().mkpath(m_readOnlyHome) && makeReadOnly();
            m_environment.insert(QStringLiteral("HOME"), m_readOnlyHome);
            m_environment.remove(QStringLiteral("XDG_DATA_HOME"));
            return;
        }
        if (!m_asOrdinaryUser) {
            // Two levels, so that the name leads nowhere from the client's own folder.
            const QString relative = home == Home::Relative ? QStringLiteral("started here/home")
                                                            : QStringLiteral("started here/data");
            const QString folder = m_startFolder + QLatin1Char('/') + relative;
            m_ok = m_ok && QDir().mkpath(folder);
            if (home == Home::Relative) {
                m_environment.insert(QStringLiteral("HOME"), relative);
                m_environment.remove(QStringLiteral("XDG_DATA_HOME"));
                m_dataFolder = folder + QStringLiteral("/.local/share");
            } else {
                m_environment.insert(QStringLiteral("XDG_DATA_HOME"), relative);
                m_dataFolder = folder;
            }
            return;
        }

        // The user's home is in a user database of the test's own, which
        // the client reads through the wrapper preloaded into it; its own
        // runtime and temporary folders; and nothing else that names a
        // folder, as when a service starts it.
        const QString userHome = m_startFolder + QStringLiteral("/home");
        const QString database = m_startFolder + QStringLiteral("/passwd");
        const QString groups = m_startFolder + QStringLiteral("/group");
        QFile passwd(database);
        QFile group(groups);
        m_ok = m_ok
               && QFile::setPermissions(m_startFolder, QFile::ReadOwner | QFile::WriteOwner
                                                           | QFile::ExeOwner | QFile::ExeGroup
                                                           | QFile::ExeOther)
               && passwd.open(QIODevice::WriteOnly) && group.open(QIODevice::WriteOnly);
        passwd.write(QStringLiteral("nobody:x:%1:%1:nobody:%2:/bin/sh\n")
                         .arg(kOrdinaryUser)
                         .arg(home == Home::UnsetNoneInDatabase
                                  ? m_startFolder + QStringLiteral("/missing")
                              : home == Home::RootInDatabase ? QStringLiteral("/")
                                                             : userHome)
                         .toUtf8());
        group.write(QStringLiteral("nogroup:x:%1:\n").arg(kOrdinaryUser).toUtf8());
        passwd.close();
        group.close();
        const auto readable
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        m_ok = m_ok && QFile::setPermissions(database, readable)
               && QFile::setPermissions(groups, readable);
        for (const char *sub : {"home", "runtime", "tmp"}) {
            const QString folder = m_startFolder + QLatin1Char('/') + QLatin1String(sub);
            m_ok = m_ok && QDir().mkpath(folder)
                   && QFile::setPermissions(folder,
                                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        if (home == Home::ReadOnly) {
            m_readOnlyHome = userHome;
        } else if (home != Home::UnsetNoneInDatabase && home != Home::RootInDatabase) {
            m_dataFolder = userHome + QStringLiteral("/.local/share");
        }

        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            m_environment.remove(QLatin1String(name));
        }
        if (home == Home::Empty) {
            m_environment.insert(QStringLiteral("HOME"), QString());
        } else if (home == Home::ReadOnly) {
            m_environment.insert(QStringLiteral("HOME"), userHome);
        } else {
            m_environment.remove(QStringLiteral("HOME"));
        }
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                             m_startFolder + QStringLiteral("/runtime"));
        m_environment.insert(QStringLiteral("TMPDIR"), m_startFolder + QStringLiteral("/tmp"));
        useUserDatabase(m_environment, database, groups);
        const QString user = QString::number(kOrdinaryUser);
        m_launcher
            = QStringList{QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                          QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + user,
                          QStringLiteral("--clear-groups")};
        m_ok = m_ok && !m_launcher.first().isEmpty();
    }

    bool isValid() const { return m_ok; }
    bool asOrdinaryUser() const { return m_asOrdinaryUser; }
    uid_t user() const { return m_asOrdinaryUser ? kOrdinaryUser : ::geteuid(); }
    QString startFolder() const { return m_startFolder; }
    // Empty where the client has no home to keep anything in.
    QString dataFolder() const { return m_dataFolder; }
    QProcessEnvironment environment() const { return m_environment; }
    QStringList launcher() const { return m_launcher; }

    // Once the test has put its files into the home, they are the user's
    // (a read-only home too, which stays so).
    bool handOver() const
    {
        return !m_asOrdinaryUser
               || (giveTo(m_startFolder + QStringLiteral("/home"), kOrdinaryUser)
                   && giveTo(m_startFolder + QStringLiteral("/runtime"), kOrdinaryUser)
                   && giveTo(m_startFolder + QStringLiteral("/tmp"), kOrdinaryUser)
                   && (m_readOnlyHome.isEmpty() || makeReadOnly()));
    }
    // The read-only home, empty in other rows.
    QString readOnlyHome() const { return m_readOnlyHome; }

private:
    bool makeReadOnly() const
    {
        return QFile::setPermissions(m_readOnlyHome, QFile::ReadOwner | QFile::ExeOwner);
    }

    bool m_asOrdinaryUser;
    QTemporaryDir m_root;
    bool m_ok = true;
    QString m_startFolder;
    QString m_dataFolder;
    QString m_readOnlyHome;
    QProcessEnvironment m_environment;
    QStringList m_launcher;
};

// A file's owner and its permission bits (-1 for a file that is not there).
QPair<uid_t, int> ownerAndMode(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {uid_t(-1), -1};
    }
    return {status.st_uid, int(status.st_mode & 07777)};
}

} // namespace

class tst_AppProcess : public QObject
{
    Q_OBJECT

private slots:
    void secondInstanceIsRefused_data();
    void secondInstanceIsRefused();
    void secondProfileRuns_data();
    void secondProfileRuns();
    void emptyTokenAnswerReachesFirstWindow_data();
    void emptyTokenAnswerReachesFirstWindow();
    void filesStayInTheirHome_data();
    void filesStayInTheirHome();
    void soundsShipNextToTheProgram_data();
    void soundsShipNextToTheProgram();
    void hungProgramEndsOnSignal_data();
    void hungProgramEndsOnSignal();
    void signalWhileStartingEndsInOrder_data();
    void signalWhileStartingEndsInOrder();
    void hangUpInAMeetingEndsInOrder_data();
    void hangUpInAMeetingEndsInOrder();
};

void tst_AppProcess::secondInstanceIsRefused_data()
{
    QTest::addColumn<Runtime>("runtime");
    QTest::addColumn<bool>("leftover");
    for (const bool leftover : {false, true}) {
        const char *what = leftover ? ", a socket left by a copy that died" : "";
        QTest::addRow("runtime folder%s", what) << Runtime::AsGiven << leftover;
        QTest::addRow("runtime folder of 200 characters%s", what) << Runtime::Deep << leftover;
    }
    QTest::newRow("no runtime folder, temporary folder of 200 characters")
        << Runtime::FromDeepTemporary << false;
    QTest::newRow("relative runtime folder") << Runtime::Relative << false;
    QTest::newRow("no runtime folder, relative temporary folder")
        << Runtime::FromRelativeTemporary << false;
}

void tst_AppProcess::secondInstanceIsRefused()
{
    QFETCH(Runtime, runtime);
    QFETCH(bool, leftover);
    const RuntimeFolders folders(runtime);
    QVERIFY(folders.isValid());
    const QString socket = App::localServerName();
    const bool deep = runtime == Runtime::Deep || runtime == Runtime::FromDeepTemporary;
    QVERIFY(!deep || socket.size() > LocalSocketAddress::maxPathBytes());
    if (leftover) {
        QVERIFY(leaveDeadSocket(socket));
    }

    TestServer silent;
    pointAt(silent);
    const QString ini = QUserConfig().filePath();
    QDir().mkpath(QFileInfo(ini).absolutePath());
    const QByteArray iniContent = "[user]\nlastRoomId=4321\n";
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(iniContent);
    }

    // In a relative row the second copy is told the folder absolutely: both
    // copies meet in the folder named.
    ReportedProcess first;
    first.setWorkingDirectory(folders.startFolder());
    startClient(first, folders.clientEnvironment());
    QVERIFY(first.waitForStarted());
    // Once it asks the server for its token it is up and listening.
    QTRY_VERIFY_WITH_TIMEOUT(!silent.held.isEmpty(), kFirstRequestMs);
    QVERIFY2(isSocket(socket), qPrintable(socket + QStringLiteral(" is missing; the client said:\n")
                                          + first.output()));

    ReportedProcess second;
    second.start(QStringLiteral(TALMIRE_BIN), {QStringLiteral("talmire://join?password=s3cret")});
    QVERIFY(waitForProcessEnd(second, kEndMs));
    const QString output = second.output();
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255); // -1
    QVERIFY2(!output.contains(QStringLiteral("App: showing")), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("s3cret")), qPrintable(output));
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), iniContent);
    }

    // Let the first copy's sign-in fail: its start window opens and its tray
    // "Exit" ends it cleanly.
    silent.release();
    QVERIFY(waitForProcessEnd(first, kEndMs));
    const QString firstOutput = first.output();
    QVERIFY2(firstOutput.contains(QStringLiteral("App: showing the start window")),
             qPrintable(firstOutput));
    QVERIFY2(firstOutput.contains(QStringLiteral("cUIRoot::onNewConnection()")),
             qPrintable(firstOutput));
    QVERIFY2(!firstOutput.contains(QStringLiteral("ExplorerServer error")),
             qPrintable(firstOutput));
    QVERIFY(!isSocket(socket));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
}

void tst_AppProcess::secondProfileRuns_data()
{
    addRuntimeRows();
}

void tst_AppProcess::secondProfileRuns()
{
    QFETCH(Runtime, runtime);
    const RuntimeFolders folders(runtime);
    QVERIFY(folders.isValid());

    // Two profiles of one user run side by side; each refuses its own second
    // copy only.
    // A server per profile, so each copy's first request is its own sign of life.
    TestServer silent;
    TestServer otherSilent;
    Profile other;
    pointAt(silent);
    other.within([&] {
        pointAt(otherSilent);
        return true;
    });

    ReportedProcess first;
    startClient(first, QProcessEnvironment::systemEnvironment());
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!silent.held.isEmpty(), kFirstRequestMs);

    ReportedProcess beside;
    startClient(beside, other.environment());
    QVERIFY(beside.waitForStarted());
    // It gets as far as asking its server: it was not refused.
    QTRY_VERIFY_WITH_TIMEOUT(!otherSilent.held.isEmpty() || beside.state() == QProcess::NotRunning,
                             kFirstRequestMs);
    QVERIFY(beside.state() == QProcess::Running);

    ReportedProcess again;
    startClient(again, other.environment());
    QVERIFY(waitForProcessEnd(again, kEndMs));
    QCOMPARE(again.exitCode(), 255);
    QVERIFY(beside.state() == QProcess::Running);

    silent.release();
    otherSilent.release();
    for (ReportedProcess *process : {&first, &beside}) {
        QVERIFY(waitForProcessEnd(*process, kEndMs));
        const QString output = process->output();
        QVERIFY2(output.contains(QStringLiteral("App: showing the start window")),
                 qPrintable(output));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }
}

void tst_AppProcess::emptyTokenAnswerReachesFirstWindow_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("empty 200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n");
}

void tst_AppProcess::emptyTokenAnswerReachesFirstWindow()
{
    // The clock request answered with nothing: the start-up still ends in a
    // window (the start window, as for any failed token fetch).
    QFETCH(QByteArray, answer);
    TestServer empty(answer);
    pointAt(empty);
    ReportedProcess client;
    startClient(client, QProcessEnvironment::systemEnvironment());
    QVERIFY(client.waitForStarted());
    QVERIFY(waitForProcessEnd(client, kEndMs));
    const QString output = client.output();
    QVERIFY(empty.answered >= 1);
    QVERIFY2(output.contains(QStringLiteral("App: showing the start window")), qPrintable(output));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

void tst_AppProcess::filesStayInTheirHome_data()
{
    QTest::addColumn<Home>("home");
    QTest::newRow("relative home") << Home::Relative;
    QTest::newRow("relative data folder") << Home::RelativeData;
    QTest::newRow("no home, an ordinary user") << Home::Unset;
    QTest::newRow("empty home, an ordinary user") << Home::Empty;
    QTest::newRow("no home, and none in the user database") << Home::UnsetNoneInDatabase;
    QTest::newRow("read-only home") << Home::ReadOnly;
    QTest::newRow("no home, the user database's home is /, an ordinary user")
        << Home::RootInDatabase;
}

void tst_AppProcess::filesStayInTheirHome()
{
    // The client reads its settings, and keeps its log and settings, in the
    // home it was given, the user database's where it was given none; the
    // folder it works in once running gets none of it.
    QFETCH(Home, home);
    const HomeFolders folders(home);
    if (folders.asOrdinaryUser() && ::geteuid() != 0) {
        QSKIP("needs root");
    }
    QVERIFY(folders.isValid());
    const QString data = folders.dataFolder();
    const QString app = data + QStringLiteral("/talmire/talmire");
    TestServer empty(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    if (!data.isEmpty()) {
        pointAt(empty, app + QStringLiteral("/configs/client_config.ini"));
    }
    QVERIFY(folders.handOver());

    ReportedProcess client;
    client.setWorkingDirectory(folders.startFolder());
    startClient(client, folders.environment(), QStringList(), folders.launcher());
    QVERIFY(client.waitForStarted());
    QVERIFY(waitForProcessEnd(client, kEndMs));
    // Nothing went where a relative name would lead from the client's own
    // folder (and what did goes, so that it misleads no later run).
    const QString stray
        = QFileInfo(QStringLiteral(TALMIRE_BIN)).absolutePath() + QStringLiteral("/started here");
    const bool strayed = QFileInfo::exists(stray);
    QDir(stray).removeRecursively();
    QVERIFY2(!strayed, qPrintable(stray));
    const QString output = client.output();
    QVERIFY2(output.contains(QStringLiteral("App: showing the start window")), qPrintable(output));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    const QString told = QStringLiteral("talmire: HOME is not set, and the user database names "
                                        "no usable home folder for user %1")
                             .arg(kOrdinaryUser);
    // Where nothing can be kept, that is said once, with the folder that
    // refuses it; where something can, nothing of the kind is said.
    const auto unkept = [](const QString &folder) {
        return QStringLiteral("talmire: %1 cannot be written (%2): no log, settings or sign-in "
                              "are kept")
            .arg(folder, QString::fromLocal8Bit(std::strerror(EACCES)));
    };
    if (data.isEmpty()) {
        // Said, once, and the client went on.
        QCOMPARE(output.count(told), home == Home::UnsetNoneInDatabase ? 1 : 0);
        // Qt takes / for a home it is not given.
        const QString refusing
            = home == Home::ReadOnly ? folders.readOnlyHome() : QStringLiteral("/");
        QVERIFY2(output.count(unkept(refusing)) == 1, qPrintable(output));
        return;
    }
    QVERIFY2(!output.contains(QStringLiteral("cannot be written")), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("HOME is not set")), qPrintable(output));

    // Its settings were read there (they name the test's server), and written
    // there: the log and the settings file, the user's alone.
    QVERIFY(empty.answered >= 1);
    const QString settings = app + QStringLiteral("/configs/client_config.ini");
    QVERIFY2(QSettings(settings, QSettings::IniFormat).contains(QStringLiteral("/app/identify")),
             qPrintable(settings));
    for (const QString &path : {settings, app + QStringLiteral("/alluser/log/talmire.log")}) {
        const auto expected = qMakePair(folders.user(), 0600);
        QVERIFY2(ownerAndMode(path) == expected, qPrintable(path));
    }
    QVERIFY(QFileInfo(data + QStringLiteral("/talmire/CrashReporter/talmire")).isDir());
    QVERIFY2(!output.contains(QStringLiteral("call failed")), qPrintable(output));
}

void tst_AppProcess::soundsShipNextToTheProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("minSeconds");
    QTest::addColumn<double>("maxSeconds");
    QTest::newRow("prompt") << "prompt.mp3" << 0.3 << 1.5;
    QTest::newRow("speaker test") << "test.mp3" << 1.0 << 5.0;
}

void tst_AppProcess::soundsShipNextToTheProgram()
{
    // Where the program hands them to the engine: its own folder (the current
    // folder once it runs).
    QFETCH(QString, name);
    QFETCH(double, minSeconds);
    QFETCH(double, maxSeconds);
    const QDir folder = QFileInfo(QStringLiteral(TALMIRE_BIN)).dir();
    QFile file(folder.filePath(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();

    // MPEG-1 Layer III frames, one after the other, to the end of the file.
    int frames = 0;
    int sounding = 0;
    for (int at = 0; at < bytes.size();) {
        QVERIFY2(at + 4 <= bytes.size(), "truncated header");
        const auto byte = [&](int i) { return quint8(bytes.at(at + i)); };
        QCOMPARE(byte(0), quint8(0xff));
        QCOMPARE(byte(1) & 0xfe, 0xfa); // sync, MPEG-1, Layer III
        const int bitrateIndex = byte(2) >> 4;
        const int rateIndex = (byte(2) >> 2) & 3;
        const int padding = (byte(2) >> 1) & 1;
        static const int kBitrates[]
            = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static const int kRates[] = {44100, 48000, 32000};
        QVERIFY(bitrateIndex > 0 && bitrateIndex < 15);
        QVERIFY(rateIndex < 3);
        const int length = 144 * kBitrates[bitrateIndex] * 1000 / kRates[rateIndex] + padding;
        QVERIFY2(at + length <= bytes.size(), "truncated frame");
        // Mono side information: the coded bits of both granules fit the frame.
        const bool mono = (byte(3) >> 6) == 3;
        QVERIFY(mono);
        const int sideBits = (at + 4) * 8;
        const auto bitsAt = [&](int bit, int count) {
            int value = 0;
            for (int i = 0; i < count; ++i) {
                const int b = bit + i;
                value = (value << 1) | ((quint8(bytes.at(b / 8)) >> (7 - b % 8)) & 1);
            }
            return value;
        };
        const int granule0 = bitsAt(sideBits + 18, 12);
        const int granule1 = bitsAt(sideBits + 18 + 59, 12);
        QVERIFY(granule0 + granule1 <= (length - 4 - 17) * 8);
        if (granule0 + granule1 > 0) {
            ++sounding;
        }
        at += length;
        ++frames;
    }
    const double seconds = frames * 1152.0 / 48000.0;
    QVERIFY2(seconds >= minSeconds && seconds <= maxSeconds, qPrintable(QString::number(seconds)));
    QVERIFY(sounding > frames / 2);
}

// A program whose GUI thread hangs never runs the orderly end that SIGTERM
// and SIGINT ask for (that end, with the share stopped and exit code 0, is
// shown by tst_sharelifetime). The back-stop ends it all the same: after
// App::kSignalExitLimitSeconds, or at once on a second signal, as by the
// signal's default action. The hang is a preloaded library that holds the
// main thread on request: nothing of it is in the program.
void tst_AppProcess::hungProgramEndsOnSignal_data()
{
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QString>("told");

    QTest::newRow("SIGTERM: ended after the limit")
        << QList<int>{SIGTERM} << "did not end in time after the termination signal";
    QTest::newRow("SIGINT twice: ended at once")
        << QList<int>{SIGINT, SIGINT} << "termination signal received again";
    QTest::newRow("SIGTERM, then SIGINT: ended at once")
        << QList<int>{SIGTERM, SIGINT} << "termination signal received again";
}

void tst_AppProcess::hungProgramEndsOnSignal()
{
    QFETCH(QList<int>, sent);
    QFETCH(QString, told);

    TestServer empty(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    pointAt(empty);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HANG_LIBRARY));
    // The preloaded library comes before the sanitizer's runtime, if any.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan + (asan.isEmpty() ? QString() : QStringLiteral(":"))
                   + QStringLiteral("verify_asan_link_order=0"));
    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(TALMIRE_BIN), QStringList());
    QVERIFY(client.waitForStarted());
    QString output;
    const auto saw = [&](const QString &text) {
        output += QString::fromUtf8(client.readAll());
        return output.contains(text);
    };
    QVERIFY2(QTest::qWaitFor([&] { return saw(QStringLiteral("App: showing the start window")); },
                             60000),
             qPrintable(output));

    const pid_t pid = pid_t(client.processId());
    QCOMPARE(::syscall(SYS_tgkill, pid, pid, SIGUSR2), 0L);
    QVERIFY2(QTest::qWaitFor([&] { return saw(QStringLiteral("the main thread is held")); }, 30000),
             qPrintable(output));
    for (int sig : qAsConst(sent)) {
        // Sent while the one before is still pending, it would be the same one.
        QVERIFY(QTest::qWaitFor([&] { return !signalPending(pid, sig); }, 30000));
        QCOMPARE(::kill(pid, sig), 0);
    }
    QVERIFY2(client.waitForFinished((App::kSignalExitLimitSeconds + 60) * 1000),
             qPrintable(output));
    saw(QString());
    QVERIFY2(output.contains(told), qPrintable(output));
    // The hang was real: the GUI thread never saw the signal.
    QVERIFY2(!output.contains(QStringLiteral("App: signal")), qPrintable(output));
    QCOMPARE(client.exitStatus(), QProcess::CrashExit);
}

void tst_AppProcess::signalWhileStartingEndsInOrder_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("sentAfter");
    // The reader of its output has gone, as a `| tee` that went with its
    // terminal: what it writes there on its way out fails.
    QTest::addColumn<bool>("readerGone");
    QTest::newRow("SIGTERM at the log's first line")
        << int(SIGTERM) << QByteArray("#####") << false;
    QTest::newRow("SIGINT at the log's first line") << int(SIGINT) << QByteArray("#####") << false;
    QTest::newRow("SIGHUP at the log's first line") << int(SIGHUP) << QByteArray("#####") << false;
    QTest::newRow("SIGHUP at the log's first line, the reader of its output gone")
        << int(SIGHUP) << QByteArray("#####") << true;
    QTest::newRow("SIGTERM as it initializes")
        << int(SIGTERM) << QByteArray("App::initialize") << false;
    QTest::newRow("SIGHUP as it initializes")
        << int(SIGHUP) << QByteArray("App::initialize") << false;
}

// Whenever a signal comes once the program has begun (its log open), it ends
// as from the tray: its log closed, status 0. Sent as soon as the program
// logs a step, a few times over, since each moment is hit only now and then.
void tst_AppProcess::signalWhileStartingEndsInOrder()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, sentAfter);
    QFETCH(bool, readerGone);
    constexpr int kRuns = 4;

    // The sign-in at start-up waits for a server that never answers.
    TestServer silent;
    pointAt(silent);
    const QString logName = logPath() + QStringLiteral("talmire.log");
    for (int run = 0; run < kRuns; ++run) {
        QFile::remove(logName);
        ConsoleProcess *piped = nullptr;
        const std::unique_ptr<QProcess> process = makeCopy(
            readerGone ? std::make_optional(ConsoleProcess::Console::Pipe) : std::nullopt, &piped);
        QVERIFY(process);
        QProcess &client = *process;
        startClient(client, QProcessEnvironment::systemEnvironment());
        QVERIFY(client.waitForStarted());
        QByteArray text;
        QVERIFY2(waitForLogLine(logName, sentAfter, client, kFirstRequestMs, &text),
                 text.constData());
        if (piped) {
            piped->closeConsole();
        }
        QCOMPARE(::kill(pid_t(client.processId()), signal), 0);

        QVERIFY(waitForProcessEnd(client, kEndMs));
        QFile log(logName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        text = log.readAll();
        QVERIFY2(client.exitStatus() == QProcess::NormalExit, text.constData());
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(text.contains(QByteArray("App: signal ") + QByteArray::number(signal)),
                 text.constData());
        QVERIFY2(text.contains("STOP"), text.constData());
    }
}

void tst_AppProcess::hangUpInAMeetingEndsInOrder_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("name");
    // What starts the client (given last), with the signals it leaves
    // ignored; those are sent first and must change nothing.
    QTest::addColumn<QStringList>("launcher");
    QTest::addColumn<QList<int>>("ignored");
    // Sent last (unless the terminal is closed): it ends the program.
    QTest::addColumn<int>("ending");
    QTest::newRow("SIGHUP") << false << "Hal" << QStringList() << QList<int>() << int(SIGHUP);
    // Its standard input, output and error were the terminal: what the
    // program reads or writes there on its way out fails.
    QTest::newRow("terminal closed")
        << true << "Tess" << QStringList() << QList<int>() << int(SIGHUP);
    QTest::newRow("started with nohup: SIGHUP kept ignored, SIGTERM ends it")
        << false << "Nora" << QStringList{QStringLiteral("nohup")} << QList<int>{SIGHUP}
        << int(SIGTERM);
    // As a shell starts a background job of a script, and a service manager
    // may: SIGINT ignored, and SIGHUP.
    QTest::newRow("SIGHUP and SIGINT ignored by a wrapper: both kept ignored, SIGTERM ends it")
        << false << "Wanda"
        << QStringList{QStringLiteral("env"), QStringLiteral("--ignore-signal=HUP"),
                       QStringLiteral("--ignore-signal=INT")}
        << QList<int>{SIGHUP, SIGINT} << int(SIGTERM);
    QTest::newRow("SIGTERM ignored by a wrapper: kept ignored, SIGINT ends it")
        << false << "Tim"
        << QStringList{QStringLiteral("env"), QStringLiteral("--ignore-signal=TERM")}
        << QList<int>{SIGTERM} << int(SIGINT);
}

// A hang-up in a meeting (its terminal closed, or SIGHUP sent) ends the
// program as its tray's "Exit" does: another participant sees it leave at
// once, its log ends, no socket of it is left, status 0. The server keeps a
// participant whose link dropped in the room for longer than the test waits,
// so only the program's own leave takes it out in time. A signal that the
// program was started with ignored (nohup) keeps it in the meeting; the
// others still end it so.
void tst_AppProcess::hangUpInAMeetingEndsInOrder()
{
    QFETCH(bool, terminal);
    QFETCH(QString, name);
    QFETCH(QStringList, launcher);
    QFETCH(QList<int>, ignored);
    QFETCH(int, ending);
    if (!launcher.isEmpty() && QStandardPaths::findExecutable(launcher.first()).isEmpty()) {
        QSKIP("the launcher is not installed");
    }

    WatchedRoom room;
    QVERIFY(room.open());

    const MachineFolders machine;
    QVERIFY(machine.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    machine.addTo(&env);
    env.insert(QString::fromLatin1(App::kQuickJoinEnv),
               QString::fromLatin1(kDevSeedRoomNum) + QLatin1Char(':') + name);
    DevServerFixture::writeClientSettingsFile(machine.settingsFile(),
                                              room.fixture().clientSettings());
    const QString logName = machine.logFolder() + QStringLiteral("/talmire.log");
    const auto log = [&logName] {
        QFile file(logName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    ConsoleProcess *onTerminal = nullptr;
    const std::unique_ptr<QProcess> client
        = makeCopy(terminal ? std::make_optional(ConsoleProcess::Console::Terminal) : std::nullopt,
                   &onTerminal);
    QVERIFY(client);
    // What a failed row shows: the end of the log, and of the terminal.
    const auto shown = [&] {
        return (log().right(kShownOutputChars / 2)
                + (onTerminal ? "\nterminal:\n" + onTerminal->output().right(kShownOutputChars / 2)
                              : QByteArray()));
    };
    client->setProcessEnvironment(env);
    if (launcher.isEmpty()) {
        client->start(QStringLiteral(TALMIRE_BIN), QStringList());
    } else {
        client->start(launcher.first(), launcher.mid(1) << QStringLiteral(TALMIRE_BIN));
    }
    QVERIFY(client->waitForStarted());

    uint32_t id = 0;
    const auto inMeeting = [&] {
        const QByteArray text = log();
        if (!text.contains("login room sucess") || !text.contains("MeetingWidget: window")) {
            return false;
        }
        id = room.idOf(name);
        return id != 0;
    };
    QVERIFY2(QTest::qWaitFor(inMeeting, kFirstRequestMs), shown().constData());

    // An ignored signal is dropped as it is sent; one that is taken waits
    // for the one before it (the lower number first), so the log tells
    // which of them the program took.
    const pid_t pid = pid_t(client->processId());
    for (int sig : qAsConst(ignored)) {
        QCOMPARE(::kill(pid, sig), 0);
    }
    QVERIFY(client->state() == QProcess::Running);
    QVERIFY(!room.sawLeave(id));
    if (onTerminal) {
        onTerminal->closeConsole();
    } else {
        QCOMPARE(::kill(pid, ending), 0);
    }
    QVERIFY2(waitForProcessEnd(*client, kEndMs), shown().constData());
    QVERIFY2(client->exitStatus() == QProcess::NormalExit, shown().constData());
    QCOMPARE(client->exitCode(), 0);
    const QByteArray text = log();
    QVERIFY2(text.contains(QByteArray("App: signal ") + QByteArray::number(ending)),
             shown().constData());
    for (int sig : qAsConst(ignored)) {
        QVERIFY2(!text.contains(QByteArray("App: signal ") + QByteArray::number(sig) + ' '),
                 shown().constData());
    }
    QVERIFY2(text.contains("STOP"), shown().constData());
    QTRY_VERIFY_WITH_TIMEOUT(room.sawLeave(id), kEndMs);
    QCOMPARE(socketsIn(machine.path()), QStringList());
}

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    QCoreApplication app(argc, argv);
    tst_AppProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appprocess.moc"
