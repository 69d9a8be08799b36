// What a window target hands the layer to draw into.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gdi {

// Pixels of 32 bits in memory order blue, green, red, unused (or, for a
// target that says so, red, green, blue, opaque, as a canvas takes them);
// `pitch` bytes from one row to the next (negative for rows stored
// bottom-up).
struct PixelTarget {
    std::uint8_t* row0 = nullptr;
    std::ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    bool red_first = false;
    // For a scaled picture, a target that repeats rows itself: width ×
    // height is the device's size, but the pixels hold each logical row
    // once, expanded across the picture's width (row l at row0 + l ×
    // pitch, from column 0), and the target puts them in place.
    bool rows_once = false;
    // The fourth byte 0xFF rather than 0, for a display that reads it as
    // alpha whatever the format says (weston does).
    bool opaque = false;

    std::uint32_t FourthByte() const { return opaque || red_first ? 0xFF000000u : 0u; }
};

} // namespace gdi
