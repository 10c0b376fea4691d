// Usage: talmire_engineexitprobe exit|exit-on-thread|return|exit-while-pushing
// A program that ends while its engine runs, never releasing it: the engine
// captures its camera and sends into a channel, then the program calls exit()
// on its main thread, or on a thread of its own, or returns from main, as a
// client does whose display went away or whose end comes from a library.
// With "exit-while-pushing" the engine sends what a thread of the program
// pushes into it, as the share helper's capture does, and that thread goes
// on pushing while the program exits.
// Prints "RUNNING" once the engine sends; at the very end of the program, once
// the static objects made after its start are destroyed, "ENGINE THREADS
// ENDED" when none of the engine's threads runs any more, or "ENGINE THREADS
// RUNNING: <names>" when some still do after a bound. Ends with status 3.
#include "platform/rtc/rtcengine.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

using namespace agora::rtc;

namespace {

constexpr int kEndStatus = 3;
constexpr int kStartMs = 60000;
// A thread told to stop is gone long before; one nobody stops never is.
constexpr int kThreadsEndMs = 20000;
constexpr int kPollMs = 20;
constexpr char kAppId[] = "0123456789abcdef0123456789abcdef";
constexpr int kPushWidth = 64;
constexpr int kPushHeight = 36;
constexpr int kPushesBeforeEnd = 3;

void say(const char *line)
{
    // Also from exit handlers, where stdio may be gone.
    const ssize_t written = ::write(STDOUT_FILENO, line, std::strlen(line));
    (void)written;
}

// The engine's threads that still run, by the names they give themselves.
// Plain system calls: Qt's own static objects may be gone here.
std::string engineThreads()
{
    std::string names;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks) {
        return "(no /proc)";
    }
    while (const dirent *task = ::readdir(tasks)) {
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
        const int fd = task->d_name[0] == '.' ? -1 : ::open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            continue;
        }
        char name[32] = {};
        const ssize_t length = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (length > 0 && std::strncmp(name, "rtc-", 4) == 0) {
            names += ' ' + std::string(name, size_t(length - 1));
        }
    }
    ::closedir(tasks);
    return names;
}

// Registered before anything else: runs after everything made later is gone.
void reportAtTheEnd()
{
    std::string running;
    for (int waited = 0; waited < kThreadsEndMs; waited += kPollMs) {
        running = engineThreads();
        if (running.empty()) {
            say("ENGINE THREADS ENDED\n");
            return;
        }
        const struct timespec pause = {0, kPollMs * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
    say(("ENGINE THREADS RUNNING:" + running + '\n').c_str());
}

class Handler : public IRtcEngineEventHandler
{
public:
    void onJoinChannelSuccess(const char *, unsigned int, int) override { joined.release(); }
    void onFirstLocalVideoFrame(int, int, int) override { captured.release(); }

    QSemaphore joined;
    QSemaphore captured;
    QSemaphore pushed;
};

} // namespace

int main(int argc, char *argv[])
{
    std::atexit(reportAtTheEnd);
    const QByteArray how = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool pushing = how == "exit-while-pushing";
    if (how != "exit" && how != "exit-on-thread" && how != "return" && !pushing) {
        std::fprintf(stderr, "usage: %s exit|exit-on-thread|return|exit-while-pushing\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    // Never deleted: the program ends with it running.
    auto *handler = new Handler;
    IRtcEngine *engine = createAgoraRtcEngine();
    RtcEngineContext context;
    context.eventHandler = handler;
    context.appId = kAppId;
    engine->initialize(context);
    engine->enableVideo();
    agora::media::IMediaEngine *media = nullptr;
    if (pushing) {
        void *inter = nullptr;
        engine->queryInterface(AGORA_IID_MEDIA_ENGINE, &inter);
        media = static_cast<agora::media::IMediaEngine *>(inter);
        media->setExternalVideoSource(true, false);
    } else {
        engine->startPreview();
    }
    const QByteArray channel = "exit-" + QByteArray::number(QCoreApplication::applicationPid());
    engine->joinChannel(nullptr, channel.constData(), nullptr, 7);
    if (!handler->joined.tryAcquire(1, kStartMs)) {
        std::fprintf(stderr, "the engine did not join\n");
        return 1;
    }
    if (pushing) {
        // Never joined: it pushes until the program is gone.
        new std::thread([media, handler] {
            std::vector<uint8_t> picture(kPushWidth * kPushHeight * 3 / 2, 128);
            agora::media::ExternalVideoFrame frame;
            frame.format = agora::media::ExternalVideoFrame::VIDEO_PIXEL_I420;
            frame.buffer = picture.data();
            frame.stride = kPushWidth;
            frame.height = kPushHeight;
            for (;;) {
                media->pushVideoFrame(&frame);
                handler->pushed.release();
            }
        });
        if (!handler->pushed.tryAcquire(kPushesBeforeEnd, kStartMs)) {
            std::fprintf(stderr, "nothing was pushed\n");
            return 1;
        }
    } else if (!handler->captured.tryAcquire(1, kStartMs)) {
        std::fprintf(stderr, "the engine did not capture\n");
        return 1;
    }
    say("RUNNING\n");
    if (how == "exit" || pushing) {
        std::exit(kEndStatus);
    }
    if (how == "exit-on-thread") {
        std::thread ending([] { std::exit(kEndStatus); });
        ending.join();
    }
    return kEndStatus;
}
