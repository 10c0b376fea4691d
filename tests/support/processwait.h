#pragma once

// Waiting for a started program to end, as a state rather than an event.
// QProcess::waitForFinished() is false for a program whose end Qt has taken
// already: any event loop the test ran after the program might have ended (a
// driver's answer, a QTRY) can take it, and the wait then fails although the
// program ended in order.

#include <QProcess>
#include <QTest>

// True once process has ended, within timeoutMs when it still runs. The
// test's event loop runs meanwhile, so that a server or driver in the test
// process keeps serving the program on its way out. A program that failed to
// start has not ended.
inline bool waitForProcessEnd(QProcess &process, int timeoutMs)
{
    const bool ended = QTest::qWaitFor(
        [&process] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    return ended && process.error() != QProcess::FailedToStart;
}
