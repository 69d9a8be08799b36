// The few things the SDL host asks of X itself.
#include "XWindows.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Owned.h"
#include "StrictNumbers.h"

namespace x11 {
namespace {

using OwnedDisplay = Owned<Display, XCloseDisplay>;

// The X display the window is on, or null when it is not on X.
Display* XDisplayOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
}

} // namespace

// Whether a window manager runs on the window's X display: one that follows
// the EWMH announces itself on the root window. Not on X, SDL's own full
// screen is trusted.
bool WindowManagerRuns(SDL_Window* window)
{
    Display* display = XDisplayOf(window);
    if (!display) return true;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool announced = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                              &format, &count, &left, &data) == Success &&
                           type == XA_WINDOW && count == 1;
    const Owned<unsigned char, XFree> value(data);
    return announced;
}

// XScreenSaver's daemon marks a window of its own, a child of the root,
// with its version; its commands are client messages sent to that window.
void PutOffXScreenSaver(SDL_Window* window)
{
    Display* display = XDisplayOf(window);
    if (!display) return;
    const Atom version = XInternAtom(display, "_SCREENSAVER_VERSION", True);
    if (version == None) return; // never run on this display
    Window root = 0, parent = 0, *listed = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &listed, &count)) return;
    const Owned<Window, XFree> children(listed);
    for (unsigned i = 0; i < count; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        const bool daemon = XGetWindowProperty(display, children.get()[i], version, 0, 0, False, XA_STRING, &type,
                                               &format, &items, &left, &data) == Success &&
                            type == XA_STRING;
        const Owned<unsigned char, XFree> value(data);
        if (!daemon) continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = children.get()[i];
        event.xclient.message_type = XInternAtom(display, "SCREENSAVER", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "DEACTIVATE", False));
        XSendEvent(display, children.get()[i], False, 0, &event);
        XFlush(display);
        break;
    }
}

double DesktopDpi(SDL_Window* window)
{
    Display* display = XDisplayOf(window);
    if (!display) return 0;
    // The resources as the display had them when SDL opened it.
    const char* resources = XResourceManagerString(display);
    if (!resources) return 0;
    XrmInitialize();
    const OwnedHandle<XrmDatabase, XrmDestroyDatabase> database(XrmGetStringDatabase(resources));
    if (!database) return 0;
    char* type = nullptr;
    XrmValue value{};
    double dpi = 0;
    if (XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        dpi = std::strtod(value.addr, nullptr);
    return dpi > 0 ? dpi : 0;
}

// On a window of someone else's, drawing may meet the window gone: Xlib
// would end the program over the error, where a screensaver should end
// quietly. The error is noted instead, and the host then closes.
namespace {

unsigned long watched_window = 0;
bool watched_window_gone = false;

int NoteErrorOnWatchedWindow(Display*, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->resourceid == watched_window)
        watched_window_gone = true;
    return 0;
}

// An X server gone away: said once in our own words, where Xlib would
// write its own paragraph; Xlib ends the program when this returns, so it
// ends it itself, with status 1. Nothing more is said once a failure has
// been (the server gone as the program ends over it).
bool failure_said = false;

int SayTheServerIsGone(Display* display)
{
    if (!failure_said)
        std::fprintf(stderr, "tarnwave: lost the connection to the X server %s\n",
                     display ? DisplayString(display) : "");
    std::fflush(stderr);
    std::_Exit(1);
}

// SDL wakes its own waits by sending an event to the window over a second
// connection of its own; one sent as the window closes may reach the
// server after the window has gone, which Xlib's default handler would
// make a fatal error at the very end of a clean close. That one error
// means nothing; every other goes to the handler there was.
XErrorHandler handler_before = nullptr;
// Our own window, which another client may destroy (xdotool windowclose):
// errors on it then mean it went away, as a window closed does.
unsigned long own_window = 0;
bool own_window_gone = false;

int ForgiveAWakeUpToAWindowGone(Display* display, XErrorEvent* error)
{
    if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
    if (own_window && error->resourceid == own_window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)) {
        own_window_gone = true;
        return 0;
    }
    return handler_before ? handler_before(display, error) : 0;
}

int error_on_the_probe = 0;

int NoteErrorOnTheProbe(Display*, XErrorEvent* error)
{
    error_on_the_probe = error->error_code;
    return 0;
}

} // namespace

void ForgiveWakeUpsToWindowsGone()
{
    const XErrorHandler before = XSetErrorHandler(ForgiveAWakeUpToAWindowGone);
    if (before != ForgiveAWakeUpToAWindowGone) handler_before = before;
}

void WatchOwnWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    own_window = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window : 0;
    own_window_gone = false;
    // Destroyed while hidden, nothing is drawn to meet an error: SDL's
    // windows hear of their own destruction, which it passes on this way.
    if (own_window) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool Destroys(const SDL_Event& event, unsigned long id)
{
    return id && event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11 &&
           event.syswm.msg->msg.x11.event.type == DestroyNotify &&
           event.syswm.msg->msg.x11.event.xdestroywindow.window == id;
}

bool OwnWindowGone(const SDL_Event* event)
{
    if (event && Destroys(*event, own_window)) own_window_gone = true;
    return own_window_gone;
}

void FailureSaid()
{
    failure_said = true;
}

void SpeakForALostServer()
{
    XSetIOErrorHandler(SayTheServerIsGone);
}

Outcome<void> CanDrawOn(unsigned long id)
{
    const OwnedDisplay display(XOpenDisplay(nullptr));
    if (!display) return Failure{"cannot open the X display"};
    error_on_the_probe = 0;
    const auto before = XSetErrorHandler(NoteErrorOnTheProbe);
    XWindowAttributes attributes{};
    const bool window =
        XGetWindowAttributes(display.get(), id, &attributes) && (XSync(display.get(), False), !error_on_the_probe);
    XSetErrorHandler(before);
    if (!window) return Failure{"no such window"};
    if (attributes.c_class == InputOnly) return Failure{"an input-only window, which nothing can be drawn on"};
    return {};
}

void NoteErrorsOnWatchedWindows()
{
    XSetErrorHandler(NoteErrorOnWatchedWindow);
}

void WatchForErrorsOn(unsigned long id)
{
    watched_window = id;
    watched_window_gone = false;
    NoteErrorsOnWatchedWindows(); // over SDL's own, which it put in its place
}

// Asks X to tell SDL when the window changes size or goes away, keeping
// whatever else this connection asked of it.
void WatchWindow(SDL_Window* window, unsigned long id)
{
    Display* display = XDisplayOf(window);
    if (!display) return;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, id, &attributes))
        XSelectInput(display, id, attributes.your_event_mask | StructureNotifyMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// The window a screensaver draws on: the one XScreenSaver names in
// XSCREENSAVER_WINDOW (decimal or 0x-hex), or else the root window.
Outcome<unsigned long> ScreensaverWindow()
{
    if (const char* named = SDL_getenv("XSCREENSAVER_WINDOW"); named && *named) {
        if (const auto id = WindowIdNumber(named)) return *id;
        return Failure{"XSCREENSAVER_WINDOW is \"" + std::string(named).substr(0, 40) + "\", not a window id"};
    }
    const OwnedDisplay display(XOpenDisplay(nullptr));
    if (!display) return Failure{"cannot find the screensaver's window: no X display"};
    return DefaultRootWindow(display.get());
}

bool WatchedWindowGone()
{
    return watched_window_gone;
}

} // namespace x11
