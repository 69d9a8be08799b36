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
#include <optional>

#include "CanvasTarget.h"
#include "Gdi.h"
#include "FrameSchedule.h"
#include "HostShell.h"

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

class WebHost final : public HostShell {
public:
    WebHost() = default;
    ~WebHost() override
    {
        if (dc_) gdi::ReleaseWindowContext(dc_);
    }

    HDC DeviceContext() override { return dc_; }
    // The canvas's scale unit is the design's pixel, whatever its size.
    float ScaleWidth() override { return dc_ ? static_cast<float>(width_) : 0.0f; }
    float ScaleHeight() override { return dc_ ? static_cast<float>(height_) : 0.0f; }

private:
    std::optional<int> Open(const WindowDesign& design, const HostOptions& options) override;
    // A page opened in the background starts when it is first seen.
    void Show(const HostOptions&) override
    {
        while (!PageVisible() && !PageGone()) emscripten_sleep(100);
        if (PageGone()) Unload();
    }
    bool IsOpen() const override { return !PageGone(); }
    // The loop ends when the page goes; if it ended for any other reason,
    // the page stays as it is, showing the last frame.
    bool HandleNextMessage() override { return false; }
    void HandlePending() override;
    void WaitForMessages(std::chrono::milliseconds most) override
    {
        emscripten_sleep(static_cast<unsigned>(most.count()));
    }
    // Paused, the frame last drawn stays: the first is drawn all the same.
    bool Seen() const override { return PageVisible() && !(drawn_one_ && PagePaused()); }
    void WaitWhileUnseen() override;
    // Paced by the display, the browser's animation frame is the turn, and
    // it has come once the browser has had its turn.
    bool SaysWhenToDraw() const override { return true; }
    void BeforeFrame() override;
    // Full screen is the page's, by its button; Esc leaves it.
    bool FullScreen() const override { return false; }
    void SetFullScreen(bool) override {}
    void AskToClose() override {}
    void Report(const char* text) override { ShowError(text); }

    void FollowCanvas() { target_.Resize(CanvasWidth(), CanvasHeight()); }

    int width_ = 0, height_ = 0; // the design's client area
    gdi::CanvasTarget target_;
    HDC dc_ = nullptr;
    bool drawn_one_ = false; // a paused page still shows a frame
};

std::optional<int> WebHost::Open(const WindowDesign& design, const HostOptions&)
{
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    ShowCaption(design.caption);
    const int asked = AskedFramesPerSecond();
    if (asked == -2) std::fprintf(stderr, "tarnwave: ?fps takes 0 to 1000 frames a second; the display's rate it is\n");
    Schedule() = FrameSchedule(asked >= 0 ? Pace::PerSecond(asked) : Pace::OfTheDisplay());
    FollowCanvas();
    dc_ = gdi::CreateWindowContext(target_);
    gdi::SetLogicalSize(dc_, width_, height_); // scaled to the canvas, full screen
    return std::nullopt;
}

// The browser's turn, at the pace asked: by default the next animation
// frame, one frame a refresh; ?fps=N, the browser's turn, then a wait for
// the frame's; ?fps=0 just the turn, as fast as frames come.
void WebHost::HandlePending()
{
    if (Schedule().FollowsDisplay())
        NextAnimationFrame();
    else
        BrowsersTurn();
}

// A canvas resized while paused (full screen, a turned phone) is cleared by
// the browser, so the frame is drawn on it again at its new size.
void WebHost::WaitWhileUnseen()
{
    if (!drawn_one_ || !PagePaused()) {
        emscripten_sleep(100);
        return;
    }
    if (CanvasWidth() != target_.Width() || CanvasHeight() != target_.Height()) {
        FollowCanvas();
        gdi::Repaint(dc_);
    }
    emscripten_sleep(50);
}

void WebHost::BeforeFrame()
{
    drawn_one_ = true;
    if (PageGone())
        Unload();
    else
        FollowCanvas();
}

} // namespace

int RunWindowHost(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options)
{
    WebHost host;
    return host.Run(design, make_window, options);
}
