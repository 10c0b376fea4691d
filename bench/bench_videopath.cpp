// The video path of a whole meeting on one machine: N participants, each a
// local engine of its own in one channel, capture their test pattern at 15
// frames per second and paint every other participant's frames into a shown
// remote view (the engine's canvas, as the client sets it up). Counted: the
// frames that reach the remote-frame callbacks of the others, as a share of
// the frames captured times (N - 1), their rate, and the process CPU time per
// delivered frame (capture, the hub, delivery and painting together). The
// share of frames painted into the views is given beside it.
//
// One iteration is a measuring window of kWindowMs after a warm-up, and a
// moment for the window's last frames to arrive. Runs
// under the offscreen platform unless another is asked for.
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/rtcengine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

using namespace agora;
using namespace agora::rtc;

namespace {

constexpr int kFps = 15;
constexpr int kWarmUpMs = 1500;
constexpr int kWindowMs = 4000;
constexpr int kDrainMs = 1000;
constexpr int kJoinWaitMs = 10000;
constexpr unsigned int kFirstUid = 5001;
constexpr QSize kViewSize(320, 180);

class NoEvents : public IRtcEngineEventHandler
{
};

// Counts own captured frames and frames received from others, by the time
// they were captured: only frames captured inside the measuring window count,
// wherever their delivery falls, so that a backlog from before the window or
// frames still on their way at its end do not tilt the share.
class FrameCounter : public media::IVideoFrameObserver
{
public:
    bool onCaptureVideoFrame(VideoFrame &) override { return true; }
    bool onPreEncodeVideoFrame(VideoFrame &frame) override
    {
        if (inWindow(frame.renderTimeMs)) {
            captured.fetch_add(1, std::memory_order_relaxed);
        }
        return true;
    }
    bool onRenderVideoFrame(unsigned int, VideoFrame &frame) override
    {
        any.store(true, std::memory_order_relaxed);
        if (inWindow(frame.renderTimeMs)) {
            delivered.fetch_add(1, std::memory_order_relaxed);
        }
        return true;
    }
    uint32_t getObservedFramePosition() override
    {
        return POSITION_PRE_RENDERER | POSITION_PRE_ENCODER;
    }
    bool inWindow(int64_t stampMs) const
    {
        return stampMs >= from.load(std::memory_order_relaxed)
               && stampMs < to.load(std::memory_order_relaxed);
    }

    // Capture times, ms since the epoch.
    std::atomic<int64_t> from{0};
    std::atomic<int64_t> to{0};
    std::atomic<bool> any{false};
    std::atomic<int64_t> captured{0};
    std::atomic<int64_t> delivered{0};
};

struct EngineDeleter
{
    void operator()(IRtcEngine *engine) const { engine->release(true); }
};

struct Participant
{
    NoEvents handler;
    FrameCounter counter;
    std::unique_ptr<IRtcEngine, EngineDeleter> engine;
    media::IMediaEngine *media = nullptr;
    std::vector<std::unique_ptr<QWidget>> views;

    Participant(QSize size)
    {
        engine.reset(createAgoraRtcEngine());
        RtcEngineContext context;
        context.eventHandler = &handler;
        context.appId = "0123456789abcdef0123456789abcdef";
        engine->initialize(context);
        engine->queryInterface(AGORA_IID_MEDIA_ENGINE, reinterpret_cast<void **>(&media));
        media->registerVideoFrameObserver(&counter);
        engine->enableVideo();
        VideoEncoderConfiguration config;
        config.dimensions = {size.width(), size.height()};
        config.frameRate = kFps;
        engine->setVideoEncoderConfiguration(config);
    }
    ~Participant()
    {
        engine->leaveChannel();
        if (media) {
            media->registerVideoFrameObserver(nullptr);
            media->release();
        }
    }
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs the GUI thread's event loop (painting) for a while. It sleeps while
// there is nothing to do: polling it would add a core of the benchmark's own
// to the CPU time of every delivered frame.
void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// args: participants, width, height
void BM_VideoPath(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QSize size(int(state.range(1)), int(state.range(2)));
    const QByteArray channel = QStringLiteral("bench-%1-%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QRandomGenerator::global()->generate(), 0, 16)
                                   .toUtf8();
    std::vector<std::unique_ptr<Participant>> people;
    for (int i = 0; i < count; ++i) {
        people.push_back(std::make_unique<Participant>(size));
    }
    for (int i = 0; i < count; ++i) {
        Participant &one = *people[size_t(i)];
        // A shown native view for each of the others, as the meeting window has.
        for (int j = 0; j < count; ++j) {
            if (j == i) {
                continue;
            }
            auto view = std::make_unique<QWidget>();
            view->resize(kViewSize);
            view->setAttribute(Qt::WA_NativeWindow);
            view->show();
            VideoCanvas canvas;
            canvas.uid = kFirstUid + unsigned(j);
            canvas.view = reinterpret_cast<view_t>(view->winId());
            canvas.renderMode = RENDER_MODE_FIT;
            one.engine->setupRemoteVideo(canvas);
            one.views.push_back(std::move(view));
        }
        one.engine->startPreview();
        one.engine->joinChannel(nullptr, channel.constData(), nullptr, kFirstUid + unsigned(i));
        // The first one hosts the hub; the others find it once it listens.
        if (i == 0) {
            serveFor(200);
        }
    }
    QElapsedTimer joined;
    joined.start();
    const auto everyoneReceives = [&] {
        for (const auto &one : people) {
            if (!one->counter.any.load()) {
                return false;
            }
        }
        return true;
    };
    while (!everyoneReceives() && joined.elapsed() < kJoinWaitMs) {
        serveFor(50);
    }
    if (!everyoneReceives()) {
        state.SkipWithError("the participants did not meet");
        return;
    }
    serveFor(kWarmUpMs);

    // Frames painted into the shown views (the painter keeps only the newest
    // waiting frame of a view, so this may trail the delivered ones).
    const auto painted = [&] {
        int64_t sum = 0;
        for (const auto &one : people) {
            const LocalRtcEngine *local = LocalRtcEngine::fromEngine(one->engine.get());
            for (const auto &view : one->views) {
                sum += local->paintedFrames(reinterpret_cast<view_t>(view->winId()));
            }
        }
        return sum;
    };

    int64_t captured = 0;
    int64_t delivered = 0;
    int64_t shown = 0;
    double cpu = 0;
    double seconds = 0;
    for (auto _ : state) {
        const int64_t paintedBefore = painted();
        const double cpuBefore = processCpuSeconds();
        const int64_t from = QDateTime::currentMSecsSinceEpoch();
        for (const auto &one : people) {
            one->counter.captured = 0;
            one->counter.delivered = 0;
            one->counter.to = std::numeric_limits<int64_t>::max();
            one->counter.from = from;
        }
        QElapsedTimer window;
        window.start();
        serveFor(kWindowMs);
        const double elapsed = double(window.nsecsElapsed()) * 1e-9;
        cpu += processCpuSeconds() - cpuBefore;
        shown += painted() - paintedBefore;
        const int64_t to = from + window.elapsed();
        for (const auto &one : people) {
            one->counter.to = to;
        }
        // The window's last frames are still let through to their views.
        serveFor(kDrainMs);
        for (const auto &one : people) {
            captured += one->counter.captured.load();
            delivered += one->counter.delivered.load();
        }
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    const double expected = double(captured) * (count - 1);
    state.counters["share_pct"] = expected > 0 ? 100.0 * double(delivered) / expected : 0.0;
    state.counters["painted_pct"] = expected > 0 ? 100.0 * double(shown) / expected : 0.0;
    // Frames per second arriving in one remote view, on average.
    state.counters["view_fps"]
        = seconds > 0 ? double(delivered) / seconds / (count * (count - 1)) : 0.0;
    state.counters["captured_fps"] = seconds > 0 ? double(captured) / seconds / count : 0.0;
    state.counters["cpu_us_per_frame"] = delivered > 0 ? cpu * 1e6 / double(delivered) : 0.0;
    state.counters["cpu_cores"] = seconds > 0 ? cpu / seconds : 0.0;
}

void sizes(benchmark::internal::Benchmark *bench)
{
    for (int count : {2, 4, 9}) {
        bench->Args({count, 640, 360});
        bench->Args({count, 1280, 720});
    }
}

BENCHMARK(BM_VideoPath)
    ->Apply(sizes)
    ->ArgNames({"people", "w", "h"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
