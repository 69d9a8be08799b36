// Where the picture lands: on one device, and on each monitor of a desktop
// for the Windows screen saver, whatever the monitors' sizes and places.
#include <gtest/gtest.h>

#include "Placement.h"

#include <ostream>

inline void PrintTo(const Placement& at, std::ostream* out)
{
    *out << at.width << "x" << at.height << " at " << at.x << "," << at.y;
}

namespace {

TEST(FitOnEach, EveryMonitorGetsTheFrameFittedAndCentred)
{
    const struct {
        const char* layout;
        std::vector<Placement> monitors; // x, y, width, height on the desktop
        Placement virtual_screen;
        std::vector<Placement> copies; // in the window over the virtual screen
    } cases[] = {
        {"one 1920x1080", {{0, 0, 1920, 1080}}, {0, 0, 1920, 1080}, {{149, 0, 1622, 1080}}},
        {"one of the frame's size", {{0, 0, 601, 400}}, {0, 0, 601, 400}, {{0, 0, 601, 400}}},
        {"1920x1080, then 1280x1024 to its right",
         {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
         {0, 0, 3200, 1080},
         {{149, 0, 1622, 1080}, {1920, 86, 1280, 851}}},
        {"1280x1024 to the left of the primary, at negative x",
         {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}},
         {-1280, 0, 3200, 1080},
         {{1280 + 149, 0, 1622, 1080}, {0, 86, 1280, 851}}},
        {"1024x768 above a 1202x800, offset",
         {{0, 0, 1202, 800}, {100, -768, 1024, 768}},
         {0, -768, 1202, 1568},
         {{0, 768, 1202, 800}, {100, 43, 1024, 681}}},
        {"a portrait 1080x1920 beside a 2x 1202x800",
         {{0, 0, 1202, 800}, {1202, 0, 1080, 1920}},
         {0, 0, 2282, 1920},
         {{0, 0, 1202, 800}, {1202, 601, 1080, 718}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(FitOnEach(601, 400, c.monitors, c.virtual_screen), c.copies);
    }
}

} // namespace
