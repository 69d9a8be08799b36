// What every window host does the same way, whatever it runs on: the run
// from load to the window's end, the keys, the wait for a frame's turn, and
// DoEvents reaching the host that runs. A platform's host derives from it
// and gives what differs: how its window is made and shown, how it waits
// for its messages, and what its modes do. Its destructor releases what it
// made, however the run ended.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "FrameRateMeter.h"
#include "FrameSchedule.h"
#include "Host.h"

// The keys every platform's window takes, by what they do.
enum class HostKey {
    FullScreen, // F11 or Alt+Enter: full screen, or back
    Escape,     // out of full screen, or else closes the window
    Quit,       // Q: closes the window
    Pace,       // P: the pace given (else the display's rate), or unpaced
};

class HostShell : public WindowServices {
public:
    HostShell(const HostShell&) = delete;
    HostShell& operator=(const HostShell&) = delete;

    // RunWindowHost's run and status: the window opened, load, shown,
    // activate once it can be drawn in, then its messages until it is gone.
    int Run(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options);

    // The host whose run DoEvents reaches, if any.
    static HostShell* Running();
    // DoEvents: the frame just drawn seen to, the messages waiting handled,
    // and the next frame's turn waited for.
    void ProcessPendingMessages();

protected:
    HostShell() = default;
    ~HostShell() override;

    // Makes the window and what draws in it. Nothing when it is open, else
    // the status to end with (the reason said already).
    virtual std::optional<int> Open(const WindowDesign& design, const HostOptions& options) = 0;
    // Shows the window made, after load: full screen if asked.
    virtual void Show(const HostOptions& options) = 0;
    // Whether the window is still there.
    virtual bool IsOpen() const = 0;
    // Shown minimised: activation then waits for Restored.
    virtual bool Minimised() const { return false; }
    // Waits for the next message and handles it; false when no more come.
    virtual bool HandleNextMessage() = 0;
    // Handles every message waiting, and returns.
    virtual void HandlePending() = 0;
    // Waits up to `most` for messages, handling those that come.
    virtual void WaitForMessages(std::chrono::milliseconds most) = 0;
    // Whether anyone can see the window; while not, nothing is drawn.
    virtual bool Seen() const { return true; }
    // The wait while unseen, for what shows the window again or closes it.
    virtual void WaitWhileUnseen() { WaitForMessages(std::chrono::milliseconds(100)); }
    // A display that says when it wants a frame: followed when paced by it.
    virtual bool SaysWhenToDraw() const { return false; }
    virtual bool WantsPicture() { return true; }
    // Just after the render loop's copy, and just before the next frame.
    virtual void AfterFrame() {}
    virtual void BeforeFrame() {}
    virtual bool FullScreen() const = 0;
    virtual void SetFullScreen(bool full) = 0;
    // The user asks the window to close (Esc, Q).
    virtual void AskToClose() = 0;
    // Runs a handler outermost, where a platform may take some of its
    // errors as its own; what escapes it is reported.
    virtual void RunHandler(const std::function<void()>& handler) { handler(); }
    // An error that escaped a handler, which ends the run with status 1.
    virtual void Report(const char* text) = 0;

    // For the platforms: a key's meaning; unload, delivered once (false
    // when the window's handler cancels it); the window shown restored at
    // last, for a waiting activation; the pace and the frame-rate figures.
    void Press(HostKey key);
    bool Unload();
    void Restored();
    FrameSchedule& Schedule() { return schedule_; }
    const FrameRateMeter& Meter() const { return meter_; }

private:
    bool Outermost(const std::function<void()>& handler);

    std::unique_ptr<WindowEvents> form_;
    bool unloaded_ = false;
    // Activation waits while the window starts minimised, for its restore,
    // and is delivered from the message loop, outside the platform's handler.
    bool activation_waits_ = false;
    bool activation_due_ = false;
    FrameSchedule schedule_;
    FrameRateMeter meter_;
};
