// The window host on Windows, over Win32: the same services as the SDL host.
// One window of the registered class, its outer size worked out from the
// 601 x 400 client area, fixed in size with a minimize box, centred on the
// work area; shown as the program was started (a shortcut may say
// "Minimised"); load, then one activate once it is first shown restored,
// when its client area has its size; unload on WM_CLOSE;
// PeekMessage for the "process all pending messages" service; an error
// escaping a handler reported in a message box. The program is DPI-unaware,
// so the system scales the window on high-DPI screens.
//
// Errors must not unwind through the system's own frames, so the window
// procedure keeps an escaping error and it is raised again as soon as the
// system hands control back.

#include <cstdio>
#include <exception>
#include <memory>

#include "Host.h"
#include "ModuleTarnwave.h"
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
    int Run(const WindowDesign& design, const WindowFactory& make_window, int show);
    void ProcessPendingMessages();

    HDC DeviceContext() override { return dc_; }
    float ScaleWidth() override { return static_cast<float>(Client().right); }
    float ScaleHeight() override { return static_cast<float>(Client().bottom); }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);

private:
    RECT Client() const
    {
        RECT client{};
        if (window_) GetClientRect(window_, &client);
        return client;
    }
    LRESULT Handle(HWND window, UINT message, WPARAM w, LPARAM l);
    void Dispatch(const MSG& message);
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
    SIZE frame_{}; // the window's outer size, which it keeps
};

Win32Host* running_host = nullptr;

int Win32Host::Run(const WindowDesign& design, const WindowFactory& make_window, int show)
{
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
    window_ = CreateWindowExA(0, ClassName, design.caption, Style, x, y, width, height, nullptr, nullptr, instance_,
                              nullptr);
    if (!window_) {
        Report("Cannot open a window");
        return Finish(1);
    }
    dc_ = GetDC(window_);
    form_ = make_window(*this);

    if (!Outermost([this] { form_->Load(); })) return Finish(1);
    // The window is of one size: a maximised start shows it at that size.
    ShowWindow(window_, show == SW_HIDE ? SW_SHOWNORMAL : show);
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
        try {
            bool cancel = false;
            form_->Unload(cancel);
            if (!cancel) DestroyWindow(window);
        } catch (...) {
            escaped_ = std::current_exception();
        }
        return 0;
    case WM_DESTROY:
        if (dc_) ReleaseDC(window, dc_);
        dc_ = nullptr;
        window_ = nullptr;
        return 0;
    case WM_ERASEBKGND:
        return 1; // every frame paints the whole client area
    case WM_SIZE:
        if (activation_waits_ && w != SIZE_MINIMIZED) {
            activation_waits_ = false;
            activation_due_ = true; // delivered from the message loop, outside this procedure
        }
        return DefWindowProcA(window, message, w, l);
    case WM_GETMINMAXINFO: {
        // Maximised, the window keeps its size: the loop draws 601 x 400.
        auto* limits = reinterpret_cast<MINMAXINFO*>(l);
        if (frame_.cx > 0) {
            limits->ptMaxSize = {frame_.cx, frame_.cy};
            limits->ptMaxTrackSize = {frame_.cx, frame_.cy};
        }
        return 0;
    }
    default:
        return DefWindowProcA(window, message, w, l);
    }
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

int RunWindowHostShown(const WindowDesign& design, const WindowFactory& make_window, int show)
{
    Win32Host host;
    return host.Run(design, make_window, show);
}

int RunWindowHost(const WindowDesign& design, const WindowFactory& make_window)
{
    return RunWindowHostShown(design, make_window, StartUpShow());
}

void DoEvents()
{
    if (running_host) running_host->ProcessPendingMessages();
}
