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
    // Wipes the line, so that a message written next stands on its own.
    void Clear();

private:
    void Draw();

    using Clock = std::chrono::steady_clock;
    std::int64_t total_, done_ = 0;
    bool shown_;
    bool drawn_ = false;
    int drawn_length_ = 0;
    Clock::time_point start_ = Clock::now(), last_draw_{};
};
