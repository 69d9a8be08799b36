// Frames per second of the render loop in a real SDL window, for each way
// SDL can present a window's pixels, next to the same frames drawn into a
// memory target, with this process's CPU time per frame shown. Needs a
// display: scripts/bench-window.sh runs it under Xvfb.
//
//   window_bench [frames per round, default 300] [rounds, default 5]

#include <SDL.h>

#include <time.h>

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
#include "Median.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

constexpr std::int16_t Width = 601;
constexpr std::int16_t Height = 400;

// One timed run of Show: the clock starts at the first message processing,
// once the surface is made, and stops at the one after the last frame.
struct TimedRun {
    Plasma* plasma;
    int frames;
    int calls = 0;
    Clock::time_point start, end;
    double cpu_start = 0, cpu_end = 0;
};
TimedRun* timing = nullptr;

struct Rate {
    double fps;
    double cpu_us_per_frame; // this process only, not the X server
};

Rate Measure(Plasma& plasma, HDC hdc, int frames)
{
    TimedRun run{&plasma, frames, 0, {}, {}, 0, 0};
    timing = &run;
    plasma.Show(hdc, Width, Height);
    timing = nullptr;
    return {frames / std::chrono::duration<double>(run.end - run.start).count(),
            (run.cpu_end - run.cpu_start) * 1e6 / frames};
}

struct Path {
    const char* name;
    const char* acceleration; // SDL_HINT_FRAMEBUFFER_ACCELERATION
};

} // namespace

void DoEvents()
{
    SDL_PumpEvents();
    if (!timing) return;
    if (timing->calls == 0) {
        timing->start = Clock::now();
        timing->cpu_start = ProcessSeconds();
    }
    if (timing->calls == timing->frames) {
        timing->end = Clock::now();
        timing->cpu_end = ProcessSeconds();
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
    std::printf("video driver %s, %d frames of %dx%d per round, %d rounds, medians:\n", SDL_GetCurrentVideoDriver(),
                round_frames, Width, Height, rounds);

    const Path paths[] = {
        {"window pixels sent as they are (no acceleration)", "0"},
        {"SDL's default", nullptr},
        {"software renderer texture", "software"},
        {"OpenGL renderer texture", "opengl"},
    };
    Plasma plasma;
    std::vector<double> memory_fps, memory_cpu;
    std::vector<std::vector<double>> window_fps(std::size(paths)), window_cpu(std::size(paths));
    for (int round = 0; round < rounds; ++round) {
        {
            const MemoryTarget target(Width, Height);
            const Rate rate = Measure(plasma, target.Dc(), round_frames);
            memory_fps.push_back(rate.fps);
            memory_cpu.push_back(rate.cpu_us_per_frame);
        }
        for (std::size_t i = 0; i < std::size(paths); ++i) {
            SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
            if (paths[i].acceleration) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, paths[i].acceleration);
            SDL_Window* window =
                SDL_CreateWindow("Tarnwave", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width, Height, 0);
            if (!window) continue;
            sdl::SdlWindowTarget target(window);
            if (!target.Open()) {
                SDL_DestroyWindow(window);
                continue;
            }
            const HDC hdc = gdi::CreateWindowContext(target);
            const Rate rate = Measure(plasma, hdc, round_frames);
            window_fps[i].push_back(rate.fps);
            window_cpu[i].push_back(rate.cpu_us_per_frame);
            gdi::ReleaseWindowContext(hdc);
            SDL_DestroyWindow(window);
        }
    }

    const double memory = Median(memory_fps);
    std::printf("  %-52s %8.1f fps  %6.0f us CPU/frame\n", "memory target", memory, Median(memory_cpu));
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        if (window_fps[i].empty()) {
            std::printf("  %-52s unavailable\n", paths[i].name);
            continue;
        }
        const double fps = Median(window_fps[i]);
        std::printf("  %-52s %8.1f fps  %6.0f us CPU/frame  %.2fx the memory target\n", paths[i].name, fps,
                    Median(window_cpu[i]), fps / memory);
    }
    SDL_Quit();
    return 0;
}
