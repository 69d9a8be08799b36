// The window host on X, over SDL2: the least that gives the program its
// window and events. One window, made from its design, fixed in size and
// centred (twice as large from 192 dpi, and so on), or full screen
// (--fullscreen, F11 or Alt+Enter to toggle, Esc to leave), the frames
// scaled to fit, or an X window that exists already (a screensaver's,
// --root or --window-id); load, then one activate once it is shown; unload
// when the user (q, Esc, or the window manager, or SIGINT/SIGTERM through
// SDL, which it then ends by) asks it to close; message processing on request, paced as asked (P
// switches between the display's rate and unpaced), with the frame rate
// drawn over the picture if asked; errors escaping a handler reported in a
// line on stderr. A window that cannot be drawn in is an error
// too, never a silent black window.

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EndingSignal.h"
#include "Gdi.h"
#include "FrameSchedule.h"
#include "Placement.h"
#include "SdlHost.h"
#include "Plasma.h"
#include "ChosenTarget.h"
#include "RunSdlHost.h"
#include "XDisplayProbe.h"
#include "XWindows.h"
#include "Synthesis.h"
#include "Colours.h"

using posix::WatchEndingSignals;
using sdl::OpenShownTarget;
using x11::CanDrawOn;
using x11::FailureSaid;
using x11::ForgiveWakeUpsToWindowsGone;
using x11::NoteErrorsOnWatchedWindows;
using x11::ScreensaverWindow;
using x11::SpeakForALostServer;
using x11::WatchedWindowGone;
using x11::WatchForErrorsOn;
using x11::WatchOwnWindow;
using x11::WatchWindow;
using x11::XDisplayProbe;

namespace {

// SDL falls back to these when there is no display, and then runs happily
// with nobody able to see a thing.
bool ShowsNothing(const char* driver)
{
    for (const char* blind : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, blind) == 0) return true;
    return false;
}

// Starts SDL's video on a driver that shows windows, other than Wayland,
// which has a host of its own, unless the user named a driver, which is
// then used whatever it is. Why not, when it cannot.
Outcome<void> StartVideo(const char* x_only, const sdl::WaylandPassedOver& wayland)
{
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (!asked || !*asked) {
        std::string seeing;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const char* driver = SDL_GetVideoDriver(i);
            if (ShowsNothing(driver) || std::strcmp(driver, "wayland") == 0) continue;
            if (!seeing.empty()) seeing += ",";
            seeing += driver;
        }
        if (seeing.empty())
            return Failure{!wayland.why.empty() ? wayland.why : "this SDL has no video driver that shows windows"};
        SDL_SetHint(SDL_HINT_VIDEODRIVER, seeing.c_str());
    }
    // On X, a display that cannot be had is said in our words, before
    // Xlib can print the server's refusal.
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::optional<XDisplayProbe> probe;
    if (driver && std::strncmp(driver, "x11", 3) == 0 && !probe.emplace().Why().empty()) {
        return Failure{probe->Why()};
    }
    // The window's own pixels, sent straight to the X server: as fast as any
    // of SDL's ways here (see the window benchmark), and no GL library loaded.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // SDL prefers a DirectColor visual, and at 15 and 16 bits fills its
    // colour map wrongly (black shows as 8, 0, 8): TrueColor shows what is
    // drawn as it is.
    SDL_setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0);
    // The window's class is the program's, whatever the file is called, so
    // that docks find its desktop entry (StartupWMClass).
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", "tarnwave", 0);
    // The desktop's screensaver may start over a window, and over a hack's:
    // only full screen holds it off (SetFullScreen), and says so to the
    // desktop in our words. SDL reads the first at its start, so before it.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Tarnwave");
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, "Showing an animation full screen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // Nothing else could serve: what kept Wayland from it says more,
        // and with no display named at all, that is the reason; what is
        // X's own needs an X display, whatever compositor runs.
        const char* display = SDL_getenv("DISPLAY");
        if (!asked && x_only && !(display && *display) && wayland.compositor_runs())
            return Failure{std::string("no X display: DISPLAY is not set, and ") + x_only + " draws only on X"};
        return Failure{!wayland.why.empty()  ? wayland.why
                       : asked && *asked     ? std::string(SDL_GetError())
                       : display && *display ? std::string(SDL_GetError())
                                             : "no display: DISPLAY is not set, and no Wayland compositor runs"};
    }
    WatchEndingSignals();
    return {};
}

// The window icon: the piece of frame 1 the desktop's icons show (as
// scripts/make-icons.sh draws them), 64 x 64 averaged down to 32 x 32.
void SetIcon(SDL_Window* window)
{
    constexpr int Size = 32, Piece = 2 * Size, Left = 450, Top = 150, FrameWidth = 601, FrameHeight = 400;
    const Plasma plasma;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(FrameWidth) * FrameHeight);
    SynthesizeFrame(plasma, 1, FrameWidth, FrameHeight, frame.data());
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, Size, Size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    static_assert(Left + Piece <= FrameWidth && Top + Piece <= FrameHeight);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(Piece) * Piece * 3);
    for (int y = 0; y < Piece; ++y)
        IndicesToColours(plasma.Colours(), &frame[static_cast<std::size_t>(Top + y) * FrameWidth + Left], Piece,
                         ChannelOrder::Rgb, &rgb[static_cast<std::size_t>(y) * Piece * 3]);
    for (int y = 0; y < Size; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < Size; ++x) {
            unsigned sums[3] = {}; // red, green, blue
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    for (int c = 0; c < 3; ++c)
                        sums[c] += rgb[(static_cast<std::size_t>(2 * y + dy) * Piece + 2 * x + dx) * 3 + c];
            row[x] = 0xFF000000u | (sums[0] + 2) / 4 << 16 | (sums[1] + 2) / 4 << 8 | (sums[2] + 2) / 4;
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// The failure's line is out: a server lost as the program ends over it adds
// none.
int Failed()
{
    FailureSaid();
    return 1;
}

} // namespace

std::optional<int> SdlHost::Open(const WindowDesign& design, const HostOptions& options)
{
    // Xlib writes to its socket without MSG_NOSIGNAL: a server that closes
    // it would end us by SIGPIPE with nothing said, where ignored, the write
    // fails and the I/O error handler says the server went.
    std::signal(SIGPIPE, SIG_IGN);
    if (options.root || options.existing_window)
        NoteErrorsOnWatchedWindows();
    else
        ForgiveWakeUpsToWindowsGone();
    SpeakForALostServer();
    const char* x_only = options.existing_window ? "--window-id" : options.root ? "--root" : nullptr;
    if (const auto started = StartVideo(x_only, wayland_); !started) {
        std::fprintf(stderr, "tarnwave: cannot open a window: %s\n", started.Why().c_str());
        return 1;
    }
    video_ = true;
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    SpeakForALostServer();
    const auto found = options.root ? ScreensaverWindow() : Outcome<unsigned long>(options.existing_window);
    existing_ = found ? *found : 0;
    if (!found) {
        std::fprintf(stderr, "tarnwave: %s\n", found.Why().c_str());
        return Failed();
    }
    if (existing_) {
        if (const auto drawable = CanDrawOn(existing_); !drawable) {
            std::fprintf(stderr, "tarnwave: cannot draw on window 0x%lx: %s\n", existing_, drawable.Why().c_str());
            return Failed();
        }
        // From here the window may go at any moment, SDL's own calls on it
        // included: it then went while we ran, which ends us quietly.
        WatchForErrorsOn(existing_);
        window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(existing_)));
        if (WatchedWindowGone()) return 0;
        if (!window_) {
            std::fprintf(stderr, "tarnwave: cannot draw on window 0x%lx: %s\n", existing_, SDL_GetError());
            return Failed();
        }
        WatchWindow(window_, existing_);
    } else {
        window_ = SDL_CreateWindow(design.caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                                   SDL_WINDOW_HIDDEN);
        if (!window_) {
            std::fprintf(stderr, "tarnwave: cannot open a window: %s\n", SDL_GetError());
            return Failed();
        }
        SetIcon(window_);
        SizeForDpi();
    }
    auto shown = OpenShownTarget(window_);
    if (!shown) {
        std::fprintf(stderr, "tarnwave: cannot draw in the window: %s\n", shown.Why().c_str());
        return Failed();
    }
    target_ = std::move(*shown);
    // Watched once drawn on: to draw through OpenGL, SDL makes its X window
    // again, destroying the first.
    if (!existing_) WatchOwnWindow(window_);
    FollowDisplayRate();
    if (options.show_fps) ShowFrameRate();
    dc_ = gdi::CreateWindowContext(*target_);
    gdi::SetLogicalSize(dc_, width_, height_); // the frames, scaled to whatever the window is
    return std::nullopt;
}

void SdlHost::Show(const HostOptions& options)
{
    if (!existing_) SDL_ShowWindow(window_); // someone else's is theirs to show
    if (options.full_screen) SetFullScreen(true);
}

void SdlHost::DestroyWindow()
{
    // An existing window stays as it is: SDL destroys only windows it made.
    if (dc_) gdi::ReleaseWindowContext(dc_);
    dc_ = nullptr;
    target_.reset();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

SdlHost::~SdlHost()
{
    DestroyWindow();
    if (video_) SDL_Quit();
}

namespace sdl {

int RunSdlHost(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options,
               const WaylandPassedOver& wayland)
{
    SdlHost host(wayland);
    return host.Run(design, make_window, options);
}

} // namespace sdl
