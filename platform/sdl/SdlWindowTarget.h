// A window's device context drawing into an SDL window's surface.
#pragma once

#include <SDL.h>

#include "Gdi.h"

namespace gdi {

// Draws straight into the window's own surface, then shows it. Only 32-bit
// surfaces laid out blue, green, red, unused in memory are drawn to (X11's
// usual visual); any other makes BitBlt fail and draw nothing.
class SdlWindowTarget final : public WindowTarget {
public:
    explicit SdlWindowTarget(SDL_Window* window) : window_(window) {}

    bool Begin(PixelTarget& pixels) override;
    void End() override;

private:
    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;
};

} // namespace gdi
