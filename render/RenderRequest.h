// What one run of tarnwave-render was asked to do, read from its command line.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Formats.h"
#include "Placement.h"

struct Place;

// The window's frame, which a request makes unless it says otherwise.
inline constexpr int LoopWidth = 601, LoopHeight = 400;

// The usage line and the help, offering only what this build writes.
std::string RenderUsage();
std::string RenderHelp();

struct RenderRequest {
    std::int16_t width = 0; // of the frame as the engine makes it
    std::int16_t height = 0;
    // Either one phase, or frames first..last of a run of the render loop,
    // numbered from 1 (frame k has phase k mod 723).
    bool by_phase = false;
    std::int16_t phase = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    FrameFormat format = FrameFormat::Indices;
    int fps = 50;    // of the animated formats
    double crf = -1; // the lossy videos' constant rate factor; -1 for the format's default
    // The largest file it may make, 0 for any: the lossy videos' quality is
    // then searched for the largest file within it.
    std::int64_t most_bytes = 0;
    std::string most_words;       // that limit as the command line or the place says it
    const Place* place = nullptr; // --for's
    int jobs = 0;                 // frames made at once; 0 for one a processor
    std::uint64_t memory = 0;     // the most bytes the render may take; 0 for the default
    // The picture written: the frame scaled to picture.width × picture.height
    // at (picture.x, picture.y) of an output_width × output_height image,
    // black around it. The frame as it is unless --scale or --fit.
    int output_width = 0, output_height = 0;
    Placement picture;
    std::string output;                 // "-" is standard output; for several PNGs, a pattern
    bool force = false;                 // frame files may replace an earlier sequence of them
    std::string note;                   // to be said before rendering, as how the picture was padded
    bool help = false, version = false; // asked for instead of frames

    std::int64_t FrameCount() const { return by_phase ? 1 : last - first + 1; }
    bool Scaled() const { return output_width != width || output_height != height; }
};

// A command line that does not say what to render; the text names what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError for anything but the documented command line; --help
// or --version anywhere asks for that instead.
RenderRequest ParseRenderRequest(std::span<const std::string_view> args);
