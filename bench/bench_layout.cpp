// One layout pass of the video area: the pure geometry for 4, 25 and 100
// views in every style, in the share layouts and in the debate layout. The
// figure is the time per compute; the complexity fit shows how it grows
// with the number of views.
#include "meeting/positionlayout.h"

#include <benchmark/benchmark.h>

namespace {

LayoutInput makeInput(int count, int style)
{
    LayoutInput in;
    in.area = QSize(1920, 1080);
    in.scale = 1.0;
    in.style = style;
    in.captionColor = QStringLiteral("#636165");
    in.captionSpeakers = QStringLiteral("Speaker");
    in.captionDescription = QStringLiteral("Topic");
    const QSize button = PositionLayout::pagingButtonSize(in.scale);
    in.moveLeftSize = in.moveRightSize = in.moveUpSize = in.moveDownSize = button;
    for (int i = 0; i < count; ++i) {
        LayoutItem item;
        item.ownerId = uint32_t(100 + i);
        item.streamId = QStringLiteral("s-windows-video-%1").arg(item.ownerId);
        item.debateRole = 1 + i % 3;
        in.items.append(item);
    }
    if (style == 90 && count > 1) {
        // float-left-big lays out a shared screen big.
        LayoutItem &share = in.items[1];
        share.streamId = QStringLiteral("s-windows-screenshare-%1").arg(share.ownerId + 1000);
        share.screenShare = true;
    }
    return in;
}

void runCompute(benchmark::State &state, const LayoutInput &in)
{
    for (auto _ : state) {
        LayoutResult result = PositionLayout::compute(in);
        benchmark::DoNotOptimize(result.items.data());
    }
    state.SetComplexityN(state.range(0));
}

void BM_StyleLayout(benchmark::State &state, int style)
{
    runCompute(state, makeInput(int(state.range(0)), style));
}

// Share modes 0 to 2 (3 is the style layout).
void BM_ShareLayout(benchmark::State &state, int mode)
{
    LayoutInput in = makeInput(int(state.range(0)), 0);
    LayoutItem share;
    share.ownerId = 100;
    share.streamId = QStringLiteral("s-windows-screenshare-1100");
    share.screenShare = true;
    in.items.insert(1, share);
    in.shareStreamId = share.streamId;
    in.shareUid = share.ownerId;
    in.shareMode = mode;
    in.threePointWide = true;
    runCompute(state, in);
}

void BM_DebateLayout(benchmark::State &state)
{
    LayoutInput in = makeInput(int(state.range(0)), 0);
    in.roomType = 1;
    runCompute(state, in);
}

void counts(benchmark::internal::Benchmark *b)
{
    b->Arg(4)->Arg(25)->Arg(100)->Complexity(benchmark::oAuto);
}

} // namespace

BENCHMARK_CAPTURE(BM_StyleLayout, float_top, 0)->Apply(counts);
BENCHMARK_CAPTURE(BM_StyleLayout, float_left, 1)->Apply(counts);
BENCHMARK_CAPTURE(BM_StyleLayout, float_right, 2)->Apply(counts);
BENCHMARK_CAPTURE(BM_StyleLayout, float_round, 3)->Apply(counts);
BENCHMARK_CAPTURE(BM_StyleLayout, float_tiling, 4)->Apply(counts);
BENCHMARK_CAPTURE(BM_StyleLayout, dual_main, 5)->Apply(counts);
BENCHMARK_CAPTURE(BM_StyleLayout, float_left_big, 90)->Apply(counts);
BENCHMARK_CAPTURE(BM_ShareLayout, full, 0)->Apply(counts);
BENCHMARK_CAPTURE(BM_ShareLayout, margin, 1)->Apply(counts);
BENCHMARK_CAPTURE(BM_ShareLayout, three_point, 2)->Apply(counts);
BENCHMARK(BM_DebateLayout)->Apply(counts);

BENCHMARK_MAIN();
