// What the hosts pace their frames by: as fast as they come, a fixed
// period, or the refresh rate of the display the window is on, which the
// host reports whenever it learns it. The P key switches between the
// display's rate and unpaced.
#pragma once

#include <chrono>

#include "FramePacer.h"

struct Pace {
    enum class Kind { Unpaced, Period, Refresh }; // Refresh: the display's
    Kind kind = Kind::Unpaced;
    FramePacer::Clock::duration period{}; // for Kind::Period

    static Pace Unpaced() { return {}; }
    static Pace OfTheDisplay() { return {Kind::Refresh, {}}; }
    // A period of zero is unpaced.
    static Pace Every(FramePacer::Clock::duration period)
    {
        return period > FramePacer::Clock::duration::zero() ? Pace{Kind::Period, period} : Unpaced();
    }
    static Pace PerSecond(int frames) { return Pace::Every(FramePacer(frames).Period()); }
};

// A display that reports no rate (Xvfb, some drivers, Windows' "hardware
// default" of 0 or 1) is taken to refresh 60 times a second.
inline int DisplayRateOr60(int reported_hz)
{
    return reported_hz > 1 ? reported_hz : 60;
}

class Pacing {
public:
    explicit Pacing(Pace pace = {}) : pace_(pace) { Apply(); }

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

    // P: unpaced when paced in any way, else the display's rate.
    void Toggle()
    {
        pace_ = pacer_.Paced() ? Pace::Unpaced() : Pace::OfTheDisplay();
        Apply();
    }

    bool FollowsDisplay() const { return pace_.kind == Pace::Kind::Refresh; }
    bool Paced() const { return pacer_.Paced(); }
    FramePacer::Clock::duration Remaining(FramePacer::Clock::time_point now) { return pacer_.Remaining(now); }

private:
    void Apply()
    {
        pacer_ = pace_.kind == Pace::Kind::Refresh ? FramePacer(display_hz_)
                 : pace_.kind == Pace::Kind::Period ? FramePacer(pace_.period)
                                                    : FramePacer(0);
    }

    Pace pace_;
    int display_hz_ = 60;
    FramePacer pacer_{0};
};
