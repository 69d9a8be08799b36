// The unchecked loop must give the checked loop's bytes wherever it is used,
// and the proof that selects it must never admit a row that could fail.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Plasma.h"
#include "Synthesis.h"

namespace {

// Runs each window size through the checked loop and through SynthesizeRow, at every phase and
// row, and compares the outcomes. CheckedRow reduces the reference loop to bytes in a buffer or an
// error text, and SynthesizeRow must give the same. RowStaysInTables is asked alongside, so
// accepting a row that the checked loop rejects fails the test.
const Plasma& Engine()
{
    static const Plasma plasma;
    return plasma;
}

struct Size {
    int width, height;
};

void PrintTo(const Size& size, std::ostream* out)
{
    *out << size.width << "x" << size.height;
}

// GoogleTest takes only letters, digits and underscores here, and each name must be unique: 601 by
// 400 gives "601x400".
std::string Name(const testing::TestParamInfo<Size>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// What a row of the checked loop gives: its bytes, or the error's text.
std::optional<std::string> CheckedRow(std::int16_t phase, std::int16_t width, std::int16_t y,
                                      std::vector<std::uint8_t>& row)
{
    try {
        SynthesizeRowChecked(Engine(), phase, width, y, row.data());
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

class FastPath : public testing::TestWithParam<Size> {};

TEST_P(FastPath, MatchesTheCheckedLoopAtEveryPhase)
{
    const auto width = static_cast<std::int16_t>(GetParam().width);
    const auto height = static_cast<std::int16_t>(GetParam().height);
    std::vector<std::uint8_t> checked(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> chosen(static_cast<std::size_t>(width));
    long long proven_rows = 0;

    for (std::int16_t phase = 0; phase < PhaseCount; ++phase) {
        for (std::int16_t y = 0; y < height; ++y) {
            const auto failure = CheckedRow(phase, width, y, checked);
            const bool proven = RowStaysInTables(phase, width, y);
            // A bool adds 0 or 1, so this counts the proven rows over all phases.
            proven_rows += proven;
            ASSERT_FALSE(proven && failure) << "proven row " << y << " fails at phase " << phase;
            if (failure) {
                try {
                    SynthesizeRow(Engine(), phase, width, y, chosen.data());
                    // FAIL records the failure and returns, so the catch below sees only what
                    // SynthesizeRow throws.
                    FAIL() << "row " << y << " at phase " << phase << " should fail";
                } catch (const std::exception& error) {
                    ASSERT_EQ(error.what(), *failure);
                }
            } else {
                SynthesizeRow(Engine(), phase, width, y, chosen.data());
                ASSERT_EQ(chosen, checked) << "row " << y << " at phase " << phase;
            }
        }
    }
    // Inside the limits every row must take the fast loop.
    if (width <= 1327 && height <= 1025 && width + height <= 1978) {
        EXPECT_EQ(proven_rows, static_cast<long long>(height) * PhaseCount);
    }
}

// Pairs straddle each limit: 1327x651 and 953x1025 both sum to 1978, while 1327x652 and 954x1025
// reach 1979.
INSTANTIATE_TEST_SUITE_P(Sizes, FastPath,
                         testing::Values(Size{1, 1}, Size{601, 400}, Size{1327, 1}, Size{1, 1025},
                                         Size{1327, 651}, Size{953, 1025}, Size{1328, 1}, Size{1, 1026},
                                         Size{1327, 652}, Size{954, 1025}),
                         Name);

} // namespace
