// Whole 601 × 400 frames through the fast loop and through the checked loop,
// side by side, as nanoseconds per pixel.
#include <benchmark/benchmark.h>

#include <vector>

#include "Plasma.h"
#include "Synthesis.h"

namespace {

constexpr std::int16_t Width = 601;
constexpr std::int16_t Height = 400;

using RowFunction = void (*)(const Plasma&, std::int16_t, std::int16_t, std::int16_t, std::uint8_t*);

void Frames(benchmark::State& state, RowFunction row)
{
    const Plasma plasma;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(Width) * Height);
    std::int16_t phase = 0;
    for (auto _ : state) {
        phase = NextPhase(phase);
        for (std::int16_t y = 0; y < Height; ++y) row(plasma, phase, Width, y, pixels.data() + y * Width);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    const double pixels_done = static_cast<double>(state.iterations()) * Width * Height;
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels_done, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}

void BM_FrameFast(benchmark::State& state) { Frames(state, SynthesizeRow); }
void BM_FrameChecked(benchmark::State& state) { Frames(state, SynthesizeRowChecked); }

BENCHMARK(BM_FrameFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameChecked)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
