// Keys for a Wayland window under weston's x11 backend, as a person at
// that X display would press them: weston's own window given the X
// server's focus, and the key sent to it; weston passes it on to the
// surface with the keyboard focus.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <string>

#include "EndToEnd.h"

// weston's output window: its class is "Weston Compositor" (its name is
// UTF-8 only, which XFetchName does not read).
inline std::optional<Window> WestonWindow(Display* display)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(display, children[i], &hint)) continue;
        if (hint.res_class && std::string(hint.res_class) == "Weston Compositor") found = children[i];
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
}

// Whether a WAYLAND_DEBUG=client trace shows the window given the keyboard:
// keys pressed before that go to no surface.
inline bool KeyboardEntered(const std::string& trace)
{
    const std::string keyboard = "wl_keyboard@";
    for (auto at = trace.find(keyboard); at != std::string::npos; at = trace.find(keyboard, at + 1)) {
        const auto end = trace.find_first_not_of("0123456789", at + keyboard.size());
        if (end != std::string::npos && trace.compare(end, 7, ".enter(") == 0) return true;
    }
    return false;
}

inline bool PressThroughWeston(Display* display, KeySym key)
{
    using namespace std::chrono_literals;
    const auto weston = end_to_end::Within<Window>(5s, [display] { return WestonWindow(display); });
    if (!weston) return false;
    XSetInputFocus(display, *weston, RevertToParent, CurrentTime);
    XSync(display, False);
    end_to_end::SendKey(display, *weston, key);
    return true;
}
