/*
 * Lays the picture out once, at construction: the fit comes first, the column and row maps follow
 * from its size, and the runs from the row map.
 */
#include "ScaledPicture.h"

namespace gdi {

ScaledPicture::ScaledPicture(int logical_w, int logical_h, int device_w, int device_h)
    : logical_width(logical_w), logical_height(logical_h), device_width(device_w), device_height(device_h),
      at(Fit(logical_w, logical_h, device_w, device_h))
{
    // Indexed from the picture's own edge, not the device's: add at.x or at.y for the device
    // pixel.
    const auto under = [](int device_extent, int logical_extent, std::vector<int>& map) {
        map.resize(static_cast<std::size_t>(device_extent));
        for (int i = 0; i < device_extent; ++i)
            map[static_cast<std::size_t>(i)] = LogicalUnder(i, logical_extent, device_extent);
    };
    under(at.width, logical_width, columns);
    under(at.height, logical_height, rows);

    // A repeated or skipped logical row ends a run: rows 0 0 1 1 2 give {0,0,1}, {1,0,2}, {3,1,2}.
    for (int r = 0; r < at.height;) {
        const int logical = rows[static_cast<std::size_t>(r)];
        int count = 1;
        while (r + count < at.height &&
               rows[static_cast<std::size_t>(r) + static_cast<std::size_t>(count)] == logical + count)
            ++count;
        runs.push_back({r, logical, count});
        r += count;
    }

    const auto bar = [&](int x, int y, int width, int height) {
        if (width > 0 && height > 0) bars.push_back({x, y, width, height});
    };
    const int right = at.x + at.width, bottom = at.y + at.height;
    // Top and bottom bars take the corners, so none overlap.
    bar(0, 0, device_width, at.y);
    bar(0, bottom, device_width, device_height - bottom);
    bar(0, at.y, at.x, at.height);
    bar(right, at.y, device_width - right, at.height);
}

} // namespace gdi
