// What the program costs on a Wayland desktop, natively and as an X client
// of XWayland, side by side in each round: weston on a private 1920 x 1080
// Xvfb (its x11 backend, drawing with pixman as a machine without a GPU
// does), with Xwayland. One core's share used by the program, weston and
// Xwayland together at --fps 60, in a window and full screen, and the
// frames a second the program makes unpaced: on Wayland the commits weston
// sees (its timeline), on XWayland the frames its window shows.
//
//   wayland_cpu ROUNDS PROGRAM

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Desktop.h"
#include "EndToEnd.h"
#include "Median.h"
#include "WestonServer.h"

namespace {

// Length of each measurement. The table heading prints its count() as seconds, so the literal must
// stay in whole seconds: 3000ms would read as 3000 s.
constexpr auto Span = 3s;

// Native and OnXwayland double as array indices, so Ways must stay last to be their count.
enum Way { Native, OnXwayland, Ways };
const char* const WayNames[Ways] = {"Wayland", "XWayland"};

// One entry for each measurement that worked, indexed by Way. A failed one adds nothing, so the
// vectors can differ in length and a median may rest on fewer rounds than were asked for.
struct Figures {
    std::vector<double> window[Ways], full_screen[Ways], unpaced_fps[Ways];
};

// Starts the program as a client of the one weston, so both ways share the same desktop. The SDL
// driver setting picks the way; DISPLAY is given only for XWayland, where it names Xwayland's
// display and not the Xvfb that weston draws on.
ChildProcess Start(const std::string& program, const WestonServer& weston, const std::string& x_display, Way way,
                   const std::vector<std::string>& args)
{
    std::vector<std::string> set = weston.Environment();
    set.push_back(way == Native ? "SDL_VIDEODRIVER=wayland" : "SDL_VIDEODRIVER=x11");
    if (way == OnXwayland) set.push_back("DISPLAY=" + x_display);
    return ChildProcess(program, args, {"DISPLAY", "SDL_VIDEODRIVER"}, set);
}

// The program's, weston's and Xwayland's share of one core over the span.
double DesktopShare(const ChildProcess& program, const WestonServer& weston)
{
    const double before = desktop::GroupCpuSeconds(program.Pid()) + desktop::GroupCpuSeconds(weston.Pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(Span);
    // The sleep may overrun, so the share is divided by the time measured, not by Span.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // CPU seconds used by both process groups over elapsed seconds: 0.9 s used in 3.0 s gives 0.3.
    // Work on several cores can take it above 1.
    return (desktop::GroupCpuSeconds(program.Pid()) + desktop::GroupCpuSeconds(weston.Pid()) - before) / seconds;
}

// Commits of Tarnwave's window a second, from weston's timeline over the
// span: one a frame.
double CommitRate(const WestonServer& weston)
{
    std::vector<std::string> set = weston.Environment();
    ChildProcess timeline("weston-debug", {"timeline"}, {}, set);
    std::this_thread::sleep_for(Span);
    // The timeline streams until it is stopped, so it is ended and waited for before its output is
    // read as a whole.
    timeline.Signal(SIGTERM);
    timeline.WaitFor(5s);
    std::istringstream lines(timeline.Out());
    std::string window_id;
    long commits = 0;
    double first = 0, last = 0;
    for (std::string line; std::getline(lines, line);) {
        // The line describing the window comes before the commits that refer to it, and commits
        // seen earlier are not counted. An "id":7, here becomes the search text "ws":7 with a
        // space after it, which keeps window 7 from matching 70.
        if (line.find("top-level window 'Tarnwave'") != std::string::npos) {
            const auto at = line.find("\"id\":") + 5;
            window_id = "\"ws\":" + line.substr(at, line.find(',', at) - at) + " ";
        } else if (!window_id.empty() && line.find("core_commit_damage") != std::string::npos &&
                   line.find(window_id) != std::string::npos) {
            long long seconds = 0, nanoseconds = 0;
            if (std::sscanf(line.c_str(), "{ \"T\":[%lld, %lld]", &seconds, &nanoseconds) != 2) continue;
            const double at = static_cast<double>(seconds) + static_cast<double>(nanoseconds) * 1e-9;
            if (commits++ == 0) first = at;
            last = at;
        }
    }
    // Commits are counted by the gaps between them, on weston's own time stamps, so the tool's
    // start-up time does not lower the rate: 181 commits with 3.0 s from first to last give 60.
    // Fewer than two give no gap and the rate is 0.
    return commits > 1 && last > first ? static_cast<double>(commits - 1) / (last - first) : 0;
}

// Waits for the window's first frame on weston's output.
bool Showing(const WestonServer& weston, const Frames& frames, bool full_screen)
{
    // The process id keeps the screenshots of benches running at once apart.
    const auto folder = std::filesystem::temp_directory_path() / ("tarnwave-bench-" + std::to_string(getpid()));
    const ScaledView view(1920, 1080);
    // Each step that fails returns nullopt, which counts as not showing yet, so a missing or
    // unreadable screenshot only leads to another try until the 15 s are over.
    const bool seen = Within<int>(15s, [&]() -> std::optional<int> {
                          png_image image{};
                          image.version = PNG_IMAGE_VERSION;
                          const auto shot = weston.Screenshot(folder);
                          if (shot.empty() || !png_image_begin_read_from_file(&image, shot.c_str()))
                              return std::nullopt;
                          // On a little-endian machine BGRA bytes read as 0xAARRGGBB words, hence
                          // the four bytes to a pixel in the buffer's size.
                          image.format = PNG_FORMAT_BGRA;
                          Picture screen{static_cast<int>(image.width), static_cast<int>(image.height),
                                         std::vector<std::uint32_t>(PNG_IMAGE_SIZE(image) / 4)};
                          const bool read = png_image_finish_read(&image, nullptr, screen.pixels.data(), 0, nullptr);
                          png_image_free(&image);
                          // The view is built for 1920 x 1080, so a screenshot of another size
                          // cannot be searched.
                          if (!read || screen.width != 1920 || screen.height != 1080) return std::nullopt;
                          // Drops the alpha byte so that only colours are compared: 0xFF102030
                          // becomes 0x102030.
                          for (auto& pixel : screen.pixels) pixel &= 0xFFFFFF;
                          const auto found = full_screen ? frames.Find(view.FrameOf(screen)) : frames.Find(screen);
                          return found ? std::optional<int>(1) : std::nullopt;
                      }).has_value();
    std::filesystem::remove_all(folder);
    return seen;
}

// One round on fresh servers. False means that something failed, but figures already taken in the
// round are kept.
bool Round(const std::string& program, const Frames& frames, Figures& figures)
{
    const XvfbServer x(24, "1920x1080");
    // Declared after the Xvfb it draws on, so it is destroyed first.
    const WestonServer weston(x.Display(), {"--width=1920", "--height=1080", "--xwayland"});
    if (!weston.Up()) return false;
    const std::string x_display = weston.XwaylandDisplay();
    if (x_display.empty()) return false;
    bool ok = true;
    for (const bool full_screen : {false, true})
        for (const Way way : {Native, OnXwayland}) {
            std::vector<std::string> args{"--fps", "60"};
            if (full_screen) args.push_back("--fullscreen");
            ChildProcess paced = Start(program, weston, x_display, way, args);
            // Measuring starts only once a frame is on screen, which keeps the program's start-up
            // out of the figures.
            if (!Showing(weston, frames, full_screen)) {
                ok = false;
                continue;
            }
            (full_screen ? figures.full_screen : figures.window)[way].push_back(DesktopShare(paced, weston));
            // The program is ended before the next one starts, because weston's CPU time is
            // counted whole and would include drawing a second window.
            paced.Signal(SIGTERM);
            paced.WaitFor(5s);
        }
    for (const Way way : {Native, OnXwayland}) {
        // Without --fps the program runs unpaced.
        ChildProcess unpaced = Start(program, weston, x_display, way, {});
        if (!Showing(weston, frames, false)) {
            ok = false;
            continue;
        }
        if (way == Native) {
            figures.unpaced_fps[way].push_back(CommitRate(weston));
        } else {
            const XConnection xwayland(x_display);
            const auto window = Within<Window>(10s, Named(xwayland.Get(), "Tarnwave"));
            if (window) figures.unpaced_fps[way].push_back(PresentedRate(xwayland.Get(), *window, frames, Span));
        }
        unpaced.Signal(SIGTERM);
        unpaced.WaitFor(5s);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayland_cpu ROUNDS PROGRAM\n");
        return 2;
    }
    // atoi gives 0 for text that is no number, so such an argument means one round.
    const int rounds = std::max(1, std::atoi(argv[1]));
    const Plasma plasma;
    const Frames frames(plasma);
    Figures figures;
    // A failed round is reported and the rest still run.
    for (int round = 0; round < rounds; ++round)
        if (!Round(argv[2], frames, figures)) std::fprintf(stderr, "wayland_cpu: a round failed\n");
    std::printf("one core's share over %lld s (program, weston and Xwayland), medians of %d rounds\n",
                static_cast<long long>(Span.count()), rounds);
    std::printf("  %-10s %16s %22s %16s\n", "", "--fps 60 window", "--fps 60 full screen", "unpaced");
    for (const Way way : {Native, OnXwayland})
        std::printf("  %-10s %15.1f%% %21.1f%% %12.0f fps\n", WayNames[way], 100 * Median(figures.window[way]),
                    100 * Median(figures.full_screen[way]), Median(figures.unpaced_fps[way]));
    return 0;
}
