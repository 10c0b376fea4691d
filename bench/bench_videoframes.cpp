// The frame path's own costs: copying an engine frame into a cVideoFrame
// (against a plain memcpy of the same bytes) and dispatching it to real views.
// Runs under the offscreen platform unless another is asked for.
#include "benchratio.h"
#include "media/cvideoframe.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "media/videorenderwidget.h"
#include "services/tmstreaminfo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

using agora::media::IVideoFrame;
using agora::media::IVideoFrameObserver;

namespace {

constexpr uint32_t kUid = 7;

struct RawI420
{
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;
    IVideoFrameObserver::VideoFrame frame;

    RawI420(int width, int height)
        : y(size_t(width) * height, 16)
        , u(size_t((width + 1) / 2) * ((height + 1) / 2), 128)
        , v(u.size(), 128)
    {
        frame.width = width;
        frame.height = height;
        frame.yStride = width;
        frame.uStride = (width + 1) / 2;
        frame.vStride = (width + 1) / 2;
        frame.yBuffer = y.data();
        frame.uBuffer = u.data();
        frame.vBuffer = v.data();
    }
    int64_t bytes() const { return int64_t(y.size() + u.size() + v.size()); }
};

void BM_cVideoFrameCopy(benchmark::State &state)
{
    RawI420 raw(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        cVideoFrame copy;
        copy.fromVideoFrame(raw.frame);
        benchmark::DoNotOptimize(copy.buffer(IVideoFrame::Y_PLANE));
        copy.release();
    }
    state.SetBytesProcessed(state.iterations() * raw.bytes());
}
BENCHMARK(BM_cVideoFrameCopy)->Args({1280, 720})->Args({1920, 1080});

// What a hardware view does per frame: copyFrame into the copy it keeps.
void BM_CopyIntoKeptFrame(benchmark::State &state)
{
    RawI420 raw(int(state.range(0)), int(state.range(1)));
    cVideoFrame source;
    source.fromVideoFrame(raw.frame);
    IVideoFrame *kept = nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.copyFrame(&kept));
        benchmark::ClobberMemory();
    }
    delete kept;
    state.SetBytesProcessed(state.iterations() * raw.bytes());
}
BENCHMARK(BM_CopyIntoKeptFrame)->Args({1280, 720})->Args({1920, 1080});

void BM_PlainMemcpy(benchmark::State &state)
{
    RawI420 raw(int(state.range(0)), int(state.range(1)));
    std::vector<uint8_t> y(raw.y.size());
    std::vector<uint8_t> u(raw.u.size());
    std::vector<uint8_t> v(raw.v.size());
    for (auto _ : state) {
        std::memcpy(y.data(), raw.frame.yBuffer, y.size());
        std::memcpy(u.data(), raw.frame.uBuffer, u.size());
        std::memcpy(v.data(), raw.frame.vBuffer, v.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * raw.bytes());
}
BENCHMARK(BM_PlainMemcpy)->Args({1280, 720})->Args({1920, 1080});

// The dispatch as the program runs it: real software views (the meeting's
// video area's kind), shown, registered with the dispatch through the render
// context. Argument 0: the number of views of the uid. Argument 1: 1 when the
// GUI thread runs each frame's repaints before the next frame (every delivery
// queues one repaint per view, the worst case), 0 when it does not get to them
// (the repaint is still pending and the delivery queues nothing more).
void BM_DeliverToSoftwareViews(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool repaintEachFrame = state.range(1) != 0;
    VideoObserverRegistry registry;
    RenderContext::setObserverRegistry(&registry);
    QWidget area;
    area.resize(1280, 720);
    std::vector<VideoRenderWidget *> views;
    TmStreamInfo stream;
    stream.peerid = kUid;
    stream.streamType = TmStreamInfo::kVideoStream;
    stream.streamId = QStringLiteral("s-windows-video-%1").arg(kUid);
    for (int i = 0; i < count; ++i) {
        auto *view = new VideoRenderWidget(&area, false);
        view->setGeometry((i % 4) * 320, (i / 4) * 180, 320, 180);
        view->setStreamInfo(stream);
        views.push_back(view);
    }
    area.show();
    QCoreApplication::processEvents();
    RawI420 raw(1280, 720);
    cVideoFrame frame;
    frame.fromVideoFrame(raw.frame);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (registry.hasVideoObserver(kUid)) {
            benchmark::DoNotOptimize(registry.deliverFrame(kUid, frame, 0, false));
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (repaintEachFrame) {
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    for (VideoRenderWidget *view : views) {
        delete view;
    }
    RenderContext::setObserverRegistry(nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliverToSoftwareViews)
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Args({16, 0})
    ->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The views' own log lines would only clutter the table.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    MeanTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double copy = reporter.meanNs("BM_cVideoFrameCopy/1280/720");
    const double memcpy = reporter.meanNs("BM_PlainMemcpy/1280/720");
    if (copy > 0 && memcpy > 0) {
        std::printf("cVideoFrame copy / memcpy at 1280x720: %.2fx\n", copy / memcpy);
    }
    for (int views : {1, 4, 16}) {
        const double ns = reporter.meanNs("BM_DeliverToSoftwareViews/" + std::to_string(views) + "/1");
        if (ns > 0) {
            std::printf("deliverFrame to %d shown software views (repaint each frame): %.2f us\n",
                        views, ns / 1000);
        }
    }
    return 0;
}
