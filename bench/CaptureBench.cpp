// One frame of the loop at 601 × 400 through each format's encoder, next to
// synthesis alone, side by side in one run: what a worker of
// tarnwave-render spends on a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "FrameSink.h"
#include "Plasma.h"
#include "Synthesis.h"

namespace {

constexpr std::int16_t Width = 601;
constexpr std::int16_t Height = 400;
constexpr std::size_t Pixels = static_cast<std::size_t>(Width) * Height;

void BM_Synthesis(benchmark::State& state)
{
    const Plasma plasma;
    FrameSynthesis synthesis(plasma, Width, Height); // a worker's, made once
    std::vector<std::uint8_t> indices(Pixels);
    std::int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        synthesis.Frame(static_cast<std::int16_t>(frame % PhaseCount), indices.data());
        benchmark::ClobberMemory();
    }
}

void BM_Encoding(benchmark::State& state, FrameFormat format, const char* output)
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
    request.output_width = Width;
    request.output_height = Height;
    request.picture = {0, 0, Width, Height};
    request.first = 1;
    request.last = PhaseCount;
    request.format = format;
    request.output = output;
    const auto sink = MakeFrameSink(request, plasma);
    const auto encoder = sink->MakeEncoder();
    Bytes encoded;
    std::int64_t frame = 0, bytes = 0;
    for (auto _ : state) {
        ++frame;
        encoder->Encode(frame, frames[static_cast<std::size_t>(frame % Kept)].data(), encoded);
        bytes += static_cast<std::int64_t>(encoded.size());
    }
    state.counters["of_raw"] = static_cast<double>(bytes) / static_cast<double>(frame * Pixels);
}

BENCHMARK(BM_Synthesis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encoding, png, FrameFormat::Png, "/dev/null/%d.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encoding, gif, FrameFormat::Gif, "/dev/null")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encoding, webp, FrameFormat::Webp, "/dev/null")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
