// Where a picture of a logical size lands on a device of any size, for
// every platform: the largest scale that fits with the aspect ratio kept,
// centred. A device of the logical size shows it at scale 1.
#pragma once

#include <span>
#include <vector>

struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Placement&) const = default;
};

inline Placement Fit(int logical_width, int logical_height, int device_width, int device_height)
{
    if (logical_width < 1 || logical_height < 1 || device_width < 1 || device_height < 1) return {};
    // The scale is the smaller of the two ratios; compared across, exactly.
    const long long across = static_cast<long long>(device_width) * logical_height;
    const long long down = static_cast<long long>(device_height) * logical_width;
    Placement at;
    if (across <= down) { // the width decides
        at.width = device_width;
        at.height = static_cast<int>(across / logical_width);
    } else {
        at.height = device_height;
        at.width = static_cast<int>(down / logical_height);
    }
    at.x = (device_width - at.width) / 2;
    at.y = (device_height - at.height) / 2;
    return at;
}

// The logical pixel a device pixel shows when `logical` pixels are drawn
// across `device` ones: the one under the device pixel's centre. Device
// pixel i's centre, i + 1/2, lies over logical pixel
// floor((2i + 1) × logical / (2 × device)), so a whole-number scale repeats
// each logical pixel exactly.
inline int LogicalUnder(int i, int logical, int device)
{
    return static_cast<int>((2LL * i + 1) * logical / (2LL * device));
}

// The whole-number scale a window of this size is shown at on a screen of
// `dpi` dots per inch, 96 being 100%: 2 from 192, 3 from 288, and so on, so
// that each frame pixel is a square of screen pixels; but never larger than
// fits in the room there is, and never below 1.
inline int WholeScale(int dpi, int width, int height, int room_width, int room_height)
{
    constexpr int Standard = 96;
    if (width < 1 || height < 1) return 1;
    int scale = dpi / Standard;
    while (scale > 1 && (1LL * width * scale > room_width || 1LL * height * scale > room_height)) --scale;
    return scale > 1 ? scale : 1;
}

// Where the picture lands on each monitor of a desktop, fitted to each as
// Fit fits it, in the coordinates of a window that covers them all (the
// virtual screen, whose top-left corner is the window's 0, 0).
inline std::vector<Placement> FitOnEach(int logical_width, int logical_height, std::span<const Placement> monitors,
                                        const Placement& virtual_screen)
{
    std::vector<Placement> copies;
    for (const auto& monitor : monitors) {
        Placement at = Fit(logical_width, logical_height, monitor.width, monitor.height);
        at.x += monitor.x - virtual_screen.x;
        at.y += monitor.y - virtual_screen.y;
        copies.push_back(at);
    }
    return copies;
}
