// The SDL host's events: SDL's queue handled and waited on, the keys, the
// window's closing and going, and errors said.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "Gdi.h"
#include "SdlHost.h"
#include "XWindows.h"

using x11::Destroys;
using x11::FailureSaid;
using x11::OwnWindowGone;
using x11::WatchedWindowGone;

bool SdlHost::HandleNextMessage()
{
    SDL_Event event;
    if (SDL_WaitEvent(&event)) Dispatch(event);
    return true;
}

void SdlHost::HandlePending()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) Dispatch(event);
}

// On our own window, SDL's wait sleeps until an event comes. On someone
// else's, waiting is short sleeps between looks at the queue: SDL wakes its
// waits by sending an event to the window, which may be gone; a look every
// 10 ms keeps closing quick and costs next to nothing. A display that says
// when it wants a frame is waited on for that too.
void SdlHost::WaitForMessages(std::chrono::milliseconds most)
{
    SDL_Event event;
    const auto ms = static_cast<int>(std::min(most, std::chrono::milliseconds(existing_ ? 10 : 100)).count());
    const bool display_says = target_ && target_->SaysWhenToDraw();
    if (existing_ || display_says ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, ms))
        Dispatch(event);
    else if (display_says)
        target_->AwaitDisplay(std::chrono::milliseconds(ms));
    else if (existing_)
        SDL_Delay(static_cast<Uint32>(ms));
}

bool SdlHost::Seen() const
{
    return !window_ || !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
}

void SdlHost::AfterFrame()
{
    if (full_screen_ && FrameClock::now() >= put_off_next_) PutOffScreensavers();
}

void SdlHost::BeforeFrame()
{
    if (WindowGone()) Close();
}

// Someone else's window, gone: destroyed, or met as gone while drawing; or
// our own, destroyed by another client.
bool SdlHost::WindowGone() const
{
    return existing_ ? WatchedWindowGone() : OwnWindowGone();
}

// A handler's errors end the program, reported; but a window gone while it
// was drawn on (someone else's, or ours destroyed by another client) ends
// it quietly, as its going seen first does.
void SdlHost::RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const gdi::DrawingFailure&) {
        if (!WindowGone()) throw;
        Close();
    }
}

void SdlHost::Dispatch(const SDL_Event& event)
{
    const bool close_request = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
    // Someone else's window, gone: destroyed, or met as gone while drawing;
    // or our own, destroyed by another client.
    const bool gone = existing_ ? Destroys(event, existing_) : OwnWindowGone(&event);
    // A lost X server is said by SpeakForALostServer.
    if (close_request || gone || event.type == SDL_QUIT) Close();
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) FollowDisplayRate();
    if (event.type == SDL_KEYDOWN && !event.key.repeat) Key(event.key);
}

// Keys are for a window of our own; someone else's window's are theirs.
void SdlHost::Key(const SDL_KeyboardEvent& key)
{
    if (existing_) return;
    const SDL_Keycode code = key.keysym.sym;
    const bool enter = code == SDLK_RETURN || code == SDLK_KP_ENTER;
    if (code == SDLK_F11 || (enter && (key.keysym.mod & KMOD_ALT)))
        Press(HostKey::FullScreen);
    else if (code == SDLK_ESCAPE)
        Press(HostKey::Escape);
    else if (code == SDLK_q)
        Press(HostKey::Quit);
    else if (code == SDLK_p)
        Press(HostKey::Pace);
}

void SdlHost::Close()
{
    if (!window_) return;
    if (Unload()) DestroyWindow();
}

// One line on stderr and no box: a box would wait for a click on a display
// that may be the very thing lost (SDL's on Wayland starts zenity, whose
// GTK then looks for a display of its own).
void SdlHost::Report(const char* text)
{
    std::fprintf(stderr, "tarnwave: %s\n", text);
    FailureSaid(); // a server that goes as the program ends over this says nothing more
}
