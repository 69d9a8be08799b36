#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "Plasma.h"
#include "Synthesis.h"

namespace {

const Plasma& Engine()
{
    static const Plasma plasma;
    return plasma;
}

std::vector<std::uint8_t> Frame(int phase, int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    SynthesizeFrame(Engine(), static_cast<std::int16_t>(phase), static_cast<std::int16_t>(width),
                    static_cast<std::int16_t>(height), pixels.data());
    return pixels;
}

TEST(Synthesis, WorkedPixelsThroughTheTables)
{
    // (0, 0) and (1, 0) at phase 1, step by step through the nested look-ups.
    // NOLINTBEGIN(readability-identifier-naming): the formula's own waves
    auto A = [](int i) { return WaveAt(Engine().TableA(), i); };
    auto B = [](int i) { return WaveAt(Engine().TableB(), i); };
    auto C = [](int i) { return WaveAt(Engine().TableC(), i); };
    // NOLINTEND(readability-identifier-naming)
    const int p = 1, y = 0;
    const int r = (p - y) + (A(y + p) + y);
    EXPECT_EQ(r, 3);
    struct {
        int x, u, v, s, t, sum, index;
    } const cases[] = {{0, 9, 36, 171, 59, 67, 67}, {1, 19, 65, 73, -97, -81, 175}};
    for (const auto& c : cases) {
        const int u = B(c.x + p) + A(c.x - p) + r;
        const int v = C(u);
        const int s = B(c.x + y + v);
        const int t = A(y - s);
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(B(c.x + p - y) + t, c.sum);
        EXPECT_EQ(Frame(p, 601, 400)[static_cast<std::size_t>(c.x)], c.index);
    }
}

TEST(Synthesis, ReferencePixels)
{
    struct {
        int phase, x, y, index;
    } const cases[] = {
        {1, 0, 0, 67}, {1, 1, 0, 175},   {1, 0, 1, 37},    {1, 300, 200, 170},   {1, 600, 399, 191},
        {0, 0, 0, 0},  {0, 0, 399, 179}, {722, 0, 0, 223}, {722, 600, 399, 157},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " (" << c.x << ", " << c.y << ")");
        EXPECT_EQ(Frame(c.phase, 601, 400)[static_cast<std::size_t>(c.y) * 601 + c.x], c.index);
    }
}

// The top-left 8 × 4 corner at phases 1 and 2; a frame of exactly that size
// is the same corner, since no pixel depends on the frame's size.
const std::uint8_t Corner[2][4][8] = {
    {{67, 175, 197, 209, 80, 79, 40, 156},
     {37, 172, 190, 236, 7, 8, 69, 147},
     {226, 176, 176, 11, 190, 226, 85, 137},
     {154, 183, 159, 57, 22, 224, 105, 106}},
    {{181, 197, 204, 89, 140, 15, 158, 152},
     {167, 190, 221, 37, 69, 31, 150, 110},
     {172, 173, 20, 186, 233, 78, 140, 42},
     {178, 161, 45, 228, 216, 92, 119, 251}},
};

TEST(Synthesis, TopLeftCorner)
{
    for (int phase = 1; phase <= 2; ++phase) {
        const auto small = Frame(phase, 8, 4);
        const auto large = Frame(phase, 601, 400);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                SCOPED_TRACE(testing::Message() << "phase " << phase << " (" << x << ", " << y << ")");
                EXPECT_EQ(small[static_cast<std::size_t>(y) * 8 + x], Corner[phase - 1][y][x]);
                EXPECT_EQ(large[static_cast<std::size_t>(y) * 601 + x], Corner[phase - 1][y][x]);
            }
        }
    }
}

TEST(Synthesis, PhaseAdvancesModulo723)
{
    EXPECT_EQ(NextPhase(0), 1);
    EXPECT_EQ(NextPhase(721), 722);
    EXPECT_EQ(NextPhase(722), 0);
    std::int16_t counter = 0;
    for (int frame = 1; frame <= 2 * PhaseCount + 1; ++frame) {
        counter = NextPhase(counter);
        ASSERT_EQ(counter, frame % PhaseCount) << "frame " << frame;
    }
}

// The frame number (1 = phase 1, …, 723 = phase 0) of the first frame of a
// run that fails, or 0 when a whole cycle computes.
int FirstFailingFrame(int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    std::int16_t phase = 0;
    for (int frame = 1; frame <= PhaseCount; ++frame) {
        phase = NextPhase(phase);
        try {
            SynthesizeFrame(Engine(), phase, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height),
                            pixels.data());
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "Subscript out of range");
            return frame;
        }
    }
    return 0;
}

TEST(Synthesis, FirstFailingFrameAtTheLimits)
{
    struct {
        int width, height, frame;
    } const cases[] = {
        {1328, 1, 722}, // x + p = 2049 at x = 1327, phase 722
        {1, 1026, 723}, // x + p - y = -1025 at y = 1025, phase 0
        {1327, 1, 0},
        {1, 1025, 0},
        {601, 400, 0},
        {1327, 651, 0}, // w + h at its limit
        {953, 1025, 0},
        // Past the sum limit only x + y + v can leave its table, and only
        // where the wave values carry it there.
        {1327, 652, 50},
        {954, 1025, 72},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstFailingFrame(c.width, c.height), c.frame) << c.width << "x" << c.height;
    }
}

} // namespace
