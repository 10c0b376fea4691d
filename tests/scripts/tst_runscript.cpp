// scripts/run --peers 2 as a person runs it, on the programs of this build
// tree (no set-up or build, free ports, its build folder a temporary one that
// links to this tree's programs). The client joins the seeded room through the
// test switch, first, so it is the host; two peers come. Then the run ends in
// one of the ways a person ends it: the host ends the meeting for everybody
// from the quit menu (driven through the client's own windows by the test
// driver) and closes the client's start window; or the client is killed; or
// the script is stopped. Each time the script returns the client's exit status
// within a bound, the peers ended when their input closed (the script had to
// signal none of them), and none of the programs it started is left.
// Started without a HOME, or with a relative TMPDIR from another folder, the
// run finds the folders the user meant.
#include "processscan.h"
#include "processwait.h"
#include "testslowdown.h"
#include "uidriverclient.h"
#include "userdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kStepMs = TestSlowdown::scaled(30000);
// The script gives each program 15 s to end once told and as long again after
// SIGTERM; a run whose programs end as they should returns well within this.
constexpr int kScriptEndMs = TestSlowdown::scaled(120000);
constexpr int kPeers = 2;
// An ordinary user, for the rows that start the script as one (from root).
constexpr uid_t kOrdinaryUser = 65534;
// Every program of one run carries this in its environment, with the run's id.
constexpr char kRunMark[] = "TALMIRE_TEST_RUN_MARK";
const QString kHostJoin = QStringLiteral("1234:Hosting");
// A sign-in saved in the client's settings, long expired: the client only
// tries to renew it, and the peers must not get it.
const QString kSavedToken = QStringLiteral("saved-sign-in-of-the-user");

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

using namespace ProcessScan;

class tst_RunScript : public QObject
{
    Q_OBJECT

public:
    enum Ending { ClosedFromStartWindow, ClientKilled, ScriptTerminated };
    Q_ENUM(Ending)
    // What names the run's folders, in a row of runFindsItsFolders.
    enum Folders { NoHome, RelativeTemporary };
    Q_ENUM(Folders)
    enum RunAs { OrdinaryUser, Root };
    Q_ENUM(RunAs)

private slots:
    void initTestCase();
    void cleanup();
    void runEndsWithItsClient_data();
    void runEndsWithItsClient();
    void runFindsItsFolders_data();
    void runFindsItsFolders();
    void runStopsWithoutAHome_data();
    void runStopsWithoutAHome();

private:
    QByteArray markOfRun() const { return QByteArray(kRunMark) + '=' + m_runId; }
    // The script on this tree's programs, without set-up or build, on free
    // ports; the run marked as a new one.
    QProcessEnvironment runEnvironment()
    {
        m_runId = QUuid::createUuid().toByteArray(QUuid::Id128);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALMIRE_RUN_NO_BUILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TALMIRE_BUILD_DIR"), m_buildDir);
        env.insert(QStringLiteral("TALMIRE_RUN_PORT"), QStringLiteral("0"));
        env.insert(QStringLiteral("TALMIRE_RUN_WS_PORT"), QStringLiteral("0"));
        env.insert(QLatin1String(kRunMark), QString::fromLatin1(m_runId));
        return env;
    }
    // Its input stays open: the client, which reads it, leaves when it ends.
    void startScript(const QProcessEnvironment &env, const QStringList &arguments,
                     const QString &folder = QString())
    {
        m_script = std::make_unique<QProcess>();
        m_script->setProcessEnvironment(env);
        m_script->setWorkingDirectory(folder);
        m_script->setProcessChannelMode(QProcess::MergedChannels);
        connect(m_script.get(), &QProcess::readyRead, this,
                [this] { m_output += QString::fromUtf8(m_script->readAll()); });
        if (m_launcher.isEmpty()) {
            m_script->start(QStringLiteral(TALMIRE_RUN_SCRIPT), arguments);
        } else {
            m_script->start(m_launcher.first(),
                            m_launcher.mid(1) + QStringList(QStringLiteral(TALMIRE_RUN_SCRIPT))
                                + arguments);
        }
    }
    QString peerOutput(int peer) const
    {
        return readFile(QStringLiteral("%1/peer%2/output.log").arg(m_peerRoot).arg(peer));
    }
    bool peersShow(const QString &text, int peers = kPeers) const
    {
        for (int peer = 1; peer <= peers; ++peer) {
            if (!peerOutput(peer).contains(text)) {
                return false;
            }
        }
        return true;
    }
    QString report() const
    {
        QString text = QStringLiteral("script output:\n") + m_output.right(4000);
        for (int peer = 1; peer <= kPeers && !m_peerRoot.isEmpty(); ++peer) {
            text += QStringLiteral("\npeer %1:\n").arg(peer) + peerOutput(peer).right(2000);
        }
        return text;
    }

    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/run-XXXXXX")};
    QString m_buildDir;
    std::unique_ptr<QProcess> m_script;
    // A program, and its arguments, that starts the script (given last).
    QStringList m_launcher;
    QString m_output;
    QByteArray m_runId;
    QString m_peerRoot;
};

void tst_RunScript::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The script's build folder: this tree's programs, and the script's own
    // files (certificate, server log, lock, account store) in the test's folder.
    m_buildDir = m_root.filePath(QStringLiteral("build"));
    QVERIFY(QDir().mkpath(m_buildDir));
    for (const char *folder : {"src", "devserver"}) {
        QVERIFY(QFile::link(QStringLiteral(TALMIRE_BINARY_DIR "/") + QLatin1String(folder),
                            m_buildDir + QLatin1Char('/') + QLatin1String(folder)));
    }
}

// After a failure half-way: nothing of the run outlives the test.
void tst_RunScript::cleanup()
{
    if (m_script && m_script->state() != QProcess::NotRunning) {
        m_script->kill();
        m_script->waitForFinished();
    }
    if (!m_runId.isEmpty()) {
        for (const qint64 pid : processesWith({markOfRun()})) {
            ::kill(pid_t(pid), SIGKILL);
        }
    }
    m_script.reset();
    m_launcher.clear();
    m_runId.clear();
    m_peerRoot.clear();
    m_output.clear();
}

void tst_RunScript::runEndsWithItsClient_data()
{
    QTest::addColumn<bool>("closeMeeting");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("status");

    // The peers back on their start windows when their input ends.
    QTest::newRow("meeting closed for everybody, client closed")
        << true << ClosedFromStartWindow << 0;
    // The peers still in the meeting; the status of a program killed by SIGKILL.
    QTest::newRow("client killed in the meeting") << false << ClientKilled << 128 + SIGKILL;
    // The script passes SIGTERM on to the client, which ends normally.
    QTest::newRow("script terminated in the meeting") << false << ScriptTerminated << 0;
}

void tst_RunScript::runEndsWithItsClient()
{
    QFETCH(bool, closeMeeting);
    QFETCH(Ending, ending);
    QFETCH(int, status);

    // A machine of the client's own; the menus in English.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/h-XXXXXX"));
    QVERIFY(home.isValid());
    for (const char *sub : {"home", "config", "data", "cache", "runtime"}) {
        QVERIFY(QDir(home.path()).mkpath(QLatin1String(sub)));
    }
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        const QString app = home.filePath(QStringLiteral("data/talmire/talmire/alluser"));
        QVERIFY(QDir().mkpath(app));
        QSettings user(app + QStringLiteral("/ZadeUserConfig.ini"), QSettings::IniFormat);
        user.setValue(QStringLiteral("/sUserRecords/kAppLanguage"), 1u);
        QSettings client(
            home.filePath(QStringLiteral("data/talmire/talmire/configs/client_config.ini")),
            QSettings::IniFormat);
        client.setValue(QStringLiteral("/auth/token"), kSavedToken);
        client.setValue(QStringLiteral("/auth/expr"), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    }

    const QString driverSocket = home.filePath(QStringLiteral("ui"));
    QProcessEnvironment env = runEnvironment();
    env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TALMIRE_TEST_QUICK_JOIN"), kHostJoin);
    UiDriverClient::prepare(&env, QStringLiteral(TALMIRE_DRIVER_DIR), driverSocket);

    startScript(env, {QStringLiteral("--peers"), QString::number(kPeers)});
    QVERIFY2(m_script->waitForStarted(), qPrintable(m_script->errorString()));

    UiDriverClient driver;
    QVERIFY2(driver.connectTo(driverSocket, kStepMs), qPrintable(report()));

    // The peers come once the client is in the meeting. Their folder is in
    // TMPDIR, whose path may hold spaces.
    static const QRegularExpression joined(
        QStringLiteral("participants joined \\(their output: (.+)/peer\\*/output.log\\)"));
    QTRY_VERIFY2_WITH_TIMEOUT(joined.match(m_output).hasMatch(), qPrintable(report()), kStepMs);
    m_peerRoot = joined.match(m_output).captured(1);
    QTRY_VERIFY2_WITH_TIMEOUT(peersShow(QStringLiteral("QAgoraSDKSignal::join")),
                              qPrintable(report()), kStepMs);
    // The driver's socket is the client's alone: no peer loads the driver.
    const QList<qint64> peers = processesWith(
        {markOfRun(), QByteArrayLiteral("TALMIRE_TEST_QUICK_JOIN=1234:Peer ")}, "talmire");
    QCOMPARE(peers.size(), kPeers);
    for (const qint64 peer : peers) {
        QVERIFY(!hasVariable(environmentOf(peer), QByteArrayLiteral("TALMIRE_UI_DRIVER=")));
    }
    const QList<qint64> clients = processesWith(
        {markOfRun(), "TALMIRE_TEST_QUICK_JOIN=" + kHostJoin.toLatin1()}, "talmire");
    QCOMPARE(clients.size(), 1);
    // Each peer's settings point at the server and hold nothing of the user's.
    for (int peer = 1; peer <= kPeers; ++peer) {
        const QString path
            = QStringLiteral("%1/peer%2/data/talmire/talmire/configs/client_config.ini")
                  .arg(m_peerRoot)
                  .arg(peer);
        QVERIFY2(!readFile(path).contains(kSavedToken), qPrintable(path));
        const QSettings settings(path, QSettings::IniFormat);
        QVERIFY(settings.value(QStringLiteral("/server/ws")).toString().startsWith("wss://"));
    }

    if (closeMeeting) {
        // Quit, then "Close Meeting" in the host's menu: everybody is back on
        // the start window, the peers' meeting windows gone. The toolbar shows
        // when the mouse moves over the window and hides a few seconds after,
        // unless the mouse is on it: each try moves the mouse again, and the
        // wait ends with the mouse on the button, where it keeps the toolbar.
        const bool onQuit = QTest::qWaitFor(
            [&] {
                if (driver.ok({{"cmd", "hover"}, {"name", "btn_quit_meeting"}})) {
                    return true;
                }
                driver.ok({{"cmd", "hover"}, {"class", "MeetingWidget"}});
                return false;
            },
            kStepMs);
        if (!onQuit) {
            // Also where the client's threads are, should it not answer.
            QFAIL(qPrintable(report() + QLatin1Char('\n') + runningProgramReport(clients.first())));
        }
        QVERIFY(driver.ok({{"cmd", "click"}, {"name", "btn_quit_meeting"}}));
        // Once: a wait that checked its condition again would click twice.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return driver.ok({{"cmd", "menu"}, {"text", "Close Meeting"}});
            },
            kStepMs));
        QTRY_VERIFY2_WITH_TIMEOUT(peersShow(QStringLiteral("the meeting window closes")),
                                  qPrintable(report()), kStepMs);
        QVERIFY(peersShow(QStringLiteral("App: showing the start window")));
        QTRY_VERIFY_WITH_TIMEOUT(driver.visible({{"name", "btnClose"}, {"in", "EntranceContainer"}})
                                     && !driver.visible({{"class", "MeetingWidget"}}),
                                 kStepMs);
    }

    switch (ending) {
    case ClosedFromStartWindow:
        QVERIFY(driver.ok({{"cmd", "click"}, {"name", "btnClose"}, {"in", "EntranceContainer"}}));
        break;
    case ClientKilled:
        QCOMPARE(::kill(pid_t(clients.first()), SIGKILL), 0);
        break;
    case ScriptTerminated:
        m_script->terminate();
        break;
    }

    QTRY_VERIFY2_WITH_TIMEOUT(m_script->state() == QProcess::NotRunning, qPrintable(report()),
                              kScriptEndMs);
    QCOMPARE(m_script->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_script->exitCode(), status);
    // Each peer ended on its own when its input closed.
    QVERIFY2(!m_output.contains(QStringLiteral("did not end")), qPrintable(report()));
    QVERIFY2(!QFileInfo::exists(m_peerRoot), qPrintable(m_peerRoot));
    const QList<qint64> left = processesWith({markOfRun()});
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left running: %1").arg(left.size())));
}

void tst_RunScript::runFindsItsFolders_data()
{
    QTest::addColumn<Folders>("folders");
    // As a service or cron starts it: the home of the user database.
    QTest::newRow("no home") << NoHome;
    // The peers' folder and the engine's channel are in the folder named.
    QTest::newRow("relative temporary folder, from another folder, with a peer")
        << RelativeTemporary;
}

void tst_RunScript::runFindsItsFolders()
{
    QFETCH(Folders, folders);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/f-XXXXXX"));
    QVERIFY(root.isValid());
    QProcessEnvironment env = runEnvironment();
    env.insert(QStringLiteral("TALMIRE_TEST_QUICK_JOIN"), kHostJoin);
    QStringList arguments;
    const QString home = root.filePath(QStringLiteral("home"));
    // With a space, which the script must keep.
    const QString relative = QStringLiteral("my tmp");
    const QString temporary = root.filePath(relative);
    if (folders == NoHome) {
        // A user database of the test's own, with this user at that home: the
        // script and all it starts read it through the preloaded wrapper.
        QVERIFY(QDir().mkpath(home));
        const QString passwd = root.filePath(QStringLiteral("passwd"));
        const QString group = root.filePath(QStringLiteral("group"));
        for (const auto &[path, line] :
             {qMakePair(passwd, QStringLiteral("tester:x:%1:%2:tester:%3:/bin/sh\n")
                                    .arg(::getuid())
                                    .arg(::getgid())
                                    .arg(home)),
              qMakePair(group, QStringLiteral("testers:x:%1:\n").arg(::getgid()))}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(line.toUtf8());
        }
        env.remove(QStringLiteral("HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        useUserDatabase(env, passwd, group);
    } else {
        QVERIFY(QDir().mkpath(temporary));
        env.insert(QStringLiteral("TMPDIR"), relative);
        arguments << QStringLiteral("--peers") << QStringLiteral("1");
    }
    startScript(env, arguments, root.path());
    QVERIFY2(m_script->waitForStarted(), qPrintable(m_script->errorString()));

    if (folders == NoHome) {
        // The server pointed the settings there, and the client, which found
        // them there, joined through that server and logs there.
        const QString data = home + QStringLiteral("/.local/share/talmire/talmire");
        const QString log = data + QStringLiteral("/alluser/log/talmire.log");
        const auto clientJoined
            = [&] { return readFile(log).contains(QStringLiteral("QAgoraSDKSignal::join")); };
        // A script that stopped on its way fails the row at once.
        QTRY_VERIFY_WITH_TIMEOUT(clientJoined() || m_script->state() == QProcess::NotRunning,
                                 kStepMs);
        QVERIFY2(clientJoined(), qPrintable(report()));
        QVERIFY2(m_output.contains(QStringLiteral("settings ") + data
                                   + QStringLiteral("/configs/client_config.ini")),
                 qPrintable(report()));
        const QList<qint64> clients = processesWith(
            {markOfRun(), "TALMIRE_TEST_QUICK_JOIN=" + kHostJoin.toLatin1()}, "talmire");
        QCOMPARE(clients.size(), 1);
        QVERIFY(
            hasVariable(environmentOf(clients.first()), "HOME=" + QFile::encodeName(home) + '\0'));
    } else {
        static const QRegularExpression joined(
            QStringLiteral("participants joined \\(their output: (.+)/peer\\*/output.log\\)"));
        QTRY_VERIFY_WITH_TIMEOUT(joined.match(m_output).hasMatch()
                                     || m_script->state() == QProcess::NotRunning,
                                 kStepMs);
        QVERIFY2(joined.match(m_output).hasMatch(), qPrintable(report()));
        m_peerRoot = joined.match(m_output).captured(1);
        QVERIFY2(m_peerRoot.startsWith(temporary + QStringLiteral("/talmire-peers.")),
                 qPrintable(m_peerRoot));
        QTRY_VERIFY2_WITH_TIMEOUT(peersShow(QStringLiteral("QAgoraSDKSignal::join"), 1),
                                  qPrintable(report()), kStepMs);
        // The client, the first in the channel, hosts it there.
        const QDir channels(temporary + QStringLiteral("/talmire-%1").arg(::getuid()));
        QVERIFY2(!channels.entryList({QStringLiteral("talmire-rtc-*")}, QDir::System).isEmpty(),
                 qPrintable(channels.path()));
    }

    m_script->terminate();
    QTRY_VERIFY2_WITH_TIMEOUT(m_script->state() == QProcess::NotRunning, qPrintable(report()),
                              kScriptEndMs);
    QCOMPARE(m_script->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_script->exitCode(), 0);
    QVERIFY2(!m_output.contains(QStringLiteral("did not end")), qPrintable(report()));
    QVERIFY(m_peerRoot.isEmpty() || !QFileInfo::exists(m_peerRoot));
    const QList<qint64> left = processesWith({markOfRun()});
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left running: %1").arg(left.size())));
    // Nothing of the run in the checkout, where the script works.
    const QString checkout
        = QFileInfo(QStringLiteral(TALMIRE_RUN_SCRIPT)).dir().filePath(QStringLiteral(".."));
    QVERIFY(!QFileInfo::exists(checkout + QLatin1Char('/') + relative));
}

void tst_RunScript::runStopsWithoutAHome_data()
{
    QTest::addColumn<RunAs>("runAs");
    // A service account's: the home the user database names is not there.
    QTest::newRow("as an ordinary user") << OrdinaryUser;
    // Everything would land under /, which root can write.
    QTest::newRow("as root") << Root;
}

// No HOME, and the user database's home does not exist: the script stops at
// once with one message naming what to set, and has started nothing.
void tst_RunScript::runStopsWithoutAHome()
{
    QFETCH(RunAs, runAs);
    const bool asRoot = ::geteuid() == 0;
    if (runAs == Root && !asRoot) {
        QSKIP("runs as root only");
    }
    // Starting the script as another user: the ordinary user cannot pass the
    // test's own temporary folder.
    QTemporaryDir root(QStringLiteral("/tmp/talmire-nohome-XXXXXX"));
    QVERIFY(root.isValid());
    QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner
                                                   | QFile::ExeOwner | QFile::ExeGroup
                                                   | QFile::ExeOther));
    const uid_t user = runAs == OrdinaryUser && asRoot ? kOrdinaryUser : ::getuid();
    const QString passwd = root.filePath(QStringLiteral("passwd"));
    const QString group = root.filePath(QStringLiteral("group"));
    for (const auto &[path, line] :
         {qMakePair(passwd, QStringLiteral("service:x:%1:%1:service:%2:/bin/sh\n")
                                .arg(user)
                                .arg(root.filePath(QStringLiteral("missing")))),
          qMakePair(group, QStringLiteral("service:x:%1:\n").arg(user))}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(line.toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                    | QFile::ReadOther));
    }
    // A build folder of the row's own, to see that nothing was started in it.
    const QString build = root.filePath(QStringLiteral("build"));
    QVERIFY(QDir().mkpath(build));
    for (const char *folder : {"src", "devserver"}) {
        QVERIFY(QFile::link(QStringLiteral(TALMIRE_BINARY_DIR "/") + QLatin1String(folder),
                            build + QLatin1Char('/') + QLatin1String(folder)));
    }

    QProcessEnvironment env = runEnvironment();
    env.insert(QStringLiteral("TALMIRE_BUILD_DIR"), build);
    env.insert(QStringLiteral("TALMIRE_TEST_QUICK_JOIN"), kHostJoin);
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        env.remove(QLatin1String(name));
    }
    env.insert(QStringLiteral("TMPDIR"), root.path());
    useUserDatabase(env, passwd, group);
    if (user != ::getuid()) {
        m_launcher
            = QStringList{QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                          QStringLiteral("--reuid=%1").arg(user),
                          QStringLiteral("--regid=%1").arg(user), QStringLiteral("--clear-groups")};
        QVERIFY(!m_launcher.first().isEmpty());
    }
    startScript(env, {}, root.path());
    QVERIFY2(m_script->waitForStarted(), qPrintable(m_script->errorString()));

    // A script that went on fails the row as soon as its server is up.
    QTRY_VERIFY2_WITH_TIMEOUT(m_script->state() == QProcess::NotRunning
                                  || m_output.contains(QStringLiteral("run: server")),
                              qPrintable(report()), kStepMs);
    QVERIFY2(m_script->state() == QProcess::NotRunning, qPrintable(report()));
    QCOMPARE(m_script->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_script->exitCode(), 1);
    const QStringList lines = m_output.trimmed().split(QLatin1Char('\n'));
    QVERIFY2(lines.size() == 1 && lines.first().startsWith(QStringLiteral("run: HOME is not set"))
                 && lines.first().contains(QStringLiteral("set HOME")),
             qPrintable(report()));
    const QStringList made
        = QDir(build).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(made, (QStringList{QStringLiteral("devserver"), QStringLiteral("src")}));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("missing"))));
    QVERIFY(processesWith({markOfRun()}).isEmpty());
}

QTEST_MAIN(tst_RunScript)

#include "tst_runscript.moc"
