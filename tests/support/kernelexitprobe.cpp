// Usage: talmire_kernelexitprobe <log folder> exit|exit-on-thread
// A client that ends by exit() while its kernel is busy, never releasing it:
// logging set up as the programs do, a service on the kernel thread that, at
// every turn of its event loop, logs at each level through Qt's message
// functions, masks the secrets of what it logs and looks up a signalling
// command, as the services do; then the program calls exit() on its main
// thread (as Qt does when the display goes) or on a thread of its own.
// Prints "RUNNING" once the service has been at it for a while, and "SECRET
// SHOWN" whenever a secret it logs is not masked; at the very end of the
// program, once the static objects made after its start are destroyed,
// "KERNEL THREAD ENDED" when the kernel's thread no longer runs, or "KERNEL
// THREAD RUNNING" when it still does after a bound. Ends with status 3.
#include "base/jsonutil.h"
#include "base/logging.h"
#include "base/programend.h"
#include "base/textutils.h"
#include "exitprobe.h"
#include "kernel/ckernel.h"
#include "services/siglingservice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSemaphore>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int kEndStatus = 3;
constexpr int kStartMs = 60000;
// Turns of the service before the program ends: every static it uses is made.
constexpr int kTurnsBeforeEnd = 50;
// A turn every few milliseconds, of several rounds each: the service is at
// work for much of the time exit() runs, and a kernel that nobody stops
// still writes a bounded flood of lines.
constexpr int kTurnMs = 2;
constexpr int kRoundsPerTurn = 10;
// A thread told to stop is gone long before; one nobody stops never is.
constexpr int kThreadEndMs = 20000;

// Registered before anything else: runs after everything made later is gone.
void reportAtTheEnd()
{
    exitprobe::say(exitprobe::threadsLeftAfter("CKernel", kThreadEndMs).empty()
                       ? "KERNEL THREAD ENDED\n"
                       : "KERNEL THREAD RUNNING\n");
}

// Busy on the kernel thread, as services are with what the server sends.
class BusyService : public IInterface
{
public:
    static const char *name() { return "BusyService"; }

    void init() override
    {
        auto *timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this, [this] { turn(); });
        timer->start(kTurnMs);
    }
    void uninit() override {}
    bool onEvent(QEvent *) override { return true; }
    void reset() override {}

    QSemaphore busy;

private:
    void turn()
    {
        // The turn in progress as exit() destroys a static object comes to
        // that object again in its next round.
        for (int round = 0; round < kRoundsPerTurn; ++round) {
            const json sigling = {{"CMD", "require_camera"}, {"FROM", m_turns}, {"TO", 7}};
            const bool acts = SiglingService::actsOnReceiver(sigling);
            const json reply = {{"errcode", 0}, {"token", "abc"}, {"password", "secret"}};
            const QString logged = jsonForLog(reply)
                                   + maskSecrets(QStringLiteral(" wss://host/ws?token=abc&room=1"));
            if (logged.contains(QLatin1String("abc")) || logged.contains(QLatin1String("secret"))) {
                exitprobe::say("SECRET SHOWN\n");
            }
            qDebug().noquote() << "turn" << m_turns << logged;
            qInfo("turn %d", m_turns);
            qWarning("turn %d acts on the receiver: %d", m_turns, int(acts));
            qCritical("turn %d", m_turns);
        }
        if (++m_turns == kTurnsBeforeEnd) {
            busy.release();
        }
    }

    int m_turns = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    std::atexit(reportAtTheEnd);
    const QByteArray how = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (how != "exit" && how != "exit-on-thread") {
        std::fprintf(stderr, "usage: %s <log folder> exit|exit-on-thread\n", argv[0]);
        return 2;
    }
    // As the programs: the kernel's and the log's threads end before exit()
    // destroys what they use, on whichever thread exit() is called.
    ProgramEnd::guardMainThread();
    QCoreApplication app(argc, argv);
    LogOptions options;
    options.folder = QString::fromLocal8Bit(argv[1]);
    options.console = false;
    setupLogging(options);
    // As the client's start: its arguments, masked.
    for (const QString &argument : app.arguments()) {
        qDebug().noquote() << "argument" << maskSecrets(argument);
    }

    // Never released: the program ends with it running.
    auto *kernel = new CKernel;
    auto *service = new BusyService;
    kernel->registerInterface<BusyService>(service);
    kernel->start();
    if (!service->busy.tryAcquire(1, kStartMs)) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    ProgramEnd::armAtExit();
    exitprobe::say("RUNNING\n");
    if (how == "exit") {
        std::exit(kEndStatus);
    }
    std::thread ending([] { std::exit(kEndStatus); });
    ending.join();
    return kEndStatus;
}
