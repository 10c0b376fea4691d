// The software drawing path of a render view (rotation, scaling and the
// conversion straight into the view's image) against libyuv's I420-to-ARGB
// alone on the same 1280x720 frame.

#include "media/cvideoframe.h"
#include "media/frameimageconverter.h"
#include "platform/rtc/i420image.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <QImage>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Frame
{
    I420Image image;
    cVideoFrame frame;

    Frame()
    {
        image = I420Image::allocate(kWidth, kHeight);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            image.mutableY()[i] = uint8_t(i * 7);
        }
        const int chroma = image.uvStride() * I420Image::chromaHeight(kHeight);
        for (int i = 0; i < chroma; ++i) {
            image.mutableU()[i] = uint8_t(i * 3);
            image.mutableV()[i] = uint8_t(255 - i);
        }
        frame.fromVideoFrame(image.videoFrame(0));
    }
};

const Frame &frame720()
{
    static const Frame frame;
    return frame;
}

void BM_LibyuvI420ToARGB(benchmark::State &state)
{
    const Frame &f = frame720();
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        libyuv::I420ToARGB(f.image.y(), f.image.yStride(), f.image.u(), f.image.uvStride(),
                           f.image.v(), f.image.uvStride(), target.bits(), target.bytesPerLine(),
                           kWidth, kHeight);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_LibyuvI420ToARGB)->Unit(benchmark::kMicrosecond);

// Argument: the view's width and height (16:9), and the rotation.
void BM_SoftwareDraw(benchmark::State &state)
{
    const Frame &f = frame720();
    const int viewWidth = int(state.range(0));
    const int viewHeight = int(state.range(1));
    const int rotation = int(state.range(2));
    QImage target(viewWidth, viewHeight, QImage::Format_RGB32);
    FrameImageConverter converter;
    for (auto _ : state) {
        const bool drawn = converter.draw(f.frame, rotation, false, target);
        benchmark::DoNotOptimize(drawn);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_SoftwareDraw)
    ->Args({1280, 720, 0})
    ->Args({960, 540, 0})
    ->Args({640, 360, 0})
    ->Args({1280, 720, 90})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
