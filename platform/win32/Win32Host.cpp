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
// window, ended with it; load, then one activate once it is first shown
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
#include <span>
#include <utility>
#include <vector>

#include "Dpi.h"
#include "FrameRateMeter.h"
#include "Host.h"
#include "ModuleTarnwave.h"
#include "Mapping.h"
#include "Pacing.h"
#include "Placement.h"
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
    HDC DeviceContext() override { return saver_ ? saver_picture_.dc : dc_; }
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
    void PlaceOnEveryMonitor();
    void ShowOnEveryMonitor();
    void SizeForDpi(UINT dpi, const RECT* suggested);
    void SetFullScreen(bool full);
    void FollowDisplayRate();
    void DrawFrameRate();
    void PreviewGoesWithItsParent();
    void Gone(HWND window);
    void Unload(HWND window);
    bool EndsTheSaver(UINT message, LPARAM l);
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
    SIZE frame_{}; // the window's outer size, which it keeps but full screen or on another dpi
    int width_ = 0, height_ = 0; // the design's client area
    bool full_screen_ = false;
    RECT windowed_{}; // where the window was before full screen
    bool saver_ = false;
    bool preview_ = false; // a child of the control panel's window: never full screen
    HWND parent_ = nullptr; // the preview's
    POINT first_pointer_{-1, -1}; // where the pointer was first seen over the saver
    bool unloaded_ = false;
    // The screen saver's picture, the design's size, and where each monitor
    // shows it in the window over them all.
    struct Picture {
        HDC dc = nullptr;
        HGDIOBJ previous = nullptr;
        ~Picture()
        {
            if (!dc) return;
            DeleteObject(SelectObject(dc, previous));
            DeleteDC(dc);
        }
    } saver_picture_;
    std::vector<Placement> copies_;
    Pacing pacing_;
    FrameRateMeter meter_;
    struct FontDelete {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDelete> font_; // for the frame rate, when it is shown
};

Win32Host* running_host = nullptr;

void WriteLine(const char* text, bool error);

int Win32Host::Run(const WindowDesign& design, const WindowFactory& make_window, int show, const HostOptions& options)
{
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    if (options.root || options.existing_window) {
        ShowMessage(design, "tarnwave: --root and --window-id draw on X windows; try tarnwave --help", true);
        return 2;
    }
    WNDCLASSEXA type{};
    type.cbSize = sizeof type;
    type.style = CS_OWNDC; // one device context for the window's whole life
    type.lpfnWndProc = WindowProcedure;
    type.hInstance = instance_;
    type.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(IconResource));
    type.hIconSm = static_cast<HICON>(LoadImageA(instance_, MAKEINTRESOURCEA(IconResource), IMAGE_ICON,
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
    saver_ = options.saver;
    pacing_ = Pacing(options.ChosenPace());
    const auto parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(options.preview_parent));
    preview_ = parent != nullptr;
    if (preview_) {
        // A preview fills its parent's client area, as a child of it. A
        // parent that is no window, or went already, ends it at once: the
        // control panel starts and drops previews as it likes, so no box.
        RECT inside{};
        parent_ = parent;
        if (!IsWindow(parent) || !GetClientRect(parent, &inside)) {
            WriteLine(("tarnwave: no window " + std::to_string(options.preview_parent) + " to preview in").c_str(),
                      true);
            return Finish(1);
        }
        window_ = CreateWindowExA(0, ClassName, design.caption, WS_CHILD | WS_VISIBLE, 0, 0, inside.right,
                                  inside.bottom, parent, nullptr, instance_, nullptr);
        if (!window_ || !IsWindow(parent)) return Finish(IsWindow(parent) ? 1 : 0);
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
    if (saver_) {
        saver_picture_.dc = CreateCompatibleDC(dc_);
        HBITMAP picture = saver_picture_.dc ? CreateCompatibleBitmap(dc_, width_, height_) : nullptr;
        if (!picture) {
            Report("Cannot open a window");
            return Finish(1);
        }
        saver_picture_.previous = SelectObject(saver_picture_.dc, picture);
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
    ShowOnEveryMonitor();
    DrawFrameRate();
    DispatchPending();
    PreviewGoesWithItsParent();
    // Nothing is drawn while nobody can see it: wait for the message that
    // restores the window, or closes it.
    while (window_ && (IsIconic(window_) || !IsWindowVisible(window_))) {
        // A preview's wait looks at its parent now and then: it may go
        // without a word to the child (Wine may finish making a child
        // whose parent is gone, and it then hears nothing).
        MsgWaitForMultipleObjects(0, nullptr, FALSE, preview_ ? 100 : INFINITE, QS_ALLINPUT);
        DispatchPending();
        PreviewGoesWithItsParent();
    }
    // A paced frame waits its turn, still handling what comes meanwhile.
    while (window_) {
        const auto now = FramePacer::Clock::now();
        const auto left = pacing_.Remaining(now);
        if (left <= FramePacer::Clock::duration::zero()) break;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms), QS_ALLINPUT);
        meter_.Waited(FramePacer::Clock::now() - now);
        DispatchPending();
        PreviewGoesWithItsParent();
    }
}

// A preview whose parent has gone is unloaded and goes too.
void Win32Host::PreviewGoesWithItsParent()
{
    if (!preview_ || !window_ || IsWindow(parent_)) return;
    const HWND window = window_;
    DestroyWindow(window); // its WM_DESTROY unloads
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
        if (saver_) {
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
            pacing_.Toggle();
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
        if (EndsTheSaver(message, l)) PostMessageA(window, WM_CLOSE, 0, 0);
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

// A screen saver ends at a click, or a move of more than a few pixels from
// where the pointer was first seen (the first report comes when the window
// appears, with the pointer not moved at all).
bool Win32Host::EndsTheSaver(UINT message, LPARAM l)
{
    if (!saver_) return false;
    if (message != WM_MOUSEMOVE) return true;
    const POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
    if (first_pointer_.x < 0) {
        first_pointer_ = at;
        return false;
    }
    constexpr int Slack = 4;
    return std::abs(at.x - first_pointer_.x) > Slack || std::abs(at.y - first_pointer_.y) > Slack;
}

// The design's client area in logical units, onto the client area in
// pixels (MapDesignOnto), clearing the client black first when it is not
// the design's own size.
void Win32Host::MapOntoClient()
{
    if (!dc_) return;
    if (saver_) {
        PlaceOnEveryMonitor();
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
    pacing_.DisplayRateIs(known ? static_cast<int>(mode.dmDisplayFrequency) : 0);
}

// The frames a second and the load over the picture's top-left corner, in
// GDI's text, white with a dark shadow so that it reads on the yellows too.
void Win32Host::DrawFrameRate()
{
    constexpr int Margin = 10;
    if (!font_ || !dc_) return;
    const RECT client = Client();
    const Placement whole = Fit(width_, height_, client.right, client.bottom);
    const std::span<const Placement> places = saver_ ? std::span<const Placement>(copies_) : std::span(&whole, 1);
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

BOOL CALLBACK NoteMonitor(HMONITOR, HDC, LPRECT area, LPARAM list)
{
    reinterpret_cast<std::vector<Placement>*>(list)->push_back(
        {area->left, area->top, area->right - area->left, area->bottom - area->top});
    return TRUE;
}

// The screen saver covers every monitor with one window over the virtual
// screen; each monitor shows the picture fitted to it, black around.
void Win32Host::PlaceOnEveryMonitor()
{
    std::vector<Placement> monitors;
    EnumDisplayMonitors(nullptr, nullptr, NoteMonitor, reinterpret_cast<LPARAM>(&monitors));
    RECT window{};
    GetWindowRect(window_, &window);
    copies_ = FitOnEach(width_, height_, monitors,
                        {window.left, window.top, window.right - window.left, window.bottom - window.top});
    SetMapMode(dc_, MM_TEXT);
    SetViewportOrgEx(dc_, 0, 0, nullptr);
    SetStretchBltMode(dc_, COLORONCOLOR); // nearest pixel, no blending
    const RECT client = Client();
    FillRect(dc_, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The frame the loop drew, stretched onto each monitor's place by the
// nearest pixel.
void Win32Host::ShowOnEveryMonitor()
{
    if (!saver_ || !dc_ || !saver_picture_.dc) return;
    for (const Placement& at : copies_)
        StretchBlt(dc_, at.x, at.y, at.width, at.height, saver_picture_.dc, 0, 0, width_, height_, SRCCOPY);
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
        SetWindowPos(window_, HWND_TOP, screen.left, screen.top, screen.right - screen.left,
                     screen.bottom - screen.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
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

// A GUI program has no console of its own. Its standard output and error
// are what it was started with: a file or pipe when redirected, else
// nothing, and then the console of the command prompt that started it, if
// any. Lines end as Windows ends them.
void WriteLine(const char* text, bool error)
{
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    HANDLE console = INVALID_HANDLE_VALUE;
    if (!out || out == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
        if (console == INVALID_HANDLE_VALUE) return;
        out = console;
    }
    std::string lines;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') lines += '\r';
        lines += *c;
    }
    lines += "\r\n";
    DWORD written = 0;
    WriteFile(out, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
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

// A message box breaks its lines only at spaces: a long word (a long bad
// option, say) would make it wider than the screen. Such a word is broken
// every so many characters instead.
std::string FitForABox(const char* text)
{
    constexpr int Longest = 60;
    std::string fitted;
    int run = 0;
    for (const char* c = text; *c; ++c) {
        run = *c == ' ' || *c == '\n' ? 0 : run + 1;
        if (run > Longest) {
            fitted += '\n';
            run = 1;
        }
        fitted += *c;
    }
    return fitted;
}

void ShowMessage(const WindowDesign& design, const char* text, bool error)
{
    WriteLine(text, error);
    MessageBoxA(nullptr, FitForABox(text).c_str(), design.caption, MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

void DoEvents()
{
    if (running_host) running_host->ProcessPendingMessages();
}
