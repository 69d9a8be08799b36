// What presenting costs, side by side on private Xvfb servers: tarnwave
// through its own shared-memory images and through SDL's window surface
// (TARNWAVE_PRESENT=sdl), and XScreenSaver's interference for scale.
//   - Unpaced in a 601 x 400 window: the frames a second put into it
//     (every one, counted by the X Damage extension's raw rectangles, the
//     same way for every program: PresentedFrameRate), and the program's
//     CPU for each.
//   - At 60 frames a second over the whole screen, 1920 x 1080 and
//     3840 x 2160: the program's share of one core and the X server's,
//     and beside them the frame scaled by the server instead
//     (server_scaling, from this folder), which says how exact it is.
// Medians of rounds, interleaved.
//
//   present_cost ROUNDS TARNWAVE [INTERFERENCE [EARLIER_TARNWAVE]]
//
// An earlier build's tarnwave, given, is measured beside them the same way.

#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Desktop.h"
#include "EndToEnd.h"
#include "Median.h"

namespace {

// Frames put into a window a second, every one of them: the server reports
// each rectangle that each drawing request damages (raw rectangles, never
// merged however late they are read), read as they come; and each time the
// rectangles reported add up to the window's whole area, that is one frame,
// however many requests it took. Every program here redraws the whole
// window a frame.
double PresentedFrameRate(Display* display, Window window, std::chrono::milliseconds span)
{
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) return 0;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return 0;
    const long long whole = 1LL * attributes.width * attributes.height;
    const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    while (XPending(display)) { // what came before the count
        XEvent event;
        XNextEvent(display, &event);
    }
    long long area = 0;
    long frames = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < span) {
        if (!XPending(display)) {
            pollfd readable{ConnectionNumber(display), POLLIN, 0};
            poll(&readable, 1, 10);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != event_base + XDamageNotify) continue;
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        area += 1LL * notify.area.width * notify.area.height;
        for (; area >= whole; area -= whole) ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    XDamageDestroy(display, damage);
    XSync(display, False);
    return frames / seconds;
}

struct Run {
    std::string name, program;
    std::vector<std::string> args, environment;
    std::string window_name; // empty: the root window
};

struct Figures {
    std::vector<double> fps, program_cpu, server_cpu;
};

void Round(const Run& run, int width, int height, bool count_frames, Figures& figures)
{
    XvfbDisplay server(24, std::to_string(width) + "x" + std::to_string(height));
    Display* display = server.Connection();
    if (!display) return;
    {
        std::vector<std::string> environment = run.environment;
        environment.push_back("DISPLAY=" + server.Display());
        ChildProcess program(run.program, run.args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                             environment);
        const auto window = Within<Window>(15s, [&]() -> std::optional<Window> {
            if (run.window_name.empty()) return DefaultRootWindow(display);
            return FindByName(display, DefaultRootWindow(display), run.window_name.c_str());
        });
        if (window) {
            std::this_thread::sleep_for(1s); // past start-up, and full screen made
            if (count_frames) figures.fps.push_back(PresentedFrameRate(display, *window, 2s));
            const double program_before = desktop::GroupCpuSeconds(program.Pid());
            const double server_before = desktop::ProcessCpuSeconds(server.Pid());
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(3s);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            figures.program_cpu.push_back((desktop::GroupCpuSeconds(program.Pid()) - program_before) / seconds);
            figures.server_cpu.push_back((desktop::ProcessCpuSeconds(server.Pid()) - server_before) / seconds);
        } else {
            std::fprintf(stderr, "present_cost: %s: no window\n", run.name.c_str());
        }
        program.Signal(SIGTERM);
        program.WaitFor(5s);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: present_cost ROUNDS TARNWAVE [INTERFERENCE [EARLIER_TARNWAVE]]\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const std::string tarnwave = argv[2];
    const std::string interference = argc > 3 ? argv[3] : "";
    const std::string earlier = argc > 4 ? argv[4] : "";
    const std::vector<std::string> sdl{"TARNWAVE_PRESENT=sdl"};
    const std::string server_scaling = (std::filesystem::path(argv[0]).parent_path() / "server_scaling").string();

    struct Row {
        Run run;
        int width, height;
        bool count_frames;
        Figures figures;
    };
    std::vector<Row> rows = {
        {{"tarnwave, own images", tarnwave, {"--fps", "0"}, {}, "Tarnwave"}, 1920, 1080, true, {}},
        {{"tarnwave, SDL's surface", tarnwave, {"--fps", "0"}, sdl, "Tarnwave"}, 1920, 1080, true, {}},
    };
    if (!earlier.empty())
        rows.push_back({{"earlier tarnwave", earlier, {"--fps", "0"}, {}, "Tarnwave"}, 1920, 1080, true, {}});
    if (!interference.empty())
        rows.push_back({{"interference -delay 0",
                         interference,
                         {"-delay", "0", "-geometry", "601x400"},
                         {},
                         "Interference: from the XScreenSaver 6.06 distribution (11-Dec-2022)"},
                        1920,
                        1080,
                        true,
                        {}});
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        rows.push_back({{"tarnwave, own images", tarnwave, {"--fullscreen", "--fps", "60"}, {}, "Tarnwave"},
                        width,
                        height,
                        false,
                        {}});
        rows.push_back({{"tarnwave, SDL's surface", tarnwave, {"--fullscreen", "--fps", "60"}, sdl, "Tarnwave"},
                        width,
                        height,
                        false,
                        {}});
        if (!earlier.empty())
            rows.push_back({{"earlier tarnwave", earlier, {"--fullscreen", "--fps", "60"}, {}, "Tarnwave"},
                            width,
                            height,
                            false,
                            {}});
        if (std::filesystem::exists(server_scaling))
            rows.push_back(
                {{"scaled by the server (XRender)", server_scaling, {"60"}, {}, "Tarnwave"}, width, height, false, {}});
        if (!interference.empty())
            rows.push_back({{"interference -root -delay 16667", interference, {"-root", "-delay", "16667"}, {}, ""},
                            width,
                            height,
                            false,
                            {}});
    }
    for (int round = 0; round < rounds; ++round)
        for (auto& row : rows) Round(row.run, row.width, row.height, row.count_frames, row.figures);

    std::printf("Medians of %d rounds on Xvfb. Unpaced, a 601x400 window:\n", rounds);
    for (const auto& row : rows)
        if (row.count_frames)
            std::printf("  %-34s %8.0f fps %8.0f us of CPU a frame\n", row.run.name.c_str(), Median(row.figures.fps),
                        1e6 * Median(row.figures.program_cpu) / std::max(1.0, Median(row.figures.fps)));
    std::printf("At 60 frames a second, over the whole screen (share of one core):\n");
    for (const auto& row : rows)
        if (!row.count_frames)
            std::printf("  %4dx%-4d %-34s program %5.1f%%  X server %5.1f%%  sum %5.1f%%\n", row.width, row.height,
                        row.run.name.c_str(), 100 * Median(row.figures.program_cpu),
                        100 * Median(row.figures.server_cpu),
                        100 * (Median(row.figures.program_cpu) + Median(row.figures.server_cpu)));
    return 0;
}
