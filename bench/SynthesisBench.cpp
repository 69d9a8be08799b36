// Whole 601 × 400 frames through the fast loop and through the checked loop,
// side by side, as nanoseconds per pixel.
#include "FrameLoop.h"

namespace {

void BM_FrameFast(benchmark::State& state) { SynthesizeFrames(state, SynthesizeRow); }
void BM_FrameChecked(benchmark::State& state) { SynthesizeFrames(state, SynthesizeRowChecked); }

BENCHMARK(BM_FrameFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameChecked)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
