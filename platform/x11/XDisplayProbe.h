// Why the X display named by DISPLAY cannot be had, in the program's own
// words, asked before SDL's start: SDL says only that no driver is
// available, and Xlib writes the server's refusal on standard error.
#pragma once

#include <xcb/xcb.h>

#include <string>

#include "Owned.h"

namespace x11 {

class XDisplayProbe {
public:
    // Connects to DISPLAY's server, when one is named. The connection is
    // kept until the probe goes, after SDL has one of its own: a server
    // whose last client leaves resets, taking the windows that outlived
    // their clients with it.
    XDisplayProbe();

    // Empty when the display answers, or none is named (DISPLAY unset);
    // else what is wrong: no X server there, no such host, or the server's
    // refusal.
    const std::string& Why() const { return why_; }

private:
    Owned<xcb_connection_t, xcb_disconnect> connection_;
    std::string why_;
};

} // namespace x11
