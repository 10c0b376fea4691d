#pragma once

// A folder on a small disk of its own, for a program that a test starts, so
// that the test can fill that disk while the program writes there and free
// it again. The program runs in a mount namespace of its own, where a tmpfs
// of the given size lies over the folder (as root; an ordinary user's
// program gets a user namespace of its own too, in which it is root); the
// test, which still sees the folder as it was, reaches that disk through
// /proc/<pid>/root.
//
//     QProcess program;
//     SmallDisk::start(program, folder, 256 * 1024, path, args);
//     ... SmallDisk::fill(program.processId(), folder) ...

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace SmallDisk {

inline bool asRoot()
{
    return ::geteuid() == 0;
}

// The command that starts `program` with a disk of `bytes` over `folder`
// (which must exist): the first entry is the program to start, the rest its
// arguments.
inline QStringList command(const QString &folder, qint64 bytes, const QString &program,
                           const QStringList &arguments)
{
    QStringList command{QStringLiteral("unshare"), QStringLiteral("--mount"),
                        QStringLiteral("--propagation"), QStringLiteral("private")};
    if (!asRoot()) {
        command << QStringLiteral("--map-root-user");
    }
    // unshare and sh each take the place of the one before: the program keeps
    // the process id that QProcess reports.
    command << QStringLiteral("sh") << QStringLiteral("-c")
            << QStringLiteral("mount -t tmpfs -o size=%1,mode=0700 tmpfs \"$0\" && exec \"$@\"")
                   .arg(bytes)
            << folder << program << arguments;
    return command;
}

// Whether this machine lets a test make such a disk; `why` says why not.
inline bool available(QString *why)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()) {
        *why = QStringLiteral("unshare is not installed");
        return false;
    }
    const QString folder = QDir::tempPath();
    const QStringList probe
        = command(folder, 65536, QStringLiteral("true"), {});
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(probe.first(), probe.mid(1));
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *why = QStringLiteral("no private mount can be made here: ")
               + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

// Starts the program on a small disk; see command().
inline void start(QProcess &process, const QString &folder, qint64 bytes,
                  const QString &program, const QStringList &arguments)
{
    const QStringList wrapped = command(folder, bytes, program, arguments);
    process.start(wrapped.first(), wrapped.mid(1));
}

// The folder as the test reaches it on the running program's disk.
inline QString reach(qint64 pid, const QString &folder)
{
    return QStringLiteral("/proc/%1/root%2").arg(pid).arg(QDir::cleanPath(folder));
}

inline QString fillerOf(qint64 pid, const QString &folder)
{
    return reach(pid, folder) + QStringLiteral("/.small-disk-filler");
}

// Fills the program's disk to the last byte; true once nothing more fits.
inline bool fill(qint64 pid, const QString &folder)
{
    const int fd = ::open(QFile::encodeName(fillerOf(pid, folder)).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    static const char zeros[4096] = {};
    bool full = false;
    for (;;) {
        const ssize_t written = ::write(fd, zeros, sizeof zeros);
        if (written < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    // The last page may still take a few bytes.
    while (::write(fd, zeros, 1) == 1) {
    }
    ::close(fd);
    return full;
}

// Gives the program's disk its room back.
inline bool free(qint64 pid, const QString &folder)
{
    return QFile::remove(fillerOf(pid, folder));
}

} // namespace SmallDisk
