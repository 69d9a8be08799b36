// The window host on Linux, over SDL2: the least that gives the program its
// window and events. One window, made from its design, fixed in size and
// centred (twice as large from 192 dpi, and so on), or full screen
// (--fullscreen, F11 or Alt+Enter to toggle, Esc to leave), the frames
// scaled to fit, or an X window that exists already (a screensaver's,
// --root or --window-id); load, then one activate once it is shown; unload
// when the user (q, Esc, or the window manager, or SIGINT/SIGTERM through
// SDL, which it then ends by) asks it to close; message processing on request, paced as asked (P
// switches between the display's rate and unpaced), with the frame rate
// drawn over the picture if asked; errors escaping a handler reported in a
// message box and on stderr. A window that cannot be drawn in is an error
// too, never a silent black window.

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EndingSignal.h"
#include "FrameRateMeter.h"
#include "Gdi.h"
#include "Host.h"
#include "OverlayFont.h"
#include "FrameSchedule.h"
#include "Placement.h"
#include "Plasma.h"
#include "ChosenTarget.h"
#include "WaylandDisplay.h"
#include "XDisplayProbe.h"
#include "XWindows.h"
#include "Synthesis.h"
#include "Colours.h"

using fonts::OverlayFont;
using posix::EndByEndingSignal;
using posix::WatchEndingSignals;
using sdl::OpenShownTarget;
using wayland::LostCompositor;
using wayland::WaylandConnectionLost;
using wayland::WaylandServesWindows;
using x11::CanDrawOn;
using x11::DesktopDpi;
using x11::Destroys;
using x11::FailureSaid;
using x11::ForgiveWakeUpsToWindowsGone;
using x11::NoteErrorsOnWatchedWindows;
using x11::OwnWindowGone;
using x11::PutOffXScreenSaver;
using x11::ScreensaverWindow;
using x11::SpeakForALostServer;
using x11::WatchedWindowGone;
using x11::WatchForErrorsOn;
using x11::WatchOwnWindow;
using x11::WatchWindow;
using x11::WindowManagerRuns;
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

// Wayland is found through XDG_RUNTIME_DIR unless WAYLAND_DISPLAY is a full
// path; without either, libwayland would only complain on stderr itself.
bool WaylandUnreachable()
{
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    const char* display = SDL_getenv("WAYLAND_DISPLAY");
    return (!runtime || !*runtime) && !(display && display[0] == '/');
}

// Starts SDL's video on a driver that shows windows, unless the user named
// a driver, which is then used whatever it is: natively on Wayland where a
// compositor serves windows, as today's toolkits are (SDL would take X
// first where DISPLAY is set too, and run under XWayland), else on X; and
// on X only for what is X's own (`x_only`: --root, --window-id). On
// failure, reason says why.
bool StartVideo(bool x_only, std::string& reason)
{
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    std::string wayland_cannot; // why Wayland was passed over, when it was
    if (!asked || !*asked) {
        bool wayland = false;
        if (!x_only && !WaylandUnreachable()) {
            const auto served = WaylandServesWindows();
            wayland = static_cast<bool>(served);
            wayland_cannot = served.Why();
        }
        std::string seeing = wayland ? "wayland" : "";
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const char* driver = SDL_GetVideoDriver(i);
            if (ShowsNothing(driver) || std::strcmp(driver, "wayland") == 0) continue;
            if (!seeing.empty()) seeing += ",";
            seeing += driver;
        }
        if (seeing.empty()) {
            reason = !wayland_cannot.empty() ? wayland_cannot : "this SDL has no video driver that shows windows";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, seeing.c_str());
    } else if (std::strcmp(asked, "wayland") == 0) {
        if (const auto served = WaylandServesWindows(); !served) {
            reason = served.Why();
            return false; // rather than SDL's crash
        }
    }
    // On X, a display that cannot be had is said in our words, before
    // Xlib can print the server's refusal.
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::optional<XDisplayProbe> probe;
    if (driver && std::strncmp(driver, "x11", 3) == 0 && !probe.emplace().Why().empty()) {
        reason = probe->Why();
        return false;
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
    // On Wayland the desktop entry is found by its own name, the app id.
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "org.tarnwave.Tarnwave", 0);
    // The desktop's screensaver may start over a window, and over a hack's:
    // only full screen holds it off (SetFullScreen), and says so to the
    // desktop in our words. SDL reads the first at its start, so before it.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Tarnwave");
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, "Showing an animation full screen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // Nothing else could serve: what kept Wayland from it says more,
        // and with no display named at all, that is the reason.
        const char* display = SDL_getenv("DISPLAY");
        reason = !wayland_cannot.empty() ? wayland_cannot
                 : asked && *asked       ? std::string(SDL_GetError())
                 : display && *display   ? std::string(SDL_GetError())
                                         : "no display: DISPLAY is not set, and no Wayland compositor runs";
        return false;
    }
    WatchEndingSignals();
    return true;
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

class SdlHost final : public WindowServices {
public:
    int Run(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options);
    void ProcessPendingMessages();

    HDC DeviceContext() override { return dc_; }
    // The window's scale unit is the design's pixel, however large the window.
    float ScaleWidth() override { return window_ ? static_cast<float>(width_) : 0.0f; }
    float ScaleHeight() override { return window_ ? static_cast<float>(height_) : 0.0f; }

private:
    void Dispatch(const SDL_Event& event);
    void Key(const SDL_KeyboardEvent& key);
    void FollowDisplayRate();
    void ShowFrameRate();
    void SizeForDpi();
    void SetFullScreen(bool full);
    void PutOffScreensavers();
    void Close();
    void DestroyWindow();
    void Report(const char* text);
    bool Outermost(const std::function<void()>& handler);
    int Finish(int status);

    SDL_Window* window_ = nullptr;
    int width_ = 0, height_ = 0; // the design's client area
    int scale_ = 1;              // the window's whole-number scale on a high-dpi screen
    bool full_screen_ = false;
    bool covering_by_hand_ = false;         // full screen with no window manager to make it so
    FrameClock::time_point put_off_next_{}; // when full screen next tells XScreenSaver to wait
    unsigned long existing_ = 0;            // the X window drawn on, when not our own
    FrameSchedule schedule_;
    FrameRateMeter meter_;
    OverlayFont font_; // for the frame rate, when it is shown
    std::unique_ptr<gdi::ShownTarget> target_;
    HDC dc_ = nullptr;
    std::unique_ptr<WindowEvents> form_;
};

SdlHost* running_host = nullptr;

int SdlHost::Run(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options)
{
    std::string reason;
    if (options.root || options.existing_window)
        NoteErrorsOnWatchedWindows();
    else
        ForgiveWakeUpsToWindowsGone();
    SpeakForALostServer();
    if (!StartVideo(options.root || options.existing_window, reason)) {
        std::fprintf(stderr, "tarnwave: cannot open a window: %s\n", reason.c_str());
        return 1;
    }
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    SpeakForALostServer();
    const auto found = options.root ? ScreensaverWindow() : Outcome<unsigned long>(options.existing_window);
    existing_ = found ? *found : 0;
    schedule_ = FrameSchedule(options.ChosenPace());
    if (!found) {
        std::fprintf(stderr, "tarnwave: %s\n", found.Why().c_str());
        return Finish(1);
    }
    if (existing_) {
        if (const auto drawable = CanDrawOn(existing_); !drawable) {
            std::fprintf(stderr, "tarnwave: cannot draw on window 0x%lx: %s\n", existing_, drawable.Why().c_str());
            return Finish(1);
        }
        // From here the window may go at any moment, SDL's own calls on it
        // included: it then went while we ran, which ends us quietly.
        WatchForErrorsOn(existing_);
        window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(existing_)));
        if (WatchedWindowGone()) return Finish(0);
        if (!window_) {
            std::fprintf(stderr, "tarnwave: cannot draw on window 0x%lx: %s\n", existing_, SDL_GetError());
            return Finish(1);
        }
        WatchWindow(window_, existing_);
    } else {
        // On Wayland the compositor scales the window by the output's
        // scale, and SDL gives it as many pixels, which we fill.
        const bool wayland = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
        window_ = SDL_CreateWindow(design.caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                                   SDL_WINDOW_HIDDEN | (wayland ? SDL_WINDOW_ALLOW_HIGHDPI : 0));
        if (!window_) {
            std::fprintf(stderr, "tarnwave: cannot open a window: %s\n", SDL_GetError());
            return Finish(1);
        }
        SetIcon(window_);
        if (!wayland) SizeForDpi();
    }
    auto shown = OpenShownTarget(window_);
    if (!shown) {
        std::fprintf(stderr, "tarnwave: cannot draw in the window: %s\n", shown.Why().c_str());
        return Finish(1);
    }
    target_ = std::move(*shown);
    // Watched once drawn on: to draw through OpenGL, SDL makes its X window
    // again, destroying the first.
    if (!existing_) WatchOwnWindow(window_);
    FollowDisplayRate();
    if (options.show_fps) ShowFrameRate();
    dc_ = gdi::CreateWindowContext(*target_);
    gdi::SetLogicalSize(dc_, width_, height_); // the frames, scaled to whatever the window is
    form_ = make_window(*this);
    running_host = this;

    if (!Outermost([this] { form_->Load(); })) return Finish(1);
    if (!existing_) SDL_ShowWindow(window_); // someone else's is theirs to show
    if (options.full_screen) SetFullScreen(true);
    // Activation comes once, now that the window is shown, whether or not a
    // window manager hands it the focus.
    if (!Outermost([this] { form_->Activate(); })) return Finish(1);
    while (window_) {
        SDL_Event event;
        if (!SDL_WaitEvent(&event)) continue;
        if (!Outermost([&] { Dispatch(event); })) return Finish(1);
    }
    return Finish(0);
}

// A handler's errors end the program, reported; but a window gone while it
// was drawn on (someone else's, or ours destroyed by another client) ends
// it quietly, as its going seen first does.
bool SdlHost::Outermost(const std::function<void()>& handler)
{
    const auto run = [&] {
        try {
            handler();
        } catch (const gdi::DrawingFailure&) {
            if (!(existing_ ? WatchedWindowGone() : OwnWindowGone())) throw;
            Close();
        }
    };
    return RunOutermost(run, [this](const char* text) { Report(text); });
}

void SdlHost::ProcessPendingMessages()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) Dispatch(event);
    // On our own window, SDL's wait sleeps until an event comes. On someone
    // else's, waiting is short sleeps between looks at the queue: SDL wakes
    // its waits by sending an event to the window, which may be gone; a look
    // every 10 ms keeps closing quick and costs next to nothing.
    // A display that says when it wants a frame is waited on for that too.
    auto wait = [&](std::chrono::milliseconds most) {
        const auto ms = static_cast<int>(std::min(most, std::chrono::milliseconds(existing_ ? 10 : 100)).count());
        const bool display_says = target_ && target_->SaysWhenToDraw();
        if (existing_ || display_says ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, ms))
            Dispatch(event);
        else if (display_says)
            target_->AwaitDisplay(std::chrono::milliseconds(ms));
        else if (existing_)
            SDL_Delay(static_cast<Uint32>(ms));
    };
    // Nothing is drawn while nobody can see it: wait for the event that
    // shows the window again, or closes it.
    while (window_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)))
        wait(std::chrono::milliseconds(100));
    meter_.Presented(FrameRateMeter::Clock::now());
    if (full_screen_ && FrameClock::now() >= put_off_next_) PutOffScreensavers();
    // A paced frame waits its turn, still handling what comes meanwhile;
    // on a display that says when it wants a frame, paced by it, its word.
    const auto still_waiting = [this] { return window_ != nullptr; };
    meter_.Waited(target_ && target_->SaysWhenToDraw()
                      ? schedule_.AwaitTurn(wait, still_waiting, [this] { return !target_ || target_->WantsPicture(); })
                      : schedule_.AwaitTurn(wait, still_waiting));
    if (existing_ ? WatchedWindowGone() : OwnWindowGone()) Close();
}

void SdlHost::Dispatch(const SDL_Event& event)
{
    const bool close_request = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
    // Someone else's window, gone: destroyed, or met as gone while drawing;
    // or our own, destroyed by another client.
    const bool gone = existing_ ? Destroys(event, existing_) : OwnWindowGone(&event);
    // SDL reports a lost compositor as a request to quit; a lost X server
    // is said by SpeakForALostServer.
    if (event.type == SDL_QUIT && WaylandConnectionLost(window_)) throw std::runtime_error(LostCompositor);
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
        SetFullScreen(!full_screen_);
    else if (code == SDLK_ESCAPE && full_screen_)
        SetFullScreen(false);
    else if (code == SDLK_ESCAPE || code == SDLK_q)
        Close();
    else if (code == SDLK_p)
        schedule_.Toggle();
}

// The refresh rate of the display the window is on, for pacing by it.
void SdlHost::FollowDisplayRate()
{
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    schedule_.DisplayRateIs(display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0);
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
        font_.Draw(pixels, picture.x + Margin, picture.y + Margin, meter_.Text());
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

void SdlHost::Close()
{
    if (!window_) return;
    bool cancel = false;
    form_->Unload(cancel);
    if (!cancel) DestroyWindow();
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

void SdlHost::Report(const char* text)
{
    std::fprintf(stderr, "tarnwave: %s\n", text);
    FailureSaid(); // the box on a server that has gone says nothing more
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tarnwave", text, window_);
}

int SdlHost::Finish(int status)
{
    if (status != 0) FailureSaid(); // its line is out
    DestroyWindow();
    form_.reset();
    running_host = nullptr;
    SDL_Quit();
    // Closed by a signal, everything released: ended by it.
    if (status == 0) EndByEndingSignal();
    return status;
}

} // namespace

// No screen saver of the system's own keeps settings here: XScreenSaver
// keeps a hack's options in its command line.
SaverSettings LoadSaverSettings()
{
    return {};
}

bool EditSaverSettings(const WindowDesign&, unsigned long long)
{
    return false;
}

int RunWindowHost(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options)
{
    SdlHost host;
    return host.Run(design, make_window, options);
}

void ShowMessage(const WindowDesign&, const char* text, bool error, const char*)
{
    std::fprintf(error ? stderr : stdout, "%s\n", text);
}

void DoEvents()
{
    if (running_host) running_host->ProcessPendingMessages();
}
