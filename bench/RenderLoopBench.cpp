// Show's whole frame into a 601 × 400 memory target (synthesis, row copies
// and the 8 → 32-bit copy) beside synthesis alone, in one run.
#include <benchmark/benchmark.h>

#include <vector>

#include "MemoryTarget.h"
#include "Plasma.h"
#include "Synthesis.h"

namespace {

constexpr std::int16_t Width = 601;
constexpr std::int16_t Height = 400;

// The message processing before each frame is where the benchmark counts
// its iterations, so each timed iteration is exactly one frame.
benchmark::State* running_state = nullptr;
Plasma* running_plasma = nullptr;

void BM_ShowFrame(benchmark::State& state)
{
    Plasma plasma;
    const MemoryTarget target(Width, Height);
    running_state = &state;
    running_plasma = &plasma;
    plasma.Show(target.Dc(), Width, Height);
    running_state = nullptr;
    state.SetItemsProcessed(state.iterations());
}

void BM_SynthesisOnly(benchmark::State& state)
{
    const Plasma plasma;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(Width) * Height);
    std::int16_t phase = 0;
    for (auto _ : state) {
        phase = NextPhase(phase);
        for (std::int16_t y = 0; y < Height; ++y) SynthesizeRow(plasma, phase, Width, y, pixels.data() + y * Width);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthesisOnly)->Unit(benchmark::kMicrosecond);

} // namespace

void DoEvents()
{
    if (running_state && !running_state->KeepRunning()) running_plasma->Halt();
}

BENCHMARK_MAIN();
