// The window host in a web page: the same services as the other hosts, on
// the page's canvas. The page's title and caption are the design's; load,
// then one activate once the page is visible; unload when the page is
// hidden for good (left or closed). The render loop stays the blocking loop
// it is: message processing hands the browser its turn (Asyncify unwinds
// the stack to the event loop and back), so input, painting and timers run
// between frames, and while the page is hidden it waits. The page's button
// makes the canvas full screen, where the frames are scaled to fit as on
// the other platforms; Esc leaves it. An error escaping a handler is shown
// on the page and on the console.

#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "CanvasTarget.h"
#include "Gdi.h"
#include "Host.h"
#include "FrameSchedule.h"

namespace {

// The page's side, in JavaScript, which the formatter would take for C++.
// clang-format off
EM_JS(void, ShowCaption, (const char* caption), {
    const text = UTF8ToString(caption);
    document.title = text;
    const heading = document.getElementById('caption');
    if (heading) heading.textContent = text;
});

// On the page, where its buttons then go out of use, and on the console.
EM_JS(void, ShowError, (const char* message), {
    const text = UTF8ToString(message);
    console.error('tarnwave: ' + text);
    if (Module.tarnwaveFail) Module.tarnwaveFail('Tarnwave stopped: ' + text);
});

EM_JS(int, PageVisible, (), { return document.visibilityState === 'visible' ? 1 : 0; });
// Set by the page's Pause button (and its keys, and a wish for less motion).
EM_JS(int, PagePaused, (), { return Module.tarnwavePaused ? 1 : 0; });
// ?fps=N in the page's address, as --fps takes it: -1 when not given, -2
// when it is no number from 0 to 1000.
EM_JS(int, AskedFramesPerSecond, (), {
    const asked = new URLSearchParams(location.search).get('fps');
    if (asked === null) return -1;
    const digits = asked.length > 0 && asked.length <= 4 && [...asked].every(c => c >= '0' && c <= '9');
    return digits && Number(asked) <= 1000 ? Number(asked) : -2;
});
// Set by the page's pagehide handler when the page will not come back.
EM_JS(int, PageGone, (), { return Module.tarnwaveGone ? 1 : 0; });
EM_JS(int, CanvasWidth, (), { return Module.canvas ? Module.canvas.width : 0; });
EM_JS(int, CanvasHeight, (), { return Module.canvas ? Module.canvas.height : 0; });

// The browser's next animation frame: one frame a refresh of the display.
EM_ASYNC_JS(void, NextAnimationFrame, (), { await new Promise(resume => requestAnimationFrame(resume)); });

// The browser's turn: a message to ourselves, which runs after the events
// already waiting, without the few milliseconds a timer of 0 may take.
EM_ASYNC_JS(void, BrowsersTurn, (), {
    if (!Module.tarnwaveTurn) {
        const channel = new MessageChannel();
        Module.tarnwaveTurn = {channel: channel, resume: null};
        channel.port1.onmessage = () => Module.tarnwaveTurn.resume();
    }
    await new Promise(resume => {
        Module.tarnwaveTurn.resume = resume;
        Module.tarnwaveTurn.channel.port2.postMessage(0);
    });
});
// clang-format on

class WebHost final : public WindowServices {
public:
    int Run(const WindowDesign& design, const WindowFactory& make_window);
    void ProcessPendingMessages();

    HDC DeviceContext() override { return dc_; }
    // The canvas's scale unit is the design's pixel, whatever its size.
    float ScaleWidth() override { return dc_ ? static_cast<float>(width_) : 0.0f; }
    float ScaleHeight() override { return dc_ ? static_cast<float>(height_) : 0.0f; }

private:
    void FollowCanvas() { target_.Resize(CanvasWidth(), CanvasHeight()); }
    // Nothing is drawn while nobody can see the page; false once it is gone.
    static bool WaitUntilSeen()
    {
        while (!PageVisible() && !PageGone()) emscripten_sleep(100);
        return !PageGone();
    }
    void TakeTurn();
    void Unload();
    bool Outermost(const std::function<void()>& handler)
    {
        return RunOutermost(handler, [](const char* text) { ShowError(text); });
    }
    int Finish(int status);

    int width_ = 0, height_ = 0; // the design's client area
    gdi::CanvasTarget target_;
    HDC dc_ = nullptr;
    std::unique_ptr<WindowEvents> form_;
    bool unloaded_ = false;
    FrameSchedule schedule_{Pace::OfTheDisplay()};
    bool drawn_one_ = false; // a paused page still shows a frame
};

WebHost* running_host = nullptr;

int WebHost::Run(const WindowDesign& design, const WindowFactory& make_window)
{
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    ShowCaption(design.caption);
    const int asked = AskedFramesPerSecond();
    if (asked == -2) std::fprintf(stderr, "tarnwave: ?fps takes 0 to 1000 frames a second; the display's rate it is\n");
    if (asked >= 0) schedule_ = FrameSchedule(Pace::PerSecond(asked));
    FollowCanvas();
    dc_ = gdi::CreateWindowContext(target_);
    gdi::SetLogicalSize(dc_, width_, height_); // scaled to the canvas, full screen
    form_ = make_window(*this);
    running_host = this;
    if (!Outermost([this] { form_->Load(); })) return Finish(1);
    // A page opened in the background starts when it is first seen.
    if (!WaitUntilSeen()) {
        Unload();
        return Finish(0);
    }
    if (!Outermost([this] { form_->Activate(); })) return Finish(1);
    // The loop ends when the page goes; if it ended for any other reason,
    // the page stays as it is, showing the last frame.
    return Finish(0);
}

void WebHost::ProcessPendingMessages()
{
    TakeTurn();
    // Paused, the frame last drawn stays: the first is drawn all the same.
    // A canvas resized meanwhile (full screen, a turned phone) is cleared
    // by the browser, so the frame is drawn on it again at its new size.
    while (drawn_one_ && PagePaused() && !PageGone()) {
        if (CanvasWidth() != target_.Width() || CanvasHeight() != target_.Height()) {
            FollowCanvas();
            gdi::Repaint(dc_);
        }
        emscripten_sleep(50);
    }
    drawn_one_ = true;
    if (!WaitUntilSeen()) {
        Unload();
        return;
    }
    FollowCanvas();
}

// The browser's turn, at the pace asked: by default the next animation
// frame, one frame a refresh; ?fps=N, after the browser's turn, a wait for
// the frame's; ?fps=0 just the turn, as fast as frames come.
void WebHost::TakeTurn()
{
    if (schedule_.FollowsDisplay()) {
        NextAnimationFrame();
        return;
    }
    BrowsersTurn();
    schedule_.AwaitTurn([](std::chrono::milliseconds most) { emscripten_sleep(static_cast<unsigned>(most.count())); },
                        [] { return true; });
}

void WebHost::Unload()
{
    if (unloaded_ || !form_) return;
    bool cancel = false;
    form_->Unload(cancel);
    unloaded_ = !cancel;
}

int WebHost::Finish(int status)
{
    if (dc_) gdi::ReleaseWindowContext(dc_);
    dc_ = nullptr;
    form_.reset();
    running_host = nullptr;
    return status;
}

} // namespace

SaverSettings LoadSaverSettings()
{
    return {};
}

bool EditSaverSettings(const WindowDesign&, unsigned long long)
{
    return false;
}

int RunWindowHost(const WindowDesign& design, const WindowFactory& make_window, const HostOptions&)
{
    WebHost host;
    return host.Run(design, make_window);
}

void ShowMessage(const WindowDesign&, const char* text, bool error, const char*)
{
    std::fprintf(error ? stderr : stdout, "%s\n", text);
}

void DoEvents()
{
    if (running_host) running_host->ProcessPendingMessages();
}
