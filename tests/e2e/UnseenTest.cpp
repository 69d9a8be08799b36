// Minimised, the program draws nothing and uses next to no CPU; restored, it
// animates again. Under a real window manager, which minimises the window
// as its own button would; and a hack's window, unmapped.
#include <gtest/gtest.h>

#include "Desktop.h"
#include "EndToEnd.h"
#include "Programs.h"

namespace {

class Unseen : public testing::TestWithParam<Program> {};

// The cross build's window_command, for a Wine program; none on X.
std::string WindowCommandFor([[maybe_unused]] const Program& under_test)
{
#if defined(TARNWAVE_WINDOW_COMMAND)
    if (under_test.command == "wine") return TARNWAVE_WINDOW_COMMAND;
#endif
    return "";
}

TEST_P(Unseen, MinimisedDrawsNothingAndRestoredAnimatesAgain)
{
    if (!desktop::HaveWindowManager()) GTEST_SKIP() << "no openbox here";
    const Program& under_test = GetParam();
    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    const desktop::WindowManager manager(display, server.Display());
    ASSERT_TRUE(manager.Running()) << "openbox did not start";

    StartOnANewScreen(under_test);
    ChildProcess program(under_test.command, under_test.args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                         {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
    const Plasma plasma;
    const Frames frames(plasma);
    const auto window = Within<Window>(10s, Named(display, "Tarnwave"));
    ASSERT_TRUE(window) << "no window named Tarnwave; stderr: " << program.Err();
    ASSERT_TRUE(Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, *window)); }))
        << "no exact frame shown; stderr: " << program.Err();

    // Unpaced and seen, it draws as fast as it can: most of a core.
    const double seen = desktop::CoreShare(program.Pid(), 1500ms);

    EXPECT_TRUE(
        desktop::AskAsTheDesktopWould("minimise", display, *window, server.Display(), WindowCommandFor(under_test)));
    // Unmapped by the window manager, or under Wine a small caption bar.
    ASSERT_TRUE(Within<bool>(5s, [&] {
        return frames.Find(Grab(display, *window)) ? std::nullopt : std::optional(true);
    })) << "still shows its frames";
    std::this_thread::sleep_for(300ms); // the host's look at its events
    const double minimised = desktop::CoreShare(program.Pid(), 1500ms);
    EXPECT_LT(minimised, 0.05) << "of a core while minimised, against " << seen << " seen";
    EXPECT_LT(minimised, seen / 5) << "while minimised, against " << seen << " seen";
    EXPECT_TRUE(program.Running());

    EXPECT_TRUE(
        desktop::AskAsTheDesktopWould("restore", display, *window, server.Display(), WindowCommandFor(under_test)));
    EXPECT_TRUE(Animates(display, *window, frames, 10s)) << "restored, the animation runs again";

    SendCloseRequest(display, *window);
    const auto status = program.WaitFor(under_test.close_within);
    ASSERT_TRUE(status) << "still running after the close request";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Builds, Unseen, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& build) { return build.param.name; });

// A screensaver's window, unmapped, is unseen too: the hack draws nothing
// until it is mapped again. Unpaced, so that drawing shows.
TEST(Unseen, AHackDrawsNothingWhileItsWindowIsUnmapped)
{
    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 601, 400, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    const std::string id = std::to_string(window);
    ChildProcess hack(TARNWAVE_PROGRAM, {"--window-id", id, "--fps", "0"}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                      {"DISPLAY=" + server.Display()});
    const Plasma plasma;
    const Frames frames(plasma);
    ASSERT_TRUE(Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, window)); })) << hack.Err();
    const double seen = desktop::CoreShare(hack.Pid(), 1500ms);

    XUnmapWindow(display, window);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);
    const double unmapped = desktop::CoreShare(hack.Pid(), 1500ms);
    EXPECT_LT(unmapped, 0.05) << "of a core while unmapped, against " << seen << " seen";
    EXPECT_LT(unmapped, seen / 5) << "while unmapped, against " << seen << " seen";

    XMapWindow(display, window);
    XSync(display, False);
    EXPECT_TRUE(Animates(display, window, frames, 10s)) << "mapped again, the animation runs again";

    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(hack.WaitFor(2s), std::optional<int>(0));
    EXPECT_EQ(hack.Err(), "");
}

} // namespace
