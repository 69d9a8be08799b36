// Shared-memory buffers of our own attached to an SDL window's Wayland
// surface.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "ShownTarget.h"

namespace gdi {

// Nothing, with the reason, where it cannot draw the window.
std::unique_ptr<ShownTarget> OpenWaylandShmTarget(SDL_Window* window, std::string& reason);

} // namespace gdi
