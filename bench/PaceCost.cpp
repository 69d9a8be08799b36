// What each mode costs and presents, unpaced and at the display's rate, side
// by side on one private Xvfb of 1920 x 1080 (which reports no refresh rate,
// so the display's is 60): one core's share over three seconds, then the
// frames a second the screen shows, read from the phases of its frames.
//
//   pace_cost ROUNDS LINUX_PROGRAM [WINDOWS_PROGRAM]   (the .exe runs under wine,
//                                                       the .scr beside it too)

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

constexpr int ScreenWidth = 1920, ScreenHeight = 1080;

struct Mode {
    std::string name;
    std::vector<std::string> args;
    bool scaled;  // shown over the whole screen, scaled
    bool on_root; // drawn on the root window
};

struct Figures {
    std::vector<double> cpu, fps;
};

bool UnderWine(const std::string& program)
{
    const auto extension = std::filesystem::path(program).extension();
    return extension == ".exe" || extension == ".scr";
}

void Round(const std::string& program, const Mode& mode, const Frames& frames, Figures& figures)
{
    const XvfbDisplay server(24, std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight));
    Display* display = server.Connection();
    if (!display) return;
    {
        std::vector<std::string> args = mode.args;
        if (UnderWine(program)) args.insert(args.begin(), program);
        ChildProcess run(UnderWine(program) ? "wine" : program, args,
                         {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                         {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
        const ScaledView view(ScreenWidth, ScreenHeight);
        std::function<Picture(const Picture&)> frame_of;
        if (mode.scaled) frame_of = [&](const Picture& p) { return view.FrameOf(p); };
        auto find = [&]() -> std::optional<Window> {
            if (mode.on_root) return DefaultRootWindow(display);
            return FindByName(display, DefaultRootWindow(display), "Tarnwave");
        };
        const auto shown = Within<Window>(15s, [&]() -> std::optional<Window> {
            const auto window = find();
            if (!window) return std::nullopt;
            const Picture grab = Grab(display, *window);
            if (mode.scaled && (grab.width != ScreenWidth || grab.height != ScreenHeight)) return std::nullopt;
            return frames.Find(frame_of ? frame_of(grab) : grab) ? window : std::nullopt;
        });
        if (shown) {
            std::this_thread::sleep_for(500ms);
            figures.cpu.push_back(desktop::CoreShare(run.Pid(), 3s));
            figures.fps.push_back(PresentedRate(display, *shown, frames, 2s, frame_of));
        } else {
            std::fprintf(stderr, "pace_cost: %s %s: nothing shown\n", program.c_str(), mode.name.c_str());
        }
        run.Signal(SIGTERM);
        run.WaitFor(5s);
    }
    if (UnderWine(program)) std::system("wineserver -w"); // the next round's is on another screen
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: pace_cost ROUNDS LINUX_PROGRAM [WINDOWS_PROGRAM]\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const Plasma plasma;
    const Frames frames(plasma);
    struct Row {
        std::string program;
        Mode mode;
        Figures figures;
    };
    std::vector<Row> rows;
    for (const char* pace : {"0", "display"}) {
        const std::vector<std::string> fps{"--fps", pace};
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.end(), fps.begin(), fps.end());
            return args;
        };
        const std::string paced = std::string("--fps ") + pace;
        rows.push_back({argv[2], {"window, " + paced, with({}), false, false}, {}});
        rows.push_back({argv[2], {"full screen, " + paced, with({"--fullscreen"}), true, false}, {}});
        rows.push_back({argv[2], {"--root, " + paced, with({"--root"}), true, true}, {}});
        if (argc > 3) {
            rows.push_back({argv[3], {"window, " + paced, with({}), false, false}, {}});
            rows.push_back({argv[3], {"full screen, " + paced, with({"--fullscreen"}), true, false}, {}});
        }
    }
    if (argc > 3) {
        const auto saver = std::filesystem::path(argv[3]).replace_extension(".scr").string();
        rows.push_back({saver, {"/s (the display's rate)", {"/s"}, true, false}, {}});
    }
    // Rounds interleaved, so that every row meets the machine's moods alike.
    for (int round = 0; round < rounds; ++round)
        for (auto& row : rows) Round(row.program, row.mode, frames, row.figures);
    std::printf("%dx%d Xvfb, medians of %d rounds: one core's share over 3 s; frames a second shown\n", ScreenWidth,
                ScreenHeight, rounds);
    for (const auto& row : rows)
        std::printf("  %-16s %-28s %7.1f%% %8.1f fps\n", std::filesystem::path(row.program).filename().c_str(),
                    row.mode.name.c_str(), 100 * Median(row.figures.cpu), Median(row.figures.fps));
    return 0;
}
