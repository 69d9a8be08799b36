/*
 * Keeps what Draw reuses between calls: a plan for one device size, made anew when that size
 * changes, and a short list of the targets whose bars are already filled.
 */
#include "Presentation.h"

#include <algorithm>

namespace gdi {

void Presentation::Plan(const ScaledPicture& picture)
{
    device_width_ = picture.device_width;
    device_height_ = picture.device_height;
    cleared_.fill(nullptr); // each to be cleared around again
    expansion_.Plan(picture.columns, picture.logical_width);
    logical_row_.resize(static_cast<std::size_t>(picture.logical_width));
}

bool Presentation::ClearedAround(const std::uint8_t* row0)
{
    for (const auto* cleared : cleared_)
        if (cleared == row0) return true;
    // The slots are reused in turn, 0, 1, 2, 3, then 0 again, so a fifth address displaces the
    // oldest.
    cleared_[next_cleared_] = row0;
    next_cleared_ = (next_cleared_ + 1) % cleared_.size();
    return false;
}

void Presentation::ClearAround(const PixelTarget& device, const ScaledPicture& picture)
{
    for (const Placement& bar : picture.bars)
        for (int r = bar.y; r < bar.y + bar.height; ++r) {
            auto* row = reinterpret_cast<std::uint32_t*>(device.row0 + r * device.pitch) + bar.x;
            std::fill(row, row + bar.width, device.opaque ? device.FourthByte() : 0u);
        }
}

} // namespace gdi
