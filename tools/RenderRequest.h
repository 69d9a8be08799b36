// What one run of tarnwave-render was asked to do, read from its command line.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

inline constexpr std::string_view RenderUsage =
    "tarnwave-render --size WxH (--phase P | --frames A-B) [--format indices|ppm|png|gif] [--fps N] -o FILE";

inline constexpr std::string_view RenderHelp =
    "Exact frames of the Tarnwave plasma, offline, computed as the window computes them.\n"
    "\n"
    "  --size WxH          the frame's width and height, each 1..32767 (the window's is 601x400)\n"
    "  --phase P           one frame, of phase P, 0..722\n"
    "  --frames A-B        frames A to B of a run, numbered from 1 (frame k has phase k mod 723)\n"
    "  --format FORMAT     indices: the raw colour indices, a byte a pixel, frame after frame\n"
    "                      ppm: binary PPM images, one after another\n"
    "                      png: palette PNGs, one a file (-o with %d for several, as frame%03d.png)\n"
    "                      gif: one animated GIF, looping\n"
    "                      without it, the output's extension says (.ppm, .png, .gif; else indices)\n"
    "  --fps N             the GIF's frames a second, 1..50 (default 50)\n"
    "  -o, --output FILE   where to write, - for standard output\n"
    "  -h, --help          this help\n"
    "      --version       the version\n"
    "\n"
    "Options take their value after a space or an =. For example, the whole loop as a GIF:\n"
    "  tarnwave-render --size 601x400 --frames 1-723 -o tarnwave.gif";

enum class FrameFormat { Indices, Ppm, Png, Gif };

struct RenderRequest {
    std::int16_t width = 0;
    std::int16_t height = 0;
    // Either one phase, or frames first..last of a run of the render loop,
    // numbered from 1 (frame k has phase k mod 723).
    bool by_phase = false;
    std::int16_t phase = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    FrameFormat format = FrameFormat::Indices;
    int fps = 50;       // GIF only: 1..50
    std::string output; // "-" is standard output; for several PNGs, a pattern
    bool help = false, version = false; // asked for instead of frames

    std::int64_t FrameCount() const { return by_phase ? 1 : last - first + 1; }
};

// A command line that does not say what to render; the text names what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError for anything but the documented command line; --help
// or --version anywhere asks for that instead.
RenderRequest ParseRenderRequest(std::span<const std::string_view> args);

// A file name pattern for one file per frame holds exactly one %d, which may
// carry a zero flag and a width (%03d); %% stands for a percent sign. It is
// read here, never handed to printf.
bool IsFramePattern(std::string_view pattern);
std::string FrameFileName(std::string_view pattern, std::int64_t frame);
