#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr double kBaseDpi = 96.0;
// What a user database entry may take when the system does not say; entries
// beyond the limit are taken for none.
constexpr size_t kPasswdBufferBytes = 16384;
constexpr size_t kPasswdBufferLimitBytes = 1024 * 1024;

std::atomic<double> g_dpiScale{1.0};
std::atomic<bool> g_dpiInitialised{false};

QString sep()
{
    return QString(QDir::separator());
}

QString ensureFolder(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

// The home folder of the real user in the user database, where a login would
// have started; empty unless it is an absolute path to a folder.
QByteArray userDatabaseHome()
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : kPasswdBufferBytes);
    passwd entry{};
    passwd *found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found))
               == ERANGE
           && buffer.size() < kPasswdBufferLimitBytes) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || !found || !entry.pw_dir || entry.pw_dir[0] != '/') {
        return QByteArray();
    }
    struct stat status = {};
    if (::stat(entry.pw_dir, &status) != 0 || !S_ISDIR(status.st_mode)) {
        return QByteArray();
    }
    return QByteArray(entry.pw_dir);
}

// The folder on the way to path that decides whether path can be written:
// path itself where it exists, else the nearest folder above it that does.
// Empty when it can be written; else that folder (or the file in the way),
// with *error set.
QByteArray folderRefusing(const QByteArray &path, int *error)
{
    QByteArray folder = path;
    for (;;) {
        struct stat status = {};
        if (::stat(folder.constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                *error = ENOTDIR;
                return folder;
            }
            // With the effective user's rights, as the program writes; a
            // read-only file system refuses root too.
            if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
                *error = errno;
                return folder;
            }
            return QByteArray();
        }
        // A file on the way is found as the walk goes up.
        if ((errno != ENOENT && errno != ENOTDIR) || folder == "/") {
            *error = errno;
            return folder;
        }
        const int slash = folder.lastIndexOf('/');
        if (slash <= 0) {
            folder = "/";
        } else {
            folder.truncate(slash);
        }
    }
}
} // namespace

bool checkDataFolderWritable(const char *lost)
{
    const QString path = QDir::cleanPath(QDir(writableDataPath()).absolutePath());
    int error = 0;
    const QByteArray refusing = folderRefusing(QFile::encodeName(path), &error);
    if (refusing.isEmpty()) {
        return true;
    }
    std::fprintf(stderr, "%s: %s cannot be written (%s): %s\n", program_invocation_short_name,
                 refusing.constData(), std::strerror(error), lost);
    return false;
}

void settleFolderVariables()
{
    if (qgetenv("HOME").isEmpty()) {
        const QByteArray home = userDatabaseHome();
        if (!home.isEmpty()) {
            qputenv("HOME", home);
        } else {
            // There is no log yet, nor a home to keep one in.
            std::fprintf(stderr,
                         "%s: HOME is not set, and the user database names no usable home "
                         "folder for user %u: the log and settings may not be kept\n",
                         program_invocation_short_name, unsigned(::getuid()));
        }
    }

    // XDG_DATA_DIRS and XDG_CONFIG_DIRS are left: Qt skips a relative entry of
    // the first, and nothing here looks anything up in the second.
    static const char *const kVariables[] = {
        "TMPDIR", "HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    QByteArray current;
    for (const char *name : kVariables) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty() || value.startsWith('/')) {
            continue;
        }
        if (current.isEmpty()) {
            char *folder = ::getcwd(nullptr, 0);
            if (!folder) {
                return;
            }
            current = folder;
            std::free(folder);
        }
        // Joined as bytes: the folder the kernel would have found from here.
        qputenv(name, current + '/' + value);
    }
}

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("talmire"));
    QCoreApplication::setApplicationName(QStringLiteral("talmire"));
}

QString writableDataPath()
{
    return QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

QString allUserDataPath()
{
    const QString path = writableDataPath() + sep() + QStringLiteral("alluser") + sep();
    return QDir::toNativeSeparators(ensureFolder(path));
}

QString logPath()
{
    return ensureFolder(allUserDataPath() + QStringLiteral("log") + sep());
}

QString virtualBackgroundPath()
{
    const QString path = writableDataPath() + sep() + QStringLiteral("VirtualBg") + sep();
    return QDir::toNativeSeparators(ensureFolder(path));
}

QString documentsAppPath()
{
    const QString path = QDir::toNativeSeparators(
                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                         + sep() + QCoreApplication::applicationName();
    return QDir::toNativeSeparators(ensureFolder(path));
}

QString allUserDocumentsPath()
{
    return QDir::toNativeSeparators(documentsAppPath() + sep() + QStringLiteral("alluser") + sep());
}

QString defaultVideoRecordPath()
{
    return allUserDocumentsPath() + QStringLiteral("VideoRecord");
}

QString makeProductDataPath(const QString &sub)
{
    const QString parent = QFileInfo(writableDataPath()).absolutePath();
    const QString path = parent + sep() + sub + sep() + QStringLiteral("talmire");
    return ensureFolder(path);
}

QString resourcesPath()
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    dir.cd(QStringLiteral("Resources"));
    return dir.absolutePath();
}

double dpiScaleForLogicalDpi(double logicalDpi)
{
    return logicalDpi > 0 ? logicalDpi / kBaseDpi : 1.0;
}

void initScreenDpi()
{
    if (g_dpiInitialised.exchange(true)) {
        return;
    }
    if (QGuiApplication::instance()) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            g_dpiScale = dpiScaleForLogicalDpi(screen->logicalDotsPerInchX());
        }
    }
    allUserDataPath();
}

double dpiScale()
{
    return g_dpiScale;
}

void setDpiScaleForTesting(double scale)
{
    g_dpiInitialised = true;
    g_dpiScale = scale;
}

int scaled(int designSize)
{
    return static_cast<int>(designSize * dpiScale());
}
