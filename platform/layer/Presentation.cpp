#include "Presentation.h"

#include <algorithm>

namespace gdi {

void Presentation::Place(const PixelTarget& device)
{
    device_width_ = device.width;
    device_height_ = device.height;
    cleared_.fill(nullptr); // each to be cleared around again
    at_ = Fit(logical_width_, logical_height_, device.width, device.height);
    auto under = [](int device_extent, int logical_extent, std::vector<int>& map) {
        map.resize(static_cast<std::size_t>(device_extent));
        for (int i = 0; i < device_extent; ++i)
            map[static_cast<std::size_t>(i)] = LogicalUnder(i, logical_extent, device_extent);
    };
    under(at_.width, logical_width_, columns_);
    under(at_.height, logical_height_, rows_);
    expansion_.Plan(columns_, logical_width_);
    logical_row_.resize(static_cast<std::size_t>(logical_width_));
}

bool Presentation::ClearedAround(const std::uint8_t* row0)
{
    for (const auto* cleared : cleared_)
        if (cleared == row0) return true;
    cleared_[next_cleared_] = row0;
    next_cleared_ = (next_cleared_ + 1) % cleared_.size();
    return false;
}

void Presentation::ClearAround(const PixelTarget& device) const
{
    for (int r = 0; r < device.height; ++r) {
        auto* row = reinterpret_cast<std::uint32_t*>(device.row0 + r * device.pitch);
        if (r < at_.y || r >= at_.y + at_.height) {
            std::fill(row, row + device.width, 0u);
            continue;
        }
        std::fill(row, row + at_.x, 0u);
        std::fill(row + at_.x + at_.width, row + device.width, 0u);
    }
}

} // namespace gdi
