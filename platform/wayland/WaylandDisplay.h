// The few things the SDL host asks of a Wayland compositor itself: whether
// it can give a window input at all before SDL is let near it, and whether
// the connection SDL made to it has been lost.
#pragma once

#include <SDL.h>

#include "Outcome.h"

namespace wayland {

// Whether the compositor (WAYLAND_DISPLAY, or the default socket) answers
// and offers a seat: SDL's Wayland start crashes on one without (weston's
// headless backend, kiosks). Why not, if not.
Outcome<void> WaylandServesWindows();

// Whether the window is on Wayland and its compositor's connection broke:
// SDL reports that as a request to quit.
bool WaylandConnectionLost(SDL_Window* window);

// Why not, when nothing answers at the compositor's socket.
inline constexpr const char* NoCompositor = "no Wayland compositor answers";

// What the program says when its compositor has gone.
inline constexpr const char* LostCompositor = "lost the connection to the Wayland compositor";

} // namespace wayland
