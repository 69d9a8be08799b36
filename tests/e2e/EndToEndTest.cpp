// The real program as a user meets it: its window on an X server, the
// picture in it, and the window manager's close request ending it.
#include <gtest/gtest.h>

#include "EndToEnd.h"
#include "Programs.h"

namespace {

class EndToEndWindow : public testing::TestWithParam<Program> {};

TEST_P(EndToEndWindow, ShowsExactFramesAndClosesCleanly)
{
    const Program& under_test = GetParam();
    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();

    StartOnANewScreen(under_test);
    ChildProcess program(under_test.command, under_test.args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                         {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
    const auto window =
        Within<Window>(10s, [&] { return FindByName(display, DefaultRootWindow(display), "Tarnwave"); });
    ASSERT_TRUE(window) << "no window named Tarnwave; stderr: " << program.Err();

    // Fixed in size: the window manager is told it can neither grow nor shrink.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, *window, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "fixed size";
    EXPECT_EQ(hints.min_width, attributes.width);
    EXPECT_EQ(hints.max_width, attributes.width);
    EXPECT_EQ(hints.min_height, attributes.height);
    EXPECT_EQ(hints.max_height, attributes.height);

    // The client area is 601 × 400 and shows exactly one frame, and then others.
    const Plasma plasma;
    const Frames frames(plasma);
    const auto first = Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, *window)); });
    ASSERT_TRUE(first) << "the window never showed an exact frame";
    const bool whole_window = attributes.width == Width && attributes.height == Height;
    if (!under_test.may_draw_own_frame || whole_window) {
        EXPECT_EQ(attributes.width, Width);
        EXPECT_EQ(attributes.height, Height);
        EXPECT_EQ(first->x, 0);
        EXPECT_EQ(first->y, 0);
    } else {
        // Inside a frame of the program's own: a border each side, a caption above.
        EXPECT_GT(first->y, first->x) << "a caption above the client area";
        EXPECT_EQ(attributes.width - Width, 2 * first->x) << "borders of equal width";
        EXPECT_EQ(attributes.height - Height - first->y, first->x) << "a border below";
    }
    EXPECT_TRUE(Animates(display, *window, frames, 5s, first->phase)) << "the animation runs";

    SendCloseRequest(display, *window);
    const auto status = program.WaitFor(under_test.close_within);
    ASSERT_TRUE(status) << "still running " << under_test.close_within.count() << " ms after the close request";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.Out(), "");
    EXPECT_EQ(program.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Builds, EndToEndWindow, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& build) { return build.param.name; });

// Every screen depth shows the palette as well as its bits can, black as
// black, read as a person sees it: through the window's colour map. In a
// window of its own and on the root window as a hack; a colour-map screen
// gets one line saying why not, never a black window. A depth a test, so
// that each stays well inside its time on a busy machine.
class EveryScreenDepth : public testing::TestWithParam<int> {};

TEST_P(EveryScreenDepth, ShowsThePaletteAsBestItCanOrSaysWhyNot)
{
    const Plasma plasma;
    const int depth = GetParam();
    for (const bool root : {false, true}) {
        SCOPED_TRACE(testing::Message() << depth << "-bit screen" << (root ? ", --root" : ""));
        const XvfbDisplay server(depth, "1202x800");
        ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
        Display* display = server.Connection();
        // A 30-bit screen is drawn through OpenGL, whose Mesa drivers leave
        // allocations behind once SDL has unloaded them, out of any
        // suppression's reach: leak checks (in sanitizer builds) are off there.
        std::vector<std::string> set{"DISPLAY=" + server.Display()};
        if (depth == 30) set.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<std::string> args{"--fps", "display"};
        if (root) args.push_back("--root");
        ChildProcess program(TARNWAVE_PROGRAM, args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                             set);
        if (depth == 8) { // a colour-map screen, which SDL does not draw on
            const auto status = program.WaitFor(10s);
            ASSERT_TRUE(status) << "still running on a screen it cannot draw on";
            EXPECT_EQ(*status, 1);
            const std::string err = program.Err();
            EXPECT_EQ(err.rfind("tarnwave: cannot draw in the window: ", 0), 0u) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
            continue;
        }
        // Found afresh each time: SDL makes the window again when it
        // turns to OpenGL, and the first one goes away. On the root the
        // frame is twice its size.
        const Frames frames(plasma, NearestLevels(display));
        const ScaledView view(1202, 800);
        Window window = 0;
        Picture raw;
        const auto shown = Within<FrameShown>(10s, [&]() -> std::optional<FrameShown> {
            const auto found = root ? std::optional<Window>(DefaultRootWindow(display))
                                    : FindByName(display, DefaultRootWindow(display), "Tarnwave");
            if (!found) return std::nullopt;
            window = *found;
            raw = Grab(display, window);
            return frames.Find(root ? view.FrameOf(raw) : raw);
        });
        ASSERT_TRUE(shown) << "no frame as the screen holds it; stderr: " << program.Err();
        // The same pixels as a person sees them, once the next frames are
        // stopped by a pause: the window's colour map applied.
        program.Signal(SIGSTOP);
        const Picture grabbed = Grab(display, window);
        const Picture seen = Seen(display, window);
        program.Signal(SIGCONT);
        const auto still = frames.Find(root ? view.FrameOf(grabbed) : grabbed);
        ASSERT_TRUE(still) << "no whole frame in the paused grab";
        const Picture frame_seen = root ? view.FrameOf(seen) : Crop(seen, still->x, still->y, Width, Height);
        EXPECT_EQ(SeenWrong(frame_seen, ShownFrame(plasma, still->phase, Width, Height), ChannelBits(display)), 0)
            << "pixels seen other than the nearest colour the screen can show";
        // A hack is stopped by SIGTERM, and ends by it; a window closed ends with 0.
        if (root) {
            program.Signal(SIGTERM);
            EXPECT_TRUE(program.StoppedBy(SIGTERM, 2s));
        } else {
            SendCloseRequest(display, window);
            EXPECT_EQ(program.WaitFor(2s), std::optional<int>(0));
        }
        EXPECT_EQ(program.Err(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, EveryScreenDepth, testing::Values(24, 16, 15, 30, 8),
                         [](const testing::TestParamInfo<int>& depth) { return std::to_string(depth.param) + "Bits"; });

// Full screen fills the screen with the frame scaled exactly (twice on
// 1202 x 800; letterboxed on 1280 x 1024), Esc brings the window back and
// F11 goes full screen again.
class EndToEndFullScreen : public testing::TestWithParam<Program> {};

TEST_P(EndToEndFullScreen, ShowsTheFrameScaledAndEscapeLeavesIt)
{
    const Program& under_test = GetParam();
    const Plasma plasma;
    const Frames frames(plasma);
    for (const auto& screen : {std::pair{1202, 800}, {1280, 1024}}) {
        const int screen_width = screen.first, screen_height = screen.second; // for the lambdas below
        const std::string size = std::to_string(screen_width) + "x" + std::to_string(screen_height);
        SCOPED_TRACE(size);
        const XvfbDisplay server(24, size);
        ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
        Display* display = server.Connection();
        std::vector<std::string> args = under_test.args;
        args.push_back("--fullscreen");
        StartOnANewScreen(under_test);
        ChildProcess program(under_test.command, args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                             {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
        // Wine may make the window again as a popup.
        const auto shown = WaitForScaledFrame(display, plasma, frames, Named(display, "Tarnwave"), screen_width,
                                              screen_height, under_test.either_on_edges);
        ASSERT_TRUE(shown) << "the screen never showed an exact scaled frame; stderr: " << program.Err();
        EXPECT_EQ(shown->wrong, 0) << "screen pixels other than the frame pixel under their centre";
        Window window = shown->window;

        SendKey(display, window, XK_Escape);
        const auto back = Within<FrameShown>(10s, [&]() -> std::optional<FrameShown> {
            const auto found = FindByName(display, DefaultRootWindow(display), "Tarnwave");
            if (!found) return std::nullopt;
            window = *found;
            const Picture picture = Grab(display, window);
            if (picture.width >= screen_width) return std::nullopt;
            return frames.Find(picture);
        });
        EXPECT_TRUE(back) << "Esc did not bring back the window with exact frames";

        // F11 goes full screen again.
        SendKey(display, window, XK_F11);
        const auto again = WaitForScaledFrame(display, plasma, frames, Named(display, "Tarnwave"), screen_width,
                                              screen_height, under_test.either_on_edges);
        if (again) window = again->window;
        EXPECT_TRUE(again) << "F11 did not go full screen again";

        SendCloseRequest(display, window);
        const auto status = program.WaitFor(under_test.close_within);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(program.Err(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, EndToEndFullScreen, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& build) { return build.param.name; });

// The black around a letterboxed picture is the program's to draw: after a
// white window over it goes, nothing of the white is left there.
TEST(EndToEnd, BarsAreBlackAgainOnceAWindowOverThemGoes)
{
    const Plasma plasma;
    const Frames frames(plasma);
    const XvfbDisplay server(24, "1280x1024");
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    ChildProcess program(TARNWAVE_PROGRAM, {"--fullscreen"}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                         {"DISPLAY=" + server.Display()});
    const auto first = WaitForScaledFrame(display, plasma, frames, Named(display, "Tarnwave"), 1280, 1024, false);
    ASSERT_TRUE(first) << "no exact scaled frame; stderr: " << program.Err();
    ASSERT_EQ(first->wrong, 0);

    const int screen = DefaultScreen(display);
    XSetWindowAttributes white{};
    white.override_redirect = True;
    white.background_pixel = WhitePixel(display, screen);
    const Window over = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1280, 1024, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &white);
    XMapRaised(display, over);
    XSync(display, False);
    std::this_thread::sleep_for(200ms);
    XDestroyWindow(display, over);
    XSync(display, False);

    // Frames come again at once; a few of them, then the bars.
    std::this_thread::sleep_for(300ms);
    const auto after = WaitForScaledFrame(display, plasma, frames, Named(display, "Tarnwave"), 1280, 1024, false);
    ASSERT_TRUE(after) << "no exact frame after the window over it went";
    EXPECT_EQ(after->wrong, 0) << "screen pixels left as the window over them was";

    SendCloseRequest(display, first->window);
    const auto status = program.WaitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

// Paced, the window shows its frames and still closes at once.
TEST(EndToEnd, PacedWindowClosesAsQuickly)
{
    const Plasma plasma;
    const Frames frames(plasma);
    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    ChildProcess program(TARNWAVE_PROGRAM, {"--fps", "1"}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                         {"DISPLAY=" + server.Display()});
    const auto window = Within<Window>(10s, Named(display, "Tarnwave"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, *window)); }));
    SendCloseRequest(display, *window);
    const auto status = program.WaitFor(2s);
    ASSERT_TRUE(status) << "a frame a second kept it from closing";
    EXPECT_EQ(*status, 0);
}

TEST(EndToEnd, NoDisplayIsOneLineAndStatusOne)
{
    // Without XDG_RUNTIME_DIR too: Wayland's default socket is found there,
    // and on a developer's Wayland desktop this would open a window.
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"});
    const auto status = program.WaitFor(5s);
    ASSERT_TRUE(status) << "hangs without a display";
    EXPECT_EQ(*status, 1);
    const std::string err = program.Err();
    EXPECT_EQ(err.rfind("tarnwave: cannot open a window: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(program.Out(), "");
}

TEST(EndToEnd, TerminationRequestClosesLikeTheWindowThenEndsByIt)
{
    // SDL's offscreen driver, asked for by name, runs the window unseen;
    // SIGTERM or SIGINT arrives as SDL's quit request and unloads the
    // window, and then the program ends by that signal, as stopped programs
    // are expected to.
    for (const int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop == SIGTERM ? "SIGTERM" : "SIGINT");
        ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY", "WAYLAND_DISPLAY"}, {"SDL_VIDEODRIVER=offscreen"});
        EXPECT_FALSE(program.WaitFor(500ms)) << "ended early: " << program.Err();
        program.Signal(stop);
        EXPECT_TRUE(program.StoppedBy(stop, 5s)) << "ended by " << program.EndedBy();
        EXPECT_EQ(program.Err(), "");
    }
}

} // namespace
