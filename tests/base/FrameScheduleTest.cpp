// The frame rate's arithmetic, on a clock the test moves by hand, and the
// hosts' wait for a frame's turn on the real one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "FrameRateMeter.h"
#include "FrameSchedule.h"

namespace {

using namespace std::chrono_literals;
using Clock = FrameClock;

TEST(FrameSchedule, FramesComeOnePeriodApartAndLateOnesDoNotHurry)
{
    FrameSchedule pacer(Pace::PerSecond(50)); // 20 ms a frame
    const Clock::time_point start{};
    EXPECT_EQ(pacer.Remaining(start), 20ms) << "the frame just made starts the count: the next a period on";
    EXPECT_EQ(pacer.Remaining(start + 5ms), 15ms);
    EXPECT_EQ(pacer.Remaining(start + 20ms), Clock::duration::zero());
    EXPECT_EQ(pacer.Remaining(start + 21ms), 19ms) << "the schedule, not the lateness, sets the next";
    EXPECT_EQ(pacer.Remaining(start + 41ms), Clock::duration::zero()) << "a millisecond late";
    EXPECT_EQ(pacer.Remaining(start + 59ms), 1ms);
    // Far behind (a minimised window, a busy machine): count anew from now.
    EXPECT_EQ(pacer.Remaining(start + 500ms), Clock::duration::zero());
    EXPECT_EQ(pacer.Remaining(start + 501ms), 19ms);
}

TEST(FrameSchedule, ZeroIsUnpaced)
{
    FrameSchedule pacer(Pace::PerSecond(0));
    EXPECT_FALSE(pacer.Paced());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pacer.Remaining(Clock::time_point{}), Clock::duration::zero());
    EXPECT_TRUE(FrameSchedule(Pace::PerSecond(1000)).Paced());
}

// The hosts' wait: never past the turn in one wait, never returning before
// it, and not at all once there is nothing left to wait for.
TEST(FrameSchedule, AwaitTurnWaitsUntilTheTurnAndNoLonger)
{
    FrameSchedule schedule(Pace::PerSecond(100)); // 10 ms a frame
    std::vector<std::chrono::milliseconds> waits;
    const auto wait = [&](std::chrono::milliseconds most) {
        waits.push_back(most);
        std::this_thread::sleep_for(most / 2);
    };
    // Asked once the first frame is made: the second comes a period on.
    const auto before = Clock::now();
    const auto spent = schedule.AwaitTurn(wait, [] { return true; });
    EXPECT_GE(Clock::now() - before, 10ms) << "the second frame early";
    ASSERT_FALSE(waits.empty());
    for (const auto most : waits) {
        EXPECT_GT(most, 0ms);
        EXPECT_LE(most, 10ms);
    }
    EXPECT_GT(spent, Clock::duration::zero());

    waits.clear();
    EXPECT_EQ(schedule.AwaitTurn(wait, [] { return false; }), Clock::duration::zero());
    EXPECT_TRUE(waits.empty()) << "the window gone, nothing to wait for";
}

// A display that says when it wants a frame (Wayland's frame callbacks) is
// the turn when paced by the display, however long it keeps silent (a
// window nobody sees); a pace of the user's own is still the clock's, and
// unpaced never asks.
TEST(FrameSchedule, ADisplayThatSaysWhenIsTheTurnOnlyWhenPacedByTheDisplay)
{
    int asked = 0, waited = 0;
    const auto wait = [&](std::chrono::milliseconds) { ++waited; };
    const auto says_after = [&](int silences) { return [&asked, silences] { return ++asked > silences; }; };
    FrameSchedule by_display(Pace::OfTheDisplay());
    by_display.DisplayRateIs(1000); // the clock's turn would come at once
    EXPECT_EQ(by_display.AwaitTurn(
                  wait, [] { return true; }, says_after(0)),
              Clock::duration::zero());
    EXPECT_EQ(waited, 0) << "wanted at once";
    asked = 0;
    by_display.AwaitTurn(
        wait, [] { return true; }, says_after(50));
    EXPECT_EQ(waited, 50) << "a wait for each silence";
    waited = 0;
    bool window = true;
    by_display.AwaitTurn([&](std::chrono::milliseconds) { window = false; }, [&] { return window; },
                         [] { return false; });
    EXPECT_FALSE(window) << "the window's going ends the wait";

    for (const Pace pace : {Pace::Unpaced(), Pace::PerSecond(1000)}) {
        FrameSchedule schedule(pace);
        asked = 0;
        for (int frame = 0; frame < 3; ++frame)
            schedule.AwaitTurn(
                wait, [] { return true; }, says_after(1000));
        EXPECT_EQ(asked, 0) << "not the display's pace";
    }
}

} // namespace

namespace {

// Pacing by the display follows its rate as the host reports it; a display
// that reports none (0, or Windows' 1) is taken as 60 Hz; P switches
// between the pace given (the display's rate, if that was unpaced) and
// unpaced.
TEST(FrameSchedule, FollowsTheDisplayAndPSwitchesBetweenThePaceGivenAndUnpaced)
{
    const Clock::time_point start{};
    auto period = [&](FrameSchedule& pacing) {
        pacing.Remaining(start);
        return pacing.Remaining(start + 1ns) + 1ns;
    };
    FrameSchedule by_display(Pace::OfTheDisplay());
    for (const auto& [reported, hz] : {std::pair{0, 60}, {1, 60}, {75, 75}, {144, 144}}) {
        SCOPED_TRACE(reported);
        by_display.DisplayRateIs(reported);
        EXPECT_EQ(by_display.DisplayRate(), hz);
        EXPECT_EQ(period(by_display), Pace::PeriodOf(hz));
    }
    by_display.Toggle();
    EXPECT_FALSE(by_display.Paced());
    by_display.Toggle();
    EXPECT_TRUE(by_display.FollowsDisplay());
    EXPECT_EQ(period(by_display), Pace::PeriodOf(144));

    FrameSchedule fixed(Pace::Every(20ms));
    fixed.DisplayRateIs(75);
    EXPECT_EQ(period(fixed), 20ms) << "a fixed pace ignores the display";
    for (int twice = 0; twice < 2; ++twice) {
        fixed.Toggle();
        EXPECT_FALSE(fixed.Paced());
        fixed.Toggle();
        EXPECT_EQ(period(fixed), 20ms) << "back to the pace given, --fps 50";
    }
    FrameSchedule unpaced(Pace::Unpaced());
    unpaced.DisplayRateIs(75);
    unpaced.Toggle();
    EXPECT_EQ(period(unpaced), Pace::PeriodOf(75)) << "given none, the display's";
    unpaced.Toggle();
    EXPECT_FALSE(unpaced.Paced());

    EXPECT_FALSE(FrameSchedule(Pace::Every(0ms)).Paced()) << "--delay 0";
    EXPECT_FALSE(FrameSchedule(Pace::PerSecond(0)).Paced()) << "--fps 0";
}

// As XScreenSaver's hacks count them: frames over the last second, and the
// share of it not spent waiting.
// A host's loop on a clock of the test's own: each frame takes a
// millisecond to make, then waits its turn. The overlay's first reading is
// the pace, not one frame more.
TEST(FrameRateMeter, TheFirstReadingIsThePace)
{
    for (const int fps : {10, 60}) {
        SCOPED_TRACE(fps);
        FrameSchedule schedule(Pace::PerSecond(fps));
        FrameRateMeter meter;
        Clock::time_point now{};
        for (int frames = 0; !meter.Presented(now) && frames < 1000; ++frames) {
            for (auto left = schedule.Remaining(now); left > Clock::duration::zero(); left = schedule.Remaining(now))
                now += left;
            now += 1ms;
        }
        char expected[16];
        std::snprintf(expected, sizeof expected, "FPS: %d.0\n", fps);
        EXPECT_EQ(std::string(meter.Text()).rfind(expected, 0), 0u) << meter.Text();
    }
}

TEST(FrameRateMeter, FramesASecondAndTheLoadOnceASecond)
{
    FrameRateMeter meter;
    const Clock::time_point start{};
    EXPECT_STREQ(meter.Text(), "FPS: ...");
    // The first frame, long in the making, then one a pace: the count starts at the second.
    EXPECT_FALSE(meter.Presented(start - 70ms));
    meter.Waited(15ms);
    EXPECT_FALSE(meter.Presented(start));
    for (int frame = 1; frame < 50; ++frame) {
        meter.Waited(15ms);
        EXPECT_FALSE(meter.Presented(start + frame * 20ms));
    }
    meter.Waited(15ms);
    EXPECT_TRUE(meter.Presented(start + 1000ms));
    EXPECT_STREQ(meter.Text(), "FPS: 50.0\nLoad: 25.0%");
    // Unpaced: never waiting is a load of 100%.
    for (int frame = 1; frame <= 2000; ++frame) meter.Presented(start + 1000ms + frame * 500us);
    EXPECT_STREQ(meter.Text(), "FPS: 2000.0\nLoad: 100.0%");
}

} // namespace
