// The cost of showing a 601 × 400 frame scaled to a 1920 × 1080 screen,
// next to the same frame copied pixel for pixel: BitBlt from an 8-bit
// palette surface into a 32-bit target in memory, through this platform's
// own drawing calls (the real Gdi32 with a mapping mode on Windows, our
// layer's window context on Linux). Medians of rounds, in microseconds.
//
//   scaling_cost [frames per round, default 200] [rounds, default 9]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ScalingTarget.h"
#include "Median.h"

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const Plasma plasma;
    const FrameSurface frame(plasma);
    std::vector<double> as_is, scaled;
    for (int round = 0; round < rounds; ++round) {
        for (const bool scale : {false, true}) {
            ScreenTarget screen(scale ? 1920 : 601, scale ? 1080 : 400);
            const auto start = Clock::now();
            for (int i = 0; i < frames; ++i) frame.CopyTo(screen.Dc());
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
            (scale ? scaled : as_is).push_back(us);
        }
    }
    std::printf("601x400 as it is:     %8.1f us per frame\n", Median(as_is));
    std::printf("scaled to 1920x1080:  %8.1f us per frame\n", Median(scaled));
    return 0;
}
