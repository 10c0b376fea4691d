// The frame path's own costs: copying an engine frame into a cVideoFrame
// (against a plain memcpy of the same bytes) and dispatching it to the views.
#include "media/cvideoframe.h"
#include "media/extendvideoobserver.h"
#include "media/videoobserverregistry.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using agora::media::IVideoFrame;
using agora::media::IVideoFrameObserver;

namespace {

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

// A view that only notes the frame, as a software view does before its queued repaint.
class NotingView : public ExtendVideoObserver
{
public:
    int deliverFrame(IVideoFrame &frame, int, bool) override
    {
        m_lastWidth = frame.width();
        return frame.IsZeroSize() ? -1 : 0;
    }
    bool enabled() const override { return true; }
    uint32_t uid() const override { return 1; }
    void renderFrame() override {}

    int m_lastWidth = 0;
};

// The frame observer's work per frame: ask, then deliver to every view of the uid.
void BM_DeliverFrame(benchmark::State &state)
{
    const int count = int(state.range(0));
    VideoObserverRegistry registry;
    std::vector<std::unique_ptr<NotingView>> views;
    for (int i = 0; i < count; ++i) {
        views.push_back(std::make_unique<NotingView>());
        registry.addVideoObserver(views.back().get());
    }
    RawI420 raw(1280, 720);
    cVideoFrame frame;
    frame.fromVideoFrame(raw.frame);
    for (auto _ : state) {
        if (registry.hasVideoObserver(1)) {
            benchmark::DoNotOptimize(registry.deliverFrame(1, frame, 0, false));
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliverFrame)->Arg(1)->Arg(4)->Arg(16);

} // namespace

BENCHMARK_MAIN();
