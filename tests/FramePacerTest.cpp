// The frame rate's arithmetic, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include "FramePacer.h"
#include "FrameRateMeter.h"
#include "Pacing.h"

namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(FramePacer, FramesComeOnePeriodApartAndLateOnesDoNotHurry)
{
    FramePacer pacer(50); // 20 ms a frame
    const Clock::time_point start{};
    EXPECT_EQ(pacer.Remaining(start), Clock::duration::zero()) << "the first frame at once";
    EXPECT_EQ(pacer.Remaining(start + 5ms), 15ms);
    EXPECT_EQ(pacer.Remaining(start + 20ms), Clock::duration::zero());
    EXPECT_EQ(pacer.Remaining(start + 21ms), 19ms) << "the schedule, not the lateness, sets the next";
    EXPECT_EQ(pacer.Remaining(start + 41ms), Clock::duration::zero()) << "a millisecond late";
    EXPECT_EQ(pacer.Remaining(start + 59ms), 1ms);
    // Far behind (a minimised window, a busy machine): count anew from now.
    EXPECT_EQ(pacer.Remaining(start + 500ms), Clock::duration::zero());
    EXPECT_EQ(pacer.Remaining(start + 501ms), 19ms);
}

TEST(FramePacer, ZeroIsUnpaced)
{
    FramePacer pacer(0);
    EXPECT_FALSE(pacer.Paced());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pacer.Remaining(Clock::time_point{}), Clock::duration::zero());
    EXPECT_TRUE(FramePacer(1000).Paced());
}

} // namespace

namespace {

// Pacing by the display follows its rate as the host reports it; a display
// that reports none (0, or Windows' 1) is taken as 60 Hz; P switches
// between the display's rate and unpaced, from whatever pace it started at.
TEST(Pacing, FollowsTheDisplayAndPSwitchesBetweenItAndUnpaced)
{
    const Clock::time_point start{};
    auto period = [&](Pacing& pacing) {
        pacing.Remaining(start);
        return pacing.Remaining(start + 1ns) + 1ns;
    };
    Pacing by_display(Pace::OfTheDisplay());
    for (const auto& [reported, hz] : {std::pair{0, 60}, {1, 60}, {75, 75}, {144, 144}}) {
        SCOPED_TRACE(reported);
        by_display.DisplayRateIs(reported);
        EXPECT_EQ(by_display.DisplayRate(), hz);
        EXPECT_EQ(period(by_display), FramePacer(hz).Period());
    }
    by_display.Toggle();
    EXPECT_FALSE(by_display.Paced());
    by_display.Toggle();
    EXPECT_TRUE(by_display.FollowsDisplay());
    EXPECT_EQ(period(by_display), FramePacer(144).Period());

    Pacing fixed(Pace::Every(20ms));
    fixed.DisplayRateIs(75);
    EXPECT_EQ(period(fixed), 20ms) << "a fixed pace ignores the display";
    fixed.Toggle();
    EXPECT_FALSE(fixed.Paced());
    fixed.Toggle();
    EXPECT_EQ(period(fixed), FramePacer(75).Period());

    EXPECT_FALSE(Pacing(Pace::Every(0ms)).Paced()) << "--delay 0";
    EXPECT_FALSE(Pacing(Pace::PerSecond(0)).Paced()) << "--fps 0";
}

// As XScreenSaver's hacks count them: frames over the last second, and the
// share of it not spent waiting.
TEST(FrameRateMeter, FramesASecondAndTheLoadOnceASecond)
{
    FrameRateMeter meter;
    const Clock::time_point start{};
    EXPECT_STREQ(meter.Text(), "FPS: ...");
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
