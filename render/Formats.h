// Every format tarnwave-render writes, in one table that the command line,
// its help, CanWrite and the sink factory all read: a new format is a row
// here and, for a new library, a sink in sinks/.
#pragma once

#include <optional>
#include <string_view>

enum class FrameFormat { Indices, Ppm, Png, Gif, Webp, Apng, Mp4, Webm, Mkv };

// The library a format goes out through; a build writes the formats of the
// libraries it was configured with.
enum class Writer {
    Raw,    // our own bytes: indices and PPM, in every build
    Png,    // libpng, or on Windows the platform's imaging component
    Gif,    // giflib
    Webp,   // libwebp
    Ffmpeg, // FFmpeg's libraries
};

// A lossy format's constant rate factor: lower is better.
struct QualityRange {
    int lowest, highest, standard;
};

struct Format {
    FrameFormat format;
    std::string_view name;
    std::string_view extensions[2]; // the first is the format's own
    std::string_view help;
    int most_fps; // frames a second an animation can hold; 0 for a still format
    std::optional<QualityRange> quality;
    bool even_sides; // the codec takes only even widths and heights
    Writer writer;
    // The pixels a side that share one colour sample (H.264 in 4:2:0: 2).
    // Unless asked otherwise, each frame pixel goes out as whole such
    // blocks, which keep its colour.
    int colour_block = 1;
    // The narrowest picture it keeps exact, each way.
    int least_side = 1;
    // The widest and tallest its encoder takes (x264's and libvpx's 16384).
    int largest_side = 32767;
    // The most pixels a picture may have, where fewer than FFmpeg's own
    // limit (FFV1's sixteen slices: 8192 x 8192); 0 for none.
    long long most_pixels = 0;

    bool Animated() const { return most_fps > 0; }
};

// In the order of FrameFormat.
// A row a format, as it is laid out here.
// clang-format off
inline constexpr Format Formats[] = {
    {FrameFormat::Indices, "indices", {".raw"}, "the raw colour indices, a byte a pixel, frame after frame", 0, {},
     false, Writer::Raw},
    {FrameFormat::Ppm, "ppm", {".ppm"}, "binary PPM images, one after another", 0, {}, false, Writer::Raw},
    {FrameFormat::Png, "png", {".png"}, "palette PNGs, one a file (-o with %d for several, as frame%03d.png)", 0, {},
     false, Writer::Png},
    {FrameFormat::Gif, "gif", {".gif"}, "one animated GIF, looping", 50, {}, false, Writer::Gif},
    {FrameFormat::Webp, "webp", {".webp"}, "one animated WebP, lossless and exact, looping", 120, {}, false,
     Writer::Webp},
    {FrameFormat::Apng, "apng", {".apng", ".png"}, "one animated PNG, exact, looping", 120, {}, false,
     Writer::Ffmpeg},
    {FrameFormat::Mp4, "mp4", {".mp4"}, "H.264 video in 4:2:0 that every player plays, each frame pixel 2 x 2", 120,
     QualityRange{0, 51, 18}, true, Writer::Ffmpeg, 2, 1, 16384},
    {FrameFormat::Webm, "webm", {".webm"}, "VP9 video in 4:4:4, sharper colour edges, for browsers", 120,
     QualityRange{0, 63, 31}, false, Writer::Ffmpeg, 1, 1, 16384},
    {FrameFormat::Mkv, "mkv", {".mkv"}, "FFV1 video in Matroska, exact", 120, {}, false, Writer::Ffmpeg, 1, 2, 32767,
     8192LL * 8192},
};
// clang-format on

constexpr const Format& FormatOf(FrameFormat format)
{
    return Formats[static_cast<int>(format)];
}

// Whether this build writes through the format's library.
bool CanWrite(FrameFormat format);

// The row of that name, or of a format that goes out under that extension
// (in lower case, with its dot); null for none.
const Format* FormatNamed(std::string_view name);
const Format* FormatOfExtension(std::string_view extension);
