// The Win32 host's messages: the window procedure, the keys, the window's
// closing and going, and the waits, which handle what comes meanwhile.
//
// Errors must not unwind through the system's own frames, so the window
// procedure keeps an escaping error and it is raised again as soon as the
// system hands control back.

#include <optional>

#include "Win32Host.h"

namespace {

// What a key does, from the virtual key Windows names it by.
std::optional<HostKey> KeyOf(UINT message, WPARAM w, LPARAM l)
{
    const bool alt_enter = message == WM_SYSKEYDOWN && w == VK_RETURN && (l & (1 << 29));
    if (w == VK_F11 || alt_enter) return HostKey::FullScreen;
    if (w == VK_ESCAPE) return HostKey::Escape;
    if (w == 'Q') return HostKey::Quit;
    if (w == 'P') return HostKey::Pace;
    return std::nullopt;
}

} // namespace

bool Win32Host::HandleNextMessage()
{
    MSG message;
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) return false;
    Dispatch(message);
    return true;
}

void Win32Host::HandlePending()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Dispatch(message);
    RaiseEscaped(); // from a message sent to the window while peeking
    PreviewGoesWithItsParent();
}

void Win32Host::Wait(DWORD most_ms)
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, most_ms, QS_ALLINPUT);
    HandlePending();
}

// A preview whose parent has gone is unloaded and goes too.
void Win32Host::PreviewGoesWithItsParent()
{
    if (!preview_ || !window_ || !preview_->ParentGone()) return;
    const HWND window = window_;
    DestroyWindow(window);     // its WM_DESTROY unloads
    if (window_) Gone(window); // one the system let go of already hears nothing
    RaiseEscaped();
}

// The window is gone (a preview may go with its parent, unasked): the loop
// must stop too, and the window's context is released.
void Win32Host::Gone(HWND window)
{
    try {
        Unload();
    } catch (...) {
        escaped_ = std::current_exception();
    }
    if (dc_) ReleaseDC(window, dc_);
    dc_ = nullptr;
    window_ = nullptr;
}

void Win32Host::Dispatch(const MSG& message)
{
    TranslateMessage(&message);
    DispatchMessageA(&message);
    RaiseEscaped();
}

void Win32Host::RaiseEscaped()
{
    if (!escaped_) return;
    std::exception_ptr error = escaped_;
    escaped_ = nullptr;
    std::rethrow_exception(error);
}

LRESULT CALLBACK Win32Host::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (auto* host = dynamic_cast<Win32Host*>(Running())) return host->Handle(window, message, w, l);
    return DefWindowProcA(window, message, w, l);
}

LRESULT Win32Host::Handle(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_CLOSE:
        Closing(window);
        return 0;
    case WM_DESTROY:
        Gone(window);
        return 0;
    case WM_ERASEBKGND:
        return 1; // every frame paints the whole client area
    case WM_SIZE:
        if (w != SIZE_MINIMIZED) {
            MapOntoClient();
            Restored();
        }
        return DefWindowProcA(window, message, w, l);
    case WM_DPICHANGED:
        // Moved to a monitor of another resolution, or the scale changed.
        if (!preview_) SizeForDpi(LOWORD(w), reinterpret_cast<const RECT*>(l));
        FollowDisplayRate();
        return 0;
    case WM_DISPLAYCHANGE:
    case WM_EXITSIZEMOVE: // perhaps onto another monitor
        FollowDisplayRate();
        return DefWindowProcA(window, message, w, l);
    case WM_GETMINMAXINFO: {
        // Maximised, the window keeps its size; only full screen grows it.
        auto* limits = reinterpret_cast<MINMAXINFO*>(l);
        if (frame_.cx > 0 && !full_screen_) {
            limits->ptMaxSize = {frame_.cx, frame_.cy};
            limits->ptMaxTrackSize = {frame_.cx, frame_.cy};
        }
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        if (saver_ && saver_->EndsAt(message, l)) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        const std::optional<HostKey> key = KeyOf(message, w, l);
        if (!key) return DefWindowProcA(window, message, w, l);
        Press(*key);
        return 0;
    }
    case WM_SYSCHAR:
        if (w == VK_RETURN) return 0; // Alt+Enter, handled: no beep
        return DefWindowProcA(window, message, w, l);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSEMOVE:
        if (saver_ && saver_->EndsAt(message, l)) PostMessageA(window, WM_CLOSE, 0, 0);
        return DefWindowProcA(window, message, w, l);
    case WM_SETCURSOR:
        if ((full_screen_ || saver_) && LOWORD(l) == HTCLIENT) {
            SetCursor(nullptr); // no pointer over a full screen
            return TRUE;
        }
        return DefWindowProcA(window, message, w, l);
    default:
        return DefWindowProcA(window, message, w, l);
    }
}

// A preview closes with the control panel's window, never by a key.
void Win32Host::AskToClose()
{
    if (!preview_) PostMessageA(window_, WM_CLOSE, 0, 0);
}

void Win32Host::Closing(HWND window)
{
    try {
        if (Unload()) DestroyWindow(window);
    } catch (...) {
        escaped_ = std::current_exception();
    }
}
