// The software path that the program uses: the engine painting a 1280x720
// frame into a view's 1280x720 native window (scaling when sizes differ, the
// conversion, the bars, the backing store), against libyuv's I420-to-ARGB of
// the same frame alone. Runs under the offscreen platform unless another is
// asked for. The self-drawn fallback view's converter is measured too.

#include "benchratio.h"
#include "media/cvideoframe.h"
#include "media/frameimageconverter.h"
#include "platform/rtc/canvaspainter.h"
#include "platform/rtc/i420image.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdio>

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

// Argument: the native window's width and height. The frame is posted as the
// engine posts it and painted as the queued call paints it.
void BM_EngineCanvasPaint(benchmark::State &state)
{
    const Frame &f = frame720();
    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    window.resize(int(state.range(0)), int(state.range(1)));
    window.show();
    QCoreApplication::processEvents();
    CanvasPainter painter;
    const quintptr view = quintptr(window.winId());
    for (auto _ : state) {
        painter.post(view, f.image, 2, false);
        painter.paintPending();
    }
    // The queued call that each first post scheduled finds nothing left.
    QCoreApplication::processEvents();
    if (painter.paintedFrames(view) < state.iterations()) {
        state.SkipWithError("frames were not painted");
    }
}
BENCHMARK(BM_EngineCanvasPaint)
    ->Args({1280, 720})
    ->Args({960, 540})
    ->Args({1280, 1024})
    ->Unit(benchmark::kMicrosecond);

// The self-drawn fallback view (no OpenGL): rotation, scaling and conversion
// into the view's image. Argument: the view's width and height, and the rotation.
void BM_FallbackViewDraw(benchmark::State &state)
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
BENCHMARK(BM_FallbackViewDraw)
    ->Args({1280, 720, 0})
    ->Args({640, 360, 0})
    ->Args({1280, 720, 90})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MeanTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    using Clock = MeanTimeReporter::Clock;
    const double paint = reporter.meanNs("BM_EngineCanvasPaint/1280/720");
    const double convert = reporter.meanNs("BM_LibyuvI420ToARGB");
    if (paint > 0 && convert > 0) {
        // CPU time too: on a busy machine the wall clock also counts waiting
        // for a core.
        const double paintCpu = reporter.meanNs("BM_EngineCanvasPaint/1280/720", Clock::Cpu);
        const double convertCpu = reporter.meanNs("BM_LibyuvI420ToARGB", Clock::Cpu);
        std::printf("engine canvas painting 1280x720 / libyuv I420ToARGB: real %.1f / %.1f us = "
                    "%.2fx; cpu %.1f / %.1f us = %.2fx\n",
                    paint / 1000, convert / 1000, paint / convert, paintCpu / 1000,
                    convertCpu / 1000, paintCpu / convertCpu);
    }
    return 0;
}
