// The Wayland hosts, as the Linux host chooser runs them.
#pragma once

#include <memory>

#include "Connection.h"
#include "Host.h"

namespace wayland {

// Runs the program's window on the compositor connected to.
int RunWaylandHost(std::unique_ptr<Connection> connection, const WindowDesign& design, const WindowFactory& make_window,
                   const HostOptions& options);
// Runs the screensaver (`saver`) or the live background on every output.
int RunCoverHost(std::unique_ptr<Connection> connection, bool saver, const WindowDesign& design,
                 const WindowFactory& make_window, const HostOptions& options);

} // namespace wayland
