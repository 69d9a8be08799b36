/*
 * Counts finished frames and redraws one line on standard error over itself. FrameDone decides
 * when to draw. The drawn_ flag tells End and Clear whether a line is standing, and without one
 * they write nothing.
 */
#include "Progress.h"

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

Progress::Progress(std::int64_t total, bool wanted) : total_(total), shown_(wanted && isatty(STDERR_FILENO))
{
}

void Progress::FrameDone()
{
    ++done_;
    if (!shown_) return;
    // A few redraws a second are plenty, and the last frame always shows.
    const auto now = Clock::now();
    if (done_ == total_ || now - last_draw_ >= std::chrono::milliseconds(200)) {
        last_draw_ = now;
        Draw();
    }
}

void Progress::End()
{
    if (shown_ && drawn_) std::fputc('\n', stderr);
    drawn_ = false;
}

void Progress::Clear()
{
    if (shown_ && drawn_) std::fprintf(stderr, "\r%*s\r", drawn_length_, "");
    drawn_ = false;
}

void Progress::Draw()
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double fps = seconds > 0 ? done_ / seconds : 0;
    // At 100 of 300 frames after 10 s the rate is 10, which leaves 200 / 10 = 20 s.
    const double left = fps > 0 ? (total_ - done_) / fps : 0;
    const int length = std::fprintf(stderr, "\rtarnwave-render: %lld/%lld frames, %.1f frames/s, %.0f s left   ",
                                    static_cast<long long>(done_), static_cast<long long>(total_), fps, left);
    // Keeps the longest length yet, so that Clear's padding covers the remains of longer lines
    // too.
    if (length > drawn_length_) drawn_length_ = length;
    std::fflush(stderr);
    drawn_ = true;
}
