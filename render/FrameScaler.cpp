/*
 * Scales a frame of colour indices into a larger or smaller image by table lookup. The constructor
 * works out once which frame column and row each picture pixel shows, and Draw reuses those tables
 * for every frame. Draw writes the whole image, margins included, so the buffer needs no clearing
 * beforehand.
 */
#include "FrameScaler.h"

#include <cstring>

FrameScaler::FrameScaler(int frame_width, int frame_height, int image_width, int image_height, const Placement& picture)
    : frame_width_(frame_width), image_width_(image_width), image_height_(image_height), picture_(picture),
      columns_(static_cast<std::size_t>(picture.width)), rows_(static_cast<std::size_t>(picture.height))
{
    // A frame 2 wide in a picture 4 wide gives columns 0, 0, 1, 1.
    for (int i = 0; i < picture.width; ++i)
        columns_[static_cast<std::size_t>(i)] = LogicalUnder(i, frame_width, picture.width);
    for (int i = 0; i < picture.height; ++i)
        rows_[static_cast<std::size_t>(i)] = LogicalUnder(i, frame_height, picture.height);
}

void FrameScaler::Draw(const std::uint8_t* frame, std::uint8_t* image) const
{
    const auto width = static_cast<std::size_t>(image_width_);
    const auto row_at = [&](int y) { return image + static_cast<std::size_t>(y) * width; };
    for (int y = 0; y < picture_.y; ++y) std::memset(row_at(y), 0, width);
    for (int y = picture_.y + picture_.height; y < image_height_; ++y) std::memset(row_at(y), 0, width);

    const int right = picture_.x + picture_.width;
    // No row matches -1, so the first picture row is drawn in full and not copied from a row above
    // it.
    int shown = -1; // the frame row the image row above shows
    for (int r = 0; r < picture_.height; ++r) {
        std::uint8_t* to = row_at(picture_.y + r);
        const int source = rows_[static_cast<std::size_t>(r)];
        if (source == shown) { // the same frame row again: the row above, as it is
            std::memcpy(to, to - width, width);
            continue;
        }
        shown = source;
        std::memset(to, 0, static_cast<std::size_t>(picture_.x));
        // The picture must lie within the image, or this unsigned width would wrap round. Only
        // freshly drawn rows need their side margins cleared, as the copy above takes the full
        // image width, margins and all.
        std::memset(to + right, 0, width - static_cast<std::size_t>(right));
        const std::uint8_t* from = frame + static_cast<std::size_t>(source) * static_cast<std::size_t>(frame_width_);
        std::uint8_t* picture_row = to + picture_.x;
        for (int c = 0; c < picture_.width; ++c) picture_row[c] = from[columns_[static_cast<std::size_t>(c)]];
    }
}
