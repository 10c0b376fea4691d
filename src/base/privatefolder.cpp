/*
 * Makes an owner-only folder with mkdir, then inspects what stands at that path, whether it was
 * just made or found. Link, kind, owner and mode are tested in turn; the first test that fails
 * writes its reason and returns an empty path. Two helpers word the reasons.
 */
#include "privatefolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString userName(uid_t uid)
{
    struct passwd entry = {};
    struct passwd *found = nullptr;
    char buffer[1024];
    // An unknown user, or an entry too large for the buffer, falls back to the bare number.
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
        return QStringLiteral("%1 (%2)").arg(uid).arg(QString::fromLocal8Bit(found->pw_name));
    }
    return QString::number(uid);
}

QString reasonOf(const QString &folder, int error)
{
    return QStringLiteral("%1: %2").arg(folder, qt_error_string(error));
}

} // namespace

QString PrivateFolder::make(const QString &parent, const QString &name, QString *why)
{
    const QString cleanParent = QDir::cleanPath(parent);
    const QString folder = cleanParent + QLatin1Char('/') + name;
    const QByteArray encoded = QFile::encodeName(folder);
    // EEXIST is let through: the entry may be this user's folder from an earlier run, which the
    // tests below decide.
    if (::mkdir(encoded.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        const int error = errno;
        // The parent is what is wrong: missing, not a folder, not writable.
        *why = reasonOf(error == EACCES || error == ENOENT || error == ENOTDIR || error == EROFS
                            ? cleanParent
                            : folder,
                        error);
        return QString();
    }
    struct stat status = {};
    // lstat describes the entry itself; stat would follow a link and report its target's owner and
    // mode.
    if (::lstat(encoded.constData(), &status) != 0) {
        *why = reasonOf(folder, errno);
        return QString();
    }
    if (S_ISLNK(status.st_mode)) {
        *why = QStringLiteral("%1: a link, where a folder of this user's own belongs").arg(folder);
        return QString();
    }
    if (!S_ISDIR(status.st_mode)) {
        *why = reasonOf(folder, ENOTDIR);
        return QString();
    }
    if (status.st_uid != ::geteuid()) {
        *why = QStringLiteral("%1: belongs to user %2, not to this user (%3)")
                   .arg(folder, userName(status.st_uid), userName(::geteuid()));
        return QString();
    }
    // One group or other bit is enough to refuse: 0700 passes, while 0750 is reported as "0750".
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *why = QStringLiteral("%1: open to other users (mode %2), where it must be this "
                              "user's alone")
                   .arg(folder)
                   .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return QString();
    }
    return folder;
}
