// The figures of the frame-rate overlay, as XScreenSaver's hacks show them:
// frames a second, and the load, the share of the time not spent waiting
// for the next frame's turn, both over the last second or so. The text is
// made anew once a second, in place.
#pragma once

#include <chrono>
#include <cstdio>

class FrameRateMeter {
public:
    using Clock = std::chrono::steady_clock;

    // A frame was presented at `now`. True when the text changed. The count
    // starts from the second frame: the first came before any turn was
    // kept, so the time from it to the next is no frame's period.
    bool Presented(Clock::time_point now)
    {
        if (presented_ < 2) {
            ++presented_;
            since_ = now;
            waited_ = Clock::duration::zero();
            return false;
        }
        ++frames_;
        const std::chrono::duration<double> span = now - since_;
        if (span < std::chrono::seconds(1)) return false;
        const double fps = frames_ / span.count();
        double load = 100 * (1 - std::chrono::duration<double>(waited_).count() / span.count());
        load = load < 0 ? 0 : load > 100 ? 100 : load;
        std::snprintf(text_, sizeof text_, "FPS: %.1f\nLoad: %.1f%%", fps, load);
        since_ = now;
        frames_ = 0;
        waited_ = Clock::duration::zero();
        return true;
    }
    // Time the host spent waiting for a frame's turn.
    void Waited(Clock::duration spent) { waited_ += spent; }

    // Lines apart by '\n'.
    const char* Text() const { return text_; }

private:
    int presented_ = 0; // until 2, the frames before the count starts
    Clock::time_point since_{};
    long frames_ = 0;
    Clock::duration waited_{};
    char text_[48] = "FPS: ...";
};
