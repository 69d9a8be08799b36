// The few things the SDL host asks of X itself, where SDL has no call for
// them: whether a window manager runs, the desktop's chosen resolution,
// which window a screensaver draws on, and watching a window of someone
// else's.
#pragma once

#include <SDL.h>

// True unless the window is on X and no EWMH window manager announces itself.
bool WindowManagerRuns(SDL_Window* window);

// The resolution the desktop scales its fonts and windows for, Xft.dpi in
// the X resources (96 is 100%: GNOME and KDE write 192 at 200%); 0 when the
// window is not on X or the desktop sets none.
double DesktopDpi(SDL_Window* window);

// XSCREENSAVER_WINDOW's window (decimal or 0x-hex), or else the root
// window; 0 when there is no X display.
unsigned long ScreensaverWindow();

// Asks X to tell SDL when the window (SDL's, made from X window `id`)
// changes size or is destroyed, and notes X errors on it instead of letting
// Xlib end the program: a screensaver's window may go at any time.
void WatchWindow(SDL_Window* window, unsigned long id);
// Whether an X error showed the watched window gone.
bool WatchedWindowGone();
