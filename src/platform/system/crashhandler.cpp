/*
 * Writes a text dump from inside a signal handler. install() does the work that needs Qt or the
 * heap beforehand: it encodes the folder into a plain char array, loads the unwinder, prepares the
 * calling thread's signal stack and only then registers onCrash(). The handler builds the path and
 * the head of the dump in stack buffers with append() and appendUnsigned(), writes them to a raw
 * descriptor, and raises the signal again. The signal stack belongs to one thread, so other
 * threads need prepareThread() themselves.
 */
#include "crashhandler.h"

#include "base/appversion.h"
#include "base/signalstack.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kMaxFrames = 64;
constexpr size_t kPathCapacity = 4096;

// The encoded folder with its trailing slash, kept as plain bytes because the handler must not
// touch a QString.
char g_folder[kPathCapacity];
size_t g_folderLength = 0;
QString g_folderText;

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "UNKNOWN";
    }
}

// Appends text to buf (capacity cap, current length len); async-signal-safe.
void append(char *buf, size_t cap, size_t &len, const char *text)
{
    // One byte stays reserved for the terminator; text that does not fit is cut off without
    // notice.
    while (*text && len + 1 < cap) {
        buf[len++] = *text++;
    }
    buf[len] = '\0';
}

// Digits come out lowest first and are then reversed: 26 in base 16 gives "a", "1" and so "1a".
// The do-while makes 0 print as "0", and 32 places are ample for 64 bits in the bases used here,
// 10 and 16.
void appendUnsigned(char *buf, size_t cap, size_t &len, unsigned long long value, int base)
{
    char digits[32];
    int n = 0;
    do {
        const int d = static_cast<int>(value % base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value && n < 32);
    char text[33];
    for (int i = 0; i < n; ++i) {
        text[i] = digits[n - 1 - i];
    }
    text[n] = '\0';
    append(buf, cap, len, text);
}

// write() may take only part of the data, so the loop goes on from where it stopped. An
// interrupted call is retried; another error drops the rest, since the handler has nobody to tell.
void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// The file name is the time in seconds, a dash and the process id. Whether or not the file can be
// made, the signal is raised again; it is blocked while its handler runs, so it takes effect on
// return.
void onCrash(int sig, siginfo_t *info, void *)
{
    char path[kPathCapacity];
    size_t len = 0;
    path[0] = '\0';
    append(path, sizeof(path), len, g_folder);
    appendUnsigned(path, sizeof(path), len, static_cast<unsigned long long>(::time(nullptr)), 10);
    append(path, sizeof(path), len, "-");
    appendUnsigned(path, sizeof(path), len, static_cast<unsigned long long>(::getpid()), 10);
    append(path, sizeof(path), len, ".dmp");

    // O_EXCL never overwrites an existing file: a second crash with the same second and process id
    // leaves the first dump as it is.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char head[512];
        size_t h = 0;
        head[0] = '\0';
        append(head, sizeof(head), h, "signal: ");
        append(head, sizeof(head), h, signalName(sig));
        append(head, sizeof(head), h, " (");
        appendUnsigned(head, sizeof(head), h, static_cast<unsigned long long>(sig), 10);
        append(head, sizeof(head), h, ")\naddress: 0x");
        appendUnsigned(head, sizeof(head), h,
                       reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
        append(head, sizeof(head), h, "\npid: ");
        appendUnsigned(head, sizeof(head), h, static_cast<unsigned long long>(::getpid()), 10);
        append(head, sizeof(head), h, "\nversion: ");
        append(head, sizeof(head), h, kAppVersion);
        append(head, sizeof(head), h, "\nbacktrace:\n");
        writeAll(fd, head, h);

        void *frames[kMaxFrames];
        // Frames are stored innermost first, so a stack deeper than kMaxFrames loses its outermost
        // callers.
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }

    // Let the default action end the process, so its exit status names the signal.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
} // namespace

bool CrashHandler::install(const QString &dumpFolder)
{
    QDir().mkpath(dumpFolder);
    // Made absolute so that a later change of the working directory does not move the dumps.
    QByteArray folder = QFile::encodeName(QDir(dumpFolder).absolutePath());
    if (!folder.endsWith('/')) {
        folder.append('/');
    }
    // The 64 spare bytes cover the longest file name: two numbers of up to 20 digits, a dash and
    // ".dmp" make 45, plus the terminator.
    if (static_cast<size_t>(folder.size()) + 64 >= kPathCapacity) {
        return false;
    }
    std::memcpy(g_folder, folder.constData(), static_cast<size_t>(folder.size()));
    g_folder[folder.size()] = '\0';
    g_folderLength = static_cast<size_t>(folder.size());
    g_folderText = QDir(dumpFolder).absolutePath();

    // The first backtrace() loads its unwinder; do that now, not in the handler.
    void *warmup[1];
    ::backtrace(warmup, 1);

    prepareThread();

    struct sigaction action{};
    action.sa_sigaction = onCrash;
    // SA_ONSTACK selects the stack set up by prepareThread(). SA_RESETHAND restores the default
    // action on entry, so the same fault inside the handler ends the process instead of looping.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int sig : kSignals) {
        // The call stands left of the &&, so the remaining signals are still registered after one
        // fails.
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    }
    return ok;
}

QString CrashHandler::dumpFolder()
{
    return g_folderText;
}

void CrashHandler::prepareThread()
{
    prepareSignalStack();
}

void CrashHandler::prepareOnStart(QThread *thread)
{
    // No context object: the call runs directly, in the thread that starts.
    QObject::connect(thread, &QThread::started, [] { prepareThread(); });
}
