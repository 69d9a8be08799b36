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

#include <cstdio>
#include <string>

#include "Dpi.h"
#include "Host.h"
#include "Messages.h"
#include "Win32Host.h"

namespace {

constexpr int IconResource = 1;

// How the program was asked to show its window: a shortcut's "Minimised" or
// "Maximised", `start /min`.
int StartUpShow()
{
    STARTUPINFOA start{};
    start.cb = sizeof start;
    GetStartupInfoA(&start);
    return (start.dwFlags & STARTF_USESHOWWINDOW) ? start.wShowWindow : SW_SHOWDEFAULT;
}

} // namespace

std::optional<int> Win32Host::Open(const WindowDesign& design, const HostOptions& options)
{
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    if (options.idle_saver || options.background) {
        ShowMessage(design,
                    (ProgramName() + ": --saver and --background are a Wayland desktop's; here Tarnwave.scr is the " +
                     "screen saver; try " + ProgramName() + " --help")
                        .c_str(),
                    true,
                    (std::string("--saver and --background are for Wayland desktops on Linux; on Windows, install "
                                 "Tarnwave.scr as the screen saver.\n\n") +
                     HelpHint)
                        .c_str());
        return 2;
    }
    if (options.root || options.existing_window) {
        ShowMessage(
            design,
            (ProgramName() + ": --root and --window-id draw on X windows; try " + ProgramName() + " --help").c_str(),
            true,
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
    if (!RegisterClassExA(&type)) {
        Report("Cannot open a window");
        return 1;
    }
    registered_ = true;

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
    if (options.preview_parent) {
        // A parent that is no window, or went already, ends the preview at
        // once, with no box.
        preview_.emplace(reinterpret_cast<HWND>(static_cast<UINT_PTR>(options.preview_parent)));
        if (preview_->ParentGone()) {
            WriteLine(
                (ProgramName() + ": no window " + std::to_string(options.preview_parent) + " to preview in").c_str(),
                true);
            return 1;
        }
        window_ = preview_->Open(ClassName, design.caption, instance_);
        if (!window_ || preview_->ParentGone()) return preview_->ParentGone() ? 0 : 1;
    } else {
        window_ = CreateWindowExA(saver_ ? WS_EX_TOPMOST : 0, ClassName, design.caption, Style, x, y, width, height,
                                  nullptr, nullptr, instance_, nullptr);
    }
    if (!window_) {
        Report("Cannot open a window");
        return 1;
    }
    if (!preview_) SizeForDpi(win32::WindowDpi(window_), nullptr);
    dc_ = GetDC(window_);
    if (saver_ && !saver_->MakePicture(dc_)) {
        Report("Cannot open a window");
        return 1;
    }
    MapOntoClient();
    FollowDisplayRate();
    if (options.show_fps) {
        // 18 points at 96 dpi, bold and of fixed pitch, as XScreenSaver's hacks show it.
        font_.reset(CreateFontA(-24, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, "Consolas"));
    }
    return std::nullopt;
}

void Win32Host::Show(const HostOptions& options)
{
    // The window is of one size: a maximised start shows it at that size.
    ShowWindow(window_, show_ == SW_HIDE ? SW_SHOWNORMAL : show_);
    if (options.full_screen || saver_) SetFullScreen(true);
    UpdateWindow(window_);
}

void Win32Host::Report(const char* text)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), text);
    MessageBoxA(window_, text, "Tarnwave", MB_OK | MB_ICONERROR);
}

// The window goes while the window's handlers are still there to hear it.
Win32Host::~Win32Host()
{
    if (window_) DestroyWindow(window_);
    if (registered_) UnregisterClassA(ClassName, instance_);
}

int RunWindowHostShown(const WindowDesign& design, const WindowFactory& make_window, int show,
                       const HostOptions& options)
{
    Win32Host host(show);
    return host.Run(design, make_window, options);
}

int RunWindowHost(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options)
{
    return RunWindowHostShown(design, make_window, StartUpShow(), options);
}
