/*
 * Finds a name short enough for the kernel's socket address, and checks the folder and the peer
 * around such a socket. The constructor settles everything: it keeps the path itself when that
 * fits, otherwise opens the folder and builds a name through its descriptor, or leaves the name
 * empty and sets an error. The descriptor must outlive each use of that name, so it is shared
 * between copies.
 */
#include "localsocketaddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The terminating zero takes the last byte.
constexpr int kMaxPathBytes = int(sizeof(sockaddr_un::sun_path)) - 1;
// A server that limits who may connect is first bound in a fresh folder beside
// its socket ("<folder>/.XXXXXX/s") and then moved into place.
constexpr int kStagingBytes = int(sizeof("/.XXXXXX/s")) - 1;
constexpr char kFolderAlias[] = "/proc/self/fd/";

// Sizes are taken in encoded bytes, not characters. The staging name adds 10 bytes, so with 107
// available the folder may take 97: a 98-byte folder is refused even if the full path is only 104.
bool fits(const QString &path, const QString &folder)
{
    return QFile::encodeName(path).size() <= kMaxPathBytes
           && QFile::encodeName(folder).size() + kStagingBytes <= kMaxPathBytes;
}

} // namespace

LocalSocketAddress::LocalSocketAddress(const QString &path)
{
    m_path = path.startsWith(QLatin1Char('/')) ? path : temporaryFolder() + QLatin1Char('/') + path;
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath();
    if (fits(m_path, folder)) {
        m_name = m_path;
        return;
    }

    // O_PATH gives a handle to the folder without needing read permission on it.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        m_error = QStringLiteral("%1: %2").arg(folder, qt_error_string(error));
        return;
    }
    m_folder = std::shared_ptr<const int>(new int(fd), [](const int *open) {
        ::close(*open);
        delete open;
    });
    // /proc/self means whichever process looks it up, so this name works only inside this one;
    // others need path().
    const QString alias = QLatin1String(kFolderAlias) + QString::number(fd);
    // Fails where /proc is not mounted, for example.
    if (::access(QFile::encodeName(alias).constData(), F_OK) != 0) {
        const int error = errno;
        m_error = QStringLiteral("%1: longer than the %2 bytes of a socket's address, and %3 "
                                 "cannot shorten it: %4")
                      .arg(m_path)
                      .arg(kMaxPathBytes)
                      .arg(alias, qt_error_string(error));
        m_folder.reset();
        return;
    }
    const QString name = alias + QLatin1Char('/') + info.fileName();
    // With descriptor 12 the alias takes 16 bytes and the slash one, leaving 90 for the file name.
    if (!fits(name, alias)) {
        m_error = QStringLiteral("%1: the file name is too long for the %2 bytes of a "
                                 "socket's address")
                      .arg(m_path)
                      .arg(kMaxPathBytes);
        m_folder.reset();
        return;
    }
    m_name = name;
}

QString LocalSocketAddress::explain(const QString &seen) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat status = {};
    if (::stat(encoded.constData(), &status) != 0) {
        const int error = errno;
        return QStringLiteral("%1: %2").arg(folder, qt_error_string(error));
    }
    if (!S_ISDIR(status.st_mode)) {
        return QStringLiteral("%1: %2").arg(folder, qt_error_string(ENOTDIR));
    }
    // Making a socket file needs both write and search permission on the folder.
    if (::access(encoded.constData(), W_OK | X_OK) != 0) {
        const int error = errno;
        return QStringLiteral("%1: %2").arg(folder, qt_error_string(error));
    }
    return seen;
}

int LocalSocketAddress::maxPathBytes()
{
    return kMaxPathBytes;
}

QString LocalSocketAddress::temporaryFolder()
{
    // Qt's temporary folder is empty when TMPDIR names a folder that does not
    // exist, and a bare name would then land in the root folder: the socket
    // goes where TMPDIR says, and fails there, naming it.
    const QString folder = QDir::tempPath();
    if (!folder.isEmpty()) {
        return QDir::cleanPath(folder);
    }
    return QDir::cleanPath(QFile::decodeName(qgetenv("TMPDIR")));
}

bool LocalSocketAddress::peerIsThisUser(qintptr descriptor, QString *why)
{
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        const int error = errno;
        if (why) {
            *why = QStringLiteral("the user at the other end cannot be told: %1")
                       .arg(qt_error_string(error));
        }
        return false;
    }
    // Compares with the effective user, so even root at the other end is refused unless this
    // process runs as root too.
    if (peer.uid != ::geteuid()) {
        if (why) {
            *why = QStringLiteral("the other end runs as user %1, not as this user (%2)")
                       .arg(peer.uid)
                       .arg(::geteuid());
        }
        return false;
    }
    return true;
}
