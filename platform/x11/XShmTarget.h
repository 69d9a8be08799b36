// Shared-memory images of our own put to an SDL window's X window without
// waiting for them.
#pragma once

#include <SDL.h>

#include <memory>

#include "Outcome.h"
#include "ShownTarget.h"

namespace x11 {

// Why not, where it cannot draw the window: not on X, no MIT-SHM, a remote
// server, or a visual that does not take our pixels.
Outcome<std::unique_ptr<gdi::ShownTarget>> OpenXShmTarget(SDL_Window* window);

} // namespace x11
