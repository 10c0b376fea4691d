#pragma once

// The processes of this machine, found by what their environment holds: the
// programs a test started, and those these started in turn.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>

namespace ProcessScan {

inline QByteArray environmentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether one of the environment's variables begins with the assignment
// ("NAME=" or "NAME=the beginning of its value").
inline bool hasVariable(const QByteArray &environment, const QByteArray &assignment)
{
    return environment.startsWith(assignment) || environment.contains('\0' + assignment);
}

// Processes still running (zombies left out), this one aside, whose
// environment has a variable for each of the given assignments; only those of
// that name, when one is given.
inline QList<qint64> processesWith(const QList<QByteArray> &assignments,
                                   const QByteArray &name = QByteArray())
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid()) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        if (open < 0 || close < open || line.mid(close + 2, 1) == "Z"
            || (!name.isEmpty() && line.mid(open + 1, close - open - 1) != name)) {
            continue;
        }
        const QByteArray environment = environmentOf(pid);
        bool all = !environment.isEmpty();
        for (const QByteArray &assignment : assignments) {
            all = all && hasVariable(environment, assignment);
        }
        if (all) {
            found.append(pid);
        }
    }
    return found;
}

} // namespace ProcessScan
