// A progress line for long renders: frames done, total, frames per second
// and time left, redrawn in place on a terminal, and nothing elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

class Progress {
public:
    // Shown only when asked for and stderr is a terminal.
    Progress(std::int64_t total, bool wanted);
    void FrameDone();
    // Ends the line, whether or not all frames were done.
    void End();

private:
    void Draw();

    using Clock = std::chrono::steady_clock;
    std::int64_t total_, done_ = 0;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now(), last_draw_{};
};
