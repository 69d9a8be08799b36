#include "TableLimit.h"

#include <numeric>
#include <stdexcept>
#include <vector>

#include "Synthesis.h"

namespace {

bool Holds(const Plasma& plasma, FrameSize size, std::span<const std::int16_t> phases, std::vector<std::uint8_t>& row)
{
    row.resize(static_cast<std::size_t>(size.width));
    try {
        for (const auto phase : phases)
            CheckFrame(plasma, phase, static_cast<std::int16_t>(size.width), static_cast<std::int16_t>(size.height),
                       row.data());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The size whose longer side is `longer`, the shorter in proportion.
FrameSize Along(int width, int height, int longer)
{
    const bool wide = width >= height;
    const long long big = wide ? width : height, small = wide ? height : width;
    int shorter = static_cast<int>((2LL * longer * small + big) / (2 * big));
    if (shorter < 1) shorter = 1;
    return wide ? FrameSize{longer, shorter} : FrameSize{shorter, longer};
}

} // namespace

std::optional<FrameSize> LargestSizeThatHolds(const Plasma& plasma, int width, int height,
                                              std::span<const std::int16_t> phases)
{
    std::vector<std::uint8_t> row;
    // Bisect the longer side: holding only ever stops as it grows.
    int good = 0, bad = width >= height ? width : height;
    if (Holds(plasma, Along(width, height, bad), phases, row)) return Along(width, height, bad);
    while (bad - good > 1) {
        const int middle = good + (bad - good) / 2;
        (Holds(plasma, Along(width, height, middle), phases, row) ? good : bad) = middle;
    }
    if (good == 0) return std::nullopt;
    return Along(width, height, good);
}

std::string TableLimitAdvice(const Plasma& plasma, int width, int height, std::span<const std::int16_t> phases)
{
    const auto largest = LargestSizeThatHolds(plasma, width, height, phases);
    if (!largest) return "";
    const int common = std::gcd(width, height);
    return "at " + std::to_string(width / common) + ":" + std::to_string(height / common) +
           " the wave tables hold frames up to " + std::to_string(largest->width) + "x" +
           std::to_string(largest->height) +
           ", so make one that size or smaller and enlarge it with --scale N or --fit WxH";
}
