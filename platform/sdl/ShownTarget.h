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
    // Why drawing last failed, or empty when it did not.
    const std::string& Failure() const { return failure_; }
    // Drawn over each picture just before it is shown: the frame-rate overlay.
    void SetOverlay(std::function<void(const PixelTarget&)> draw) { overlay_ = std::move(draw); }
    // The logical size of the picture the window context scales (as
    // SetLogicalSize was told), for a target that repeats rows itself.
    virtual void SetLogicalSize(int, int) {}

protected:
    std::string failure_;
    std::function<void(const PixelTarget&)> overlay_;
};

// The shared-memory images where the window is on a local X server with
// MIT-SHM and a visual that takes our pixels as they are; SDL's surface
// everywhere else, or when TARNWAVE_PRESENT=sdl asks for it.
std::unique_ptr<ShownTarget> OpenShownTarget(SDL_Window* window, std::string& reason);

} // namespace gdi
