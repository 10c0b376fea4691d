#pragma once

// One run of the log child (logchild.cpp, whose path the test gets as
// TALMIRE_LOGCHILD) to its end: whether it ended in order, with all it
// wrote for a failure's message.

#include "testslowdown.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#ifndef TALMIRE_LOGCHILD
#error "TALMIRE_LOGCHILD names the log child program"
#endif

struct LogChildRun
{
    // The child ends within this, or is killed.
    static constexpr int kBoundMs = TestSlowdown::scaled(60000);

    bool ok = false;
    QByteArray output;

    explicit operator bool() const { return ok; }
};

inline LogChildRun runLogChild(const QStringList &args,
                               const QProcessEnvironment &environment
                               = QProcessEnvironment::systemEnvironment(),
                               const QString &workingDirectory = QString())
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(workingDirectory);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(TALMIRE_LOGCHILD), args);
    LogChildRun run;
    const bool finished = child.waitForFinished(LogChildRun::kBoundMs);
    if (!finished) {
        child.kill();
        child.waitForFinished(LogChildRun::kBoundMs);
    }
    run.ok = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    run.output = child.readAll();
    if (!run.ok) {
        run.output += QStringLiteral("\n[finished %1, exit status %2, code %3: %4]")
                          .arg(finished)
                          .arg(child.exitStatus())
                          .arg(child.exitCode())
                          .arg(child.errorString())
                          .toUtf8();
    }
    return run;
}
