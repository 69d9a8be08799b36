// When the hosts start their frames: as fast as they come, a fixed period,
// or the refresh rate of the display the window is on, which the host
// reports whenever it learns it. The P key switches between the pace given
// (the display's rate, if that was unpaced) and unpaced. Nothing here sleeps on its own: the host waits for its
// messages for as long as the turn is away, so that closing stays as quick
// as ever.
#pragma once

#include <algorithm>
#include <chrono>

using FrameClock = std::chrono::steady_clock;

// The pace asked for, by the command line, a saver's settings or the page's
// address: a value, which a FrameSchedule follows.
struct Pace {
    enum class Kind { Unpaced, Period, Refresh }; // Refresh: the display's
    Kind kind = Kind::Unpaced;
    FrameClock::duration period{}; // for Kind::Period

    static Pace Unpaced() { return {}; }
    static Pace OfTheDisplay() { return {Kind::Refresh, {}}; }
    // A period of zero is unpaced.
    static Pace Every(FrameClock::duration period)
    {
        return period > FrameClock::duration::zero() ? Pace{Kind::Period, period} : Unpaced();
    }
    // 0 frames a second is unpaced.
    static Pace PerSecond(int frames) { return Every(PeriodOf(frames)); }

    static FrameClock::duration PeriodOf(int frames_per_second)
    {
        return frames_per_second > 0
                   ? FrameClock::duration(std::chrono::nanoseconds(1'000'000'000LL / frames_per_second))
                   : FrameClock::duration::zero();
    }
};

// A display that reports no rate (Xvfb, some drivers, Windows' "hardware
// default" of 0 or 1) is taken to refresh 60 times a second.
inline int DisplayRateOr60(int reported_hz)
{
    return reported_hz > 1 ? reported_hz : 60;
}

class FrameSchedule {
public:
    explicit FrameSchedule(Pace pace = {}) : pace_(pace), given_(pace) { Apply(); }

    // The display's refresh rate as the platform reports it (0 or 1 when it
    // does not know): followed from now on when pacing by the display.
    void DisplayRateIs(int reported_hz)
    {
        const int hz = DisplayRateOr60(reported_hz);
        if (hz == display_hz_) return;
        display_hz_ = hz;
        Apply();
    }
    int DisplayRate() const { return display_hz_; }

    // P: unpaced when paced in any way, else back to the pace given at the
    // start (the display's rate where that was unpaced).
    void Toggle()
    {
        pace_ = Paced() ? Pace::Unpaced() : given_.kind != Pace::Kind::Unpaced ? given_ : Pace::OfTheDisplay();
        Apply();
    }

    bool FollowsDisplay() const { return pace_.kind == Pace::Kind::Refresh; }
    bool Paced() const { return period_ > FrameClock::duration::zero(); }
    FrameClock::duration Period() const { return period_; }

    // Zero when a frame may start at `now`, which then counts as started;
    // else how long is left. The hosts ask once a frame is made, so the
    // first time (and the first after a change of pace) the frame just made
    // starts the count: the next is a whole period away, not at once. A
    // frame that comes late starts the count anew rather than hurrying the
    // ones after it.
    FrameClock::duration Remaining(FrameClock::time_point now)
    {
        if (!Paced()) return FrameClock::duration::zero();
        if (!started_) {
            started_ = true;
            next_ = now + period_;
        }
        if (now < next_) return next_ - now;
        next_ = now < next_ + period_ ? next_ + period_ : now + period_;
        return FrameClock::duration::zero();
    }

    // Waits for the next frame's turn, the way every host does: wait(most)
    // waits up to `most` whole milliseconds for the host's messages and
    // handles them, while still_waiting() (the window still there, say).
    // Returns the time spent, for the frame-rate meter.
    template <class Wait, class StillWaiting>
    FrameClock::duration AwaitTurn(Wait&& wait, StillWaiting&& still_waiting)
    {
        FrameClock::duration spent{};
        while (still_waiting()) {
            const auto now = FrameClock::now();
            const auto left = Remaining(now);
            if (left <= FrameClock::duration::zero()) break;
            wait(std::chrono::ceil<std::chrono::milliseconds>(left));
            spent += FrameClock::now() - now;
        }
        return spent;
    }

    // The same, where the display itself says when it wants a frame
    // (display_wants()): paced by the display, its word is the turn, and no
    // turn comes while it shows nothing of the window; any other pace is
    // kept by the clock as above.
    template <class Wait, class StillWaiting, class DisplayWants>
    FrameClock::duration AwaitTurn(Wait&& wait, StillWaiting&& still_waiting, DisplayWants&& display_wants)
    {
        if (!FollowsDisplay()) return AwaitTurn(wait, still_waiting);
        FrameClock::duration spent{};
        while (still_waiting() && !display_wants()) {
            const auto now = FrameClock::now();
            wait(std::chrono::milliseconds(100));
            spent += FrameClock::now() - now;
        }
        return spent;
    }

private:
    // A new pace or rate starts its count afresh.
    void Apply()
    {
        period_ = pace_.kind == Pace::Kind::Refresh  ? Pace::PeriodOf(display_hz_)
                  : pace_.kind == Pace::Kind::Period ? std::max(pace_.period, FrameClock::duration::zero())
                                                     : FrameClock::duration::zero();
        started_ = false;
    }

    Pace pace_;
    Pace given_; // what P goes back to
    int display_hz_ = 60;
    FrameClock::duration period_{};
    FrameClock::time_point next_{};
    bool started_ = false;
};
