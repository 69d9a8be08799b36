// The way the SDL host draws its window, chosen once it has one.
#pragma once

#include <SDL.h>

#include <memory>

#include "Outcome.h"
#include "ShownTarget.h"

namespace sdl {

// Our own buffers where the window is on a local X server
// with MIT-SHM and a visual that takes our pixels as they are; SDL's
// surface everywhere else, or when TARNWAVE_PRESENT=sdl asks for it.
// Why not, when the window cannot be drawn in any way.
Outcome<std::unique_ptr<gdi::ShownTarget>> OpenShownTarget(SDL_Window* window);

} // namespace sdl
