// What the renderer reads of the memory it may use.
#include <gtest/gtest.h>

#include "MemoryBudget.h"

namespace {

// Checks how the renderer turns the system's memory texts into byte counts, and how it picks its
// budget from such counts. CgroupMemoryMax and MemAvailable give nullopt for text without a usable
// figure, which keeps "no limit" apart from a real limit of 0. ResidentRoom works on plain
// numbers, where 0 stands for "not asked" or "not known".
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
    // The lines before MemAvailable must not be taken for it. 21997120 kB is 22525050880 bytes,
    // too many for 32 bits.
    EXPECT_EQ(MemAvailable("MemTotal:       24678056 kB\nMemFree:        20581700 kB\n"
                           "MemAvailable:   21997120 kB\nBuffers:          123 kB\n"),
              std::uint64_t{21997120} * 1024);
    EXPECT_EQ(MemAvailable("MemTotal:       24678056 kB\n"), std::nullopt) << "kernels before 3.14";
}

// Unasked, half what is available, no more than 4 GB; asked, what
// --memory says, no more than is available.
TEST(MemoryBudget, TheBudgetIsHalfWhatIsAvailableUnlessAsked)
{
    constexpr std::uint64_t GB = std::uint64_t{1} << 30;
    // Unasked, 6 GB gives 3, and 21 GB would give 10.5 but stops at 4. An available of 0 sets no
    // bound.
    const struct {
        std::uint64_t asked, available, resident;
        const char* why;
    } cases[] = {
        {0, 6 * GB, 3 * GB, "half the memory available"},
        {0, 21 * GB, 4 * GB, "4 GB unless --memory says more"},
        {0, 0, 4 * GB, "4 GB unless --memory says more"},
        {16 * GB, 21 * GB, 16 * GB, "as --memory asks"},
        {GB, 0, GB, "as --memory asks"},
        {32 * GB, 21 * GB, 21 * GB, "the memory available"},
    };
    for (const auto& c : cases) {
        const MemoryRoom room = ResidentRoom(c.asked, c.available);
        EXPECT_EQ(room.resident, c.resident) << c.asked << " " << c.available;
        EXPECT_EQ(room.resident_why, c.why) << c.asked << " " << c.available;
    }
}

} // namespace
