// Frame synthesis the way the render loop makes its frames (FrameSynthesis,
// row by row), in nanoseconds per pixel of 601 x 400 frames: the same source
// built natively and compiled to wasm, run side by side. Needs no Google
// Benchmark, which has no wasm build here. Medians of rounds.
//
//   synthesis_cost [frames per round, default 200] [rounds, default 9]
//   node build-web/bench/synthesis_cost.js [the same]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Plasma.h"
#include "Synthesis.h"

int main(int argc, char** argv)
{
    constexpr std::int16_t Width = 601, Height = 400;
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const Plasma plasma;
    FrameSynthesis synthesis(plasma, Width, Height);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(Width) * Height);
    std::vector<double> per_pixel;
    unsigned checksum = 0; // so that no frame goes unused
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            synthesis.BeginFrame(static_cast<std::int16_t>(i % PhaseCount));
            for (std::int16_t y = 0; y < Height; ++y) synthesis.Row(y, frame.data() + y * Width);
            checksum += frame[static_cast<std::size_t>(i) % frame.size()];
        }
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        per_pixel.push_back(spent.count() / (static_cast<double>(frames) * Width * Height));
    }
    std::sort(per_pixel.begin(), per_pixel.end());
    std::printf("%.2f ns per pixel, %.3f ms per frame (median of %d rounds of %d frames; checksum %u)\n",
                per_pixel[per_pixel.size() / 2], per_pixel[per_pixel.size() / 2] * Width * Height / 1e6, rounds, frames,
                checksum);
    return 0;
}
