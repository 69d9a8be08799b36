// Shared-memory buffers of our own attached to an SDL window's Wayland
// surface.
#pragma once

#include <SDL.h>

#include <memory>

#include "Outcome.h"
#include "ShownTarget.h"

namespace wayland {

// Why not, where it cannot draw the window.
Outcome<std::unique_ptr<gdi::ShownTarget>> OpenWaylandShmTarget(SDL_Window* window);

} // namespace wayland
