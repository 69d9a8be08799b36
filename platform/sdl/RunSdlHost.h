// The SDL host, for X (and whatever other driver SDL is asked for by name),
// as the Linux host chooser runs it.
#pragma once

#include <functional>
#include <string>

#include "Host.h"

namespace sdl {

// What was seen of Wayland before SDL was turned to, for saying why no
// window could be opened when SDL cannot open one either.
struct WaylandPassedOver {
    std::string why;                       // why a compositor that answers could not serve; empty if none
    std::function<bool()> compositor_runs; // asked only then: whether one answers at all
};

int RunSdlHost(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options,
               const WaylandPassedOver& wayland);

} // namespace sdl
