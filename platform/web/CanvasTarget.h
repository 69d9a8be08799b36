// A window's device context on the page's canvas. The layer draws 32-bit
// pixels in the canvas's own order (red, green, blue, opaque), and End puts
// them on it, once a frame. The buffer is made when the canvas's size
// changes, never per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "Gdi.h"

namespace gdi {

class CanvasTarget final : public WindowTarget {
public:
    // The canvas's pixels (its backing store, not its size on the page).
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    bool Begin(PixelTarget& pixels, Scaling* scaling) override;
    void End() override;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> drawn_; // what the layer draws, as the canvas takes it
};

} // namespace gdi
