// Whole 601 × 400 frames synthesized row by row, one per benchmark
// iteration, reported as nanoseconds per pixel.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "Plasma.h"
#include "Synthesis.h"

inline constexpr std::int16_t BenchWidth = 601;
inline constexpr std::int16_t BenchHeight = 400;

using RowFunction = void (*)(const Plasma&, std::int16_t, std::int16_t, std::int16_t, std::uint8_t*);

inline void CountPixels(benchmark::State& state)
{
    const double pixels_done = static_cast<double>(state.iterations()) * BenchWidth * BenchHeight;
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels_done, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Through one of the per-row loops, which make every term of every pixel.
inline void SynthesizeFrames(benchmark::State& state, RowFunction row)
{
    const Plasma plasma;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(BenchWidth) * BenchHeight);
    std::int16_t phase = 0;
    for (auto _ : state) {
        phase = NextPhase(phase);
        for (std::int16_t y = 0; y < BenchHeight; ++y)
            row(plasma, phase, BenchWidth, y, pixels.data() + y * BenchWidth);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

// As the render loop makes them: column terms once a frame, then the rows.
inline void SynthesizeFramesFast(benchmark::State& state)
{
    const Plasma plasma;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(BenchWidth) * BenchHeight);
    FrameSynthesis frame(plasma, BenchWidth, BenchHeight);
    std::int16_t phase = 0;
    for (auto _ : state) {
        phase = NextPhase(phase);
        frame.BeginFrame(phase);
        for (std::int16_t y = 0; y < BenchHeight; ++y) frame.Row(y, pixels.data() + y * BenchWidth);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}
