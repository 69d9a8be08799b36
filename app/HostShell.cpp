#include "HostShell.h"

namespace {

HostShell* running = nullptr;

} // namespace

HostShell::~HostShell()
{
    // Cleared only now: a platform's window may still hear of its going
    // while its host's destructor lets go of it.
    if (running == this) running = nullptr;
}

HostShell* HostShell::Running()
{
    return running;
}

int HostShell::Run(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options)
{
    running = this;
    schedule_ = FrameSchedule(options.ChosenPace());
    if (const std::optional<int> ended = Open(design, options)) return *ended;
    form_ = make_window(*this);
    if (!Outermost([this] { form_->Load(); })) return 1;
    Show(options);
    // Activation comes once, when the window is first shown restored,
    // whether or not it has the focus: a minimised window's client area has
    // no size to draw in.
    if (Minimised())
        activation_waits_ = true;
    else if (IsOpen() && !Outermost([this] { form_->Activate(); }))
        return 1;
    while (IsOpen()) {
        bool more = true;
        if (!Outermost([&] { more = HandleNextMessage(); })) return 1;
        if (!more) break;
        if (activation_due_) {
            activation_due_ = false;
            if (!Outermost([this] { form_->Activate(); })) return 1;
        }
    }
    return 0;
}

bool HostShell::Outermost(const std::function<void()>& handler)
{
    return RunOutermost([&] { RunHandler(handler); }, [this](const char* text) { Report(text); });
}

void HostShell::ProcessPendingMessages()
{
    meter_.Presented(FrameRateMeter::Clock::now());
    AfterFrame();
    HandlePending();
    // Nothing is drawn while nobody can see it.
    while (IsOpen() && !Seen()) WaitWhileUnseen();
    // A paced frame waits its turn, still handling what comes meanwhile; on
    // a display that says when it wants a frame, paced by it, its word.
    const auto wait = [this](std::chrono::milliseconds most) { WaitForMessages(most); };
    const auto still_waiting = [this] { return IsOpen(); };
    meter_.Waited(SaysWhenToDraw() ? schedule_.AwaitTurn(wait, still_waiting, [this] { return WantsPicture(); })
                                   : schedule_.AwaitTurn(wait, still_waiting));
    BeforeFrame();
}

void HostShell::Press(HostKey key)
{
    switch (key) {
    case HostKey::FullScreen:
        SetFullScreen(!FullScreen());
        break;
    case HostKey::Escape:
        if (FullScreen())
            SetFullScreen(false);
        else
            AskToClose();
        break;
    case HostKey::Quit:
        AskToClose();
        break;
    case HostKey::Pace:
        schedule_.Toggle();
        break;
    }
}

bool HostShell::Unload()
{
    if (unloaded_ || !form_) return true;
    bool cancel = false;
    form_->Unload(cancel);
    unloaded_ = !cancel;
    return unloaded_;
}

void HostShell::Restored()
{
    if (!activation_waits_) return;
    activation_waits_ = false;
    activation_due_ = true;
}

void DoEvents()
{
    if (HostShell* host = HostShell::Running()) host->ProcessPendingMessages();
}
