// The renderer's default number of jobs: the processors this process may
// run on, as its affinity and its cgroup's quota allow, not the machine's.
#include <gtest/gtest.h>

#include "Processors.h"

#if !defined(_WIN32)
#include <sched.h>
#endif

namespace {

TEST(Processors, AQuotaIsTheProcessorsItKeepsBusyRoundedUp)
{
    const struct {
        const char* cpu_max;
        int processors;
    } cases[] = {
        {"max 100000", 0},
        {"100000 100000", 1},
        {"150000 100000", 2},
        {"200000 100000", 2},
        {"50000 100000", 1},
        {"1600000 100000", 16},
        {"", 0},
        {"garbage", 0},
        {"100000 0", 0},
        {"-1 100000", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessorsOfQuota(c.cpu_max), c.processors) << '"' << c.cpu_max << '"';
}

#if !defined(_WIN32)
// As under taskset: a process let run on one processor counts one.
TEST(Processors, TheAffinityIsCounted)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_LE(ProcessorsForThisProcess(), CPU_COUNT(&before));
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(ProcessorsForThisProcess(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}
#endif

} // namespace
