// The SDL host's class, shared by its files: its window made and released
// (SdlHost.cpp), its events and waits (SdlEvents.cpp), and its modes, full
// screen, the screen's resolution and the frame-rate overlay (SdlModes.cpp).
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "FrameSchedule.h"
#include "HostShell.h"
#include "OverlayFont.h"
#include "RunSdlHost.h"
#include "ShownTarget.h"

class SdlHost final : public HostShell {
public:
    explicit SdlHost(sdl::WaylandPassedOver wayland) : wayland_(std::move(wayland)) {}
    ~SdlHost() override;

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
    bool Seen() const override;
    bool SaysWhenToDraw() const override { return target_ && target_->SaysWhenToDraw(); }
    bool WantsPicture() override { return !target_ || target_->WantsPicture(); }
    void AfterFrame() override;
    void BeforeFrame() override;
    bool FullScreen() const override { return full_screen_; }
    void SetFullScreen(bool full) override;
    void AskToClose() override { Close(); }
    void RunHandler(const std::function<void()>& handler) override;
    void Report(const char* text) override;

    void Dispatch(const SDL_Event& event);
    void Key(const SDL_KeyboardEvent& key);
    bool WindowGone() const;
    void FollowDisplayRate();
    void ShowFrameRate();
    void SizeForDpi();
    void PutOffScreensavers();
    void Close();
    void DestroyWindow();

    sdl::WaylandPassedOver wayland_; // for saying why nothing could open a window
    bool video_ = false;             // SDL's video started, to be quit
    SDL_Window* window_ = nullptr;
    int width_ = 0, height_ = 0; // the design's client area
    int scale_ = 1;              // the window's whole-number scale on a high-dpi screen
    bool full_screen_ = false;
    bool covering_by_hand_ = false;         // full screen with no window manager to make it so
    FrameClock::time_point put_off_next_{}; // when full screen next tells XScreenSaver to wait
    unsigned long existing_ = 0;            // the X window drawn on, when not our own
    fonts::OverlayFont font_;               // for the frame rate, when it is shown
    std::unique_ptr<gdi::ShownTarget> target_;
    HDC dc_ = nullptr;
};
