// The host for what covers whole outputs on a Wayland desktop, rather than
// a window: the screensaver (--saver), which waits, drawing nothing, until
// the session has been idle for its time, then covers every output until a
// touch, and waits again; and the live background (--background), under
// everything on every output. Each output has a surface of its own (Cover),
// all showing the one picture the program draws, each at its output's size
// and scale; both follow outputs as they come and go, draw nothing while
// the session is locked, and end only when asked to (SIGTERM, SIGINT).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Connection.h"
#include "Cover.h"
#include "HostShell.h"
#include "IdleWatch.h"
#include "Input.h"
#include "OverlayFont.h"
#include "SessionState.h"
#include "ShownTarget.h"

namespace wayland {

class CoverHost final : public HostShell {
public:
    enum class Mode { Saver, Background };
    CoverHost(std::unique_ptr<Connection> connection, Mode mode) : connection_(std::move(connection)), mode_(mode) {}
    ~CoverHost() override;

    HDC DeviceContext() override { return dc_; }
    float ScaleWidth() override { return static_cast<float>(width_); }
    float ScaleHeight() override { return static_cast<float>(height_); }

private:
    // The picture as the program draws it, at its own size, then drawn on
    // each cover whose compositor wants a picture.
    class Mirror final : public gdi::ShownTarget {
    public:
        explicit Mirror(CoverHost& host) : host_(host) {}
        Outcome<void> Open() override { return {}; }
        bool Begin(gdi::PixelTarget& pixels, gdi::Scaling* scaling) override;
        void End() override;

    private:
        CoverHost& host_;
        std::vector<std::uint32_t> picture_;
    };

    std::optional<int> Open(const WindowDesign& design, const HostOptions& options) override;
    void Show(const HostOptions&) override {}
    bool IsOpen() const override { return open_; }
    bool HandleNextMessage() override;
    void HandlePending() override;
    void WaitForMessages(std::chrono::milliseconds most) override;
    bool Seen() const override;
    void WaitWhileUnseen() override;
    bool SaysWhenToDraw() const override { return true; }
    bool WantsPicture() override;
    bool FullScreen() const override { return false; }
    void SetFullScreen(bool) override {}
    void AskToClose() override { Close(); }
    void Report(const char* text) override;

    void Handled();
    void ShowCovers();
    void FollowOutputs();
    bool IsCover(const wl_surface* surface) const;
    void Close();

    std::unique_ptr<Connection> connection_;
    Mode mode_;
    std::unique_ptr<IdleWatch> idle_;
    std::unique_ptr<dbus::SessionState> session_;
    std::unique_ptr<Input> input_;
    std::vector<std::unique_ptr<Cover>> covers_;
    Mirror mirror_{*this};
    bool open_ = false;
    bool outputs_changed_ = false;
    bool show_fps_ = false;
    bool animate_on_battery_ = false;
    bool was_locked_ = false;
    bool still_drawn_ = false;   // on battery, the one picture the background holds has been drawn
    int width_ = 0, height_ = 0; // the design's client area
    fonts::OverlayFont font_;
    HDC dc_ = nullptr;
};

} // namespace wayland
