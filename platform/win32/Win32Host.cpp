// The window host on Windows, over Win32: the same services as the SDL host.
// One window of the registered class, its outer size worked out from the
// 601 x 400 client area, fixed in size with a minimize box, centred on the
// work area; shown as the program was started (a shortcut may say
// "Minimised") or full screen (--fullscreen, F11 or Alt+Enter to toggle,
// Esc to leave); q, or Esc in a window, closes it; P switches between the
// display's rate and unpaced; the window's device context maps the design's 601 x 400
// onto whatever the client area is, scaled to fit and centred, so BitBlt
// stretches the frames; as a screen saver (/s) full screen on top, ended by
// the user's first key, click or move, or (/p) a preview inside the given
// window, ended with it (SaverModes.h); load, then one activate once it is first shown
// restored; unload on WM_CLOSE, or when a preview's window goes;
// PeekMessage for the "process all pending messages" service, paced as
// asked, drawing the frame rate over the picture if asked; an error
// escaping a handler reported in a message box. The program is aware of each
// monitor's resolution (its manifest says so): from 192 dpi the client area
// is the design's times the whole-number scale, 1202 x 800 at 200%, showing
// the frames scaled exactly, and it follows the window to another monitor.
//
// Errors must not unwind through the system's own frames, so the window
// procedure keeps an escaping error and it is raised again as soon as the
// system hands control back.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <optional>
#include <span>
#include <utility>

#include "Dpi.h"
#include "FrameRateMeter.h"
#include "Host.h"
#include "ModuleTarnwave.h"
#include "Mapping.h"
#include "Messages.h"
#include "FrameSchedule.h"
#include "Placement.h"
#include "SaverModes.h"
#include "Win32Host.h"

namespace {

constexpr const char* ClassName = "TarnwaveWindow";
constexpr int IconResource = 1;
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// How the program was asked to show its window: a shortcut's "Minimised" or
// "Maximised", `start /min`.
int StartUpShow()
{
    STARTUPINFOA start{};
    start.cb = sizeof start;
    GetStartupInfoA(&start);
    return (start.dwFlags & STARTF_USESHOWWINDOW) ? start.wShowWindow : SW_SHOWDEFAULT;
}

class Win32Host final : public WindowServices {
public:
    int Run(const WindowDesign& design, const WindowFactory& make_window, int show, const HostOptions& options);
    void ProcessPendingMessages();

    // A screen saver's frames go to a picture of their own, which the host
    // then shows on every monitor; every other window's to the window.
    HDC DeviceContext() override { return saver_ ? saver_->PictureDc() : dc_; }
    // The window's scale unit is the design's pixel, however large the window.
    float ScaleWidth() override { return window_ ? static_cast<float>(width_) : 0.0f; }
    float ScaleHeight() override { return window_ ? static_cast<float>(height_) : 0.0f; }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);

private:
    RECT Client() const
    {
        RECT client{};
        if (window_) GetClientRect(window_, &client);
        return client;
    }
    LRESULT Handle(HWND window, UINT message, WPARAM w, LPARAM l);
    void MapOntoClient();
    void SizeForDpi(UINT dpi, const RECT* suggested);
    void SetFullScreen(bool full);
    void FollowDisplayRate();
    void DrawFrameRate();
    void PreviewGoesWithItsParent();
    void Gone(HWND window);
    void Unload(HWND window);
    void Dispatch(const MSG& message);
    void DispatchPending();
    void RaiseEscaped();
    bool Outermost(const std::function<void()>& handler)
    {
        return RunOutermost(handler, [this](const char* text) { Report(text); });
    }
    void Report(const char* text);
    int Finish(int status);

    HINSTANCE instance_ = GetModuleHandleA(nullptr);
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    std::unique_ptr<WindowEvents> form_;
    std::exception_ptr escaped_;
    // Activation waits while the window starts minimised, for its restore.
    bool activation_waits_ = false;
    bool activation_due_ = false;
    SIZE frame_{};               // the window's outer size, which it keeps but full screen or on another dpi
    int width_ = 0, height_ = 0; // the design's client area
    bool full_screen_ = false;
    RECT windowed_{};                      // where the window was before full screen
    std::optional<FullScreenSaver> saver_; // run as /s
    std::optional<SaverPreview> preview_;  // run as /p
    bool unloaded_ = false;
    FrameSchedule schedule_;
    FrameRateMeter meter_;
    struct FontDelete {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDelete> font_; // for the frame rate, when it is shown
};

Win32Host* running_host = nullptr;

int Win32Host::Run(const WindowDesign& design, const WindowFactory& make_window, int show, const HostOptions& options)
{
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    if (options.root || options.existing_window) {
        ShowMessage(design, "tarnwave: --root and --window-id draw on X windows; try tarnwave --help", true,
                    (std::string("--root and --window-id draw on X windows, for XScreenSaver on Linux.\n\n") + HelpHint)
                        .c_str());
        return 2;
    }
    WNDCLASSEXA type{};
    type.cbSize = sizeof type;
    type.style = CS_OWNDC; // one device context for the window's whole life
    type.lpfnWndProc = WindowProcedure;
    type.hInstance = instance_;
    type.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(IconResource));
    type.hIconSm =
        static_cast<HICON>(LoadImageA(instance_, MAKEINTRESOURCEA(IconResource), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    type.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // the arrow
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.lpszClassName = ClassName;
    running_host = this;
    if (!RegisterClassExA(&type)) {
        Report("Cannot open a window");
        return Finish(1);
    }

    RECT frame{0, 0, design.ClientWidthPixels(), design.ClientHeightPixels()};
    AdjustWindowRectEx(&frame, Style, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    frame_ = {width, height};
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    if (options.saver) saver_.emplace(width_, height_);
    schedule_ = FrameSchedule(options.ChosenPace());
    if (options.preview_parent) {
        // A parent that is no window, or went already, ends the preview at
        // once, with no box.
        preview_.emplace(reinterpret_cast<HWND>(static_cast<UINT_PTR>(options.preview_parent)));
        if (preview_->ParentGone()) {
            WriteLine(("tarnwave: no window " + std::to_string(options.preview_parent) + " to preview in").c_str(),
                      true);
            return Finish(1);
        }
        window_ = preview_->Open(ClassName, design.caption, instance_);
        if (!window_ || preview_->ParentGone()) return Finish(preview_->ParentGone() ? 0 : 1);
    } else {
        window_ = CreateWindowExA(saver_ ? WS_EX_TOPMOST : 0, ClassName, design.caption, Style, x, y, width, height,
                                  nullptr, nullptr, instance_, nullptr);
    }
    if (!window_) {
        Report("Cannot open a window");
        return Finish(1);
    }
    if (!preview_) SizeForDpi(win32::WindowDpi(window_), nullptr);
    dc_ = GetDC(window_);
    if (saver_ && !saver_->MakePicture(dc_)) {
        Report("Cannot open a window");
        return Finish(1);
    }
    MapOntoClient();
    FollowDisplayRate();
    if (options.show_fps) {
        // 18 points at 96 dpi, bold and of fixed pitch, as XScreenSaver's hacks show it.
        font_.reset(CreateFontA(-24, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, "Consolas"));
    }
    form_ = make_window(*this);

    if (!Outermost([this] { form_->Load(); })) return Finish(1);
    // The window is of one size: a maximised start shows it at that size.
    ShowWindow(window_, show == SW_HIDE ? SW_SHOWNORMAL : show);
    if (options.full_screen || saver_) SetFullScreen(true);
    UpdateWindow(window_);
    // Activation comes once, when the window is first shown restored: a
    // minimised window's client area has no size to draw in.
    if (IsIconic(window_)) {
        activation_waits_ = true;
    } else if (!Outermost([this] { form_->Activate(); })) {
        return Finish(1);
    }
    while (window_) {
        MSG message;
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) break;
        if (!Outermost([&] { Dispatch(message); })) return Finish(1);
        if (activation_due_) {
            activation_due_ = false;
            if (!Outermost([this] { form_->Activate(); })) return Finish(1);
        }
    }
    return Finish(0);
}

void Win32Host::ProcessPendingMessages()
{
    // Here, just after the loop's copy: the screen saver's picture onto its
    // monitors, and the frame rate over what was shown.
    meter_.Presented(FrameRateMeter::Clock::now());
    if (saver_ && dc_) saver_->ShowOnEveryMonitor(dc_);
    DrawFrameRate();
    DispatchPending();
    PreviewGoesWithItsParent();
    // Nothing is drawn while nobody can see it: wait for the message that
    // restores the window, or closes it.
    while (window_ && (IsIconic(window_) || !IsWindowVisible(window_))) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, preview_ ? SaverPreview::LookEveryMs : INFINITE, QS_ALLINPUT);
        DispatchPending();
        PreviewGoesWithItsParent();
    }
    // A paced frame waits its turn, still handling what comes meanwhile.
    const auto wait = [this](std::chrono::milliseconds most) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(most.count()), QS_ALLINPUT);
        DispatchPending();
        PreviewGoesWithItsParent();
    };
    meter_.Waited(schedule_.AwaitTurn(wait, [this] { return window_ != nullptr; }));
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
    if (!unloaded_ && form_) {
        try {
            bool cancel = false;
            unloaded_ = true;
            form_->Unload(cancel);
        } catch (...) {
            escaped_ = std::current_exception();
        }
    }
    if (dc_) ReleaseDC(window, dc_);
    dc_ = nullptr;
    window_ = nullptr;
}

void Win32Host::DispatchPending()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Dispatch(message);
    RaiseEscaped(); // from a message sent to the window while peeking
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
    if (running_host) return running_host->Handle(window, message, w, l);
    return DefWindowProcA(window, message, w, l);
}

LRESULT Win32Host::Handle(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_CLOSE:
        Unload(window);
        return 0;
    case WM_DESTROY:
        Gone(window);
        return 0;
    case WM_ERASEBKGND:
        return 1; // every frame paints the whole client area
    case WM_SIZE:
        if (w != SIZE_MINIMIZED) MapOntoClient();
        if (activation_waits_ && w != SIZE_MINIMIZED) {
            activation_waits_ = false;
            activation_due_ = true; // delivered from the message loop, outside this procedure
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
        const bool alt_enter = message == WM_SYSKEYDOWN && w == VK_RETURN && (l & (1 << 29));
        if (w == VK_F11 || alt_enter) {
            SetFullScreen(!full_screen_);
            return 0;
        }
        if (w == VK_ESCAPE && full_screen_) {
            SetFullScreen(false);
            return 0;
        }
        if (w == VK_ESCAPE || w == 'Q') {
            if (!preview_) PostMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        if (w == 'P') {
            schedule_.Toggle();
            return 0;
        }
        return DefWindowProcA(window, message, w, l);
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

void Win32Host::Unload(HWND window)
{
    try {
        bool cancel = false;
        form_->Unload(cancel);
        unloaded_ = !cancel;
        if (!cancel) DestroyWindow(window);
    } catch (...) {
        escaped_ = std::current_exception();
    }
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
    schedule_.DisplayRateIs(known ? static_cast<int>(mode.dmDisplayFrequency) : 0);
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
            DrawTextA(dc_, meter_.Text(), -1, &box, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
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

void Win32Host::Report(const char* text)
{
    std::fprintf(stderr, "tarnwave: %s\n", text);
    MessageBoxA(window_, text, "Tarnwave", MB_OK | MB_ICONERROR);
}

int Win32Host::Finish(int status)
{
    if (window_) DestroyWindow(window_);
    form_.reset();
    UnregisterClassA(ClassName, instance_);
    running_host = nullptr;
    return status;
}

} // namespace

int RunWindowHostShown(const WindowDesign& design, const WindowFactory& make_window, int show,
                       const HostOptions& options)
{
    Win32Host host;
    return host.Run(design, make_window, show, options);
}

int RunWindowHost(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options)
{
    return RunWindowHostShown(design, make_window, StartUpShow(), options);
}

void DoEvents()
{
    if (running_host) running_host->ProcessPendingMessages();
}
