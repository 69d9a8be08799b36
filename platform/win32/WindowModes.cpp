// The Win32 host's ways of showing its window: the design mapped onto the
// client area, the size for the monitor's resolution, the display's rate
// followed, the frame-rate overlay, and full screen.

#include <span>
#include <utility>

#include "Dpi.h"
#include "Mapping.h"
#include "Placement.h"
#include "Win32Host.h"

// Here, just after the loop's copy: the screen saver's picture onto its
// monitors, and the frame rate over what was shown.
void Win32Host::AfterFrame()
{
    if (saver_ && dc_) saver_->ShowOnEveryMonitor(dc_);
    DrawFrameRate();
}
// The design's client area in logical units, onto the client area in
// pixels (MapDesignOnto), clearing the client black first when it is not
// the design's own size.
void Win32Host::MapOntoClient()
{
    if (!dc_) return;
    if (saver_) {
        saver_->PlaceOnEveryMonitor(window_, dc_);
        return;
    }
    const RECT client = Client();
    if (client.right < 1 || client.bottom < 1) return;
    if (client.right != width_ || client.bottom != height_) {
        SetMapMode(dc_, MM_TEXT);
        SetViewportOrgEx(dc_, 0, 0, nullptr);
        FillRect(dc_, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    MapDesignOnto(dc_, width_, height_, client.right, client.bottom);
}

// The window's size at the whole-number scale for this resolution that fits
// the monitor's work area: centred there at first, later where the system
// suggests (on the monitor it moved to). Full screen, the size is kept for
// coming back.
void Win32Host::SizeForDpi(UINT dpi, const RECT* suggested)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const SIZE border = win32::OuterSize(0, 0, Style, 0, dpi);
    const int scale = WholeScale(static_cast<int>(dpi), width_, height_, work.right - work.left - border.cx,
                                 work.bottom - work.top - border.cy);
    frame_ = win32::OuterSize(width_ * scale, height_ * scale, Style, 0, dpi);
    const int x = suggested ? suggested->left : work.left + (work.right - work.left - frame_.cx) / 2;
    const int y = suggested ? suggested->top : work.top + (work.bottom - work.top - frame_.cy) / 2;
    if (full_screen_ || saver_) {
        windowed_ = {x, y, x + frame_.cx, y + frame_.cy};
        return;
    }
    SetWindowPos(window_, nullptr, x, y, frame_.cx, frame_.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The refresh rate of the monitor the window is on, for pacing by it.
void Win32Host::FollowDisplayRate()
{
    MONITORINFOEXA monitor{};
    monitor.cbSize = sizeof monitor;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    const bool known = window_ &&
                       GetMonitorInfoA(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST),
                                       reinterpret_cast<MONITORINFO*>(&monitor)) &&
                       EnumDisplaySettingsA(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode);
    Schedule().DisplayRateIs(known ? static_cast<int>(mode.dmDisplayFrequency) : 0);
}

// The frames a second and the load over the picture's top-left corner, in
// GDI's text, white with a dark shadow so that it reads on the yellows too.
void Win32Host::DrawFrameRate()
{
    constexpr int Margin = 10;
    if (!font_ || !dc_) return;
    const RECT client = Client();
    const Placement whole = Fit(width_, height_, client.right, client.bottom);
    const std::span<const Placement> places = saver_ ? saver_->Places() : std::span(&whole, 1);
    const int saved = SaveDC(dc_);
    SetMapMode(dc_, MM_TEXT); // in the client's own pixels, not the design's
    SetViewportOrgEx(dc_, 0, 0, nullptr);
    SelectObject(dc_, font_.get());
    SetBkMode(dc_, TRANSPARENT);
    for (const Placement& at : places)
        for (const auto& [offset, colour] : {std::pair{1, RGB(0, 0, 0)}, std::pair{0, RGB(255, 255, 255)}}) {
            SetTextColor(dc_, colour);
            RECT box{at.x + Margin + offset, at.y + Margin + offset, at.x + at.width, at.y + at.height};
            DrawTextA(dc_, Meter().Text(), -1, &box, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
        }
    RestoreDC(dc_, saved);
}

// Full screen: a popup over the whole monitor the window is on; back, the
// window as it was.
void Win32Host::SetFullScreen(bool full)
{
    if (!window_ || preview_ || full == full_screen_) return;
    if (full) {
        GetWindowRect(window_, &windowed_);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
        // The screen saver covers the whole desktop, every monitor of it.
        const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const RECT desktop{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                           top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        const RECT& screen = saver_ ? desktop : monitor.rcMonitor;
        full_screen_ = true;
        SetWindowLongA(window_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(window_, HWND_TOP, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        full_screen_ = false;
        SetWindowLongA(window_, GWL_STYLE, Style | WS_VISIBLE);
        SetWindowPos(window_, HWND_NOTOPMOST, windowed_.left, windowed_.top, windowed_.right - windowed_.left,
                     windowed_.bottom - windowed_.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    }
    // Full screen keeps the system's screensaver and the display's sleep off,
    // as video players do; a window lets them come.
    SetThreadExecutionState(full ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
    MapOntoClient();
}
