// Whole 601 × 400 frames, side by side, as nanoseconds per pixel: the fast
// way the render loop takes, the checked loop, and the straightforward loop
// (every term of every pixel, no checks) that the fast way replaced.
#include "FrameLoop.h"

namespace {

void BM_FrameFast(benchmark::State& state)
{
    SynthesizeFramesFast(state);
}
void BM_FrameChecked(benchmark::State& state)
{
    SynthesizeFrames(state, SynthesizeRowChecked);
}
void BM_FrameStraightforward(benchmark::State& state)
{
    SynthesizeFrames(state, SynthesizeRow);
}

BENCHMARK(BM_FrameFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameChecked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameStraightforward)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
