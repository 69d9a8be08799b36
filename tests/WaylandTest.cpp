// Tarnwave on a Wayland compositor (weston, on an Xvfb of the test's own),
// as SDL draws there today: the desktop entry's app id, nothing on stderr,
// and the compositor's going, or its having no seat, said in one line
// rather than a crash or silence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "EndToEnd.h"
#include "WestonServer.h"

namespace {

class Wayland : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v weston >/dev/null 2>&1") != 0) GTEST_SKIP() << "no weston here";
    }
    // libdecor's plugin, and what it loads to draw the title bar, leave
    // allocations behind once SDL has unloaded them, out of any
    // suppression's reach: leak checks (in sanitizer builds) are off here.
    static std::vector<std::string> With(std::vector<std::string> set, const std::vector<std::string>& more)
    {
        set.insert(set.end(), more.begin(), more.end());
        set.push_back("ASAN_OPTIONS=detect_leaks=0");
        return set;
    }
};

TEST_F(Wayland, TheWindowIsTheDesktopEntrysAndSaysNothing)
{
    const XvfbServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const WestonServer weston(x.Display());
    ASSERT_TRUE(weston.Up()) << "weston did not start";
    const auto set = With(weston.Environment(), {"SDL_VIDEODRIVER=wayland"});
    {
        ChildProcess traced(TARNWAVE_PROGRAM, {}, {"DISPLAY"}, With(set, {"WAYLAND_DEBUG=client"}));
        EXPECT_TRUE(Within<int>(10s, [&]() -> std::optional<int> {
            if (traced.Err().find("set_app_id(\"org.tarnwave.Tarnwave\")") == std::string::npos) return std::nullopt;
            return 1;
        })) << "no app id of the desktop entry's";
        traced.Signal(SIGTERM);
        traced.WaitFor(5s);
    }
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY"}, set);
    EXPECT_FALSE(program.WaitFor(2s)) << "ended: " << program.Err();
    program.Signal(SIGTERM);
    const auto status = program.WaitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.Err(), "") << "a normal start says nothing";
}

TEST_F(Wayland, ALostCompositorIsOneLineAndStatusOne)
{
    const XvfbServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    WestonServer weston(x.Display());
    ASSERT_TRUE(weston.Up()) << "weston did not start";
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY"}, With(weston.Environment(), {"SDL_VIDEODRIVER=wayland"}));
    EXPECT_FALSE(program.WaitFor(2s)) << "ended early: " << program.Err();
    weston.Stop();
    const auto status = program.WaitFor(5s);
    ASSERT_TRUE(status) << "still running without its compositor";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(program.Err(), "tarnwave: lost the connection to the Wayland compositor\n");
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
    const auto status = program.WaitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

} // namespace
