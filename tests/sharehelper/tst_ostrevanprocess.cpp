#include "screenshare/sharecommand.h"
#include "screenshare/sharemailbox.h"

#include "base/paths.h"
#include "channelwatcher.h"
#include "config/clientsettings.h"
#include "consoleprocess.h"
#include "logwatch.h"
#include "sharehelper/ostrevanmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kStartWaitMs = 10000;
constexpr int kWaitMs = 10000;
constexpr int kStopToExitMs = 5000;
constexpr int kHelperUid = 1042;
constexpr int kLogTailBytes = 4000;
const char kAppId[] = "fedcba98765432100123456789abcdef";

// The program's own lines: the log's console lines carry colour codes.
QStringList programLines(const QByteArray &output)
{
    QStringList lines;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.isEmpty() && !line.contains('\x1b')) {
            lines.append(QString::fromLocal8Bit(line));
        }
    }
    return lines;
}

QString logFile(const char *name)
{
    return logPath() + QLatin1String(name);
}

// The command line of a share of the primary screen into channel.
QStringList screenShareArguments(const QString &key, const QString &channel)
{
    return {"-s", key,
            "-r", channel,
            "-u", QString::number(kHelperUid),
            "-d", QGuiApplication::primaryScreen()->name(),
            "-t", "0"};
}

// The helper's log line that it was told to end by signal.
QByteArray endedBySignal(int signal)
{
    return "signal " + QByteArray::number(signal) + " - the share ends";
}

} // namespace

// Where the helper's standard output and error go in a row.
enum class Output {
    Pipe,
    // A pipe whose reader has gone, as a `| tee` that went with its terminal.
    PipeWithoutReader,
    // A terminal that is closed, which sends SIGHUP.
    Terminal,
};
Q_DECLARE_METATYPE(Output)

class TestOstrevanProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void sharesAScreenFollowsTheClientAndEndsAfterStop();
    void helperWithoutAChannelEndsByItself_data();
    void helperWithoutAChannelEndsByItself();
    void signalWhileStartingEndsInOrder_data();
    void signalWhileStartingEndsInOrder();
    void ignoredSignalKeepsTheShare_data();
    void ignoredSignalKeepsTheShare();
    void unwritableHomeIsTold_data();
    void unwritableHomeIsTold();
};

void TestOstrevanProcess::initTestCase()
{
    // The same folders as the helper, and the RTC account it takes from the
    // client settings file.
    setApplicationIdentity();
    const QString file = ClientSettings::filePath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("/rtc/appId"), QString::fromLatin1(kAppId));
    settings.sync();
    QVERIFY(QFile::exists(QStringLiteral(TALMIRE_OSTREVAN)));
}

void TestOstrevanProcess::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<bool>("parseFailure");

    const QString required = QStringLiteral("arguments \"-s\" \"-r\" \"-u\" are required");
    QTest::newRow("nothing") << QStringList{} << QStringList{required} << false;
    QTest::newRow("-t missing") << QStringList{"-s", "k", "-r", "c", "-u", "1", "-d", "x"}
                                << QStringList{required} << false;
    QTest::newRow("-d missing") << QStringList{"-s", "k", "-r", "c", "-u", "1", "-t", "0"}
                                << QStringList{required} << false;
    QTest::newRow("-s without its value")
        << QStringList{"-r", "c", "-u", "1", "-d", "x", "-t", "0", "-s"} << QStringList{} << true;
    QTest::newRow("-u not an integer")
        << QStringList{"-s", "k", "-r", "c", "-u", "abc", "-d", "x", "-t", "0"} << QStringList{}
        << true;
    QTest::newRow("-t not an integer")
        << QStringList{"-s", "k", "-r", "c", "-u", "1", "-d", "x", "-t", "0x1"} << QStringList{}
        << true;

    // Any order, a stray word, an option given twice: the listing is by name.
    const QStringList listing{"The arguments:",     "  -d = notawindow", "  -r = room",
                              "  -s = second",      "  -t = 1",          "  -u = 5",
                              "The unused values:", "  * stray"};
    QTest::newRow("listing, then a window id that is no number")
        << QStringList{"-t", "1",     "-d", "notawindow", "-u", "5",     "stray",
                       "-s", "first", "-r", "room",       "-s", "second"}
        << (QStringList(listing) << "\"-d\" is not a window id: notawindow") << false;
    QTest::newRow("window 0 is no window")
        << QStringList{"-s", "k", "-r", "c", "-u", "5", "-d", "0", "-t", "1"}
        << QStringList{"The arguments:",     "  -d = 0",
                       "  -r = c",           "  -s = k",
                       "  -t = 1",           "  -u = 5",
                       "The unused values:", "\"-d\" is not a window id: 0"}
        << false;
    QTest::newRow("uid beyond 32 bits")
        << QStringList{"-s", "k", "-r", "c", "-u", "4294967296", "-d", "x", "-t", "0"}
        << QStringList{"The arguments:",     "  -d = x",
                       "  -r = c",           "  -s = k",
                       "  -t = 0",           "  -u = 4294967296",
                       "The unused values:", "\"-u\" is not a user id: 4294967296"}
        << false;
    QTest::newRow("unknown target type")
        << QStringList{"-s", "k", "-r", "c", "-u", "5", "-d", "x", "-t", "2"}
        << QStringList{"The arguments:",     "  -d = x",
                       "  -r = c",           "  -s = k",
                       "  -t = 2",           "  -u = 5",
                       "The unused values:", "\"-t\" is not a target type: 2"}
        << false;
}

void TestOstrevanProcess::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, output);
    QFETCH(bool, parseFailure);

    QFile::remove(logFile("ostrevan.log"));
    QProcess helper;
    helper.start(QStringLiteral(TALMIRE_OSTREVAN), arguments);
    QVERIFY(helper.waitForFinished(kWaitMs));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(qint8(helper.exitCode()), qint8(-1));
    QCOMPARE(programLines(helper.readAllStandardOutput()), output);

    QFile log(logFile("ostrevan.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().contains("can not parse the arguments"), parseFailure);
}

// The whole share: the helper joins as the sharer's id + 1000, publishes the
// offscreen screen, switches to the window the mailbox names, and after a
// Stop leaves the channel and ends with 0.
void TestOstrevanProcess::sharesAScreenFollowsTheClientAndEndsAfterStop()
{
    const QString channel = QStringLiteral("proc-%1").arg(QCoreApplication::applicationPid());
    const QString key = ShareMailbox::makeKey(channel, 42);
    ShareMailbox mailbox(key);
    QVERIFY(mailbox.create());

    ChannelWatcher viewer(kAppId);
    viewer.join(channel);

    QScreen *screen = QGuiApplication::primaryScreen();
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(TALMIRE_OSTREVAN), screenShareArguments(key, channel));
    QVERIFY(helper.waitForStarted(kStartWaitMs));

    QTRY_VERIFY_WITH_TIMEOUT(viewer.present(kHelperUid), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(viewer.frames(kHelperUid, screen->size()) >= 10, kWaitMs);

    // The synthetic window is 1280 x 720: its frames show that the target moved.
    QCOMPARE(mailbox.write(ShareCommand::shareTarget(1, QStringLiteral("4711")).encode(), kWaitMs),
             ShareMailbox::WriteResult::Written);
    QTRY_VERIFY_WITH_TIMEOUT(viewer.frames(kHelperUid, QSize(1280, 720)) >= 3, kWaitMs);
    QCOMPARE(mailbox.write(ShareCommand::excludedWindows({QStringLiteral("12")}).encode(), kWaitMs),
             ShareMailbox::WriteResult::Written);

    QElapsedTimer sinceStop;
    QCOMPARE(mailbox.write(ShareCommand::stop().encode(), kWaitMs),
             ShareMailbox::WriteResult::Written);
    sinceStop.start();
    QVERIFY(helper.waitForFinished(kStopToExitMs));
    QVERIFY(sinceStop.elapsed() < kStopToExitMs);
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(viewer.left(kHelperUid), kWaitMs);

    QFile log(logFile("ostrevan.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    for (const char *line :
         {"Ostrevan ready:", "onJoinChannelSuccess", "startShare 1 \"4711\"", "onExcludedWindows",
          "stopShare", "onLeaveChannel", "~Ostrevan", "STOP"}) {
        QVERIFY2(text.contains(line), line);
    }
    QVERIFY(QFile::exists(logFile("ostrevan_agora.log")));
}

void TestOstrevanProcess::helperWithoutAChannelEndsByItself_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("Stop from the client") << false;
    QTest::newRow("SIGTERM") << true;
}

// Where the channel cannot be made (a missing temporary folder), the helper
// never got into it; it still leaves and ends by itself, never waiting for the
// client to terminate it or for its own back-stop.
void TestOstrevanProcess::helperWithoutAChannelEndsByItself()
{
    QFETCH(bool, bySignal);

    const QString channel = QStringLiteral("nochannel-%1").arg(QCoreApplication::applicationPid());
    const QString key = ShareMailbox::makeKey(channel, 42);
    ShareMailbox mailbox(key);
    QVERIFY(mailbox.create());

    const QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("missing")));
    QFile::remove(logFile("ostrevan.log"));
    QFile log(logFile("ostrevan.log"));
    const auto logText = [&log] {
        if (!log.isOpen() && !log.open(QIODevice::ReadOnly)) {
            return QByteArray("(no log yet)");
        }
        log.seek(0);
        return log.readAll();
    };
    // The log's end, for a failure's message.
    const auto logTail = [&logText] { return logText().right(kLogTailBytes); };

    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(TALMIRE_OSTREVAN), screenShareArguments(key, channel));
    QVERIFY(helper.waitForStarted(kStartWaitMs));
    QTRY_VERIFY2_WITH_TIMEOUT(logText().contains("onError 1001"), logTail().constData(), kWaitMs);

    if (bySignal) {
        helper.terminate();
    } else {
        QCOMPARE(mailbox.write(ShareCommand::stop().encode(), kWaitMs),
                 ShareMailbox::WriteResult::Written);
    }
    QVERIFY2(helper.waitForFinished(kStopToExitMs), logTail().constData());
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    QVERIFY2(logText().contains("onLeaveChannel"), logTail().constData());
}

void TestOstrevanProcess::signalWhileStartingEndsInOrder_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("sentAfter");
    QTest::addColumn<bool>("channel");
    QTest::addColumn<Output>("output");
    // A start slower than the helper's back-stop (the test switch).
    QTest::addColumn<bool>("slowStart");
    // Each moment is hit only now and then: SIGTERM, whose moments the rows
    // are about, many times over; the other ways in, which take the same
    // path from their handler on, and the slow start, which waits for the
    // signal, twice.
    QTest::addColumn<int>("runs");
    constexpr int kRuns = 8;
    constexpr int kOtherRuns = 2;

    // The first thing the helper logs, then each step of its start.
    const struct
    {
        const char *name;
        const char *line;
        bool channel;
    } steps[] = {
        {"at the log's first line", "#####", true},
        {"once it is ready", "Ostrevan ready:", true},
        {"as its engine is made", "createAgoraRtcEngine done", true},
        {"as it joins", "joinChannel done", true},
        {"as the channel is found unavailable", "onError 1001", false},
    };
    for (const auto &step : steps) {
        for (int signal : {SIGTERM, SIGHUP}) {
            QTest::addRow("%s %s", signal == SIGTERM ? "SIGTERM" : "SIGHUP", step.name)
                << signal << QByteArray(step.line) << step.channel << Output::Pipe << false
                << (signal == SIGTERM ? kRuns : kOtherRuns);
        }
    }
    QTest::newRow("SIGINT at the log's first line")
        << int(SIGINT) << QByteArray("#####") << true << Output::Pipe << false << kRuns;
    for (int i : {0, 3}) {
        QTest::addRow("terminal closed %s", steps[i].name)
            << int(SIGHUP) << QByteArray(steps[i].line) << steps[i].channel << Output::Terminal
            << false << kOtherRuns;
    }
    // It prints its arguments after its log's first line.
    QTest::newRow("SIGHUP at the log's first line, the reader of its output gone")
        << int(SIGHUP) << QByteArray("#####") << true << Output::PipeWithoutReader << false
        << kOtherRuns;
    const QByteArray held("start held until a termination signal comes");
    QTest::newRow("SIGTERM during a slow start")
        << int(SIGTERM) << held << true << Output::Pipe << true << kOtherRuns;
    QTest::newRow("SIGHUP during a slow start")
        << int(SIGHUP) << held << true << Output::Pipe << true << kOtherRuns;
}

// Whenever a signal comes once the helper has begun (its log open), it ends
// in order: out of the channel if it got in, its log closed, status 0. Sent
// as soon as the helper logs a step. However slow its start, its back-stop
// leaves it the time to get there. Once told, it never begins to capture:
// measured from the signal's sending where the helper waits for it (the slow
// start); elsewhere the helper may have got past its last look before the
// signal came, and it is measured from its own line that it was told.
void TestOstrevanProcess::signalWhileStartingEndsInOrder()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, sentAfter);
    QFETCH(bool, channel);
    QFETCH(Output, output);
    QFETCH(bool, slowStart);
    QFETCH(int, runs);
    // Past the helper's back-stop.
    constexpr int kSlowStartHoldMs = (kOstrevanSignalEndSeconds + 1) * 1000;

    const QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!channel) {
        environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("missing")));
    }
    if (slowStart) {
        environment.insert(QStringLiteral("TALMIRE_TEST_HELPER_START_HOLD_MS"),
                           QString::number(kSlowStartHoldMs));
    }
    const QString logName = logFile("ostrevan.log");
    for (int run = 0; run < runs; ++run) {
        const QString name
            = QStringLiteral("start-%1-%2").arg(QCoreApplication::applicationPid()).arg(run);
        const QString key = ShareMailbox::makeKey(name, 42);
        ShareMailbox mailbox(key);
        QVERIFY(mailbox.create());
        QFile::remove(logName);

        std::unique_ptr<QProcess> helper;
        ConsoleProcess *console = nullptr;
        if (output == Output::Pipe) {
            helper = std::make_unique<QProcess>();
            helper->setProcessChannelMode(QProcess::MergedChannels);
        } else {
            auto process = std::make_unique<ConsoleProcess>(output == Output::Terminal
                                                                ? ConsoleProcess::Console::Terminal
                                                                : ConsoleProcess::Console::Pipe);
            QVERIFY(process->isValid());
            console = process.get();
            helper = std::move(process);
        }
        const auto written = [&] { return console ? console->output() : helper->readAll(); };
        helper->setProcessEnvironment(environment);
        helper->start(QStringLiteral(TALMIRE_OSTREVAN), screenShareArguments(key, name));
        QVERIFY(helper->waitForStarted(kStartWaitMs));

        QByteArray text;
        QVERIFY2(waitForLogLine(logName, sentAfter, *helper, kWaitMs, &text),
                 text.right(kLogTailBytes).constData());
        const int sentAt = text.size();
        if (console) {
            console->closeConsole();
        }
        if (output != Output::Terminal) {
            QCOMPARE(::kill(pid_t(helper->processId()), signal), 0);
        }

        QVERIFY2(helper->waitForFinished(kStopToExitMs + (slowStart ? kSlowStartHoldMs : 0)),
                 written().constData());
        QFile log(logName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        text = log.readAll();
        const QByteArray failure = QByteArray("run ") + QByteArray::number(run) + ":\n"
                                   + written().right(kLogTailBytes) + "\n"
                                   + text.right(kLogTailBytes);
        QVERIFY2(helper->exitStatus() == QProcess::NormalExit, failure.constData());
        QVERIFY2(helper->exitCode() == 0, failure.constData());
        QVERIFY2(text.contains("STOP"), failure.constData());
        const int told = text.indexOf(endedBySignal(signal));
        QVERIFY2(told >= 0, failure.constData());
        // In the channel or not, it never waits there for anyone.
        QVERIFY2(!text.contains("joinChannel done") || text.contains("onLeaveChannel"),
                 failure.constData());
        // Told to end before it began, it captures nothing.
        QVERIFY2(text.indexOf("startShare", slowStart ? sentAt : told) < 0, failure.constData());
    }
}

void TestOstrevanProcess::ignoredSignalKeepsTheShare_data()
{
    // What starts the helper (given last), with the signals it leaves
    // ignored; those are sent first (by the terminal's hang-up where it is
    // closed), then SIGTERM.
    QTest::addColumn<QStringList>("launcher");
    QTest::addColumn<QList<int>>("ignored");
    QTest::addColumn<Output>("output");
    const QStringList nohup{QStringLiteral("nohup")};
    QTest::newRow("nohup, SIGHUP sent") << nohup << QList<int>{SIGHUP} << Output::Pipe;
    QTest::newRow("nohup, its terminal closed") << nohup << QList<int>() << Output::Terminal;
    QTest::newRow("SIGHUP and SIGINT ignored by a wrapper, both sent")
        << QStringList{QStringLiteral("env"), QStringLiteral("--ignore-signal=HUP"),
                       QStringLiteral("--ignore-signal=INT")}
        << QList<int>{SIGHUP, SIGINT} << Output::Pipe;
}

// A helper started with SIGHUP ignored (nohup), or SIGINT, goes on sharing
// when it comes; SIGTERM still ends it in order, out of the channel.
void TestOstrevanProcess::ignoredSignalKeepsTheShare()
{
    QFETCH(QStringList, launcher);
    QFETCH(QList<int>, ignored);
    QFETCH(Output, output);
    if (QStandardPaths::findExecutable(launcher.first()).isEmpty()) {
        QSKIP("the launcher is not installed");
    }
    // More frames than come before the helper could have taken a signal.
    constexpr int kFramesAfter = 5;

    const QString channel = QStringLiteral("ignored-%1").arg(QCoreApplication::applicationPid());
    const QString key = ShareMailbox::makeKey(channel, 42);
    ShareMailbox mailbox(key);
    QVERIFY(mailbox.create());
    ChannelWatcher viewer(kAppId);
    viewer.join(channel);
    const QString logName = logFile("ostrevan.log");
    QFile::remove(logName);
    const auto logText = [&logName] {
        QFile log(logName);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("(no log)");
    };

    std::unique_ptr<QProcess> helper;
    ConsoleProcess *console = nullptr;
    if (output == Output::Terminal) {
        auto process = std::make_unique<ConsoleProcess>(ConsoleProcess::Console::Terminal);
        QVERIFY(process->isValid());
        console = process.get();
        helper = std::move(process);
    } else {
        helper = std::make_unique<QProcess>();
        helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // nohup on a terminal writes the output into nohup.out here.
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    helper->setWorkingDirectory(folder.path());
    QScreen *screen = QGuiApplication::primaryScreen();
    helper->start(launcher.first(), launcher.mid(1) << QStringLiteral(TALMIRE_OSTREVAN)
                                                    << screenShareArguments(key, channel));
    QVERIFY(helper->waitForStarted(kStartWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.frames(kHelperUid, screen->size()) >= 1, kWaitMs);

    const pid_t pid = pid_t(helper->processId());
    if (console) {
        console->closeConsole();
    }
    for (int sig : qAsConst(ignored)) {
        QCOMPARE(::kill(pid, sig), 0);
    }
    const int before = viewer.frames(kHelperUid, screen->size());
    QTRY_VERIFY2_WITH_TIMEOUT(viewer.frames(kHelperUid, screen->size()) >= before + kFramesAfter,
                              logText().right(kLogTailBytes).constData(), kWaitMs);
    QVERIFY(helper->state() == QProcess::Running);
    QVERIFY(!viewer.left(kHelperUid));

    QCOMPARE(::kill(pid, SIGTERM), 0);
    QVERIFY2(helper->waitForFinished(kStopToExitMs), logText().right(kLogTailBytes).constData());
    QCOMPARE(helper->exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(viewer.left(kHelperUid), kWaitMs);
    const QByteArray text = logText();
    const QByteArray failure = text.right(kLogTailBytes);
    QVERIFY2(text.contains(endedBySignal(SIGTERM)), failure.constData());
    for (int sig : {SIGHUP, SIGINT}) {
        QVERIFY2(!text.contains(endedBySignal(sig)), failure.constData());
    }
    QVERIFY2(text.contains("STOP"), failure.constData());
}

void TestOstrevanProcess::unwritableHomeIsTold_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("a file for a home") << false;
    QTest::newRow("a read-only home") << true;
}

// A helper that can keep no log says so once, with the folder and the reason.
void TestOstrevanProcess::unwritableHomeIsTold()
{
    QFETCH(bool, readOnly);
    if (readOnly && ::geteuid() == 0) {
        QSKIP("root writes into a read-only folder");
    }
    const QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    if (readOnly) {
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QFile::setPermissions(home, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QFile file(home);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(TALMIRE_OSTREVAN), QStringList());
    QVERIFY(helper.waitForFinished(kWaitMs));
    const QString errors = QString::fromLocal8Bit(helper.readAllStandardError());
    const QString told
        = QStringLiteral("ostrevan: %1 cannot be written (%2): no log is kept")
              .arg(home, QString::fromLocal8Bit(std::strerror(readOnly ? EACCES : ENOTDIR)));
    QVERIFY2(errors.count(told) == 1, qPrintable(errors));
    // It goes on as ever: here, to tell what its command line lacks.
    QCOMPARE(programLines(helper.readAllStandardOutput()),
             QStringList(QStringLiteral("arguments \"-s\" \"-r\" \"-u\" are required")));
}

QTEST_MAIN(TestOstrevanProcess)
#include "tst_ostrevanprocess.moc"
