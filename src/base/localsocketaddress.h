#pragma once

#include <QString>

#include <memory>

// Where a local socket (QLocalServer, QLocalSocket) lives, and the name Qt is
// given for it. The kernel takes at most 107 bytes of a socket's path, which a
// long TMPDIR or XDG_RUNTIME_DIR soon passes; such a socket is reached through
// a short name of its folder, "/proc/self/fd/<n>/<file>", while this object
// keeps the folder open. The socket file stays at its own path, so whoever
// shares the folder shares the socket, a link to it still leads to it, a file
// left by a program that died is found there, and the folder's and the file's
// permissions decide who may connect, as for a short path.
//
// Copies share the open folder. Close a server before its last copy goes:
// closing removes the socket file through the name.
class LocalSocketAddress
{
public:
    LocalSocketAddress() = default;
    // An absolute path, or a bare name in the temporary folder as Qt takes it.
    explicit LocalSocketAddress(const QString &path);

    bool isValid() const { return !m_name.isEmpty(); }
    // The socket file's own path.
    QString path() const { return m_path; }
    // What QLocalServer::listen, QLocalServer::removeServer and
    // QLocalSocket::connectToServer take; empty when nothing reaches the path.
    QString name() const { return m_name; }
    // Why nothing reaches the path, starting with the path or folder concerned.
    QString errorString() const { return m_error; }
    // Why a socket could not be made at the path: what is wrong with its
    // folder ("<folder>: <reason>") when something is, else what the caller
    // saw.
    QString explain(const QString &seen) const;

    // The longest path the kernel takes for a socket, in bytes.
    static int maxPathBytes();
    // The folder a bare name lands in: TMPDIR as Qt reads it, or as it is set
    // when it names a folder that does not exist.
    static QString temporaryFolder();
    // Whether the other end of a connected socket (its descriptor) runs as
    // this user; when not, why (if given) says whose it is.
    static bool peerIsThisUser(qintptr descriptor, QString *why = nullptr);

private:
    QString m_path;
    QString m_name;
    QString m_error;
    std::shared_ptr<const int> m_folder;
};
