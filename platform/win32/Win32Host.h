// The Win32 host, shared by its files: its window made and released
// (Win32Host.cpp), its window procedure and waits (WindowProcedure.cpp),
// and its modes, the mapping, the resolution, full screen and the frame-rate
// overlay (WindowModes.cpp). Its way in for tests: the same host, with the
// first show command given instead of read from how the program was
// started (Wine ignores a shortcut's "Minimised"; Windows hands it over in
// STARTUPINFO).
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "HostShell.h"
#include "ModuleTarnwave.h"
#include "SaverModes.h"

// As RunWindowHost, with the window first shown by ShowWindow(window, show).
int RunWindowHostShown(const WindowDesign& design, const WindowFactory& make_window, int show,
                       const HostOptions& options = {});

class Win32Host final : public HostShell {
public:
    explicit Win32Host(int show) : show_(show) {}
    ~Win32Host() override;

    // A screen saver's frames go to a picture of their own, which the host
    // then shows on every monitor; every other window's to the window.
    HDC DeviceContext() override { return saver_ ? saver_->PictureDc() : dc_; }
    // The window's scale unit is the design's pixel, however large the window.
    float ScaleWidth() override { return window_ ? static_cast<float>(width_) : 0.0f; }
    float ScaleHeight() override { return window_ ? static_cast<float>(height_) : 0.0f; }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);

    static constexpr const char* ClassName = "TarnwaveWindow";
    static constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

private:
    std::optional<int> Open(const WindowDesign& design, const HostOptions& options) override;
    void Show(const HostOptions& options) override;
    bool IsOpen() const override { return window_ != nullptr; }
    bool Minimised() const override { return IsIconic(window_); }
    bool HandleNextMessage() override;
    void HandlePending() override;
    void WaitForMessages(std::chrono::milliseconds most) override { Wait(static_cast<DWORD>(most.count())); }
    // Minimised or hidden, until the message that restores the window, or
    // closes it.
    bool Seen() const override { return !IsIconic(window_) && IsWindowVisible(window_); }
    void WaitWhileUnseen() override { Wait(preview_ ? SaverPreview::LookEveryMs : INFINITE); }
    void AfterFrame() override;
    bool FullScreen() const override { return full_screen_; }
    void SetFullScreen(bool full) override;
    void AskToClose() override;
    void Report(const char* text) override;

    RECT Client() const
    {
        RECT client{};
        if (window_) GetClientRect(window_, &client);
        return client;
    }
    LRESULT Handle(HWND window, UINT message, WPARAM w, LPARAM l);
    void MapOntoClient();
    void SizeForDpi(UINT dpi, const RECT* suggested);
    void FollowDisplayRate();
    void DrawFrameRate();
    void PreviewGoesWithItsParent();
    void Closing(HWND window);
    void Gone(HWND window);
    void Wait(DWORD most_ms);
    void Dispatch(const MSG& message);
    void RaiseEscaped();

    int show_; // the first show command
    HINSTANCE instance_ = GetModuleHandleA(nullptr);
    bool registered_ = false; // the window class
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    std::exception_ptr escaped_;
    SIZE frame_{};               // the window's outer size, which it keeps but full screen or on another dpi
    int width_ = 0, height_ = 0; // the design's client area
    bool full_screen_ = false;
    RECT windowed_{};                      // where the window was before full screen
    std::optional<FullScreenSaver> saver_; // run as /s
    std::optional<SaverPreview> preview_;  // run as /p
    struct FontDelete {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDelete> font_; // for the frame rate, when it is shown
};
