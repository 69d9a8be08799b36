// What pacing means to the screen savers' tests, the daemon's and Windows'.
#pragma once

#include <gtest/gtest.h>

namespace end_to_end {

// What pacing means, as a busy machine can still show it: frames no faster
// than the schedule (none early: it never hurries), and no slower than a
// good share of it. A loaded machine delivers fewer frames, never more, so
// the rate itself is held only from above.
inline void ExpectPacedAt(double presented, double asked, const char* what)
{
    EXPECT_LE(presented, asked * 1.1) << what << ": frames came early";
    EXPECT_GE(presented, asked * 0.6) << what << ": far fewer frames than the pace";
}

} // namespace end_to_end
