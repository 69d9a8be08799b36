// The SDL host's ways of showing its window: the display's rate followed,
// the frame-rate overlay, the size for the screen's resolution, and full
// screen, which keeps screensavers off.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "Placement.h"
#include "SdlHost.h"
#include "XWindows.h"

using x11::DesktopDpi;
using x11::PutOffXScreenSaver;
using x11::WindowManagerRuns;

// The refresh rate of the display the window is on, for pacing by it.
void SdlHost::FollowDisplayRate()
{
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    Schedule().DisplayRateIs(display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0);
}

// The frames a second and the load over the picture's top-left corner, as
// XScreenSaver's hacks show them; without a font, said once, and the
// picture goes on without them.
void SdlHost::ShowFrameRate()
{
    constexpr int PixelSize = 24, Margin = 10; // 18 points at 96 dpi, as the hacks' own
    if (const auto opened = font_.Open(PixelSize); !opened) {
        std::fprintf(stderr, "tarnwave: cannot show the frame rate: %s\n", opened.Why().c_str());
        return;
    }
    target_->SetOverlay([this](const gdi::PixelTarget& pixels, const Placement& picture) {
        font_.Draw(pixels, picture.x + Margin, picture.y + Margin, Meter().Text());
    });
}

// On a high-dpi screen the window is the design's size times the
// whole-number scale that fits, 1202 x 800 at 200%, with the frames scaled
// exactly. The desktop's chosen resolution decides; without one, the
// screen's own as SDL reports it, from its physical size.
void SdlHost::SizeForDpi()
{
    double dpi = DesktopDpi(window_);
    const int display = SDL_GetWindowDisplayIndex(window_);
    float horizontal = 0;
    if (dpi <= 0 && SDL_GetDisplayDPI(display, nullptr, &horizontal, nullptr) == 0) dpi = horizontal;
    SDL_Rect room{};
    if (SDL_GetDisplayUsableBounds(display, &room) != 0) return;
    scale_ = WholeScale(static_cast<int>(std::lround(dpi)), width_, height_, room.w, room.h);
    if (scale_ == 1) return;
    SDL_SetWindowSize(window_, width_ * scale_, height_ * scale_);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void SdlHost::SetFullScreen(bool full)
{
    if (!window_) return;
    if (full && !full_screen_) covering_by_hand_ = !WindowManagerRuns(window_);
    if (covering_by_hand_) {
        // With no window manager to carry out a full-screen request, the
        // window covers the screen itself, and comes back as it was.
        SDL_Rect screen{};
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen);
        SDL_SetWindowBordered(window_, full ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowSize(window_, full ? screen.w : width_ * scale_, full ? screen.h : height_ * scale_);
        if (full)
            SDL_SetWindowPosition(window_, screen.x, screen.y);
        else
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        SDL_RaiseWindow(window_);
    } else if (SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        return;
    }
    full_screen_ = full;
    SDL_ShowCursor(full ? SDL_DISABLE : SDL_ENABLE);
    if (full)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
    if (target_) target_->HoldOffIdle(full);
    if (full) PutOffScreensavers();
}

// Full screen keeps XScreenSaver waiting: SDL's inhibition reaches it only
// through a session bus, where its xscreensaver-systemd listens.
void SdlHost::PutOffScreensavers()
{
    constexpr auto Every = std::chrono::seconds(30); // its shortest timeout is a minute
    PutOffXScreenSaver(window_);
    put_off_next_ = FrameClock::now() + Every;
}
