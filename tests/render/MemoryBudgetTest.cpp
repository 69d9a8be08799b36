// What the renderer reads of the memory it may use.
#include <gtest/gtest.h>

#include "MemoryBudget.h"

namespace {

TEST(MemoryBudget, ACgroupsLimitIsReadAsBytesOrNone)
{
    const struct {
        const char* memory_max;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"max\n", std::nullopt},
        {"1073741824\n", std::uint64_t{1} << 30},
        {"0\n", 0},
        {"9223372036854771712\n", std::nullopt}, // cgroup v1's "no limit"
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"-5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CgroupMemoryMax(c.memory_max), c.bytes) << '"' << c.memory_max << '"';
}

TEST(MemoryBudget, MemAvailableIsReadInBytes)
{
    EXPECT_EQ(MemAvailable("MemTotal:       24678056 kB\nMemFree:        20581700 kB\n"
                           "MemAvailable:   21997120 kB\nBuffers:          123 kB\n"),
              std::uint64_t{21997120} * 1024);
    EXPECT_EQ(MemAvailable("MemTotal:       24678056 kB\n"), std::nullopt) << "kernels before 3.14";
}

} // namespace
