// The shell every platform's host derives from, over a host of the test's
// own that logs what the shell asks of it: what is delivered when, how a
// run ends, what the keys do, and how a frame's turn is waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostShell.h"

namespace {

using Log = std::vector<std::string>;
using namespace std::chrono_literals;

// Stands in for a platform's host: calls whose order matters write to the log, waits are only
// counted, and the answers come from the public fields. Tests go through Run or, after MarkOpen,
// call the shell directly. The log is held by reference and written to even by the destructor, so
// it must outlive the host.
class FakeHost final : public HostShell {
public:
    explicit FakeHost(Log& log) : log_(log) {}
    ~FakeHost() override { log_.push_back("released"); }

    HDC DeviceContext() override { return nullptr; }
    float ScaleWidth() override { return open_ ? 601.0f : 0.0f; }
    float ScaleHeight() override { return open_ ? 400.0f : 0.0f; }

    // What the test has the host do.
    std::optional<int> open_status;      // Open's answer
    bool minimised = false;              // shown minimised
    std::function<void(int)> on_message; // the n-th message after activation, from 1
    // Compared with unseen_waits, not counted down: with 3, Seen is false after 0, 1 and 2 waits
    // and true after the third.
    int unseen_for = 0;                  // waits while unseen before it is seen
    bool says_when_to_draw = false;      // a display with a word on the turn
    int unwanted_for = 0;                // looks before the display wants a picture
    bool sleeps = false;                 // waits take the time they are given
    bool closes_in_wait = false;         // the window goes during the first wait
    std::vector<std::chrono::milliseconds> waits;
    int unseen_waits = 0;

    void MarkOpen() { open_ = true; } // as Open leaves it, for a frame without a run
    void SetPace(Pace pace) { Schedule() = FrameSchedule(pace); }
    bool Paced() { return Schedule().Paced(); }
    void Key(HostKey key) { Press(key); }
    void SetFull(bool full) { full_ = full; }
    bool Full() const { return full_; }
    void Restore() { Restored(); }
    // Logs each call, even one that finds the window already gone, so a second close shows up as
    // "close" with no "unload" after it. open_ is cleared only once Unload returns true; if the
    // unload handler throws, the window still counts as open.
    void Close()
    {
        log_.push_back("close");
        if (Unload()) open_ = false;
    }

private:
    std::optional<int> Open(const WindowDesign&, const HostOptions&) override
    {
        log_.push_back("open");
        // Tests whether there is a status, not its value: a status of 0 still means the window did
        // not open.
        open_ = !open_status;
        return open_status;
    }
    void Show(const HostOptions&) override { log_.push_back("show"); }
    bool IsOpen() const override { return open_; }
    bool Minimised() const override { return minimised; }
    bool HandleNextMessage() override
    {
        log_.push_back("message");
        if (on_message) on_message(++messages_);
        return true;
    }
    void HandlePending() override { log_.push_back("pending"); }
    // Returns at once unless sleeps is set, so an hour's wait is only recorded. The window's going
    // and the countdown for WantsPicture both happen here, so the shell finds them by looking
    // again after a wait.
    void WaitForMessages(std::chrono::milliseconds most) override
    {
        waits.push_back(most);
        if (sleeps) std::this_thread::sleep_for(most);
        if (closes_in_wait) open_ = false;
        if (unwanted_for > 0) --unwanted_for;
    }
    bool Seen() const override { return unseen_waits >= unseen_for; }
    void WaitWhileUnseen() override { ++unseen_waits; }
    bool SaysWhenToDraw() const override { return says_when_to_draw; }
    bool WantsPicture() override { return unwanted_for == 0; }
    void AfterFrame() override { log_.push_back("after frame"); }
    void BeforeFrame() override { log_.push_back("before frame"); }
    bool FullScreen() const override { return full_; }
    void SetFullScreen(bool full) override { full_ = full; }
    // Closes without a question, so a key that asks for closing puts "close" first in the log even
    // when no window was ever made.
    void AskToClose() override { Close(); }
    void Report(const char* text) override { log_.push_back(std::string("report ") + text); }

    Log& log_;
    bool open_ = false;
    bool full_ = false;
    int messages_ = 0;
};

// Logs its events; activation runs one frame's message processing, as the
// render loop's first DoEvents does.
class LoggingWindow final : public WindowEvents {
public:
    LoggingWindow(WindowServices& host, Log& log, std::string throws_in)
        : host_(host), log_(log), throws_in_(std::move(throws_in))
    {
    }
    void Load() override { Note("load"); }
    void Activate() override
    {
        Note("activate " + std::to_string(static_cast<int>(host_.ScaleWidth())));
        DoEvents();
        log_.push_back("activate returned");
    }
    void Unload(bool&) override { Note("unload"); }

private:
    void Note(const std::string& event)
    {
        // Logged before the throw, so the failing event itself is in the log. The match is on the
        // start of the text: "activate" catches "activate 601", while the default "-" begins none
        // of the events. "activate returned" is pushed without Note and so cannot throw.
        log_.push_back(event);
        if (event.rfind(throws_in_, 0) == 0) throw std::runtime_error("Overflow");
    }

    WindowServices& host_;
    Log& log_;
    std::string throws_in_;
};

// 9015 / 15 = 601 and 6000 / 15 = 400, the size the fake gives while open.
constexpr WindowDesign Design{"Tarnwave", 9015, 6000, 15};

// Runs the shell over a fake host set up by `arrange`, logging the status
// and, once the host is gone, whether DoEvents still reaches one.
Log RunShell(const std::function<void(FakeHost&)>& arrange, const std::string& throws_in = "-")
{
    Log log;
    {
        // The inner block ends the host's life before the log is returned, so "released" is in it
        // and Running is asked with this host gone.
        FakeHost host(log);
        arrange(host);
        const auto make_window = [&](WindowServices& services) {
            log.push_back("window made");
            return std::make_unique<LoggingWindow>(services, log, throws_in);
        };
        const int status = host.Run(Design, make_window, {});
        log.push_back("status " + std::to_string(status));
    }
    // Adds an entry that no expected log has, so a host still registered after its destruction
    // fails the test that ran it.
    if (HostShell::Running()) log.push_back("still running");
    return log;
}

// The user closes the window with the first message after activation; the
// window's going, heard after, unloads no second time.
void ClosesAtFirstMessage(FakeHost& host)
{
    host.on_message = [&host](int) {
        host.Close();
        host.Close();
    };
}

TEST(HostShell, DeliversLoadActivateAndUnloadInTheirOrderAndReleasesTheHost)
{
    EXPECT_EQ(RunShell(ClosesAtFirstMessage),
              (Log{"open", "window made", "load", "show", "activate 601", "after frame", "pending", "before frame",
                   "activate returned", "message", "close", "unload", "close", "status 0", "released"}));
}

TEST(HostShell, AWindowThatCannotOpenEndsWithItsStatusAndNoWindowMade)
{
    // Zero is the case that tells no status from a status of zero: the run must end there as well.
    for (const int status : {0, 1, 2}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(RunShell([&](FakeHost& host) { host.open_status = status; }),
                  (Log{"open", "status " + std::to_string(status), "released"}));
    }
}

TEST(HostShell, AnErrorEscapingAHandlerIsReportedAndEndsTheRunWithStatusOne)
{
    // Where each throw cuts the log: in load before "show", in activate before the frame's
    // entries, in unload before the second close of ClosesAtFirstMessage, hence a single "close".
    const struct {
        const char* throws_in;
        Log log;
    } cases[] = {
        {"load", {"open", "window made", "load", "report Overflow", "status 1", "released"}},
        {"activate",
         {"open", "window made", "load", "show", "activate 601", "report Overflow", "status 1", "released"}},
        {"unload",
         {"open", "window made", "load", "show", "activate 601", "after frame", "pending", "before frame",
          "activate returned", "message", "close", "unload", "report Overflow", "status 1", "released"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.throws_in);
        EXPECT_EQ(RunShell(ClosesAtFirstMessage, c.throws_in), c.log);
    }
}

TEST(HostShell, StartedMinimisedItIsActivatedOnceAfterItsRestore)
{
    const Log log = RunShell([](FakeHost& host) {
        host.minimised = true;
        // minimised stays true throughout, so it is the Restored call that brings activation, not
        // a changed answer from Minimised. Activation follows message 2, before message 3 is
        // handled.
        host.on_message = [&host](int n) {
            if (n == 1) return; // still minimised
            if (n == 2) host.Restore();
            if (n == 3) host.Restore(); // restored again: no second activation
            if (n == 4) host.Close();
        };
    });
    EXPECT_EQ(log, (Log{"open", "window made", "load", "show", "message", "message", "activate 601", "after frame",
                        "pending", "before frame", "activate returned", "message", "message", "close", "unload",
                        "status 0", "released"}));
}

TEST(HostShell, KeysDoTheSameOnEveryPlatform)
{
    // Escape leaves full screen first and closes only from a window; Quit closes from either and
    // leaves the mode alone; Pace changes neither.
    const struct {
        HostKey key;
        bool full_before;
        bool full_after;
        bool closes;
        bool paces;
    } cases[] = {
        {HostKey::FullScreen, false, true, false, false}, {HostKey::FullScreen, true, false, false, false},
        {HostKey::Escape, true, false, false, false},     {HostKey::Escape, false, false, true, false},
        {HostKey::Quit, false, false, true, false},       {HostKey::Quit, true, true, true, false},
        {HostKey::Pace, false, false, false, true},       {HostKey::Pace, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key) * 2 + c.full_before);
        Log log;
        FakeHost host(log);
        host.SetFull(c.full_before);
        host.Key(c.key);
        EXPECT_EQ(host.Full(), c.full_after);
        EXPECT_EQ(!log.empty() && log.front() == "close", c.closes);
        EXPECT_EQ(host.Paced(), c.paces) << "unpaced at first";
    }
}

TEST(HostShell, AFrameWaitsWhileUnseenAndForTheDisplaysWord)
{
    // The last two fields count WaitWhileUnseen and WaitForMessages. In the fifth row the display
    // wants no picture yet, but an unpaced frame must not wait for it. In the last, the hour's
    // wait returns at once with the window closed, and no second wait may follow.
    const struct {
        const char* name;
        Pace pace;
        int unseen_for;
        bool says_when_to_draw;
        int unwanted_for;
        bool closes_in_wait;
        int unseen_waits;
        std::size_t waits;
    } cases[] = {
        {"unpaced", Pace::Unpaced(), 0, false, 0, false, 0, 0},
        {"unseen, then seen", Pace::Unpaced(), 3, false, 0, false, 3, 0},
        {"the display's word, at once", Pace::OfTheDisplay(), 0, true, 0, false, 0, 0},
        {"the display's word, after two looks", Pace::OfTheDisplay(), 0, true, 2, false, 0, 2},
        {"the display's word, unpaced", Pace::Unpaced(), 0, true, 2, false, 0, 0},
        {"a long period, the window gone in it", Pace::Every(std::chrono::hours(1)), 0, false, 0, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        FakeHost host(log);
        host.SetPace(c.pace);
        host.unseen_for = c.unseen_for;
        host.says_when_to_draw = c.says_when_to_draw;
        host.unwanted_for = c.unwanted_for;
        host.closes_in_wait = c.closes_in_wait;
        host.MarkOpen();
        host.ProcessPendingMessages();
        EXPECT_EQ(host.unseen_waits, c.unseen_waits);
        EXPECT_EQ(host.waits.size(), c.waits);
        // The waits are not in the log, so each row expects the same three entries, even the one
        // whose window went during the wait.
        EXPECT_EQ(log, (Log{"after frame", "pending", "before frame"}));
    }
}

TEST(HostShell, APacedFrameWaitsItsPeriodThroughTheHostsWait)
{
    Log log;
    FakeHost host(log);
    host.MarkOpen();
    host.SetPace(Pace::Every(30ms));
    host.sleeps = true;
    // Taken before the frame, so the measured time covers the whole wait. No upper bound is
    // checked, as sleep_for may oversleep.
    const auto start = std::chrono::steady_clock::now();
    host.ProcessPendingMessages(); // the count starts from the frame just made
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    // Without this an empty list would pass the loop below, and a shell that slept or spun by
    // itself would pass the timing check too.
    ASSERT_FALSE(host.waits.empty());
    for (const auto most : host.waits) EXPECT_LE(most, 30ms);
}

} // namespace
