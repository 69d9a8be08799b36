#include "WaylandHost.h"

#include <cstdio>

#include "EndingSignal.h"
#include "Gdi.h"
#include "RunWaylandHost.h"

namespace wayland {
namespace {

// How long a wait for the next message sleeps at most, between looks at
// whether the program is to end.
constexpr auto Longest = std::chrono::milliseconds(1000);

// On a Wayland desktop the window is found by its desktop entry's name.
constexpr const char* AppId = "org.tarnwave.Tarnwave";

} // namespace

std::optional<int> WaylandHost::Open(const WindowDesign& design, const HostOptions& options)
{
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    auto window = Toplevel::Open(*connection_, design.caption, AppId, width_, height_);
    if (!window) {
        std::fprintf(stderr, "tarnwave: cannot open a window: %s\n", window.Why().c_str());
        return 1;
    }
    window_ = std::move(*window);
    input_ = std::make_unique<Input>(*connection_,
                                     [this](const wl_surface* surface) { return window_ && surface == window_->Surface(); });
    target_ = std::make_unique<ShmTarget>(*connection_, window_->Surface(), *window_);
    // Seen to once the compositor's events in hand are handled: holding the
    // screensaver off asks the session bus.
    window_->OnFullScreen([this](bool) { full_screen_changed_ = true; });
    connection_->OnOutputs([this](const Output* gone) {
        if (window_) window_->OutputsChanged(gone);
        FollowDisplayRate();
    });
    FollowDisplayRate();
    if (options.show_fps) ShowFrameRate();
    dc_ = gdi::CreateWindowContext(*target_);
    gdi::SetLogicalSize(dc_, width_, height_); // the frames, scaled to whatever the window is
    // From here an ending signal is a request to close, seen in the waits.
    connection_->WakeOn(posix::WakeOnEndingSignals());
    return std::nullopt;
}

void WaylandHost::Show(const HostOptions& options)
{
    if (options.full_screen) SetFullScreen(true);
}

void WaylandHost::SetFullScreen(bool full)
{
    if (window_) window_->SetFullScreen(full);
}

bool WaylandHost::HandleNextMessage()
{
    connection_->Wait(Longest);
    Handled();
    return true;
}

void WaylandHost::HandlePending()
{
    connection_->Wait(std::chrono::milliseconds(0));
    Handled();
}

void WaylandHost::WaitForMessages(std::chrono::milliseconds most)
{
    connection_->Wait(std::min(most, Longest));
    Handled();
}

// Done here, outside the connection's dispatch: closing destroys what
// its events came to.
void WaylandHost::Handled()
{
    if (full_screen_changed_ && window_) {
        full_screen_changed_ = false;
        FollowFullScreen(window_->FullScreen());
    }
    for (KeyPress press; input_ && input_->NextPress(press);) Key(press);
    if (window_ && (window_->CloseAsked() || connection_->Ending())) Close();
}

// No pointer over a picture that fills the screen, and no idle session or
// screensaver under it: as on X, through the desktop's bus, and the
// compositor's own protocol where it has one.
void WaylandHost::FollowFullScreen(bool full)
{
    input_->HidePointer(full);
    window_->HoldOffIdle(full);
    if (!full)
        screensaver_held_.reset();
    else if (!screensaver_held_)
        screensaver_held_ = std::make_unique<dbus::ScreenSaverInhibit>("Tarnwave", "Showing an animation full screen");
}

void WaylandHost::Key(const KeyPress& press)
{
    const bool enter = press.symbol == XKB_KEY_Return || press.symbol == XKB_KEY_KP_Enter;
    if (press.symbol == XKB_KEY_F11 || (enter && press.alt))
        Press(HostKey::FullScreen);
    else if (press.symbol == XKB_KEY_Escape)
        Press(HostKey::Escape);
    else if (press.symbol == XKB_KEY_q)
        Press(HostKey::Quit);
    else if (press.symbol == XKB_KEY_p)
        Press(HostKey::Pace);
}

// The refresh rate of the output the window is on, for pacing by it.
void WaylandHost::FollowDisplayRate()
{
    const Output* on = window_ ? window_->On() : nullptr;
    if (!on && !connection_->Outputs().empty()) on = connection_->Outputs().front().get();
    Schedule().DisplayRateIs(on ? (on->refresh_mhz + 500) / 1000 : 0);
}

// The frames a second and the load over the picture's top-left corner,
// as on X; without a font, said once, and the picture goes on without them.
void WaylandHost::ShowFrameRate()
{
    constexpr int PixelSize = 24, Margin = 10;
    if (const auto opened = font_.Open(PixelSize); !opened) {
        std::fprintf(stderr, "tarnwave: cannot show the frame rate: %s\n", opened.Why().c_str());
        return;
    }
    target_->SetOverlay([this](const gdi::PixelTarget& pixels, const Placement& picture) {
        font_.Draw(pixels, picture.x + Margin, picture.y + Margin, Meter().Text());
    });
}

void WaylandHost::Close()
{
    if (!window_) return;
    if (Unload()) DestroyWindow();
}

void WaylandHost::DestroyWindow()
{
    if (dc_) gdi::ReleaseWindowContext(dc_);
    dc_ = nullptr;
    screensaver_held_.reset();
    target_.reset();
    input_.reset();
    window_.reset();
    if (connection_) {
        try {
            connection_->Flush(); // the window's going, told at once
        } catch (const std::runtime_error&) {
            // gone with its compositor: nothing left to tell
        }
    }
}

// One line on stderr, and no box: a box would wait for a click on a
// display that may be the very thing lost.
void WaylandHost::Report(const char* text)
{
    std::fprintf(stderr, "tarnwave: %s\n", text);
}

WaylandHost::~WaylandHost()
{
    DestroyWindow();
    connection_.reset();
}

int RunWaylandHost(std::unique_ptr<Connection> connection, const WindowDesign& design,
                   const WindowFactory& make_window, const HostOptions& options)
{
    WaylandHost host(std::move(connection));
    return host.Run(design, make_window, options);
}

} // namespace wayland
