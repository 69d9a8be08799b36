// The inside of our drawing layer, for the window host: how a window's
// device context is made and what it draws into.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "ModuleTarnwave.h"
#include "PixelTarget.h"
#include "ScaledPicture.h"

namespace gdi {

// A window that cannot be drawn in: thrown by a target's Begin or End,
// out of BitBlt and the render loop, to the host that runs it.
struct DrawingFailure : std::runtime_error {
    explicit DrawingFailure(const std::string& why) : std::runtime_error("cannot draw in the window: " + why) {}
};

// What a window's device context draws into. Begin hands out the pixels to
// draw, or returns false when there are none to draw now (a canvas of no
// size); End shows them. `scaling` is the window context's picture when it
// has a logical size, laid out by it for whatever size the target's pixels
// are: a target that puts repeated rows itself, or draws over the picture,
// takes its layout from there. Either throws DrawingFailure when the window
// cannot be drawn in.
class WindowTarget {
public:
    virtual ~WindowTarget() = default;
    virtual bool Begin(PixelTarget& pixels, Scaling* scaling) = 0;
    virtual void End() = 0;
};

// A device context for a window, drawing into target, which must outlive it.
HDC CreateWindowContext(WindowTarget& target);
// From now on what is drawn into the window context is a picture of
// width × height logical pixels, shown scaled to fit the target's pixels
// with its aspect ratio kept, centred, black around it (Presentation.h).
// False for anything but a window context.
BOOL SetLogicalSize(HDC hdc, int width, int height);
// Draws the last copy into a window context again, as it was asked for, on
// the target as it is now (a new size, say): what a window's repaint is.
// False when nothing was copied, or its source is gone.
BOOL Repaint(HDC hdc);
// Releases a context made by CreateWindowContext; DeleteDC refuses it.
BOOL ReleaseWindowContext(HDC hdc);

// How many contexts and bitmaps exist, the stock bitmap not counted: what a
// leak check compares before and after.
std::size_t LiveObjects();

} // namespace gdi
