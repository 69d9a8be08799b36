// The window host on a Wayland desktop, our own from the socket up: one
// window (Toplevel.h), its pictures in our buffers (ShmTarget.h), its keys
// (Input.h), all on one connection (Connection.h) waited on with the
// ending signals. The same window, keys, overlay, messages and statuses
// as on X; no OpenGL anywhere.
#pragma once

#include <memory>
#include <optional>

#include "Connection.h"
#include "HostShell.h"
#include "Input.h"
#include "OverlayFont.h"
#include "ShmTarget.h"
#include "ScreenSaverInhibit.h"
#include "Toplevel.h"

namespace wayland {

class WaylandHost final : public HostShell {
public:
    explicit WaylandHost(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
    ~WaylandHost() override;

    HDC DeviceContext() override { return dc_; }
    // The window's scale unit is the design's pixel, however large the window.
    float ScaleWidth() override { return window_ ? static_cast<float>(width_) : 0.0f; }
    float ScaleHeight() override { return window_ ? static_cast<float>(height_) : 0.0f; }

private:
    std::optional<int> Open(const WindowDesign& design, const HostOptions& options) override;
    void Show(const HostOptions& options) override;
    bool IsOpen() const override { return window_ != nullptr; }
    bool HandleNextMessage() override;
    void HandlePending() override;
    void WaitForMessages(std::chrono::milliseconds most) override;
    bool Seen() const override { return !target_ || target_->Shown(); }
    bool SaysWhenToDraw() const override { return true; }
    bool WantsPicture() override { return !target_ || target_->WantsPicture(); }
    bool FullScreen() const override { return window_ && window_->FullScreen(); }
    void SetFullScreen(bool full) override;
    void AskToClose() override { Close(); }
    void Report(const char* text) override;

    // What the events just handled asked for.
    void Handled();
    void Key(const KeyPress& press);
    void FollowFullScreen(bool full);
    void FollowDisplayRate();
    void ShowFrameRate();
    void Close();
    void DestroyWindow();

    std::unique_ptr<Connection> connection_;
    std::unique_ptr<Toplevel> window_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<ShmTarget> target_;
    int width_ = 0, height_ = 0; // the design's client area
    bool full_screen_changed_ = false;
    fonts::OverlayFont font_;    // for the frame rate, when it is shown
    std::unique_ptr<dbus::ScreenSaverInhibit> screensaver_held_; // while full screen
    HDC dc_ = nullptr;
};

} // namespace wayland
