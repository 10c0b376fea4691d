// The test runner (cmake/run-test.sh) as ctest starts it, with a TMPDIR that
// holds spaces and non-ASCII letters, or is deep. The program it runs gets its
// display and a private temporary folder inside that TMPDIR, the runner
// returns the program's status, and nothing of the run is left behind: no
// folder, no process (the X server included), also when the program ends
// half-way with programs of its own still running.
#include "processscan.h"
#include "socketfolders.h"
#include "testslowdown.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// A display starts in well under a second; a busy machine takes longer.
constexpr int kRunMs = TestSlowdown::scaled(60000);
// xvfb-run ends its X server without waiting for it.
constexpr int kEndMs = TestSlowdown::scaled(10000);
constexpr int kDeepLength = 200;
// Every process of one run carries this in its environment, with the run's id.
constexpr char kRunMark[] = "TALMIRE_TEST_RUNNER_MARK";
// The probe and the four programs it leaves, by their (cut) process name.
constexpr char kProbeName[] = "talmire_runnerp";
constexpr int kProbeAndChildren = 5;
// Those of them that ignore SIGTERM get SIGKILL after this.
constexpr int kReaperEndMs = 1000;

QMap<QString, QString> valuesIn(const QString &output)
{
    QMap<QString, QString> values;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            values.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    return values;
}

QString describe(const QList<qint64> &pids)
{
    QStringList names;
    for (const qint64 pid : pids) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        names << QStringLiteral("%1 %2").arg(pid).arg(
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                           : QString());
    }
    return QStringLiteral("left running: ") + names.join(QStringLiteral(", "));
}

} // namespace

using namespace ProcessScan;

class tst_TestRunner : public QObject
{
    Q_OBJECT

private slots:
    void programRunsAndNothingIsLeft_data();
    void programRunsAndNothingIsLeft();
    void whatTheProgramLeftEndsWithIt_data();
    void whatTheProgramLeftEndsWithIt();
};

void tst_TestRunner::programRunsAndNothingIsLeft_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("length"); // made at least this deep, when set
    QTest::addColumn<int>("status");

    const QString spaced = QStringLiteral("a folder/会议 é");
    QTest::newRow("display, spaces and non-ASCII") << true << spaced << 0 << 0;
    QTest::newRow("display, 200 characters") << true << QStringLiteral("deep") << kDeepLength << 3;
    QTest::newRow("offscreen, spaces and non-ASCII") << false << spaced << 0 << 3;
}

void tst_TestRunner::programRunsAndNothingIsLeft()
{
    QFETCH(bool, display);
    QFETCH(QString, folder);
    QFETCH(int, length);
    QFETCH(int, status);

    // A folder of each row's own: what is left in it is that row's.
    const QTemporaryDir row(QDir::tempPath() + QStringLiteral("/row-XXXXXX"));
    QVERIFY(row.isValid());
    const QString temporary
        = length > 0 ? makeLongFolder(row.filePath(folder), length) : row.filePath(folder);
    QVERIFY2(QDir().mkpath(temporary), qPrintable(temporary));

    const QByteArray runId = QUuid::createUuid().toByteArray(QUuid::Id128);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temporary);
    env.insert(QLatin1String(kRunMark), QString::fromLatin1(runId));
    QStringList arguments{QStringLiteral(TALMIRE_TEST_RUNNER)};
    if (display) {
        arguments << QStringLiteral("--gl");
    }
    arguments << QStringLiteral(TALMIRE_RUNNER_PROBE) << QString::number(status);

    QProcess runner;
    runner.setProcessEnvironment(env);
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral("sh"), arguments);
    const QByteArray mark = QByteArray(kRunMark) + '=' + runId;
    const bool ended = runner.waitForFinished(kRunMs);
    const QString output = QString::fromUtf8(runner.readAll());
    if (!ended) {
        for (const qint64 pid : processesWith({mark})) {
            ::kill(pid_t(pid), SIGKILL);
        }
    }
    QVERIFY2(ended, qPrintable(QStringLiteral("still running:\n") + output));
    QVERIFY2(runner.exitStatus() == QProcess::NormalExit && runner.exitCode() == status,
             qPrintable(QStringLiteral("exit code %1:\n").arg(runner.exitCode()) + output));

    const QMap<QString, QString> told = valuesIn(output);
    QCOMPARE(told.value(QStringLiteral("platform")),
             display ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    if (display) {
        QCOMPARE(told.value(QStringLiteral("screen")), QStringLiteral("1280x1024"));
    }
    QVERIFY2(
        told.value(QStringLiteral("tmp")).startsWith(temporary + QStringLiteral("/talmire-test.")),
        qPrintable(output));
    QCOMPARE(told.value(QStringLiteral("writable")), QStringLiteral("yes"));

    QTRY_VERIFY2_WITH_TIMEOUT(processesWith({mark}).isEmpty(),
                              qPrintable(describe(processesWith({mark}))), kEndMs);
    const QStringList left
        = QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(),
             qPrintable(QStringLiteral("left in TMPDIR: ") + left.join(QStringLiteral(", "))));
    const QString authority = told.value(QStringLiteral("xauthority"));
    QCOMPARE(authority.isEmpty(), !display);
    if (display) {
        QVERIFY2(!QFileInfo::exists(QFileInfo(authority).path()), qPrintable(authority));
    }
}

void tst_TestRunner::whatTheProgramLeftEndsWithIt_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("signal"); // what ends the program; 0: it exits
    QTest::addColumn<int>("status"); // the runner's

    // QtTest's time-out aborts the program: no destructor ends its children.
    QTest::newRow("aborts, offscreen") << false << SIGABRT << 128 + SIGABRT;
    QTest::newRow("aborts, display") << true << SIGABRT << 128 + SIGABRT;
    QTest::newRow("crashes") << false << SIGSEGV << 128 + SIGSEGV;
    QTest::newRow("is killed, display") << true << SIGKILL << 128 + SIGKILL;
    QTest::newRow("exits with them running") << false << 0 << 3;
}

void tst_TestRunner::whatTheProgramLeftEndsWithIt()
{
    QFETCH(bool, display);
    QFETCH(int, signal);
    QFETCH(int, status);

    const QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/row-XXXXXX"));
    QVERIFY(temporary.isValid());
    const QByteArray runId = QUuid::createUuid().toByteArray(QUuid::Id128);
    const QByteArray mark = QByteArray(kRunMark) + '=' + runId;
    const auto killLeft = qScopeGuard([&mark] {
        for (const qint64 pid : processesWith({mark})) {
            ::kill(pid_t(pid), SIGKILL);
        }
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temporary.path());
    env.insert(QLatin1String(kRunMark), QString::fromLatin1(runId));
    env.insert(QStringLiteral("TALMIRE_TEST_REAPER_END_MS"), QString::number(kReaperEndMs));
    QStringList arguments{QStringLiteral(TALMIRE_TEST_RUNNER)};
    if (display) {
        arguments << QStringLiteral("--gl");
    }
    arguments << QStringLiteral(TALMIRE_RUNNER_PROBE) << QString::number(status)
              << QStringLiteral("children");

    QProcess runner;
    runner.setProcessEnvironment(env);
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral("sh"), arguments);
    QString output;
    const auto allRunning = [&] {
        output += QString::fromUtf8(runner.readAll());
        return output.contains(QStringLiteral("children=started"))
               && processesWith({mark}, kProbeName).size() == kProbeAndChildren;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(allRunning(), qPrintable(output), kRunMs);
    if (signal == 0) {
        runner.closeWriteChannel();
    } else {
        // The probe itself, not one of the programs it leaves; found before
        // any signal, since the probe's end ends the others.
        qint64 probe = 0;
        for (const qint64 pid : processesWith({mark}, kProbeName)) {
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            QVERIFY(command.open(QIODevice::ReadOnly));
            if (command.readAll().contains("children")) {
                QCOMPARE(probe, qint64(0));
                probe = pid;
            }
        }
        QVERIFY(probe != 0);
        QCOMPARE(::kill(pid_t(probe), signal), 0);
    }
    const bool ended = runner.waitForFinished(kRunMs);
    output += QString::fromUtf8(runner.readAll());
    QVERIFY2(ended, qPrintable(QStringLiteral("still running:\n") + output));
    QVERIFY2(runner.exitStatus() == QProcess::NormalExit && runner.exitCode() == status,
             qPrintable(QStringLiteral("exit code %1:\n").arg(runner.exitCode()) + output));
    QTRY_VERIFY2_WITH_TIMEOUT(processesWith({mark}).isEmpty(),
                              qPrintable(describe(processesWith({mark}))), kEndMs);
    const QStringList left
        = QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(),
             qPrintable(QStringLiteral("left in TMPDIR: ") + left.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(tst_TestRunner)

#include "tst_testrunner.moc"
