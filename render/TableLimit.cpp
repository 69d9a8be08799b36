/*
 * Finds by trial which frame sizes stay within the wave tables. Holds asks CheckFrame about each
 * phase and takes an exception as a no; LargestSizeThatHolds bisects on that answer. The advice
 * puts its result into words, and the two screen searches derive their first scale from it, so
 * that they skip scales that are too small. Each search passes one scratch row to its Holds calls.
 */
#include "TableLimit.h"

#include <cstdlib>
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "Synthesis.h"

namespace {

// Every phase must pass, so an empty list of phases lets any size hold. `row` is scratch space
// whose contents mean nothing to the caller.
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
    // Rounds to the nearest in whole numbers by adding half the divisor: 1920x1080 with a longer
    // side of 101 gives 220080 / 3840, so 57. Very long shapes would round to 0, hence the minimum
    // of 1.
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
    // The full size is tried first, so that `bad` is known to fail when the bisection starts.
    if (Holds(plasma, Along(width, height, bad), phases, row)) return Along(width, height, bad);
    // Throughout, `bad` fails and `good` holds, or is 0 while nothing has held yet. The loop ends
    // with the two adjacent, so `good` is then the largest.
    while (bad - good > 1) {
        const int middle = good + (bad - good) / 2;
        (Holds(plasma, Along(width, height, middle), phases, row) ? good : bad) = middle;
    }
    if (good == 0) return std::nullopt;
    return Along(width, height, good);
}

std::string TableLimitAdvice(const Plasma& plasma, int width, int height, std::span<const std::int16_t> phases,
                             std::optional<std::int16_t> one_phase)
{
    const auto largest = LargestSizeThatHolds(plasma, width, height, phases);
    if (!largest) return "";
    const auto words = [](FrameSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); };
    // Reduces the shape to its ratio: 1920x1080 is shown as 16:9.
    const int common = std::gcd(width, height);
    std::string advice = "at " + std::to_string(width / common) + ":" + std::to_string(height / common);
    if (one_phase) {
        // A size that holds at one phase may leave the tables at another, so
        // say the loop's too: it is what a run of frames needs.
        std::vector<std::int16_t> loop(static_cast<std::size_t>(PhaseCount));
        std::iota(loop.begin(), loop.end(), std::int16_t{0});
        const auto whole = LargestSizeThatHolds(plasma, width, height, loop);
        advice += " the wave tables hold phase " + std::to_string(*one_phase) + "'s frames up to " + words(*largest);
        if (whole) advice += " and the whole loop's up to " + words(*whole);
    } else {
        advice += " the wave tables hold frames up to " + words(*largest);
    }
    return advice + ", so make one that size or smaller and enlarge it with --scale N or --fit WxH";
}

std::optional<ScreenFrames> FramesForScreen(const Plasma& plasma, int width, int height, int block,
                                            std::span<const std::int16_t> phases)
{
    const auto largest = LargestSizeThatHolds(plasma, width, height, phases);
    if (!largest) return std::nullopt;
    std::vector<std::uint8_t> row;
    // Scales below the one the largest frame of this shape allows cannot hold.
    const int from = std::max(1, std::max(width / std::max(1, largest->width), height / std::max(1, largest->height)));
    // Scales rise, so the first that holds has the largest frames. For 1920x1080 with a largest
    // frame of 640x360 the search starts at 3; a block of 2 skips that, and 4 gives 480x270.
    for (int scale = from; scale <= width && scale <= height; ++scale) {
        if (scale % block || width % scale || height % scale) continue;
        const FrameSize frame{width / scale, height / scale};
        if (Holds(plasma, frame, phases, row)) return ScreenFrames{frame, scale};
    }
    return std::nullopt;
}

std::optional<FrameSize> NearestScreenThatFits(const Plasma& plasma, int width, int height, int block,
                                               std::span<const std::int16_t> phases)
{
    const auto largest = LargestSizeThatHolds(plasma, width, height, phases);
    if (!largest) return std::nullopt;
    std::vector<std::uint8_t> row;
    // Each scale from the least that could hold: the screen's sides rounded
    // to its multiples, the nearest of those whose frames hold.
    std::optional<FrameSize> best;
    long long best_distance = 0;
    int from = std::max(1, std::max(width / std::max(1, largest->width), height / std::max(1, largest->height)));
    // Rounds up to a multiple of the block, 3 to 4 for a block of 2, so that each step of the loop
    // stays on one.
    from = (from + block - 1) / block * block;
    for (int scale = from; scale <= from + 8 * block; scale += block) {
        // Rounds a side to the closest multiple of the scale, but at least one: 1000 at scale 48
        // gives 1008, and the candidate below it is 960.
        const auto nearest = [scale](int side) { return std::max(1, (side + scale / 2) / scale) * scale; };
        for (const int w : {nearest(width) - scale, nearest(width)}) // the smaller first, on a tie
            for (const int h : {nearest(height) - scale, nearest(height)}) {
                // The lower candidate can be 0, which would make an empty frame.
                if (w < scale || h < scale) continue;
                const long long distance = std::llabs(w - width) + std::llabs(h - height);
                // Comes before Holds to spare its cost for a screen that could not win; on equal
                // distance the earlier find stays.
                if (best && distance >= best_distance) continue;
                if (!Holds(plasma, {w / scale, h / scale}, phases, row)) continue;
                best = FrameSize{w, h};
                best_distance = distance;
            }
    }
    return best;
}
