#pragma once

// A TCP port on this machine whose host never answers, made without any
// privilege: a socket that listens with no room in its queue, which
// connections nobody accepts fill, so that the SYN of any further connect
// is dropped and that connect waits for minutes (the kernel's SYN retries).
// close() makes the next try of such a connect refused.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class SilentHost
{
public:
    SilentHost()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0
            || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        // Connections until one is not taken any more (its SYN dropped).
        for (int filler = 0; filler < kMostFillers; ++filler) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            m_fillers.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
            pollfd connecting{fd, POLLOUT, 0};
            if (::poll(&connecting, 1, kTakenMs) == 0) {
                m_silent = true;
                return;
            }
        }
    }
    ~SilentHost() { close(); }

    bool silent() const { return m_silent; }
    quint16 port() const { return m_port; }

    static QByteArray tcpTable()
    {
        QFile file(QStringLiteral("/proc/net/tcp"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // How many connects to it are under way (the last filler's among them).
    int connecting() const
    {
        int count = 0;
        const QString port = QStringLiteral(":%1").arg(m_port, 4, 16, QLatin1Char('0')).toUpper();
        for (const QByteArray &line : tcpTable().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // "sl local remote state …"; 02 is SYN_SENT.
            if (fields.size() > 3 && fields.at(2).endsWith(port.toLatin1())
                && fields.at(3) == "02") {
                ++count;
            }
        }
        return count;
    }

    // From now on a connect is refused at its next try.
    void close()
    {
        for (const int fd : m_fillers) {
            ::close(fd);
        }
        m_fillers.clear();
        if (m_listener >= 0) {
            ::close(m_listener);
            m_listener = -1;
        }
    }

private:
    static constexpr int kMostFillers = 16;
    // A connection the queue takes is taken at once on loopback.
    static constexpr int kTakenMs = 1000;
    int m_listener = -1;
    std::vector<int> m_fillers;
    quint16 m_port = 0;
    bool m_silent = false;
};
