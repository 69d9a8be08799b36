// Show's whole frame into a 601 × 400 memory target (synthesis, row copies
// and the 8 → 32-bit copy) beside synthesis alone, in one run.
#include "FrameLoop.h"
#include "MemoryTarget.h"

namespace {

// The message processing before each frame is where the benchmark counts
// its iterations, so each timed iteration is exactly one frame.
benchmark::State* running_state = nullptr;
Plasma* running_plasma = nullptr;

void BM_ShowFrame(benchmark::State& state)
{
    Plasma plasma;
    const MemoryTarget target(BenchWidth, BenchHeight);
    running_state = &state;
    running_plasma = &plasma;
    plasma.Show(target.Dc(), BenchWidth, BenchHeight);
    running_state = nullptr;
    state.SetItemsProcessed(state.iterations());
}

void BM_SynthesisOnly(benchmark::State& state)
{
    SynthesizeFrames(state, SynthesizeRow);
}

BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthesisOnly)->Unit(benchmark::kMicrosecond);

} // namespace

void DoEvents()
{
    if (running_state && !running_state->KeepRunning()) running_plasma->Halt();
}

BENCHMARK_MAIN();
