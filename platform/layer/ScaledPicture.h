// Where a picture of a logical size lands on a device of another size, and
// which logical pixel each device pixel shows: worked out once per size,
// here, for everything that draws or puts a scaled picture (the layer's
// drawing, a target that puts repeated rows itself, an overlay placed on
// the picture).
#pragma once

#include <optional>
#include <vector>

#include "Placement.h"

namespace gdi {

// Picture rows first .. first + count - 1 show logical rows logical ..
// logical + count - 1: consecutive rows, each shown once.
struct RowRun {
    int first, logical, count;
    bool operator==(const RowRun&) const = default;
};

struct ScaledPicture {
    ScaledPicture(int logical_width, int logical_height, int device_width, int device_height);

    int logical_width, logical_height;
    int device_width, device_height;
    // The largest fit with the aspect ratio kept, centred (Fit).
    Placement at;
    // The logical column and row under the centre of each of the picture's
    // columns and rows (LogicalUnder), never decreasing.
    std::vector<int> columns, rows;
    // The picture's rows as runs of consecutive logical rows, top to bottom.
    std::vector<RowRun> runs;
    // The device's rectangles around the picture, which show black.
    std::vector<Placement> bars;

    bool Fits(int width, int height) const { return width == device_width && height == device_height; }
};

// A window's picture of one logical size, laid out for the device size it
// meets, and laid out again only when that size changes.
class Scaling {
public:
    Scaling(int logical_width, int logical_height) : logical_width_(logical_width), logical_height_(logical_height) {}
    int LogicalWidth() const { return logical_width_; }
    int LogicalHeight() const { return logical_height_; }
    // A device of the logical size shows the picture as it is.
    bool ShowsAsIs(int device_width, int device_height) const
    {
        return device_width == logical_width_ && device_height == logical_height_;
    }
    // Valid until it is asked for another size.
    const ScaledPicture& On(int device_width, int device_height)
    {
        if (!current_ || !current_->Fits(device_width, device_height))
            current_.emplace(logical_width_, logical_height_, device_width, device_height);
        return *current_;
    }

private:
    int logical_width_, logical_height_;
    std::optional<ScaledPicture> current_;
};

} // namespace gdi
