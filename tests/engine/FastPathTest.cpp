// The fast loops must give the checked loop's bytes wherever they are used
// (the straightforward per-pixel one, and the render loop's, which makes its
// tails once and its column terms once a frame), and the proof that selects
// them must never admit a row that could fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Plasma.h"
#include "Synthesis.h"

namespace {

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

// Row y of a frame through both fast ways, each compared with the checked
// row: the same bytes, or the same error.
void ExpectRowMatches(FrameSynthesis& frame, std::int16_t phase, std::int16_t width, std::int16_t y,
                      const std::optional<std::string>& failure, const std::vector<std::uint8_t>& checked,
                      std::vector<std::uint8_t>& chosen)
{
    const std::function<void()> ways[] = {
        [&] { SynthesizeRow(Engine(), phase, width, y, chosen.data()); },
        [&] { frame.Row(y, chosen.data()); },
    };
    for (const auto& way : ways) {
        std::optional<std::string> chosen_failure;
        try {
            way();
        } catch (const std::exception& error) {
            chosen_failure = error.what();
        }
        ASSERT_EQ(chosen_failure, failure) << "row " << y << " at phase " << phase;
        if (!failure) {
            ASSERT_EQ(chosen, checked) << "row " << y << " at phase " << phase;
        }
    }
}

TEST_P(FastPath, MatchesTheCheckedLoopAtEveryPhase)
{
    const auto width = static_cast<std::int16_t>(GetParam().width);
    const auto height = static_cast<std::int16_t>(GetParam().height);
    std::vector<std::uint8_t> checked(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> chosen(static_cast<std::size_t>(width));
    FrameSynthesis frame(Engine(), width, height);
    long long proven_rows = 0;

    for (std::int16_t phase = 0; phase < PhaseCount; ++phase) {
        frame.BeginFrame(phase);
        for (std::int16_t y = 0; y < height; ++y) {
            const auto failure = CheckedRow(phase, width, y, checked);
            const bool proven = RowStaysInTables(phase, width, y);
            proven_rows += proven;
            ASSERT_FALSE(proven && failure) << "proven row " << y << " fails at phase " << phase;
            ExpectRowMatches(frame, phase, width, y, failure, checked, chosen);
            if (HasFatalFailure()) return;
        }
    }
    // Inside the limits every row must take the fast loop.
    if (width <= 1327 && height <= 1025 && width + height <= 1978) {
        EXPECT_EQ(proven_rows, static_cast<long long>(height) * PhaseCount);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FastPath,
                         testing::Values(Size{1, 1}, Size{601, 400}, Size{9, 7}, Size{1327, 1}, Size{1, 1025},
                                         Size{1327, 651}, Size{953, 1025}, Size{1328, 1}, Size{1, 1026},
                                         Size{1327, 652}, Size{954, 1025}),
                         Name);

// Sizes and phases drawn at random across the limits and past them, with a
// fixed seed so that a failure can be run again. Each draw checks the rows
// where the proof changes its mind, the first and last rows and a few
// others: where an off-by-one in the proof would show.
TEST(FastPathRandom, MatchesTheCheckedLoopAcrossAndPastTheLimits)
{
    constexpr unsigned Seed = 20261218;
    std::mt19937 random(Seed);
    // Half the draws near the limits (1327 wide, 1025 tall, 1978 together).
    std::uniform_int_distribution<int> anywhere(1, 2400), close_by(-40, 40), phases(0, PhaseCount - 1), pick(0, 3);
    std::vector<std::uint8_t> checked, chosen;
    for (int draw = 0; draw < 3000; ++draw) {
        int width = anywhere(random), height = anywhere(random);
        switch (pick(random)) {
        case 0:
            width = 1327 + close_by(random);
            break;
        case 1:
            height = 1025 + close_by(random);
            break;
        case 2:
            height = std::max(1, 1978 - width + close_by(random));
            break;
        default:
            break;
        }
        const auto w = static_cast<std::int16_t>(width);
        const auto phase = static_cast<std::int16_t>(phases(random));
        SCOPED_TRACE(testing::Message() << "seed " << Seed << ", draw " << draw << ": " << width << "x" << height
                                        << " at phase " << phase);
        checked.resize(static_cast<std::size_t>(width));
        chosen.resize(static_cast<std::size_t>(width));

        std::vector<int> rows{0, height - 1};
        for (int y = 1; y < height; ++y)
            if (RowStaysInTables(phase, w, static_cast<std::int16_t>(y)) !=
                RowStaysInTables(phase, w, static_cast<std::int16_t>(y - 1)))
                rows.insert(rows.end(), {y - 1, y});
        std::uniform_int_distribution<int> any_row(0, height - 1);
        for (int i = 0; i < 4; ++i) rows.push_back(any_row(random));

        FrameSynthesis frame(Engine(), w, static_cast<std::int16_t>(height));
        frame.BeginFrame(phase);
        for (const int row : rows) {
            const auto y = static_cast<std::int16_t>(row);
            const auto failure = CheckedRow(phase, w, y, checked);
            ASSERT_FALSE(RowStaysInTables(phase, w, y) && failure) << "proven row " << row << " fails";
            ExpectRowMatches(frame, phase, w, y, failure, checked, chosen);
            if (HasFatalFailure()) return;
        }
    }
}

} // namespace
