// The places people post the loop, each a row that --for, the help and the
// fitting read: the format a place takes, the limits it publishes, and
// the frames that fill its screen. A new place is a row here.
#pragma once

#include <cstdint>
#include <string_view>

#include "Formats.h"

struct Place {
    std::string_view name;  // as --for takes it
    std::string_view title; // as the tool's lines name it
    std::string_view help;
    FrameFormat format;
    std::int64_t most_bytes;             // the largest upload it takes
    std::string_view most_words;         // that limit as the place publishes it
    std::int64_t most_bits_a_second = 0; // the average it takes at most; 0 for any
    // The largest picture it shows, each way; 0 for any.
    int most_width = 0, most_height = 0;
    // The screen it fills, where it has one of its own: frames of that shape
    // (as --screen makes them) in place of the window's.
    int screen_width = 0, screen_height = 0;
    int fps = 50;
    int most_seconds = 0; // the longest video it takes; 0 for any
};

inline constexpr Place Places[] = {
    {.name = "discord",
     .title = "Discord",
     .help = "an MP4 within a free account's 10 MiB upload",
     .format = FrameFormat::Mp4,
     .most_bytes = 10LL << 20,
     .most_words = "10 MiB"},
    {.name = "x",
     .title = "X",
     .help = "an MP4 within X's 512 MB and 140 s for a video",
     .format = FrameFormat::Mp4,
     .most_bytes = 512'000'000,
     .most_words = "512 MB",
     .most_seconds = 140},
    {.name = "x-gif",
     .title = "X",
     .help = "a GIF within X's 15 MB and 1280x1080 for a GIF",
     .format = FrameFormat::Gif,
     .most_bytes = 15'000'000,
     .most_words = "15 MB",
     .most_width = 1280,
     .most_height = 1080},
    {.name = "reels",
     .title = "Instagram Reels",
     .help = "an MP4 filling Reels' 1080x1920 (9:16), within 300 MB and 25 Mbit/s",
     .format = FrameFormat::Mp4,
     .most_bytes = 300'000'000,
     .most_words = "300 MB",
     .most_bits_a_second = 25'000'000,
     .screen_width = 1080,
     .screen_height = 1920,
     .most_seconds = 900},
};

// The row of that name; null for none.
const Place* PlaceNamed(std::string_view name);
// Whether this build writes the place's format.
bool CanPost(const Place& place);
