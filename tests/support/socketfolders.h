#pragma once

// Folders of any depth for local sockets, and what a socket file in them can
// be left as.

#include "base/localsocketaddress.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A deep folder, as a packager's or a CI system's TMPDIR or XDG_RUNTIME_DIR
// can be: nested under base until its absolute path has at least atLeast
// characters (exactly that many when base is shorter), owner-only. Empty when
// it cannot be made.
inline QString makeLongFolder(const QString &base, int atLeast)
{
    constexpr int kPart = 50;
    QString path = QDir::cleanPath(QDir(base).absolutePath());
    if (atLeast < path.size() + 2) {
        atLeast = path.size() + 2;
    }
    while (atLeast - path.size() > 2 * kPart + 2) {
        path += QLatin1Char('/') + QString(kPart, QLatin1Char('l'));
    }
    const int left = atLeast - path.size();
    if (left >= 4) {
        const int first = (left - 2) / 2;
        path += QLatin1Char('/') + QString(first, QLatin1Char('l'));
        path += QLatin1Char('/') + QString(left - 2 - first, QLatin1Char('l'));
    } else {
        path += QLatin1Char('/') + QString(left - 1, QLatin1Char('l'));
    }
    if (!QDir().mkpath(path)
        || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return QString();
    }
    return path;
}

inline bool isSocket(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// The sockets in folder and in the folders below it, by their paths.
inline QStringList socketsIn(const QString &folder)
{
    QStringList sockets;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isSocket(path)) {
            sockets.append(path);
        }
    }
    return sockets;
}

// A socket file as a program that died leaves it: bound, no longer listened
// on, never removed. One already there that nobody listens on (a copy killed
// by a row that failed left it) is taken over, as the program takes it over;
// one that is listened on is not.
inline bool leaveDeadSocket(const QString &path)
{
    const LocalSocketAddress address(path);
    if (!address.isValid()) {
        return false;
    }
    const QByteArray name = QFile::encodeName(address.name());
    sockaddr_un where = {};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, name.constData(), size_t(name.size()) + 1);
    if (isSocket(path)) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool dead
            = probe >= 0
              && ::connect(probe, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
              && errno == ECONNREFUSED;
        if (probe >= 0) {
            ::close(probe);
        }
        if (!dead || ::unlink(name.constData()) != 0) {
            return false;
        }
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound
        = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound && isSocket(path);
}
