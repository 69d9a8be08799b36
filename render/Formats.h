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
    std::string_view lowest_gives = {}; // for the help, where the lowest is unlike the rest
};

// A second example for the help, of the whole loop "as" something, with
// the options that make it.
struct HelpExample {
    std::string_view as, options;
};

// The most pixels a library takes of a picture's sides each with a margin
// added: FFmpeg's, sides plus 128 making fewer than 2^28.
struct PaddedLimit {
    int margin = 0;
    long long most = 0; // 0 for none
};

constexpr PaddedLimit PaddedLimitOf(Writer writer)
{
    switch (writer) {
    case Writer::Ffmpeg:
        return {128, (1LL << 28) - 1};
    case Writer::Raw:
    case Writer::Png:
    case Writer::Gif:
    case Writer::Webp:
        break;
    }
    return {};
}

struct Format {
    FrameFormat format;
    std::string_view name;
    std::string_view extensions[2]; // the first is the format's own
    std::string_view help;
    Writer writer;
    // The format of an output whose name says none: standard output, or a
    // file without an extension. One row.
    bool unnamed = false;
    // Each frame a file of its own; several need a name with %d.
    bool file_per_frame = false;
    // Why it cannot go to a pipe, as "an APNG writes ..."; empty where it can.
    std::string_view no_pipe = {};
    int most_fps = 0;              // frames a second an animation can hold; 0 for a still format
    std::string_view fps_why = {}; // why no more, where the reason is the format's own
    std::optional<QualityRange> quality = {};
    // Its codec, as notes on how the picture was changed for it name it.
    std::string_view codec = {};
    bool even_sides = false; // the codec takes only even widths and heights
    // The pixels a side that share one colour sample (H.264 in 4:2:0: 2).
    // Unless asked otherwise, each frame pixel goes out as whole such
    // blocks, which keep its colour.
    int colour_block = 1;
    // How --fit lays out its blocks, for the help.
    std::string_view fit_help = {};
    // The narrowest picture it keeps exact, each way.
    int least_side = 1;
    // Where a side is the narrowest, the most the other may be; 0 for no
    // limit. FFV1 keeps a picture 2 across exact only in one slice, which
    // it refuses for long ones.
    int thin_longest = 0;
    // The widest and tallest its encoder takes (x264's and libvpx's 16384).
    int largest_side = 32767;
    // The most pixels a picture may have, where fewer than FFmpeg's own
    // limit (FFV1's sixteen slices: 8192 x 8192); 0 for none.
    long long most_pixels = 0;
    HelpExample example = {}; // none where empty

    constexpr bool Animated() const { return most_fps > 0; }
    constexpr PaddedLimit Padded() const { return PaddedLimitOf(writer); }
};

// In the order of FrameFormat.
inline constexpr Format Formats[] = {
    {.format = FrameFormat::Indices,
     .name = "indices",
     .extensions = {".raw"},
     .help = "the raw colour indices, a byte a pixel, frame after frame",
     .writer = Writer::Raw,
     .unnamed = true},
    {.format = FrameFormat::Ppm,
     .name = "ppm",
     .extensions = {".ppm"},
     .help = "binary PPM images, one after another",
     .writer = Writer::Raw},
    {.format = FrameFormat::Png,
     .name = "png",
     .extensions = {".png"},
     .help = "palette PNGs, one a file (-o with %d for several, as frame%03d.png)",
     .writer = Writer::Png,
     .file_per_frame = true},
    {.format = FrameFormat::Gif,
     .name = "gif",
     .extensions = {".gif"},
     .help = "one animated GIF, looping",
     .writer = Writer::Gif,
     .most_fps = 50,
     .fps_why = "its delays are hundredths"},
    {.format = FrameFormat::Webp,
     .name = "webp",
     .extensions = {".webp"},
     .help = "one animated WebP, lossless and exact, looping",
     .writer = Writer::Webp,
     .most_fps = 120},
    {.format = FrameFormat::Apng,
     .name = "apng",
     .extensions = {".apng", ".png"},
     .help = "one animated PNG, exact, looping",
     .writer = Writer::Ffmpeg,
     .no_pipe = "an APNG writes its frame count at its start once all are made",
     .most_fps = 120},
    {.format = FrameFormat::Mp4,
     .name = "mp4",
     .extensions = {".mp4"},
     .help = "H.264 video in 4:2:0 that every player plays, each frame pixel 2 x 2",
     .writer = Writer::Ffmpeg,
     .most_fps = 120,
     .quality =
         QualityRange{0, 51, 18, "is lossless, in H.264's High 4:4:4 Predictive profile, which fewer players play"},
     .codec = "H.264 in 4:2:0",
     .even_sides = true,
     .colour_block = 2,
     .fit_help = "at the largest even scale: each pixel whole 2 x 2 squares",
     .largest_side = 16384,
     .example = {"a 1920x1080 screen's wallpaper, each frame pixel 2 x 2", "--screen 1920x1080"}},
    {.format = FrameFormat::Webm,
     .name = "webm",
     .extensions = {".webm"},
     .help = "VP9 video in 4:4:4, sharper colour edges, for browsers",
     .writer = Writer::Ffmpeg,
     .most_fps = 120,
     .quality = QualityRange{0, 63, 31},
     .largest_side = 16384},
    {.format = FrameFormat::Mkv,
     .name = "mkv",
     .extensions = {".mkv"},
     .help = "FFV1 video in Matroska, exact",
     .writer = Writer::Ffmpeg,
     .most_fps = 120,
     .least_side = 2,
     .thin_longest = 256,
     .most_pixels = 8192LL * 8192},
};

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
// The row marked unnamed.
const Format& UnnamedFormat();
