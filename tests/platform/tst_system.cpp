#include "platform/system/desktopwindow.h"
#include "platform/system/keepawake.h"
#include "platform/system/machineinfo.h"
#include "platform/system/terminationsignals.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

class tst_System : public QObject
{
    Q_OBJECT

private slots:
    void crashLeavesOneDump_data();
    void crashLeavesOneDump();
    void machineInfo();
    void offscreenHasNoDesktopWindow();
    void keepAwakeWithoutBus();
    void terminationSignalsReachTheEventLoop();
    void ignoredTerminationSignalStaysIgnored_data();
    void ignoredTerminationSignalStaysIgnored();
    void repeatedTerminationSignal_data();
    void repeatedTerminationSignal();
};

void tst_System::crashLeavesOneDump_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("segv") << "segv" << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("abort") << "abort" << int(SIGABRT) << "SIGABRT";
    QTest::newRow("fpe") << "fpe" << int(SIGFPE) << "SIGFPE";
    // A stack overflow off the main thread needs that thread's own signal stack.
    QTest::newRow("kernel thread overflow") << "kernel-overflow" << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("pool thread overflow") << "pool-overflow" << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("engine thread overflow") << "engine-overflow" << int(SIGSEGV) << "SIGSEGV";
}

void tst_System::crashLeavesOneDump()
{
    QFETCH(QString, kind);
    QFETCH(int, signal);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString dumps = dir.path() + "/CrashReporter/talmire";
    QProcess child;
    child.start(QStringLiteral(TALMIRE_CRASHER), {dumps, kind});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), signal); // QProcess reports the terminating signal here

    const QStringList files = QDir(dumps).entryList({"*.dmp"}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile dump(dumps + "/" + files.first());
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    QVERIFY2(text.startsWith(QStringLiteral("signal: %1 (%2)").arg(name).arg(signal)),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("address: 0x")));
    QVERIFY(text.contains(QStringLiteral("backtrace:\n")));
    QVERIFY(text.count('\n') > 5); // some frames were written
}

void tst_System::machineInfo()
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &content) {
        QFile f(dir.path() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    write("sys_vendor", "Apple Inc.\n");
    write("product_name", "MacBookPro11,1\n");
    const MachineInfo info = MachineInfo::query(dir.path());
    QCOMPARE(info.manufacturer, QStringLiteral("Apple Inc."));
    QCOMPARE(info.model, QStringLiteral("MacBookPro11,1"));
    QCOMPARE(info.name, QSysInfo::machineHostName());

    const MachineInfo missing = MachineInfo::query(dir.path() + "/nothing");
    QVERIFY(missing.manufacturer.isEmpty());
    QVERIFY(missing.model.isEmpty());
}

void tst_System::offscreenHasNoDesktopWindow()
{
    QCOMPARE(desktopWindowId(), quint64(0));
}

void tst_System::keepAwakeWithoutBus()
{
    // The test environment has no session bus: nothing to inhibit, nothing breaks.
    QVERIFY(!KeepAwake::inhibit(QStringLiteral("meeting")));
    QVERIFY(!KeepAwake::isInhibited());
    KeepAwake::release();
}

// SIGTERM, SIGINT and SIGHUP arrive as a Qt signal, in order and without
// ending the process; once the instance is gone they have their default
// action again. SIGPIPE (a write into a pipe whose reader went with a closed
// terminal) never ends the process, then or later.
void tst_System::terminationSignalsReachTheEventLoop()
{
    TerminationSignals *termination = TerminationSignals::install();
    QVERIFY(termination);
    QVERIFY(!TerminationSignals::install());
    QSignalSpy received(termination, &TerminationSignals::received);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ::raise(SIGHUP);
    ::raise(SIGPIPE);
    QTRY_COMPARE(received.count(), 3);
    QCOMPARE(received.at(0).first().toInt(), int(SIGTERM));
    QCOMPARE(received.at(1).first().toInt(), int(SIGINT));
    QCOMPARE(received.at(2).first().toInt(), int(SIGHUP));
    QCOMPARE(termination->firstSignal(), int(SIGTERM));
    delete termination;

    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action = {};
        QCOMPARE(::sigaction(sig, nullptr, &action), 0);
        QVERIFY2(action.sa_handler == SIG_DFL, qPrintable(QString::number(sig)));
    }
    ::raise(SIGPIPE);
}

void tst_System::ignoredTerminationSignalStaysIgnored_data()
{
    QTest::addColumn<int>("ignored");
    QTest::newRow("SIGHUP (nohup)") << int(SIGHUP);
    QTest::newRow("SIGINT (a shell's background job)") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// A signal the process was started with ignored is neither taken nor given
// its default action at the end; the others are taken as ever.
void tst_System::ignoredTerminationSignalStaysIgnored()
{
    QFETCH(int, ignored);
    const auto disposition = [](int sig) {
        struct sigaction action = {};
        ::sigaction(sig, nullptr, &action);
        return action.sa_handler;
    };
    ::signal(ignored, SIG_IGN);
    const auto restore = qScopeGuard([ignored] { ::signal(ignored, SIG_DFL); });
    std::unique_ptr<TerminationSignals> termination(TerminationSignals::install());
    QVERIFY(termination);
    QSignalSpy received(termination.get(), &TerminationSignals::received);
    QVERIFY(disposition(ignored) == SIG_IGN);
    ::raise(ignored);
    const int taken = ignored == SIGTERM ? SIGINT : SIGTERM;
    ::raise(taken);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).first().toInt(), taken);
    QCOMPARE(termination->firstSignal(), taken);
    termination.reset();
    QVERIFY(disposition(ignored) == SIG_IGN);
    QVERIFY(disposition(taken) == SIG_DFL);
}

// With a back-stop, a signal that comes while the first one's end is under
// way ends the program at once when it is asked again, and changes nothing
// when it is the same request (a client's end signals its helper once for
// each of its threads; a closed terminal's hang-up comes with others); the
// alarm bounds the end either way. Two signals that come at once on two
// threads are one first signal and one repeat, whichever is which: taken
// both as the first, they would leave the end to the event loop (the probe
// then exits on its own) or to the alarm. The alarm bounds the end, not the
// start: a signal during a start slower than the back-stop still reaches the
// event loop, and the alarm counts from there.
void tst_System::repeatedTerminationSignal_data()
{
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QList<int>>("sent");
    // "together": two threads of the probe send SIGTERM at once; "slow": the
    // signals come while the probe starts, slower than its back-stop.
    QTest::addColumn<QString>("start");
    // The probe's termination signals under the thread sanitizer, which must
    // see no race between the two handlers.
    QTest::addColumn<bool>("threadSanitizer");
    QTest::addColumn<int>("endedBy"); // 0: an exit of its own
    QTest::addColumn<QString>("told");

    QTest::newRow("asked again: ended at once")
        << "ends" << 600 << QList<int>{SIGTERM, SIGINT} << "" << false << int(SIGINT)
        << "termination signal received again";
    QTest::newRow("same request again: the orderly end goes on")
        << "same" << 600 << QList<int>{SIGTERM, SIGTERM} << "" << false << 0
        << "received 15\nreceived 15";
    QTest::newRow("same request, never ended: the alarm ends it")
        << "same" << 1 << QList<int>{SIGTERM} << "" << false << int(SIGTERM)
        << "did not end in time after the termination signal";
    QTest::newRow("asked twice at once on two threads: ended at once")
        << "ends" << 600 << QList<int>{} << "together" << false << int(SIGTERM)
        << "termination signal received again";
    QTest::newRow("asked twice at once on two threads, thread sanitizer watching")
        << "ends" << 600 << QList<int>{} << "together" << true << int(SIGTERM)
        << "termination signal received again";
    QTest::newRow("hung up twice: the orderly end goes on")
        << "ends" << 600 << QList<int>{SIGHUP, SIGHUP} << "" << false << 0
        << "received 1\nreceived 1";
    QTest::newRow("hung up, then SIGTERM: the orderly end goes on")
        << "ends" << 600 << QList<int>{SIGHUP, SIGTERM} << "" << false << 0
        << "received 1\nreceived 15";
    QTest::newRow("SIGINT, then hung up: the orderly end goes on")
        << "ends" << 600 << QList<int>{SIGINT, SIGHUP} << "" << false << 0
        << "received 2\nreceived 1";
    QTest::newRow("SIGTERM during a slow start: the alarm counts from the event loop")
        << "same" << 1 << QList<int>{SIGTERM} << "slow" << false << int(SIGTERM) << "received 15";
    QTest::newRow("hung up during a slow start: the alarm counts from the event loop")
        << "ends" << 1 << QList<int>{SIGHUP} << "slow" << false << int(SIGHUP) << "received 1";
}

void tst_System::repeatedTerminationSignal()
{
    QFETCH(QString, repeat);
    QFETCH(int, seconds);
    QFETCH(QList<int>, sent);
    QFETCH(QString, start);
    QFETCH(bool, threadSanitizer);
    QFETCH(int, endedBy);
    QFETCH(QString, told);

    QString program = QStringLiteral(TALMIRE_SIGNALPROBE);
    if (threadSanitizer) {
#ifdef TALMIRE_SIGNALPROBE_TSAN
        program = QStringLiteral(TALMIRE_SIGNALPROBE_TSAN);
#else
        QSKIP("This tree has no probe under the thread sanitizer");
#endif
    }
    QStringList arguments{QString::number(seconds), repeat};
    if (!start.isEmpty()) {
        arguments << start;
    }
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(program, arguments);
    QVERIFY(probe.waitForStarted());
    QString output;
    const auto saw = [&](const QString &text) {
        output += QString::fromUtf8(probe.readAll());
        return output.count(text);
    };
    const QString sendAt
        = start == QLatin1String("slow") ? QStringLiteral("starting") : QStringLiteral("ready");
    QVERIFY2(QTest::qWaitFor(
                 [&] { return saw(sendAt) > 0 || probe.state() == QProcess::NotRunning; }, 30000),
             qPrintable(output));
    if (threadSanitizer && output.contains(QStringLiteral("unexpected memory mapping"))) {
        QSKIP("The thread sanitizer does not run with this kernel's address-space layout");
    }
    QVERIFY2(saw(sendAt) > 0, qPrintable(output));
    for (int i = 0; i < sent.size(); ++i) {
        // Each one once the one before has reached the event loop: a signal
        // sent while the same is pending would be merged with it.
        QCOMPARE(::kill(pid_t(probe.processId()), sent.at(i)), 0);
        if (i + 1 < sent.size()) {
            // Not at all, should the probe have ended.
            const bool reached = QTest::qWaitFor(
                [&] {
                    return saw(QStringLiteral("received")) > i
                           || probe.state() == QProcess::NotRunning;
                },
                30000);
            QVERIFY2(reached && saw(QStringLiteral("received")) > i, qPrintable(output));
        }
    }
    // It may have ended already: waitForFinished() is false then.
    QVERIFY2(QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 60000),
             qPrintable(output));
    saw(QString());
    QVERIFY2(output.contains(told), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("WARNING: ThreadSanitizer")), qPrintable(output));
    if (endedBy == 0) {
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
    } else {
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        QCOMPARE(probe.exitCode(), endedBy); // QProcess reports the terminating signal here
    }
}

QTEST_MAIN(tst_System)
#include "tst_system.moc"
