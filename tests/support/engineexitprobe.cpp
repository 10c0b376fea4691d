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
#include "base/programend.h"
#include "exitprobe.h"
#include "platform/rtc/rtcengine.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace agora::rtc;

namespace {

constexpr int kEndStatus = 3;
constexpr int kStartMs = 60000;
// A thread told to stop is gone long before; one nobody stops never is.
constexpr int kThreadsEndMs = 20000;
constexpr char kAppId[] = "0123456789abcdef0123456789abcdef";
constexpr int kPushWidth = 64;
constexpr int kPushHeight = 36;
constexpr int kPushesBeforeEnd = 3;

// Registered before anything else: runs after everything made later is gone.
void reportAtTheEnd()
{
    const std::string running = exitprobe::threadsLeftAfter("rtc-", kThreadsEndMs);
    exitprobe::say(running.empty() ? "ENGINE THREADS ENDED\n"
                                   : ("ENGINE THREADS RUNNING:" + running + '\n').c_str());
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
    // As the programs do: an exit() on this thread ends their threads first.
    ProgramEnd::guardMainThread();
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
    exitprobe::say("RUNNING\n");
    if (how == "exit" || pushing) {
        std::exit(kEndStatus);
    }
    if (how == "exit-on-thread") {
        std::thread ending([] { std::exit(kEndStatus); });
        ending.join();
    }
    return kEndStatus;
}
