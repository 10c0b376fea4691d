// Usage: talmire_signalprobe <back-stop seconds> ends|same [together]
// Installs the termination signals with a back-stop, telling what a repeated
// signal means ("ends": it ends the program at once; "same": it is the same
// request), prints "ready", then a line for each signal that reaches the
// event loop. It ends on its own after the second one. With "together", two
// threads of its own then send SIGTERM each to itself at the same moment, so
// that the handler runs on both at once.
#include "platform/system/terminationsignals.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

constexpr int kTogetherThreads = 2;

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
    if (arguments.size() != 3
        && (arguments.size() != 4 || arguments.at(3) != QLatin1String("together"))) {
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
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<std::thread> senders;
    if (arguments.size() == 4) {
        senders = signalTogether();
    }
    const int result = app.exec();
    for (std::thread &sender : senders) {
        sender.join();
    }
    return result;
}
