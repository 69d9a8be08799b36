// Frames per second of the render loop in a real SDL window, for each way
// SDL can present a window's pixels, next to the same frames drawn into a
// memory target. Needs a display: scripts/bench-window.sh runs it under Xvfb.
//
//   window_bench [frames per round, default 300] [rounds, default 5]

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Gdi.h"
#include "MemoryTarget.h"
#include "Plasma.h"
#include "SdlWindowTarget.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int16_t Width = 601;
constexpr std::int16_t Height = 400;

// One timed run of Show: the clock starts at the first message processing,
// once the surface is made, and stops at the one after the last frame.
struct TimedRun {
    Plasma* plasma;
    int frames;
    int calls = 0;
    Clock::time_point start, end;
};
TimedRun* timing = nullptr;

double FramesPerSecond(Plasma& plasma, HDC hdc, int frames)
{
    TimedRun run{&plasma, frames, 0, {}, {}};
    timing = &run;
    plasma.Show(hdc, Width, Height);
    timing = nullptr;
    return frames / std::chrono::duration<double>(run.end - run.start).count();
}

struct Path {
    const char* name;
    const char* acceleration; // SDL_HINT_FRAMEBUFFER_ACCELERATION
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

void DoEvents()
{
    SDL_PumpEvents();
    if (!timing) return;
    if (timing->calls == 0) timing->start = Clock::now();
    if (timing->calls == timing->frames) {
        timing->end = Clock::now();
        timing->plasma->Halt();
    }
    ++timing->calls;
}

int main(int argc, char** argv)
{
    const int round_frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window_bench: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("video driver %s, %d frames of %dx%d per round, %d rounds, medians:\n",
                SDL_GetCurrentVideoDriver(), round_frames, Width, Height, rounds);

    const Path paths[] = {
        {"window pixels sent as they are (no acceleration)", "0"},
        {"SDL's default", nullptr},
        {"software renderer texture", "software"},
        {"OpenGL renderer texture", "opengl"},
    };
    Plasma plasma;
    std::vector<double> memory_fps;
    std::vector<std::vector<double>> window_fps(std::size(paths));
    for (int round = 0; round < rounds; ++round) {
        {
            const MemoryTarget target(Width, Height);
            memory_fps.push_back(FramesPerSecond(plasma, target.Dc(), round_frames));
        }
        for (std::size_t i = 0; i < std::size(paths); ++i) {
            SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
            if (paths[i].acceleration) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, paths[i].acceleration);
            SDL_Window* window = SDL_CreateWindow("Tarnwave", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width,
                                                  Height, 0);
            if (!window) continue;
            gdi::SdlWindowTarget target(window);
            const HDC hdc = gdi::CreateWindowContext(target);
            window_fps[i].push_back(FramesPerSecond(plasma, hdc, round_frames));
            gdi::ReleaseWindowContext(hdc);
            SDL_DestroyWindow(window);
        }
    }

    const double memory = Median(memory_fps);
    std::printf("  %-52s %8.1f fps\n", "memory target", memory);
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        if (window_fps[i].empty()) {
            std::printf("  %-52s unavailable\n", paths[i].name);
            continue;
        }
        const double fps = Median(window_fps[i]);
        std::printf("  %-52s %8.1f fps  %.2fx the memory target\n", paths[i].name, fps, fps / memory);
    }
    SDL_Quit();
    return 0;
}
