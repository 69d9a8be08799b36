// Tarnwave on the compositors people run: weston (on an Xvfb of the test's
// own), sway, KWin and GNOME's gnome-shell, each headless and private to
// the test. On each: the window exact at each scale the compositor offers,
// full screen exact with black bars, pictures drawn only when the
// compositor asks for them and none while the window is hidden, the
// compositor's going said in one line however early it goes, and no
// OpenGL library in the program. A compositor that is not installed is
// skipped, saying so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Desktop.h"
#include "DialogStandIns.h"
#include "EndToEnd.h"
#include "GnomeShellServer.h"
#include "KwinServer.h"
#include "Screenshot.h"
#include "SwayServer.h"
#include "WestonServer.h"

namespace {

using private_compositor::Installed;

const char* const AppId = "org.tarnwave.Tarnwave";
const char* const Lost = "tarnwave: lost the connection to the Wayland compositor\n";

enum class Kind { Weston, Sway, Kwin, GnomeShell };

struct Compositor {
    const char* name;
    Kind kind;
    std::vector<const char*> needs; // programs it takes to run it and read it back
    bool fractional;                // offers wp_fractional_scale_v1: 1.5 is exact
};

void PrintTo(const Compositor& compositor, std::ostream* out)
{
    *out << compositor.name;
}

// weston on the x11 backend of an Xvfb as large as its output, with the X
// pointer kept in the corner (a window would show it).
class WestonOnX : public PrivateCompositor {
public:
    WestonOnX(int width, int height, int scale, std::vector<std::string> options)
        : x_(24, std::to_string(width * scale) + "x" + std::to_string(height * scale)),
          weston_(x_.Display(), With(width, height, scale, std::move(options)))
    {
    }
    bool Up() const override { return x_.Connection() && weston_.Up(); }
    std::vector<std::string> Environment() const override { return weston_.Environment(); }
    std::filesystem::path Screenshot(const std::filesystem::path& folder) const override
    {
        XWarpPointer(x_.Connection(), None, DefaultRootWindow(x_.Connection()), 0, 0, 0, 0, 1, 1);
        XSync(x_.Connection(), False);
        return weston_.Screenshot(folder);
    }
    void Stop() override { weston_.Stop(); }

private:
    static std::vector<std::string> With(int width, int height, int scale, std::vector<std::string> options)
    {
        options.insert(options.begin(), {"--width=" + std::to_string(width), "--height=" + std::to_string(height),
                                         "--scale=" + std::to_string(scale)});
        return options;
    }

    XvfbDisplay x_;
    WestonServer weston_;
};

// A compositor of the kind with one output, width x height on the desktop
// at `scale`; for weston, its further options.
std::unique_ptr<PrivateCompositor> Start(Kind kind, int width, int height, double scale,
                                         const std::vector<std::string>& weston_options = {})
{
    const int across = static_cast<int>(std::lround(width * scale)),
              down = static_cast<int>(std::lround(height * scale));
    switch (kind) {
    case Kind::Weston:
        return std::make_unique<WestonOnX>(width, height, static_cast<int>(scale), weston_options);
    case Kind::Sway:
        return std::make_unique<SwayServer>(std::vector<SwayServer::Output>{{across, down, scale}});
    case Kind::Kwin:
        return std::make_unique<KwinServer>(width, height, scale);
    case Kind::GnomeShell:
        return std::make_unique<GnomeShellServer>(
            std::vector<std::string>{std::to_string(across) + "x" + std::to_string(down)}, scale);
    }
    return nullptr;
}

// What a WAYLAND_DEBUG=client trace says of the window's own surface (the
// one made an xdg_surface): its pictures (commits of a buffer attached),
// the frame callbacks it asked for, and its buffers, held by the
// compositor from their attach to their release.
struct SurfaceTrace {
    long pictures = 0;
    long frames_done = 0;
    long unasked = 0;        // pictures with no frame callback done since the one before
    long all_held = 0;       // frame callbacks done while the compositor held every buffer of the window's
    long held_drawn = 0;     // buffers attached again while the compositor still held them
    std::size_t buffers = 0; // of the window's size, the most alive at once
    std::string first_fault; // the trace's line where the first of these was
};

// The object of the form "interface@N" at `at` in the line, as N.
long ObjectAt(const std::string& line, std::size_t at)
{
    const auto sign = line.find('@', at);
    return sign == std::string::npos ? -1 : std::strtol(line.c_str() + sign + 1, nullptr, 10);
}

SurfaceTrace ReadTrace(const std::string& trace)
{
    SurfaceTrace read;
    long surface = -1;
    // The window's buffer size, from the first buffer attached to it.
    std::string size;
    std::map<long, std::string> made; // buffer -> its size, while it lives
    std::set<long> frame_callbacks, held, window_buffers;
    bool attached = false, asked_since = true;
    std::istringstream lines(trace);
    const auto fault = [&](const std::string& line) {
        if (read.first_fault.empty()) read.first_fault = line;
    };
    for (std::string line; std::getline(lines, line);) {
        const bool request = line.find(" -> ") != std::string::npos;
        if (request && line.find(".get_xdg_surface(") != std::string::npos && surface < 0) {
            surface = ObjectAt(line, line.find("wl_surface@"));
        } else if (request && line.find(".create_buffer(new id wl_buffer@") != std::string::npos) {
            const long buffer = ObjectAt(line, line.find("wl_buffer@"));
            // (new id wl_buffer@B, offset, width, height, stride, format)
            int offset = 0, width = 0, height = 0;
            if (std::sscanf(line.c_str() + line.find("wl_buffer@"), "wl_buffer@%*d, %d, %d, %d", &offset, &width,
                            &height) == 3)
                made[buffer] = std::to_string(width) + "x" + std::to_string(height);
        } else if (request && line.find("-> wl_buffer@") != std::string::npos &&
                   line.find(".destroy()") != std::string::npos) {
            const long buffer = ObjectAt(line, line.find("wl_buffer@"));
            made.erase(buffer);
            held.erase(buffer);
            window_buffers.erase(buffer);
        } else if (!request && line.find("wl_buffer@") != std::string::npos &&
                   line.find(".release()") != std::string::npos) {
            held.erase(ObjectAt(line, line.find("wl_buffer@")));
        } else if (surface >= 0 && request &&
                   line.find("wl_surface@" + std::to_string(surface) + ".") != std::string::npos) {
            if (line.find(".attach(wl_buffer@") != std::string::npos) {
                const long buffer = ObjectAt(line, line.find("wl_buffer@"));
                if (size.empty()) size = made[buffer];
                if (held.count(buffer)) {
                    ++read.held_drawn;
                    fault(line);
                }
                held.insert(buffer);
                attached = true;
            } else if (line.find(".frame(new id wl_callback@") != std::string::npos) {
                frame_callbacks.insert(ObjectAt(line, line.find("wl_callback@")));
            } else if (line.find(".commit()") != std::string::npos && attached) {
                attached = false;
                if (read.pictures > 0 && !asked_since) {
                    ++read.unasked;
                    fault(line);
                }
                ++read.pictures;
                asked_since = false;
            }
        } else if (!request && line.find("wl_callback@") != std::string::npos &&
                   line.find(".done(") != std::string::npos) {
            const long callback = ObjectAt(line, line.find("wl_callback@"));
            if (frame_callbacks.erase(callback)) {
                ++read.frames_done;
                asked_since = true;
                // The buffers of the window's size alive now.
                std::size_t alive = 0, busy = 0;
                for (const auto& [buffer, its] : made)
                    if (its == size) {
                        ++alive;
                        busy += held.count(buffer);
                    }
                read.buffers = std::max(read.buffers, alive);
                if (alive > 0 && busy == alive) {
                    ++read.all_held;
                    fault(line);
                }
            }
        }
    }
    return read;
}

class Compositors : public testing::TestWithParam<Compositor> {
protected:
    void SetUp() override
    {
        for (const char* program : GetParam().needs)
            if (!Installed(program)) GTEST_SKIP() << "no " << program << " here, for " << GetParam().name;
    }
    void TearDown() override { std::filesystem::remove_all(shots_); }

    std::unique_ptr<PrivateCompositor> StartOne(int width, int height, double scale,
                                                const std::vector<std::string>& weston_options = {}) const
    {
        return Start(GetParam().kind, width, height, scale, weston_options);
    }
    // The scales the compositor's outputs take, and meet exactly.
    std::vector<double> Scales() const
    {
        if (GetParam().fractional) return {1, 2, 1.5};
        return {1, 2};
    }
    // The program on the compositor, choosing its own way there (no X).
    std::unique_ptr<ChildProcess> Run(const PrivateCompositor& compositor, const std::vector<std::string>& args,
                                      std::vector<std::string> set = {}) const
    {
        auto environment = compositor.Environment();
        environment.insert(environment.end(), set.begin(), set.end());
        // libdecor's plugin and what it loads leave allocations behind out of
        // any suppression's reach (in sanitizer builds).
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        return std::make_unique<ChildProcess>(TARNWAVE_PROGRAM, args,
                                              std::vector<std::string>{"DISPLAY", "SDL_VIDEODRIVER"}, environment);
    }
    Picture Shot(const PrivateCompositor& compositor) const { return ReadScreenshot(compositor.Screenshot(shots_)); }

    // The window's picture at this scale, found on the output: its pixels
    // other than the frame pixel under their centre.
    std::optional<int> WindowWrong(const PrivateCompositor& compositor, const Frames& frames, double scale,
                                   std::chrono::milliseconds limit = 10s) const
    {
        const ScaledView view = ScaledView::Window(scale);
        const int width = view.width, height = view.height;
        const bool either_on_edges = scale != std::floor(scale);
        return Within<int>(limit, [&]() -> std::optional<int> {
            const Picture screen = Shot(compositor);
            if (screen.pixels.empty()) return std::nullopt;
            const auto found = frames.Find(screen, view);
            if (!found) return std::nullopt;
            // Found by one pixel a frame pixel, the picture may start up to
            // a pixel or two on, where a frame pixel is two or more.
            std::optional<int> fewest;
            for (int dy = 0; dy <= 2 && found->y + dy + height <= screen.height; ++dy)
                for (int dx = 0; dx <= 2 && found->x + dx + width <= screen.width; ++dx) {
                    const auto wrong =
                        WrongUnlessTorn(plasma_, view, Crop(screen, found->x + dx, found->y + dy, width, height),
                                        found->phase, either_on_edges);
                    if (wrong && (!fewest || *wrong < *fewest)) fewest = wrong;
                }
            return fewest;
        });
    }

    const Plasma plasma_;
    const std::filesystem::path shots_ =
        std::filesystem::temp_directory_path() / ("tarnwave-compositor-shots-" + std::to_string(getpid()));
};

std::string Scale(double scale)
{
    char text[32];
    std::snprintf(text, sizeof text, "scale %g", scale);
    return text;
}

// The window is as large on the desktop at every scale, in buffers of the
// output's pixels: 601 x 400 at 1, each frame pixel a whole 2 x 2 square at
// 2 (a compositor blurs a buffer it scales up), and where the compositor
// offers fractional scales, 902 x 600 at 1.5 shown through a viewport as
// 601 x 400, each pixel the frame pixel under its centre (the last column
// half outside the window, the compositor's to blend).
TEST_P(Compositors, TheWindowIsExactAtEachScale)
{
    const Frames frames(plasma_);
    for (const double scale : Scales()) {
        SCOPED_TRACE(Scale(scale));
        const auto compositor = StartOne(800, 600, scale);
        ASSERT_TRUE(compositor->Up()) << GetParam().name << " did not start";
        const auto program = Run(*compositor, {"--fps", "display"}, {"WAYLAND_DEBUG=client"});
        const auto wrong = WindowWrong(*compositor, frames, scale);
        ASSERT_TRUE(wrong) << "no frame on the output at that scale: " << program->Err().substr(0, 300);
        EXPECT_EQ(*wrong, 0);
        const int width = static_cast<int>(std::ceil(601 * scale)), height = static_cast<int>(std::ceil(400 * scale));
        const std::string err = program->Err();
        const std::string buffers = ", 0, " + std::to_string(width) + ", " + std::to_string(height) + ", ";
        EXPECT_NE(err.find(buffers), std::string::npos) << "no buffer of the window's pixels";
        if (scale != std::floor(scale)) {
            EXPECT_NE(err.find(".set_destination(601, 400)"), std::string::npos) << "no viewport to 601 x 400";
        }
        EXPECT_EQ(err.find("wl_display@1.error"), std::string::npos);
        program->Signal(SIGTERM);
        EXPECT_TRUE(program->StoppedBy(SIGTERM, 5s));
    }
}

// The user changes the output's scale while the window shows: it follows,
// exact at each, without being started again. (The harness sets weston's
// and KWin's scale at their start only.)
TEST_P(Compositors, TheWindowFollowsItsOutputsScale)
{
    const Kind kind = GetParam().kind;
    if (kind == Kind::Weston || kind == Kind::Kwin) GTEST_SKIP() << GetParam().name << "'s scale is set at its start";
    const auto compositor = StartOne(1600, 1200, 1);
    ASSERT_TRUE(compositor->Up()) << GetParam().name << " did not start";
    const auto program = Run(*compositor, {"--fps", "display"});
    const Frames frames(plasma_);
    double shown = 1;
    for (const double scale : {1.0, 2.0, 1.0}) {
        SCOPED_TRACE(Scale(scale));
        if (scale == shown) {
            // As it started.
        } else if (kind == Kind::Sway) {
            char scaled[32];
            std::snprintf(scaled, sizeof scaled, "%g", scale);
            const auto& sway = dynamic_cast<SwayServer&>(*compositor);
            ASSERT_TRUE(sway.Command({"output", SwayServer::OutputName(0), "scale", scaled}));
            // sway keeps a floating window where it was on the desktop, in
            // part off the smaller desktop of a larger scale: back to the
            // middle, as a user would.
            ASSERT_TRUE(sway.Command({std::string("[app_id=\"") + AppId + "\"]", "move", "position", "center"}));
        } else {
            ASSERT_TRUE(dynamic_cast<GnomeShellServer&>(*compositor).Scale(scale));
        }
        shown = scale;
        const auto wrong = WindowWrong(*compositor, frames, scale);
        ASSERT_TRUE(wrong) << "no frame on the output at that scale";
        EXPECT_EQ(*wrong, 0);
    }
    ASSERT_TRUE(program->Running()) << program->Err();
    program->Signal(SIGTERM);
    EXPECT_TRUE(program->StoppedBy(SIGTERM, 5s));
}

// Full screen: the largest picture that fits the output, each of its
// pixels the frame pixel under its centre, black around it.
TEST_P(Compositors, FullScreenFillsTheOutputExactly)
{
    const Frames frames(plasma_);
    for (const double scale : Scales()) {
        SCOPED_TRACE(Scale(scale));
        const auto compositor = StartOne(1024, 700, scale);
        ASSERT_TRUE(compositor->Up()) << GetParam().name << " did not start";
        const auto program = Run(*compositor, {"--fullscreen", "--fps", "display"});
        const int width = static_cast<int>(std::lround(1024 * scale)),
                  height = static_cast<int>(std::lround(700 * scale));
        const ScaledView view(width, height);
        Picture last;
        const auto wrong = Within<int>(10s, [&]() -> std::optional<int> {
            last = Shot(*compositor);
            if (last.width != width || last.height != height) return std::nullopt;
            const auto found = frames.Find(view.FrameOf(last));
            if (!found) return std::nullopt;
            return WrongUnlessTorn(plasma_, view, last, found->phase, scale != std::floor(scale));
        });
        ASSERT_TRUE(wrong) << "no frame filling the output (" << last.width << " x " << last.height << " pixels seen"
                           << (frames.Find(last) ? ", a frame of 601 x 400 on it" : "") << "): " << program->Err();
        EXPECT_EQ(*wrong, 0);
        program->Signal(SIGTERM);
        EXPECT_TRUE(program->StoppedBy(SIGTERM, 5s));
    }
}

// Paced by the display, the window draws a picture only once the
// compositor has asked for one (a frame callback done), and none while it
// is hidden, where the compositor then asks for none: weston once idle
// (it stops repainting; weston 10 crashes when a window is minimised), sway
// on another workspace, KWin minimised (it asks a window covered by
// another all the same), GNOME under another program's window as large as
// its output (it asks all the same with the monitor powered off).
TEST_P(Compositors, PicturesFollowFrameCallbacksAndStopWhileHidden)
{
    const Kind kind = GetParam().kind;
    const auto compositor = StartOne(800, 600, 1, {"--idle-time=2"});
    ASSERT_TRUE(compositor->Up()) << GetParam().name << " did not start";
    const auto program = Run(*compositor, {"--fps", "display"}, {"WAYLAND_DEBUG=client"});
    const auto pictures = [&] { return ReadTrace(program->Err()).pictures; };
    ASSERT_TRUE(Within<long>(
        5s, [&]() -> std::optional<long> { return pictures() > 10 ? std::optional<long>(1) : std::nullopt; }))
        << "no pictures drawn at first: " << program->Err().substr(0, 2000);

    std::unique_ptr<ChildProcess> cover;
    switch (kind) {
    case Kind::Weston:
        std::this_thread::sleep_for(3s); // idle from 2 s
        break;
    case Kind::Sway:
        ASSERT_TRUE(dynamic_cast<SwayServer&>(*compositor).Command({"workspace", "2"}));
        break;
    case Kind::Kwin:
        ASSERT_TRUE(dynamic_cast<KwinServer&>(*compositor).Minimise(AppId, true));
        break;
    case Kind::GnomeShell: {
        cover = std::make_unique<ChildProcess>("weston-fullscreen", std::vector<std::string>{"-w", "800", "-h", "600"},
                                               std::vector<std::string>{"DISPLAY"}, compositor->Environment());
        // Over it once the output shows none of its frames.
        const Frames frames(plasma_);
        ASSERT_TRUE(Within<int>(10s,
                                [&]() -> std::optional<int> {
                                    const Picture screen = Shot(*compositor);
                                    if (screen.pixels.empty() || frames.Find(screen)) return std::nullopt;
                                    return 1;
                                }))
            << "the covering window did not come: " << cover->Err();
        break;
    }
    }
    std::this_thread::sleep_for(500ms); // a picture asked for before may come yet
    const long before = pictures();
    const double share = desktop::CoreShare(program->Pid(), 2s);
    EXPECT_LE(pictures() - before, 1) << "pictures drawn while hidden";
    EXPECT_LT(share, 0.02) << "busy while hidden";

    if (kind != Kind::Weston) { // weston wakes for input only
        switch (kind) {
        case Kind::Sway:
            EXPECT_TRUE(dynamic_cast<SwayServer&>(*compositor).Command({"workspace", "1"}));
            break;
        case Kind::Kwin:
            EXPECT_TRUE(dynamic_cast<KwinServer&>(*compositor).Minimise(AppId, false));
            break;
        default:
            cover->Signal(SIGTERM);
            EXPECT_TRUE(cover->StoppedBy(SIGTERM, 5s));
            break;
        }
        const long hidden = pictures();
        EXPECT_TRUE(Within<long>(5s, [&]() -> std::optional<long> {
            return pictures() > hidden + 10 ? std::optional<long>(1) : std::nullopt;
        })) << "no pictures once shown again";
    }

    ASSERT_TRUE(program->Running()) << program->Err().substr(program->Err().size() - 300);
    program->Signal(SIGTERM);
    EXPECT_TRUE(program->StoppedBy(SIGTERM, 5s));
    const auto trace = ReadTrace(program->Err());
    EXPECT_GT(trace.frames_done, 10);
    EXPECT_EQ(trace.unasked, 0) << "of " << trace.pictures << " pictures, first: " << trace.first_fault;
}

// The compositor gone under the program (a crash, a logout): one line and
// status 1, no dialog (SDL's on Wayland is zenity's, which would wait for a
// click), no hang.
TEST_P(Compositors, ALostCompositorIsOneLineAndStatusOne)
{
    const DialogStandIns dialogs;
    const auto compositor = StartOne(800, 600, 1);
    ASSERT_TRUE(compositor->Up()) << GetParam().name << " did not start";
    const auto program = Run(*compositor, {}, {dialogs.Path()});
    const Frames frames(plasma_);
    EXPECT_TRUE(WindowWrong(*compositor, frames, 1)) << "no window: " << program->Err();
    compositor->Stop();
    const auto status = program->WaitFor(5s);
    ASSERT_TRUE(status) << "still running without its compositor: " << dialogs.Shown();
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(program->Err(), Lost);
    EXPECT_EQ(dialogs.Shown(), "");
}

// However early the compositor goes (0 to 20 ms after the program starts:
// while it connects, binds, makes its window, waits for its first
// configure), the program never hangs or crashes: status 1 and one line,
// that the compositor was lost or that no window could be opened. And
// however early SIGTERM comes, it ends the program.
TEST_P(Compositors, ACompositorGoingAsTheProgramStartsNeverHangsIt)
{
    const DialogStandIns dialogs;
    for (const int after : {0, 2, 4, 7, 10, 14, 20}) {
        SCOPED_TRACE("the compositor killed " + std::to_string(after) + " ms in");
        const auto compositor = StartOne(800, 600, 1);
        ASSERT_TRUE(compositor->Up()) << GetParam().name << " did not start";
        const auto program = Run(*compositor, {}, {dialogs.Path()});
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        compositor->Stop();
        const auto status = program->WaitFor(5s);
        if (!status) {
            ADD_FAILURE() << "hung: " << program->Err();
            program->Signal(SIGTERM);
            EXPECT_TRUE(program->StoppedBy(SIGTERM, 5s)) << "and SIGTERM did not end it";
            continue;
        }
        EXPECT_EQ(program->EndedBy(), 0) << "ended by signal " << program->EndedBy() << ": " << program->Err();
        EXPECT_EQ(*status, 1);
        const std::string err = program->Err();
        EXPECT_TRUE(err == Lost ||
                    (err.starts_with("tarnwave: cannot open a window: ") && err.find('\n') == err.size() - 1))
            << err;
    }
    EXPECT_EQ(dialogs.Shown(), "");

    const auto compositor = StartOne(800, 600, 1);
    ASSERT_TRUE(compositor->Up()) << GetParam().name << " did not start";
    for (const int after : {0, 2, 4, 7, 10, 14, 20}) {
        SCOPED_TRACE("SIGTERM " + std::to_string(after) + " ms in");
        const auto program = Run(*compositor, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        program->Signal(SIGTERM);
        EXPECT_TRUE(program->StoppedBy(SIGTERM, 5s)) << program->Err();
    }
}

// The program draws into shared memory itself: while its window shows,
// no OpenGL library is mapped into it (SDL's Wayland windows are all
// OpenGL ones, with Mesa's drivers behind).
TEST_P(Compositors, NoOpenGLIsMappedWhileTheWindowShows)
{
    const auto compositor = StartOne(800, 600, 1);
    ASSERT_TRUE(compositor->Up()) << GetParam().name << " did not start";
    const Frames frames(plasma_);
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--fullscreen"}}) {
        SCOPED_TRACE(args.empty() ? "a window" : args.front());
        const auto program = Run(*compositor, args);
        ASSERT_TRUE(Within<FrameShown>(
            10s,
            [&] {
            // Full screen or not, as long as it shows (full screen is held
            // to its size elsewhere).
            const Picture screen = Shot(*compositor);
            if (screen.pixels.empty()) return std::optional<FrameShown>();
            if (auto found = frames.Find(ScaledView(800, 600).FrameOf(screen))) return found;
            return frames.Find(screen);
            }))
            << "no window: " << program->Err();
        std::ifstream maps("/proc/" + std::to_string(program->Pid()) + "/maps");
        std::set<std::string> mapped;
        for (std::string line; std::getline(maps, line);)
            if (const auto slash = line.rfind('/'); slash != std::string::npos) {
                const std::string name = line.substr(slash + 1);
                for (const char* gl : {"libEGL", "libGL.", "libGLX", "libGLdispatch", "libGLESv"})
                    if (name.starts_with(gl)) mapped.insert(name);
                if (name.ends_with("_dri.so")) mapped.insert(name);
            }
        EXPECT_TRUE(mapped.empty()) << [&] {
            std::string list;
            for (const auto& name : mapped) list += " " + name;
            return "mapped:" + list;
        }();
        program->Signal(SIGTERM);
        EXPECT_TRUE(program->StoppedBy(SIGTERM, 5s));
    }
}

INSTANTIATE_TEST_SUITE_P(
    , Compositors,
    testing::Values(Compositor{"Weston", Kind::Weston, {"weston", "Xvfb", "weston-screenshooter"}, false},
                    Compositor{"Sway", Kind::Sway, {"sway", "swaymsg", "grim"}, false},
                    Compositor{"KWin", Kind::Kwin, {"kwin_wayland", "dbus-daemon"}, true},
                    Compositor{
                        "GnomeShell", Kind::GnomeShell, {"gnome-shell", "dbus-daemon", "weston-fullscreen"}, false}),
    [](const testing::TestParamInfo<Compositor>& row) { return std::string(row.param.name); });

// wlroots' pixman renderer keeps the buffer it shows until the next one is
// shown, and sometimes the one before it too: with only two buffers, a
// program finds both held when it is asked for a picture. The window's
// buffers are never all held at a frame callback, in a window or full
// screen, nor drawn into while held.
TEST(CompositorsSway, TheWindowsBuffersAreNeverAllHeld)
{
    for (const char* program : {"sway", "swaymsg", "grim"})
        if (!Installed(program)) GTEST_SKIP() << "no " << program << " here";
    const SwayServer sway({{800, 600, 1}});
    ASSERT_TRUE(sway.Up()) << "sway did not start";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--fps", "display"}, {"--fps", "display", "--fullscreen"}}) {
        SCOPED_TRACE(args.back());
        auto set = sway.Environment();
        set.insert(set.end(), {"WAYLAND_DEBUG=client", "ASAN_OPTIONS=detect_leaks=0"});
        ChildProcess program(TARNWAVE_PROGRAM, args, {"DISPLAY", "SDL_VIDEODRIVER"}, set);
        EXPECT_FALSE(program.WaitFor(3s)) << program.Err();
        program.Signal(SIGTERM);
        EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s));
        const auto trace = ReadTrace(program.Err());
        EXPECT_GT(trace.frames_done, 60) << "fewer frames asked for than the output's rate";
        EXPECT_EQ(trace.all_held, 0) << "of " << trace.frames_done << " frame callbacks, with " << trace.buffers
                                     << " buffers; first: " << trace.first_fault;
        EXPECT_EQ(trace.held_drawn, 0) << trace.first_fault;
    }
}

} // namespace
