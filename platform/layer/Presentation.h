// A picture of a fixed logical size shown on a device of any size: at the
// largest scale that fits with the aspect ratio kept, centred, black around
// it. Each device pixel shows the logical pixel under its centre (nearest
// neighbour), so an integer scale is exact, and a device of the logical
// size shows the picture pixel for pixel.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PixelTarget.h"
#include "Placement.h"
#include "RowExpansion.h"
#include "ScaledPicture.h"

namespace gdi {

class Presentation {
public:
    // Draws the logical rectangle (x, y, width, height) onto the device, laid
    // out as `picture` (for the device's size) says.
    // row(ly, x, count, out) puts logical row ly's pixels x .. x+count-1 as
    // 32-bit values into out, clipped: it returns how many it put there.
    // Memory is taken only when the device's size changes.
    template <class RowSource>
    void Draw(const PixelTarget& device, const ScaledPicture& picture, int x, int y, int width, int height,
              RowSource&& row);

private:
    void Plan(const ScaledPicture& picture);
    static void ClearAround(const PixelTarget& device, const ScaledPicture& picture);
    // A target drawn into in turn with others (the images of a present that
    // does not wait) is cleared around once, not each time it comes round.
    bool ClearedAround(const std::uint8_t* row0);

    int device_width_ = -1, device_height_ = -1;   // the size planned for
    std::array<const std::uint8_t*, 4> cleared_{}; // the targets cleared around, for this size
    std::size_t next_cleared_ = 0;
    RowExpansion expansion_; // whole logical rows across the picture
    std::vector<std::uint32_t> logical_row_;
};

template <class RowSource>
void Presentation::Draw(const PixelTarget& device, const ScaledPicture& picture, int x, int y, int width, int height,
                        RowSource&& row)
{
    if (picture.device_width != device_width_ || picture.device_height != device_height_) Plan(picture);
    if (!device.rows_once && !ClearedAround(device.row0)) ClearAround(device, picture);
    // Logical pixels outside the picture do not exist.
    const int logical_width = picture.logical_width, logical_height = picture.logical_height;
    const int left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
    const int right = x + width > logical_width ? logical_width : x + width;
    const int bottom = y + height > logical_height ? logical_height : y + height;
    if (left >= right || top >= bottom) return;
    const Placement& at = picture.at;

    int shown_row = -1; // the logical row the device row above shows
    for (int r = 0; r < at.height; ++r) {
        const int logical = picture.rows[static_cast<std::size_t>(r)];
        if (device.rows_once && logical == shown_row) continue; // the target repeats it
        auto* to = device.rows_once ? reinterpret_cast<std::uint32_t*>(device.row0 + logical * device.pitch)
                                    : reinterpret_cast<std::uint32_t*>(device.row0 + (at.y + r) * device.pitch) + at.x;
        if (logical < top || logical >= bottom) {
            shown_row = -1;
            continue;
        }
        if (logical == shown_row) { // the same logical row again: the device row above, as it is
            std::memcpy(to, reinterpret_cast<const std::uint8_t*>(to) - device.pitch,
                        static_cast<std::size_t>(at.width) * 4);
            continue;
        }
        const int got = row(logical, left, right - left, logical_row_.data());
        shown_row = logical;
        const std::uint32_t* from = logical_row_.data();
        const int* under = picture.columns.data();
        if (left == 0 && got == logical_width) { // the whole row, as the render loop draws it
            expansion_.Expand(from, to, device.rows_once);
            continue;
        }
        for (int c = 0; c < at.width; ++c) {
            const int column = under[c] - left;
            if (column >= 0 && column < got) to[c] = from[column];
        }
    }
    if (device.rows_once) RowExpansion::Streamed();
}

} // namespace gdi
