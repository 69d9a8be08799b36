// Tarnwave on a Wayland compositor (weston, on an Xvfb of the test's own):
// its pictures exact on the output, in a window at each whole scale and
// full screen; the desktop entry's app id, nothing on stderr; and the
// compositor's going, or its having no seat, said in one line rather than
// a crash or silence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Desktop.h"
#include "DialogStandIns.h"
#include "EndToEnd.h"
#include "Screenshot.h"
#include "WestonKeys.h"
#include "WestonServer.h"

namespace {

class Wayland : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v weston >/dev/null 2>&1") != 0) GTEST_SKIP() << "no weston here";
    }
    void TearDown() override { std::filesystem::remove_all(shots_); }
    // libdecor's plugin, and what it loads to draw the title bar, leave
    // allocations behind once SDL has unloaded them, out of any
    // suppression's reach: leak checks (in sanitizer builds) are off here.
    static std::vector<std::string> With(std::vector<std::string> set, const std::vector<std::string>& more)
    {
        set.insert(set.end(), more.begin(), more.end());
        set.push_back("ASAN_OPTIONS=detect_leaks=0");
        return set;
    }

    const Plasma plasma_;
    // Where the screenshots go.
    const std::filesystem::path shots_ =
        std::filesystem::temp_directory_path() / ("tarnwave-shots-" + std::to_string(getpid()));
};

// A screen at a whole-number scale seen a scale × scale block a pixel,
// the blocks starting at column and row `from`: a block that is not one
// colour is no colour a frame has.
Picture Unscaled(const Picture& screen, int scale, int from)
{
    Picture blocks{(screen.width - from) / scale, (screen.height - from) / scale, {}};
    blocks.pixels.resize(static_cast<std::size_t>(blocks.width) * blocks.height);
    for (int y = 0; y < blocks.height; ++y)
        for (int x = 0; x < blocks.width; ++x) {
            const std::uint32_t first = screen.At(from + x * scale, from + y * scale);
            bool whole = true;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    whole = whole && screen.At(from + x * scale + dx, from + y * scale + dy) == first;
            blocks.pixels[static_cast<std::size_t>(y) * blocks.width + x] = whole ? first : 0xFFFFFFFF;
        }
    return blocks;
}

std::string Pixels(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The window shows the frames pixel for pixel, in buffers of its own the
// size of the window in the output's pixels: 601 x 400 at scale 1; at
// scale 2 the window is as large on the desktop, 1202 x 800 pixels, each
// frame pixel a whole 2 x 2 square (the compositor blurs a buffer it has
// to scale up).
TEST_F(Wayland, TheWindowIsExactAtEachWholeScale)
{
    const Frames frames(plasma_);
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const XvfbDisplay x(24, Pixels(800 * scale, 600 * scale));
        ASSERT_NE(x.Connection(), nullptr) << "Xvfb did not start";
        const WestonServer weston(x.Display(), {"--width=800", "--height=600", "--scale=" + std::to_string(scale)});
        ASSERT_TRUE(weston.Up()) << "weston did not start";
        ChildProcess program(TARNWAVE_PROGRAM, {"--fps", "display"}, {"DISPLAY"},
                             With(weston.Environment(), {"SDL_VIDEODRIVER=wayland", "WAYLAND_DEBUG=client"}));
        const auto shown = Within<FrameShown>(10s, [&]() -> std::optional<FrameShown> {
            // The pointer, which a window shows, to the panel's corner.
            XWarpPointer(x.Connection(), None, DefaultRootWindow(x.Connection()), 0, 0, 0, 0, 1, 1);
            XSync(x.Connection(), False);
            const Picture screen = ReadScreenshot(weston.Screenshot(shots_));
            if (screen.pixels.empty()) return std::nullopt;
            for (int from = 0; from < scale; ++from)
                if (auto found = frames.Find(scale == 1 ? screen : Unscaled(screen, scale, from))) return found;
            return std::nullopt;
        });
        EXPECT_TRUE(shown) << "no exact frame on the output";
        const std::string buffers = ", 0, " + std::to_string(601 * scale) + ", " + std::to_string(400 * scale) + ", ";
        EXPECT_NE(program.Err().find(buffers), std::string::npos) << "no buffer of the window's pixels";
        EXPECT_EQ(program.Err().find("wl_display@1.error"), std::string::npos);
        program.Signal(SIGTERM);
        EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s));
    }
}

// Full screen as on X: the largest picture that fits the output, each of
// its pixels the frame pixel under its centre, black around it, and no
// pointer over it.
TEST_F(Wayland, FullScreenFillsTheOutputExactly)
{
    const Frames frames(plasma_);
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const int width = 1024 * scale, height = 700 * scale;
        const XvfbServer x(24, Pixels(width, height));
        ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
        const WestonServer weston(x.Display(), {"--width=1024", "--height=700", "--scale=" + std::to_string(scale)});
        ASSERT_TRUE(weston.Up()) << "weston did not start";
        ChildProcess program(TARNWAVE_PROGRAM, {"--fullscreen", "--fps", "display"}, {"DISPLAY"},
                             With(weston.Environment(), {"SDL_VIDEODRIVER=wayland"}));
        const ScaledView view(width, height);
        const auto wrong = Within<int>(10s, [&]() -> std::optional<int> {
            const Picture screen = ReadScreenshot(weston.Screenshot(shots_));
            if (screen.width != width || screen.height != height) return std::nullopt;
            const auto found = frames.Find(view.FrameOf(screen));
            if (!found) return std::nullopt;
            return WrongUnlessTorn(plasma_, view, screen, found->phase, false);
        });
        ASSERT_TRUE(wrong) << "no frame filling the output: " << program.Err();
        EXPECT_EQ(*wrong, 0);
        program.Signal(SIGTERM);
        EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s));
    }
}

// The keys as on X, pressed as a person at weston would: F11 fills the
// output exactly with no pointer over it, Esc leaves full screen and then
// closes the window, and Q closes it too, status 0 each time.
TEST_F(Wayland, TheKeysAreAsOnX)
{
    const Frames frames(plasma_);
    const XvfbDisplay x(24, "800x600");
    ASSERT_NE(x.Connection(), nullptr) << "Xvfb did not start";
    const WestonServer weston(x.Display(), {"--width=800", "--height=600"});
    ASSERT_TRUE(weston.Up()) << "weston did not start";
    const ScaledView view(800, 600);
    const auto full_screen = [&]() -> std::optional<int> {
        const Picture screen = ReadScreenshot(weston.Screenshot(shots_));
        if (screen.pixels.empty()) return std::nullopt;
        const auto found = frames.Find(view.FrameOf(screen));
        if (!found) return std::nullopt;
        // Until the pointer has gone from over it too.
        const auto wrong = WrongUnlessTorn(plasma_, view, screen, found->phase, false);
        return wrong == 0 ? wrong : std::nullopt;
    };
    const auto windowed = [&]() -> std::optional<int> {
        const Picture screen = ReadScreenshot(weston.Screenshot(shots_));
        // weston's panel at the top-left, and a frame at its own size
        if (screen.pixels.empty() || screen.At(0, 0) == 0 || !frames.Find(screen)) return std::nullopt;
        return 1;
    };
    {
        ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY"}, With(weston.Environment(), {"WAYLAND_DEBUG=client"}));
        ASSERT_TRUE(Within<int>(10s, windowed)) << "no window: " << program.Err().substr(0, 300);
        ASSERT_TRUE(Within<int>(10s, [&]() -> std::optional<int> {
            return KeyboardEntered(program.Err()) ? std::optional<int>(1) : std::nullopt;
        })) << "the window never had the keyboard";
        ASSERT_TRUE(PressThroughWeston(x.Connection(), XK_F11));
        ASSERT_TRUE(Within<int>(10s, full_screen)) << "F11 did not fill the output exactly";
        const std::string trace = program.Err();
        const auto hidden = trace.find("set_cursor(", trace.find("set_fullscreen("));
        EXPECT_NE(trace.find(", nil, 0, 0)", hidden), std::string::npos) << "the pointer stays over full screen";
        ASSERT_TRUE(PressThroughWeston(x.Connection(), XK_Escape));
        EXPECT_TRUE(Within<int>(10s, windowed)) << "Esc did not leave full screen";
        EXPECT_TRUE(program.Running());
        ASSERT_TRUE(PressThroughWeston(x.Connection(), XK_Escape));
        EXPECT_EQ(program.WaitFor(5s), std::optional<int>(0)) << "Esc did not close the window";
    }
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY"}, With(weston.Environment(), {"WAYLAND_DEBUG=client"}));
    ASSERT_TRUE(Within<int>(10s, windowed)) << "no window";
    ASSERT_TRUE(Within<int>(10s, [&]() -> std::optional<int> {
        return KeyboardEntered(program.Err()) ? std::optional<int>(1) : std::nullopt;
    })) << "the window never had the keyboard";
    ASSERT_TRUE(PressThroughWeston(x.Connection(), XK_q));
    EXPECT_EQ(program.WaitFor(5s), std::optional<int>(0)) << "Q did not close the window";
    EXPECT_EQ(program.Err().find("tarnwave:"), std::string::npos) << "said something";
}

// With an X display there too (XWayland's, on a Wayland desktop), the
// window is Wayland's own, as today's toolkits' are; what is X's alone
// (the screensaver's window, --root) stays on X.
// Paced by the display, the window draws only when the compositor asks
// for a picture: once weston has gone idle and stops repainting its output
// (as a desktop does that blanks the screen, or shows nothing of the
// window), it asks for none, and the program draws nothing and sleeps.
// (weston 10 crashes when a window is minimised.)
TEST_F(Wayland, PacedByTheDisplayNothingIsDrawnWhileNothingIsShown)
{
    const XvfbServer x(24, "800x600");
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const WestonServer weston(x.Display(), {"--width=800", "--height=600", "--idle-time=2"});
    ASSERT_TRUE(weston.Up()) << "weston did not start";
    ChildProcess program(TARNWAVE_PROGRAM, {"--fps", "display"}, {"DISPLAY"},
                         With(weston.Environment(), {"WAYLAND_DEBUG=client"}));
    const auto pictures = [&] {
        const std::string err = program.Err();
        long count = 0;
        for (auto at = err.find("damage_buffer(0, 0, 601, 400)"); at != std::string::npos;
             at = err.find("damage_buffer(0, 0, 601, 400)", at + 1))
            ++count;
        return count;
    };
    EXPECT_TRUE(Within<long>(2s, [&]() -> std::optional<long> {
        return pictures() > 10 ? std::optional<long>(1) : std::nullopt;
    })) << "no pictures drawn at first";
    std::this_thread::sleep_for(3s); // idle from 2 s
    const long before = pictures();
    const double share = desktop::CoreShare(program.Pid(), 2s);
    EXPECT_LE(pictures() - before, 1) << "pictures drawn while nothing is shown";
    EXPECT_LT(share, 0.02) << "busy while nothing is shown";
    ASSERT_TRUE(program.Running()) << program.Err().substr(program.Err().size() - 300);
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s));
}

TEST_F(Wayland, AWindowIsNativeAndTheDesktopEntrysAndSaysNothing)
{
    const XvfbDisplay x;
    ASSERT_NE(x.Connection(), nullptr) << "Xvfb did not start";
    const WestonServer weston(x.Display());
    ASSERT_TRUE(weston.Up()) << "weston did not start";
    const auto set = With(weston.Environment(), {"DISPLAY=" + x.Display()});
    const auto traced = With(set, {"WAYLAND_DEBUG=client"});
    {
        ChildProcess program(TARNWAVE_PROGRAM, {}, {"SDL_VIDEODRIVER"}, traced);
        EXPECT_TRUE(Within<int>(10s, [&]() -> std::optional<int> {
            if (program.Err().find("set_app_id(\"org.tarnwave.Tarnwave\")") == std::string::npos) return std::nullopt;
            return 1;
        })) << "not a Wayland window of the desktop entry's app id";
        EXPECT_FALSE(Named(x.Connection(), "Tarnwave")()) << "an X window";
        program.Signal(SIGTERM);
        EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s));
    }
    {
        ChildProcess hack(TARNWAVE_PROGRAM, {"--root"}, {"SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"}, traced);
        EXPECT_FALSE(hack.WaitFor(2s)) << "ended: " << hack.Err();
        EXPECT_EQ(hack.Err().find("wl_display@1"), std::string::npos) << "--root asked the compositor";
        hack.Signal(SIGTERM);
        EXPECT_TRUE(hack.StoppedBy(SIGTERM, 5s));
    }
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"SDL_VIDEODRIVER"}, set);
    EXPECT_FALSE(program.WaitFor(2s)) << "ended: " << program.Err();
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s));
    EXPECT_EQ(program.Err(), "") << "a normal start says nothing";
}

// Lost with an X display beside it or none, on SDL's choice or named: one
// line and status 1, and no dialog (SDL's box on Wayland is zenity's,
// which would wait for a click).
TEST_F(Wayland, ALostCompositorIsOneLineAndStatusOne)
{
    const XvfbServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const DialogStandIns dialogs;
    const struct {
        const char* what;
        std::vector<std::string> set;
        std::vector<std::string> unset;
    } cases[] = {
        {"no X display, Wayland named", {"SDL_VIDEODRIVER=wayland"}, {"DISPLAY"}},
        {"no X display, SDL's choice", {}, {"DISPLAY", "SDL_VIDEODRIVER"}},
        {"an X display too", {"DISPLAY=" + x.Display()}, {"SDL_VIDEODRIVER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WestonServer weston(x.Display());
        ASSERT_TRUE(weston.Up()) << "weston did not start";
        auto set = With(weston.Environment(), c.set);
        set.push_back(dialogs.Path());
        ChildProcess program(TARNWAVE_PROGRAM, {}, c.unset, set);
        EXPECT_FALSE(program.WaitFor(2s)) << "ended early: " << program.Err();
        weston.Stop();
        const auto status = program.WaitFor(5s);
        ASSERT_TRUE(status) << "still running without its compositor: " << dialogs.Shown();
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(program.Err(), "tarnwave: lost the connection to the Wayland compositor\n");
        EXPECT_EQ(dialogs.Shown(), "");
    }
}

// What is X's own (--root, --window-id) with a compositor and no X display:
// said as it is, never that no compositor runs.
TEST_F(Wayland, XsOwnModesWithoutAnXDisplaySaySo)
{
    const XvfbServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const WestonServer weston(x.Display());
    ASSERT_TRUE(weston.Up()) << "weston did not start";
    for (const auto& args : {std::vector<std::string>{"--root"}, {"--window-id", "5"}}) {
        SCOPED_TRACE(args.front());
        ChildProcess program(TARNWAVE_PROGRAM, args, {"DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                             With(weston.Environment(), {}));
        EXPECT_EQ(program.WaitFor(10s), std::optional<int>(1));
        EXPECT_EQ(program.Err(), "tarnwave: cannot open a window: no X display: DISPLAY is not set, and " +
                                     args.front() + " draws only on X\n");
    }
}

// A compositor with no seat (weston's headless one, a kiosk's) cannot give
// a window its keys: on X where there is an X display, else one line.
TEST_F(Wayland, ACompositorWithoutASeatLeavesItToXOrSaysSo)
{
    const WestonServer weston("");
    ASSERT_TRUE(weston.Up()) << "weston did not start";
    const std::string says =
        "tarnwave: cannot open a window: the Wayland compositor has no seat (no keyboard or pointer) for a window\n";
    for (const std::vector<std::string>& asked : {std::vector<std::string>{}, {"SDL_VIDEODRIVER=wayland"}}) {
        SCOPED_TRACE(asked.empty() ? "SDL's choice" : asked.front());
        ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY", "SDL_VIDEODRIVER"}, With(weston.Environment(), asked));
        const auto status = program.WaitFor(10s);
        ASSERT_TRUE(status) << "still running";
        EXPECT_EQ(*status, 1) << "139 is SDL's crash";
        EXPECT_EQ(program.Err(), says);
    }

    const XvfbDisplay x;
    ASSERT_NE(x.Connection(), nullptr) << "Xvfb did not start";
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"SDL_VIDEODRIVER"},
                         With(weston.Environment(), {"DISPLAY=" + x.Display()}));
    EXPECT_TRUE(Within<Window>(10s, Named(x.Connection(), "Tarnwave"))) << "not on X either: " << program.Err();
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s));
}

} // namespace
