// A frame drawn as the picture of an image of another size, as full screen
// draws it: each image pixel shows the frame pixel under its centre, so a
// whole-number scale makes each frame pixel an exact square, and black
// (colour 0) lies around the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "Placement.h"

class FrameScaler {
public:
    FrameScaler(int frame_width, int frame_height, int image_width, int image_height, const Placement& picture);

    // frame: frame_width × frame_height indices; image: image_width × image_height.
    void Draw(const std::uint8_t* frame, std::uint8_t* image) const;

private:
    int frame_width_, image_width_, image_height_;
    Placement picture_;
    std::vector<int> columns_, rows_; // the frame column, row under each picture one
};
