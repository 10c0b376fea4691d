// The program's end by exit(), in a child program whose threads use a static
// object made before it was up: whichever thread calls exit(), from inside a
// running event loop, the registered work runs in its order and the threads
// have stopped before that object goes.
#include "testslowdown.h"

#include <QProcess>
#include <QtTest>

namespace {

constexpr int kEndMs = TestSlowdown::scaled(30000);
constexpr int kEndStatus = 3;

QStringList lines(const QByteArray &output)
{
    return QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class tst_ProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void endsBeforeStaticObjects_data();
    void endsBeforeStaticObjects();
};

void tst_ProgramEnd::endsBeforeStaticObjects_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");

    const QStringList threadsStop{"RAN stop plain thread", "RAN stop loop thread"};
    const QString stopped = QStringLiteral("STATICS GO: threads stopped");
    // Step by step; in a step the newest first, as static objects go. Work
    // removed never runs; work added during the end to a step still to come
    // does.
    QTest::newRow("order of the steps")
        << "order"
        << QStringList{"RAN leave 2", "RAN leave 1", "RAN stop 2", "RAN stop 1", "RAN added late",
                       "RAN files 2", "RAN files 1", "RAN log",    stopped};
    // As Qt's platform plugin does when the display goes.
    QTest::newRow("exit() on the main thread in its event loop")
        << "exit" << (QStringList{"RUNNING"} + threadsStop + QStringList{stopped});
    QTest::newRow("exit() on another thread")
        << "exit-on-thread" << (QStringList{"RUNNING"} + threadsStop + QStringList{stopped});
    // The owners took their work back: nothing is left to run.
    QTest::newRow("main returns after the ordinary end")
        << "return" << QStringList{"RUNNING", stopped};
    // A second run (the main thread's exit() during the end that another
    // thread's exit() runs) returns once that end is over.
    QTest::newRow("the main thread runs the end while another thread's exit() does")
        << "second-run"
        << (QStringList{"RUNNING", "RAN leave"} + threadsStop
            + QStringList{"SECOND RUN RETURNED", stopped});
}

void tst_ProgramEnd::endsBeforeStaticObjects()
{
    QFETCH(QString, how);
    QFETCH(QStringList, expected);

    QProcess child;
    child.start(QStringLiteral(TALMIRE_PROGRAMENDCHILD), {how});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(kEndMs);
    const QByteArray errors = child.readAllStandardError();
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    QVERIFY2(ended, errors.constData());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(child.exitCode() == kEndStatus, errors.constData());
    QVERIFY2(!errors.contains("Sanitizer"), errors.constData());
    QCOMPARE(lines(child.readAllStandardOutput()), expected);
}

QTEST_GUILESS_MAIN(tst_ProgramEnd)
#include "tst_programend.moc"
