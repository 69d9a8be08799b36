// The animated GIF of the whole loop at 601 × 400, per frame: synthesis and
// GIF encoding measured apart, side by side in one run.
#include <benchmark/benchmark.h>

#include <vector>

#include "FrameSinks.h"
#include "Plasma.h"
#include "Synthesis.h"

namespace {

constexpr std::int16_t Width = 601;
constexpr std::int16_t Height = 400;
constexpr std::size_t Pixels = static_cast<std::size_t>(Width) * Height;

void BM_GifSynthesis(benchmark::State& state)
{
    const Plasma plasma;
    std::vector<std::uint8_t> indices(Pixels);
    std::int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        SynthesizeFrame(plasma, static_cast<std::int16_t>(frame % PhaseCount), Width, Height, indices.data());
        benchmark::ClobberMemory();
    }
}

void BM_GifEncoding(benchmark::State& state)
{
    const Plasma plasma;
    // A spread of real frames, made beforehand, encoded in turn.
    constexpr int Kept = 24;
    std::vector<std::vector<std::uint8_t>> frames(Kept, std::vector<std::uint8_t>(Pixels));
    for (int i = 0; i < Kept; ++i)
        SynthesizeFrame(plasma, static_cast<std::int16_t>(1 + i * 30), Width, Height, frames[i].data());

    RenderRequest request;
    request.width = Width;
    request.height = Height;
    request.first = 1;
    request.last = PhaseCount;
    request.format = FrameFormat::Gif;
    request.output = "/dev/null";
    const auto sink = MakeFrameSink(request, plasma);
    std::int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        sink->Add(frame, frames[static_cast<std::size_t>(frame % Kept)].data());
    }
    sink->Finish();
}

BENCHMARK(BM_GifSynthesis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncoding)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
