// Shared-memory images of our own put to an SDL window's X window without
// waiting for them.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "ShownTarget.h"

namespace gdi {

// Nothing, with the reason, where it cannot draw the window: not on X, no
// MIT-SHM, a remote server, or a visual that does not take our pixels.
std::unique_ptr<ShownTarget> OpenXShmTarget(SDL_Window* window, std::string& reason);

} // namespace gdi
