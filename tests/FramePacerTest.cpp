// The frame rate's arithmetic, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include "FramePacer.h"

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
