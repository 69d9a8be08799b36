// What the program costs on a desktop, measured side by side under openbox
// on a private Xvfb: one core's share used unpaced and seen, minimised,
// and at --fps 60, with the frames a second that --fps 60 delivers, read
// from the phases of the frames on the screen three seconds apart.
//
//   desktop_cpu ROUNDS PROGRAM...   (a PROGRAM ending in .exe runs under wine)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Desktop.h"
#include "EndToEnd.h"
#include "Median.h"

namespace {

// Length of each CPU measurement. The delivered rate rests on it too: phases are compared modulo
// PhaseCount, so fewer than PhaseCount frames must pass within one span.
constexpr auto Span = 3s;

// One entry for each measurement that succeeded, so the vectors can differ in length after a
// failed round.
struct Figures {
    std::vector<double> seen, minimised, paced, paced_fps;
};

bool IsWindows(const std::string& program)
{
    // The length test keeps size() - 4 from wrapping below zero. The match is case-sensitive, so
    // "a.EXE" would be started natively.
    return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

ChildProcess Start(const std::string& program, const std::string& display, std::vector<std::string> args)
{
    const bool windows = IsWindows(program);
    // Wine takes the program as its first argument, giving "wine PROGRAM --fps 60".
    if (windows) args.insert(args.begin(), program);
    return ChildProcess(windows ? "wine" : program, args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                        {"DISPLAY=" + display, "WINEDEBUG=-all"});
}

// One round: false when something did not come up.
bool Round(const std::string& program, const Frames& frames, Figures& figures)
{
    const XvfbDisplay server;
    Display* display = server.Connection();
    if (!display) return false;
    bool ok = false;
    {
        // Declared after the server and inside this block, so the window manager and both programs
        // are gone before the display they use.
        const desktop::WindowManager manager(display, server.Display());
        {
            // Scoped so that this run is stopped before the paced one starts; both windows are
            // looked up by the same title.
            ChildProcess unpaced = Start(program, server.Display(), {});
            const auto window = Within<Window>(10s, Named(display, "Tarnwave"));
            // Waiting for a recognisable frame, not just a window, keeps start-up work out of the
            // measured share.
            if (window && Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, *window)); })) {
                figures.seen.push_back(desktop::CoreShare(unpaced.Pid(), Span));
                // Two levels up from the program: /b/bin/x.exe gives /b, and the helper is then
                // /b/tests/window_command.exe.
                const auto build = std::filesystem::path(program).parent_path().parent_path();
                desktop::AskAsTheDesktopWould("minimise", display, *window, server.Display(),
                                              IsWindows(program) ? (build / "tests" / "window_command.exe").string()
                                                                 : "");
                // Lets the minimising take effect before the idle share is measured.
                std::this_thread::sleep_for(500ms);
                figures.minimised.push_back(desktop::CoreShare(unpaced.Pid(), Span));
                ok = true;
            }
            unpaced.Signal(SIGTERM);
            unpaced.WaitFor(5s);
        }
        ChildProcess paced = Start(program, server.Display(), {"--fps", "60"});
        const auto window = Within<Window>(10s, Named(display, "Tarnwave"));
        const auto first =
            window ? Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, *window)); }) : std::nullopt;
        if (ok && first) {
            const auto start = std::chrono::steady_clock::now();
            figures.paced.push_back(desktop::CoreShare(paced.Pid(), Span));
            const auto last = frames.Find(Grab(display, *window));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Adding PhaseCount keeps the difference from going negative when the phase wraps:
            // from PhaseCount - 20 to 160 is 180 frames, which over 3.0 s is 60 fps.
            if (last) figures.paced_fps.push_back(((last->phase - first->phase + PhaseCount) % PhaseCount) / seconds);
        }
        paced.Signal(SIGTERM);
        paced.WaitFor(5s);
    }
    if (IsWindows(program)) std::system("wineserver -w"); // the next round's is on another screen
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: desktop_cpu ROUNDS PROGRAM...\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, which becomes one round.
    const int rounds = std::max(1, std::atoi(argv[1]));
    if (!desktop::HaveWindowManager()) {
        std::fprintf(stderr, "desktop_cpu: needs openbox\n");
        return 1;
    }
    const Plasma plasma;
    const Frames frames(plasma);
    std::printf("one core's share over %lld s, medians of %d rounds\n", static_cast<long long>(Span.count()), rounds);
    std::printf("  %-44s %8s %10s %8s %12s\n", "program", "unpaced", "minimised", "--fps 60", "delivers");
    for (int i = 2; i < argc; ++i) {
        Figures figures;
        for (int round = 0; round < rounds; ++round)
            if (!Round(argv[i], frames, figures)) std::fprintf(stderr, "desktop_cpu: %s: a round failed\n", argv[i]);
        // CoreShare's figures are fractions, hence the factor of 100. A column without a
        // successful measurement prints as 0, Median's answer for an empty list.
        std::printf("  %-44s %7.1f%% %9.2f%% %7.1f%% %8.1f fps\n", argv[i], 100 * Median(figures.seen),
                    100 * Median(figures.minimised), 100 * Median(figures.paced), Median(figures.paced_fps));
    }
    return 0;
}
