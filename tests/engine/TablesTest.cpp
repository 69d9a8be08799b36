/*
 * Checks what an engine holds as soon as it is constructed: three wave tables, a palette of 256
 * colours and a cleared running flag. The table and palette tests read one shared constant engine,
 * so they depend on no order. Waves are read through WaveAt, which tests the index, except where
 * the extremes are sought over the raw arrays. The palette is checked first as colours and then as
 * bytes, because the render loop hands it to the system as one block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Plasma.h"

namespace {

const Plasma& Engine()
{
    // Built at the first call and kept until the program ends, so references to its tables stay
    // valid in every test.
    static const Plasma plasma;
    return plasma;
}

struct WaveCase {
    int index;
    int a, b, c;
};

TEST(WaveTables, ReferenceValues)
{
    const WaveCase cases[] = {
        {-1024, 67, 144, 37}, {-1, -2, -8, -4},  {0, 0, 0, 0},        {1, 2, 8, 4},
        {10, 21, 76, 40},     {100, 77, 8, -28}, {500, -96, 61, -65}, {2048, 97, 182, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(WaveAt(Engine().TableA(), c.index), c.a);
        EXPECT_EQ(WaveAt(Engine().TableB(), c.index), c.b);
        EXPECT_EQ(WaveAt(Engine().TableC(), c.index), c.c);
    }
}

// The fast path's proof relies on these bounds, so they must be the tables'
// real extremes and not merely upper limits.
TEST(WaveTables, ExtremesAreTheAmplitudes)
{
    const struct {
        // A reference keeps the array type, which std::begin and std::end need, and avoids copying
        // the table.
        const Plasma::WaveTable& table;
        int amplitude;
    } tables[] = {{Engine().TableA(), Plasma::AmplitudeA},
                  {Engine().TableB(), Plasma::AmplitudeB},
                  {Engine().TableC(), Plasma::AmplitudeC}};
    EXPECT_EQ(Plasma::AmplitudeA, 97);
    EXPECT_EQ(Plasma::AmplitudeB, 200);
    EXPECT_EQ(Plasma::AmplitudeC, 72);
    for (const auto& t : tables) {
        const auto [low, high] = std::minmax_element(std::begin(t.table), std::end(t.table));
        EXPECT_EQ(*low, -t.amplitude);
        EXPECT_EQ(*high, t.amplitude);
    }
}

TEST(WaveTables, LookupOutsideTheTablesIsAnError)
{
    // One step past each end, then the limits of a 16-bit integer. Each table is tried, so none
    // can be read without the check.
    for (const int index : {Plasma::WaveLow - 1, Plasma::WaveHigh + 1, -32768, 32767}) {
        for (const auto* table : {&Engine().TableA(), &Engine().TableB(), &Engine().TableC()}) {
            try {
                WaveAt(*table, index);
                ADD_FAILURE() << "index " << index << " was read";
            } catch (const std::out_of_range& error) {
                EXPECT_STREQ(error.what(), "Subscript out of range");
            }
        }
    }
    EXPECT_NO_THROW(WaveAt(Engine().TableA(), Plasma::WaveLow));
    EXPECT_NO_THROW(WaveAt(Engine().TableA(), Plasma::WaveHigh));
}

struct ColourCase {
    int entry;
    int red, green, blue;
};

TEST(Palette, RampsAtTheirEnds)
{
    // The values move in steps of four: entry 63 has 4 * 63 = 252 in red and blue. From 64 on red
    // is 255 while green rises and blue falls, as in entry 65 with 4 and 248. Green is back at 0
    // by 191, and red falls from 252 at 192 to 0 at 255.
    const ColourCase cases[] = {
        {0, 0, 0, 0},       {1, 4, 0, 4},       {63, 252, 0, 252}, {64, 255, 0, 252}, {65, 255, 4, 248},
        {127, 255, 252, 0}, {128, 255, 252, 0}, {191, 255, 0, 0},  {192, 252, 0, 0},  {255, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const RGBQUAD& colour = Engine().Colours()[c.entry];
        EXPECT_EQ(colour.rgbRed, c.red);
        EXPECT_EQ(colour.rgbGreen, c.green);
        EXPECT_EQ(colour.rgbBlue, c.blue);
    }
    for (const RGBQUAD& colour : Engine().Colours()) EXPECT_EQ(colour.rgbReserved, 0);
}

TEST(Palette, IsOneBlockInDeviceOrder)
{
    static_assert(sizeof(Plasma::ColourTable) == 1024);
    unsigned char bytes[1024];
    std::memcpy(bytes, &Engine().Colours()[0], sizeof bytes);
    const unsigned char entry64[] = {252, 0, 255, 0}; // blue, green, red, reserved
    // Four bytes an entry puts entry 64 at byte 256.
    EXPECT_EQ(0, std::memcmp(bytes + 64 * 4, entry64, 4));
    const unsigned char entry1[] = {4, 0, 4, 0};
    EXPECT_EQ(0, std::memcmp(bytes + 1 * 4, entry1, 4));
}

TEST(Plasma, StartsNotRunning)
{
    EXPECT_FALSE(Plasma().IsRunning());
}

} // namespace
