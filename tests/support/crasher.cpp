// Usage: talmire_crasher <dump folder> [segv|abort|fpe|kernel-overflow|pool-overflow|
//                                      engine-overflow]
// The overflow kinds run a recursion without end on a thread the program
// starts the way the client does: the kernel thread, a task-pool thread, an
// engine thread.
#include "kernel/ckernel.h"
#include "platform/rtc/rtcengine.h"
#include "platform/system/crashhandler.h"
#include "tasks/ctask.h"
#include "tasks/cthreadpool.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

volatile bool g_stop = false;

int overflow(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (g_stop) {
        return 0;
    }
    return overflow(depth + 1) + frame[0];
}

class OverflowService : public IInterface
{
public:
    static const char *name() { return "OverflowService"; }
    void init() override { overflow(0); }
    void uninit() override {}
    void reset() override {}
    bool onEvent(QEvent *) override { return true; }
};

class OverflowTask : public cTask
{
public:
    OverflowTask()
        : cTask(cTaskInfo())
    {
    }

    QString name() const override { return QStringLiteral("OverflowTask"); }

protected:
    RESULT execute() override
    {
        overflow(0);
        return RESULT::Success;
    }
};

class OverflowHandler : public agora::rtc::IRtcEngineEventHandler
{
public:
    void onJoinChannelSuccess(const char *, unsigned int, int) override { overflow(0); }
};

// A write through a null pointer that really reaches the memory: in a build
// with the undefined-behaviour checker, the checker would stop the program
// before the fault that this program is for.
__attribute__((no_sanitize("undefined"))) void writeThroughNull()
{
    volatile int *null = nullptr;
    *null = 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || !CrashHandler::install(QString::fromLocal8Bit(argv[1]))) {
        return 2;
    }
    const char *kind = argc > 2 ? argv[2] : "segv";
    if (std::strcmp(kind, "abort") == 0) {
        std::abort();
    }
    if (std::strcmp(kind, "fpe") == 0) {
        std::raise(SIGFPE);
    }
    if (std::strcmp(kind, "kernel-overflow") == 0) {
        QCoreApplication app(argc, argv);
        CKernel kernel;
        kernel.registerInterface<OverflowService>(new OverflowService);
        kernel.start();
        kernel.wait();
        return 1;
    }
    if (std::strcmp(kind, "pool-overflow") == 0) {
        QCoreApplication app(argc, argv);
        cThreadPool::instance()->start(new OverflowTask);
        cThreadPool::instance()->waitForDone();
        return 1;
    }
    if (std::strcmp(kind, "engine-overflow") == 0) {
        QCoreApplication app(argc, argv);
        OverflowHandler handler;
        // Left to the process's end: the engine thread ends it first.
        agora::rtc::IRtcEngine *engine = createAgoraRtcEngine();
        agora::rtc::RtcEngineContext context;
        context.eventHandler = &handler;
        context.appId = "0123456789abcdef0123456789abcdef";
        engine->initialize(context);
        engine->joinChannel(nullptr, "crasher-overflow", nullptr, 7);
        return app.exec();
    }
    writeThroughNull();
    return 0;
}
