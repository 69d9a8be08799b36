// What the SDL host draws its window through: SDL's own window surface, or
// shared-memory images of our own put to the X window without waiting.
// Either shows the same pixels.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "Gdi.h"

namespace gdi {

class ShownTarget : public WindowTarget {
public:
    // False, with the reason, when the window cannot be drawn this way.
    virtual bool Open(std::string& reason) = 0;
    // Drawn over each picture just before it is shown, given where the
    // picture lies in the pixels: the frame-rate overlay.
    using Overlay = std::function<void(const PixelTarget&, const Placement& picture)>;
    void SetOverlay(Overlay draw) { overlay_ = std::move(draw); }

protected:
    void DrawOverlay(const PixelTarget& pixels, Scaling* scaling) const
    {
        if (!overlay_) return;
        overlay_(pixels,
                 scaling ? scaling->On(pixels.width, pixels.height).at : Placement{0, 0, pixels.width, pixels.height});
    }

    Overlay overlay_;
};

// The shared-memory images where the window is on a local X server with
// MIT-SHM and a visual that takes our pixels as they are; SDL's surface
// everywhere else, or when TARNWAVE_PRESENT=sdl asks for it.
std::unique_ptr<ShownTarget> OpenShownTarget(SDL_Window* window, std::string& reason);

} // namespace gdi
