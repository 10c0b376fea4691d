#pragma once

// A program whose console the test can take away, as closing the terminal
// window it was started from does:
// - Terminal: its standard input, output and error are a pseudo-terminal,
//   its controlling terminal (the program leads a session of its own). Once
//   closed, the kernel hangs the terminal up and sends the program SIGHUP;
//   what it reads or writes there fails from then on.
// - Pipe: its standard output and error are a pipe, as in `program | tee
//   log`. Once closed, the reader is gone: a write there raises SIGPIPE.
// Until then a thread of its own reads what the program writes, so that a
// full console never holds the program up.

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <thread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

class ConsoleProcess : public QProcess
{
public:
    enum class Console { Terminal, Pipe };

    explicit ConsoleProcess(Console console)
        : m_console(console)
    {
        // The program's console is set in setupChildProcess.
        setProcessChannelMode(QProcess::ForwardedChannels);
        if (::pipe2(m_wake, O_CLOEXEC) != 0) {
            return;
        }
        if (console == Console::Terminal) {
            setInputChannelMode(QProcess::ForwardedInputChannel);
            m_read = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (m_read < 0 || ::grantpt(m_read) != 0 || ::unlockpt(m_read) != 0) {
                return;
            }
            if (const char *name = ::ptsname(m_read)) {
                m_terminalName = name;
            }
            // Held open here too, so that the terminal stays up (and quiet
            // to poll) before the program opens it and after it ends.
            m_write = ::open(m_terminalName.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        } else {
            int ends[2] = {-1, -1};
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                return;
            }
            m_read = ends[0];
            m_write = ends[1];
        }
        if (m_write >= 0) {
            m_reader = std::thread([this] { readConsole(); });
        }
    }
    ~ConsoleProcess() override
    {
        closeConsole();
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished();
        }
        for (int fd : m_wake) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ConsoleProcess(const ConsoleProcess &) = delete;
    ConsoleProcess &operator=(const ConsoleProcess &) = delete;

    bool isValid() const { return m_reader.joinable(); }

    // What the program wrote to its console so far.
    QByteArray output() const
    {
        QMutexLocker lock(&m_mutex);
        return m_output;
    }

    // The terminal closed, or the pipe's reader gone.
    void closeConsole()
    {
        if (m_reader.joinable()) {
            // The reader lets go first: a close during its read would wait
            // for the read to end, and the hang-up with it.
            const char wake = 0;
            const ssize_t written = ::write(m_wake[1], &wake, 1);
            (void)written;
            m_reader.join();
        }
        for (int *fd : {&m_read, &m_write}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

protected:
    // In the child, between fork and exec: async-signal-safe calls only.
    void setupChildProcess() override
    {
        if (m_console == Console::Pipe) {
            ::dup2(m_write, STDOUT_FILENO);
            ::dup2(m_write, STDERR_FILENO);
            return;
        }
        if (::setsid() < 0) {
            ::_exit(127);
        }
        const int terminal = ::open(m_terminalName.constData(), O_RDWR);
        if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) {
            ::_exit(127);
        }
        for (int fd = 0; fd <= 2; ++fd) {
            ::dup2(terminal, fd);
        }
        if (terminal > 2) {
            ::close(terminal);
        }
    }

private:
    void readConsole()
    {
        pollfd fds[2] = {{m_read, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        char buffer[4096];
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds[1].revents != 0) {
                return;
            }
            if (fds[0].revents != 0) {
                const ssize_t size = ::read(m_read, buffer, sizeof buffer);
                if (size > 0) {
                    QMutexLocker lock(&m_mutex);
                    m_output.append(buffer, int(size));
                } else if (size == 0 || (errno != EINTR && errno != EAGAIN)) {
                    return;
                }
            }
        }
    }

    Console m_console;
    // The terminal's master side and the program's side held open here, or
    // the pipe's two ends.
    int m_read = -1;
    int m_write = -1;
    int m_wake[2] = {-1, -1};
    QByteArray m_terminalName;
    std::thread m_reader;
    mutable QMutex m_mutex;
    QByteArray m_output;
};
