// Usage: talmire_signalprobe <back-stop seconds> ends|same [together|slow]
// Installs the termination signals with a back-stop, telling what a repeated
// signal means ("ends": it ends the program at once; "same": it is the same
// request), prints "ready", then a line for each signal that reaches the
// event loop. It ends on its own after the second one. With "together", two
// threads of its own then send SIGTERM each to itself at the same moment, so
// that the handler runs on both at once. With "slow", its start is slower
// than the back-stop: it prints "starting", waits for a first signal, goes on
// starting for twice the back-stop, and only then prints "ready".
#include "platform/system/terminationsignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

constexpr int kTogetherThreads = 2;
// A slow start waits this long at most for its first signal.
constexpr int kSlowStartSignalWaitMs = 60000;
constexpr int kSlowStartPollMs = 5;

// False when no signal came.
bool startSlowly(const TerminationSignals &termination, int backstopSeconds)
{
    std::printf("starting\n");
    std::fflush(stdout);
    const QDeadlineTimer signalWait(kSlowStartSignalWaitMs);
    while (termination.firstSignal() == 0) {
        if (signalWait.hasExpired()) {
            return false;
        }
        QThread::msleep(kSlowStartPollMs);
    }
    QThread::sleep(static_cast<unsigned long>(2 * backstopSeconds));
    return true;
}

// Each thread spins until all are there: a blocking barrier would wake them
// one after the other.
std::vector<std::thread> signalTogether()
{
    static std::atomic<int> arrived{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kTogetherThreads; ++i) {
        threads.emplace_back([] {
            arrived.fetch_add(1);
            while (arrived.load() < kTogetherThreads) {
            }
            ::pthread_kill(::pthread_self(), SIGTERM);
        });
    }
    return threads;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(3);
    if (arguments.size() != 3
        && (arguments.size() != 4
            || (mode != QLatin1String("together") && mode != QLatin1String("slow")))) {
        return 2;
    }
    const TerminationSignals::Repeat repeat = arguments.at(2) == QLatin1String("same")
                                                  ? TerminationSignals::Repeat::SameRequest
                                                  : TerminationSignals::Repeat::EndsAtOnce;
    TerminationSignals *termination
        = TerminationSignals::install(&app, arguments.at(1).toInt(), repeat);
    if (!termination) {
        return 2;
    }
    int count = 0;
    QObject::connect(termination, &TerminationSignals::received, &app, [&count](int signal) {
        std::printf("received %d\n", signal);
        std::fflush(stdout);
        if (++count == 2) {
            QCoreApplication::quit();
        }
    });
    if (mode == QLatin1String("slow") && !startSlowly(*termination, arguments.at(1).toInt())) {
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<std::thread> senders;
    if (mode == QLatin1String("together")) {
        senders = signalTogether();
    }
    termination->releaseBackstop();
    const int result = app.exec();
    for (std::thread &sender : senders) {
        sender.join();
    }
    return result;
}
