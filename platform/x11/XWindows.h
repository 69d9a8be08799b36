// The few things the SDL host asks of X itself, where SDL has no call for
// them: whether a window manager runs, the desktop's chosen resolution,
// which window a screensaver draws on, putting XScreenSaver off, and
// watching a window of someone else's.
#pragma once

#include <SDL.h>

#include "Outcome.h"

namespace x11 {

// True unless the window is on X and no EWMH window manager announces itself.
bool WindowManagerRuns(SDL_Window* window);

// The resolution the desktop scales its fonts and windows for, Xft.dpi in
// the X resources (96 is 100%: GNOME and KDE write 192 at 200%); 0 when the
// window is not on X or the desktop sets none.
double DesktopDpi(SDL_Window* window);

// Tells a running XScreenSaver to start its wait afresh, as
// `xscreensaver-command -deactivate` does; to be said more often than its
// shortest timeout, a minute. XScreenSaver hears org.freedesktop.ScreenSaver
// only through a session bus, and nothing else from SDL. Nothing when the
// window is not on X, or XScreenSaver does not run there.
void PutOffXScreenSaver(SDL_Window* window);

// XSCREENSAVER_WINDOW's window (decimal or 0x-hex), or else the root
// window; why not, when it names none or there is no X display.
Outcome<unsigned long> ScreensaverWindow();

// Whether X window `id` exists and can be drawn on (not a pixmap, nor an
// input-only window), asked on a connection of its own; why not, if not.
Outcome<void> CanDrawOn(unsigned long id);

// X errors are noted rather than ending the program, from before SDL
// starts: SDL puts back the handler it found when it quits, and errors on
// a window gone may still arrive then, as SDL lets go of it.
void NoteErrorsOnWatchedWindows();
// From now on X errors on window `id` (SDL's calls on it included) mark it
// gone: a screensaver's window may go at any time.
void WatchForErrorsOn(unsigned long id);
// Asks X to tell SDL when the window (SDL's, made from X window `id`)
// changes size or is destroyed.
void WatchWindow(SDL_Window* window, unsigned long id);
// Whether an X error showed the watched window gone.
bool WatchedWindowGone();
// Whether the event is X's word that window `id` was destroyed.
bool Destroys(const SDL_Event& event, unsigned long id);

// From before SDL starts, for a window of our own: SDL's wake-up event to
// a window that has just gone is no error; any other is as before.
void ForgiveWakeUpsToWindowsGone();
// Errors on our own X window, once made, and word of its destruction mark
// it gone: another client may destroy it. Nothing for a window not on X.
void WatchOwnWindow(SDL_Window* window);
// Whether it is gone, the event given (if any) taken into account.
bool OwnWindowGone(const SDL_Event* event = nullptr);

// From now on a lost X server ends the program with one line and status 1;
// set before SDL starts, for a server lost while it connects, and again
// after, over any handler of SDL's.
void SpeakForALostServer();
// A failure has had its one line: a server lost as the program ends over
// it adds none.
void FailureSaid();

} // namespace x11
