#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// How long a change waits for another writer of the file to finish.
constexpr int kLockWaitMs = 5000;
// Links followed to the file, as Qt's own writer does.
constexpr int kMaxLinkDepth = 128;

bool fail(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
    return false;
}

QString linkTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == kMaxLinkDepth) {
            return path;
        }
        info.setFile(info.symLinkTarget());
    }
    return info.absoluteFilePath();
}

// Whether `read` is what an ini file gives back for `meant`: numbers and
// truth values come back as text, a list of one entry as that entry.
bool readsBackAs(const QVariant &meant, const QVariant &read)
{
    switch (meant.userType()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
        return read.userType() == QMetaType::QString && read.toString() == meant.toString();
    case QMetaType::QStringList:
        return read.toStringList() == meant.toStringList();
    default:
        return read == meant;
    }
}

QVariantMap contentOf(const QSettings &settings)
{
    QVariantMap content;
    for (const QString &key : settings.allKeys()) {
        content.insert(key, settings.value(key));
    }
    return content;
}

// Whether the file at path, read afresh, holds all that `meant` holds.
bool holds(const QString &path, const QVariantMap &meant)
{
    const QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        return false;
    }
    const QVariantMap read = contentOf(file);
    if (read.keys() != meant.keys()) {
        return false;
    }
    for (auto it = meant.cbegin(); it != meant.cend(); ++it) {
        if (!readsBackAs(it.value(), read.value(it.key()))) {
            return false;
        }
    }
    return true;
}

// On the disk before the copy takes the file's place, so that a crash leaves
// one of the two whole. 0, or the error.
int syncToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

QString lockError(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::LockFailedError:
        return QStringLiteral("another writer holds it");
    case QLockFile::PermissionError:
        return QStringLiteral("its folder cannot be written");
    case QLockFile::UnknownError:
    case QLockFile::NoError:
        break;
    }
    return QStringLiteral("its lock file cannot be written, the disk may be full");
}

} // namespace

bool editSettingsFile(const QString &path, const std::function<void(QSettings &)> &edit,
                      QString *error)
{
    const QString given = QFileInfo(path).absoluteFilePath();
    const QString target = linkTarget(given);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        return fail(error, QStringLiteral("%1 cannot be made").arg(folder));
    }
    // The name QSettings locks while it writes the file.
    QLockFile lock(given + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        return fail(error,
                    QStringLiteral("%1 cannot be locked: %2").arg(given, lockError(lock.error())));
    }

    QByteArray earlier;
    QFile current(target);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) {
            return fail(error,
                        QStringLiteral("%1 cannot be read: %2").arg(target, current.errorString()));
        }
        earlier = current.readAll();
        current.close();
    }
    // Made owner-only, beside the file, so that the rename stays on its disk.
    QTemporaryFile copy(target + QStringLiteral(".XXXXXX"));
    if (!copy.open() || copy.write(earlier) != earlier.size() || !copy.flush()) {
        return fail(
            error,
            QStringLiteral("a copy of %1 cannot be written: %2").arg(target, copy.errorString()));
    }
    copy.close();

    QVariantMap meant;
    {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        edit(settings);
        meant = contentOf(settings);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return fail(error, QStringLiteral("a copy of %1 cannot be written").arg(target));
        }
    }
    // Read back under a name of its own: under the name it was written,
    // QSettings would answer from what it keeps in memory.
    const QString written = copy.fileName() + QStringLiteral(".written");
    if (::rename(QFile::encodeName(copy.fileName()).constData(),
                 QFile::encodeName(written).constData())
        != 0) {
        return fail(error, QStringLiteral("a copy of %1 cannot be renamed: %2")
                               .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    }
    copy.setAutoRemove(false);
    QString failure;
    if (!holds(written, meant)) {
        failure = QStringLiteral("a copy of %1 was written only in part, the disk may be full")
                      .arg(target);
    } else if (const int synced = syncToDisk(written)) {
        failure = QStringLiteral("a copy of %1 cannot be written: %2")
                      .arg(target, QString::fromLocal8Bit(std::strerror(synced)));
    } else if (::rename(QFile::encodeName(written).constData(),
                        QFile::encodeName(target).constData())
               != 0) {
        failure = QStringLiteral("%1 cannot be replaced: %2")
                      .arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!failure.isEmpty()) {
        QFile::remove(written);
        return fail(error, failure);
    }
    return true;
}
