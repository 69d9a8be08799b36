// The screen resolution a window is shown at, and the outer size that gives
// it a client area of a size there. The per-monitor calls came with Windows
// 10 (1607); on older systems, looked up at run time and missing, the
// screen's own resolution and metrics stand in, which is what the system
// then scales every window by.
#pragma once

#include "ModuleTarnwave.h"

namespace win32 {

template <class Function>
Function User32Function(const char* name)
{
    // Through a generic function pointer, as casts between unrelated
    // function types warn.
    const auto found = reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), name));
    return reinterpret_cast<Function>(found);
}

// Dots per inch, 96 being 100%.
inline UINT WindowDpi(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto get_dpi = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (get_dpi && window)
        if (const UINT dpi = get_dpi(window)) return dpi;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The window's size for that client area, frame and caption included.
inline SIZE OuterSize(int client_width, int client_height, DWORD style, DWORD extended_style, UINT dpi)
{
    using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust_for_dpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, client_width, client_height};
    if (!adjust_for_dpi || !adjust_for_dpi(&frame, style, FALSE, extended_style, dpi))
        AdjustWindowRectEx(&frame, style, FALSE, extended_style);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

} // namespace win32
