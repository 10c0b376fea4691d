#include "terminationsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_hardExitSeconds = 0;
// Taken by compare-exchange: handlers may run on two threads at once, and
// only one of them counts as the first.
std::atomic<int> g_firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the handler may only use a lock-free atomic (async-signal-safe)");
// The hand-over of the back-stop between a handler and releaseBackstop():
// each side writes its own flag, then reads the other's (sequentially
// consistent), so at least one of them sees both and arms the alarm; the
// exchange on g_backstopArmed lets only one do it.
std::atomic<bool> g_backstopHeld{false};
std::atomic<bool> g_backstopArmed{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the handler may only use a lock-free atomic (async-signal-safe)");
volatile sig_atomic_t g_repeatEnds = 0;
// The signals that were ignored when the program started (nohup, a shell's
// background job): they stay so, and are neither taken nor given back.
bool g_keptIgnored[NSIG] = {};
TerminationSignals *g_instance = nullptr;

void say(const char *text)
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
}

// Ends the process as the signal's default action would have, at once.
// Called from a handler, where the signal itself may be blocked.
[[noreturn]] void endWith(int sig)
{
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void onAlarm(int)
{
    say("the program did not end in time after the termination signal: it ends now\n");
    const int first = g_firstSignal.load();
    endWith(first != 0 ? first : SIGTERM);
}

void armBackstop()
{
    if (!g_backstopArmed.exchange(true)) {
        ::alarm(unsigned(g_hardExitSeconds));
    }
}

// Whether sig, coming after first, asks again for what first asked (Ctrl+C
// pressed twice). A hang-up never does, either way round: a closed terminal
// brings more signals with it, all the same request.
bool asksAgain(int first, int sig)
{
    return g_repeatEnds != 0 && first != SIGHUP && sig != SIGHUP;
}

void onTerminationSignal(int sig)
{
    const int savedErrno = errno;
    int first = 0;
    if (g_firstSignal.compare_exchange_strong(first, sig)) {
        if (g_hardExitSeconds > 0 && !g_backstopHeld.load()) {
            armBackstop();
        }
    } else if (g_hardExitSeconds > 0 && asksAgain(first, sig)) {
        say("termination signal received again: the program ends now\n");
        endWith(sig);
    }
    const unsigned char number = static_cast<unsigned char>(sig);
    // The pipe does not block: a signal that finds it full is one of many.
    const ssize_t written = ::write(g_pipe[1], &number, 1);
    (void)written;
    errno = savedErrno;
}

// A write to a pipe without a reader fails (EPIPE) instead.
void onBrokenPipe(int) {}

} // namespace

TerminationSignals *TerminationSignals::install(QObject *parent, int hardExitSeconds, Repeat repeat)
{
    if (g_instance) {
        return nullptr;
    }
    // Close-on-exec: the programs this one starts must not hold the pipe.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return nullptr;
    }
    g_hardExitSeconds = hardExitSeconds;
    g_firstSignal = 0;
    g_backstopHeld = true;
    g_backstopArmed = false;
    g_repeatEnds = repeat == Repeat::EndsAtOnce ? 1 : 0;
    g_instance = new TerminationSignals(parent);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // The mask holds a second signal back on the handler's own thread only:
    // another thread may run the handler at the same time.
    for (int sig : kSignals) {
        sigaddset(&action.sa_mask, sig);
    }
    for (int sig : kSignals) {
        struct sigaction inherited = {};
        g_keptIgnored[sig]
            = ::sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
        if (!g_keptIgnored[sig]) {
            ::sigaction(sig, &action, nullptr);
        }
    }
    struct sigaction brokenPipe = {};
    brokenPipe.sa_handler = onBrokenPipe;
    brokenPipe.sa_flags = SA_RESTART;
    sigemptyset(&brokenPipe.sa_mask);
    ::sigaction(SIGPIPE, &brokenPipe, nullptr);
    if (hardExitSeconds > 0) {
        struct sigaction alarm = {};
        alarm.sa_handler = onAlarm;
        sigemptyset(&alarm.sa_mask);
        ::sigaction(SIGALRM, &alarm, nullptr);
    }
    return g_instance;
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::deliverPending);
}

TerminationSignals::~TerminationSignals()
{
    for (int sig : kSignals) {
        if (!g_keptIgnored[sig]) {
            ::signal(sig, SIG_DFL);
        }
        g_keptIgnored[sig] = false;
    }
    if (g_hardExitSeconds > 0) {
        ::alarm(0);
        ::signal(SIGALRM, SIG_DFL);
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_hardExitSeconds = 0;
    g_firstSignal = 0;
    g_backstopHeld = false;
    g_backstopArmed = false;
    g_repeatEnds = 0;
    g_instance = nullptr;
}

void TerminationSignals::releaseBackstop()
{
    g_backstopHeld.store(false);
    if (g_hardExitSeconds > 0 && g_firstSignal.load() != 0) {
        armBackstop();
    }
}

int TerminationSignals::firstSignal() const
{
    return g_firstSignal.load();
}

void TerminationSignals::deliverPending()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(g_pipe[0], numbers, sizeof numbers);
        if (count <= 0) {
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            emit received(int(numbers[i]));
        }
    }
}
