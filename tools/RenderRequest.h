// What one run of tarnwave-render was asked to do, read from its command line.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

inline constexpr std::string_view RenderUsage =
    "tarnwave-render --size WxH (--phase P | --frames A-B) [--format indices|ppm|png|gif] [--fps N] -o FILE";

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

    std::int64_t FrameCount() const { return by_phase ? 1 : last - first + 1; }
};

// A command line that does not say what to render; the text names what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError for anything but exactly the documented command line.
RenderRequest ParseRenderRequest(std::span<const std::string_view> args);

// A file name pattern for one file per frame holds exactly one %d, which may
// carry a zero flag and a width (%03d); %% stands for a percent sign. It is
// read here, never handed to printf.
bool IsFramePattern(std::string_view pattern);
std::string FrameFileName(std::string_view pattern, std::int64_t frame);
