// A window target as a host shows it: with an overlay drawn over each
// picture, and, where the display system says when it wants pictures, its
// pace. SDL's own window surface, shared-memory images of our own put to an
// X window without waiting, and shared-memory buffers of our own handed to
// a Wayland compositor are each one; each shows the same pixels.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Gdi.h"
#include "Outcome.h"

namespace gdi {

class ShownTarget : public WindowTarget {
public:
    // Why not, when the window cannot be drawn this way.
    virtual Outcome<void> Open() = 0;
    // Drawn over each picture just before it is shown, given where the
    // picture lies in the pixels: the frame-rate overlay.
    using Overlay = std::function<void(const PixelTarget&, const Placement& picture)>;
    void SetOverlay(Overlay draw) { overlay_ = std::move(draw); }

    // Where the display itself says when it wants the next picture
    // (Wayland's frame callbacks, which stop while nothing of the window is
    // shown): whether it wants one now, and a wait of up to `most` for that
    // or anything else from the display, which SDL's own wait for events
    // would sleep through.
    virtual bool SaysWhenToDraw() const { return false; }
    virtual bool WantsPicture() { return true; }
    virtual void AwaitDisplay(std::chrono::milliseconds) {}
    // Keeps the screen from going idle while the window shows, where the
    // display system takes that from a window's own drawing.
    virtual void HoldOffIdle(bool) {}

protected:
    void DrawOverlay(const PixelTarget& pixels, Scaling* scaling) const
    {
        if (!overlay_) return;
        overlay_(pixels,
                 scaling ? scaling->On(pixels.width, pixels.height).at : Placement{0, 0, pixels.width, pixels.height});
    }

    Overlay overlay_;
};

// A target once opened on its window, or why it could not be.
template <class Target>
Outcome<std::unique_ptr<ShownTarget>> Opened(std::unique_ptr<Target> target)
{
    if (auto opened = target->Open(); !opened) return Failure{opened.Why()};
    return std::unique_ptr<ShownTarget>(std::move(target));
}

} // namespace gdi
