#pragma once

// Waiting for a started program to end, as a state rather than an event.
// QProcess::waitForFinished() is false for a program whose end Qt has taken
// already: any event loop the test ran after the program might have ended (a
// driver's answer, a QTRY) can take it, and the wait then fails although the
// program ended in order. And for a program that has not ended in time:
// what it is doing.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include <sys/syscall.h>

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

namespace ProcessWaitDetail {

// gdb attaches, reads the stacks and detaches within this, or is stopped.
constexpr int kStacksMs = 60000;

// The calls a thread waits in, by name; others by number.
inline QString syscallName(long number)
{
    static const struct
    {
        long number;
        const char *name;
    } kNames[] = {
        {SYS_read, "read"},
        {SYS_write, "write"},
        {SYS_futex, "futex"},
        {SYS_ppoll, "ppoll"},
        {SYS_pselect6, "pselect6"},
        {SYS_epoll_pwait, "epoll_pwait"},
        {SYS_clock_nanosleep, "clock_nanosleep"},
        {SYS_wait4, "wait4"},
        {SYS_connect, "connect"},
        {SYS_recvmsg, "recvmsg"},
        {SYS_sendmsg, "sendmsg"},
        {SYS_fsync, "fsync"},
        {SYS_fdatasync, "fdatasync"},
#ifdef SYS_poll
        {SYS_poll, "poll"},
        {SYS_select, "select"},
        {SYS_epoll_wait, "epoll_wait"},
        {SYS_nanosleep, "nanosleep"},
#endif
    };
    for (const auto &known : kNames) {
        if (known.number == number) {
            return QString::fromLatin1(known.name);
        }
    }
    return QStringLiteral("system call %1").arg(number);
}

inline QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// "<tid> <name> <state>: <where it waits>" for each thread, the main one first.
inline QString threadStates(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(ids.begin(), ids.end(),
              [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
    QString text;
    for (const QString &id : qAsConst(ids)) {
        const QString folder = tasks.filePath(id) + QLatin1Char('/');
        const QByteArray name = readProcFile(folder + QStringLiteral("comm"));
        // The state follows the name in brackets, which may hold spaces.
        const QByteArray stat = readProcFile(folder + QStringLiteral("stat"));
        const int nameEnd = stat.lastIndexOf(')');
        const QByteArray state = nameEnd > 0 ? stat.mid(nameEnd + 2, 1) : QByteArray("?");
        const QByteArray call = readProcFile(folder + QStringLiteral("syscall"));
        bool known = false;
        const long number = call.split(' ').value(0).toLong(&known);
        QString where;
        if (call == "running") {
            where = QStringLiteral("running");
        } else if (known && number >= 0) {
            where = QStringLiteral("in %1").arg(syscallName(number));
        } else {
            where = QString::fromLatin1(call.isEmpty() ? QByteArray("unknown") : call);
        }
        text += QStringLiteral("  %1 %2 %3: %4\n")
                    .arg(id, QString::fromLocal8Bit(name), QString::fromLatin1(state), where);
    }
    return text;
}

} // namespace ProcessWaitDetail

// What a program that should have ended is doing, for the message of a wait
// that ran out: each of its threads with the system call it waits in and,
// where gdb is installed, the threads' stacks (the programs keep function
// names and lines).
inline QString runningProgramReport(qint64 pid)
{
    QString report = QStringLiteral("threads of process %1:\n").arg(pid)
                     + ProcessWaitDetail::threadStates(pid);
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty()) {
        return report + QStringLiteral("(no gdb for the stacks)\n");
    }
    QProcess stacks;
    stacks.setProcessChannelMode(QProcess::MergedChannels);
    stacks.start(gdb, {QStringLiteral("--batch"), QStringLiteral("--nx"), QStringLiteral("-iex"),
                       QStringLiteral("set debuginfod enabled off"), QStringLiteral("-p"),
                       QString::number(pid), QStringLiteral("-ex"),
                       QStringLiteral("thread apply all bt")});
    if (!stacks.waitForFinished(ProcessWaitDetail::kStacksMs)) {
        stacks.kill();
        stacks.waitForFinished();
    }
    return report + QStringLiteral("stacks:\n") + QString::fromLocal8Bit(stacks.readAll());
}
