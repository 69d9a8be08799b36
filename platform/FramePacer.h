// Frames at a steady rate, for the hosts' message processing: how long is
// left before the next frame may start. Nothing sleeps here; the host waits
// for its messages that long, so that closing stays as quick as ever.
#pragma once

#include <algorithm>
#include <chrono>

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // A period of zero: unpaced, every frame at once.
    explicit FramePacer(Clock::duration period) : period_(std::max(period, Clock::duration::zero())) {}
    // frames_per_second 0: unpaced.
    explicit FramePacer(int frames_per_second)
        : FramePacer(frames_per_second > 0 ? Clock::duration(std::chrono::nanoseconds(1'000'000'000LL / frames_per_second))
                                           : Clock::duration::zero())
    {
    }
    bool Paced() const { return period_ > Clock::duration::zero(); }
    Clock::duration Period() const { return period_; }

    // Zero when a frame may start at `now`, which then counts as started;
    // else how long is left. A frame that comes late starts the count anew
    // rather than hurrying the ones after it.
    Clock::duration Remaining(Clock::time_point now)
    {
        if (!Paced()) return Clock::duration::zero();
        if (started_ && now < next_) return next_ - now;
        next_ = started_ && now < next_ + period_ ? next_ + period_ : now + period_;
        started_ = true;
        return Clock::duration::zero();
    }

private:
    Clock::duration period_;
    Clock::time_point next_{};
    bool started_ = false;
};
