#include "RenderRequest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "CommandLine.h"
#include "Echoed.h"
#include "FramePattern.h"
#include "OutputFile.h"
#include "StrictNumbers.h"

namespace {

constexpr std::int64_t LastFrameNumber = std::numeric_limits<std::int32_t>::max();

// The whole of text as a decimal number in lowest..highest, if it is one:
// digits only, no sign.
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t lowest, std::int64_t highest)
{
    const auto value =
        DecimalNumber(text, static_cast<unsigned long long>(lowest), static_cast<unsigned long long>(highest));
    if (!value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// "LEFTsepRIGHT", each part a number in its range.
std::optional<std::pair<std::int64_t, std::int64_t>> NumberPair(std::string_view text, char separator,
                                                                std::int64_t lowest, std::int64_t highest)
{
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const auto left = WholeNumber(text.substr(0, at), lowest, highest);
    const auto right = WholeNumber(text.substr(at + 1), lowest, highest);
    if (!left || !right) return std::nullopt;
    return std::pair{*left, *right};
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted += Echoed(text);
    quoted += '"';
    return quoted;
}

} // namespace

namespace {

enum Option : int {
    Size = 256,
    Phase,
    Frames,
    FormatNamedBy,
    Fps,
    Scale,
    FitIn,
    FillIn,
    Crf,
    Jobs,
    Output = 'o',
    Help = 'h',
    Version
};

constexpr CommandOption Options[] = {
    {"size", true, Size},   {"phase", true, Phase},   {"frames", true, Frames}, {"format", true, FormatNamedBy},
    {"fps", true, Fps},     {"scale", true, Scale},   {"fit", true, FitIn},     {"crf", true, Crf},
    {"jobs", true, Jobs},   {"output", true, Output}, {"help", false, Help},    {"version", false, Version},
    {"fill", true, FillIn},
};

constexpr int LargestSide = std::numeric_limits<std::int16_t>::max();
constexpr int MostJobs = 256;

// Extensions of pictures and videos this tool never writes: raw indices
// must not go out under any of them either.
constexpr std::string_view OtherMedia[] = {".jpg", ".jpeg", ".bmp",  ".tif",  ".tiff", ".avi", ".mov", ".m4v",
                                           ".ogv", ".ogg",  ".heic", ".heif", ".avif", ".jxl", ".qoi", ".ico",
                                           ".tga", ".flv",  ".wmv",  ".mpg",  ".mpeg", ".ts",  ".svg", ".pdf"};

// The output's extension in lower case, with its dot; empty for none.
std::string ExtensionOf(std::string_view name)
{
    const auto dot = name.rfind('.');
    const auto slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot) ||
        dot == (slash == std::string_view::npos ? 0 : slash + 1)) // a dot file's name, as .hidden
        return {};
    std::string extension(name.substr(dot));
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool IsOtherMedia(std::string_view extension)
{
    for (const auto other : OtherMedia)
        if (other == extension) return true;
    return false;
}

// "indices, ppm, png, ..." for what this build writes; or, with
// `extensions`, the extensions of all but the raw indices: ".ppm, .png, ...".
std::string Writable(bool extensions)
{
    std::string list;
    for (const auto& format : Formats) {
        if (!CanWrite(format.format) || (extensions && format.format == FrameFormat::Indices)) continue;
        if (!list.empty()) list += ", ";
        list += extensions ? format.extensions[0] : format.name;
    }
    return list;
}

// The names of the formats this build writes that pass the test: "gif,
// webp, apng", or with `last` " or ", "mp4 or webm".
template <class Test>
std::string NamesWhere(Test test, std::string_view last = ", ")
{
    std::vector<std::string_view> names;
    for (const auto& format : Formats)
        if (CanWrite(format.format) && test(format)) names.push_back(format.name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == names.size() ? last : ", ") + std::string(names[i]);
    return list;
}

// The most frames a second any animated format takes (whether or not this
// build writes it, so that a command line means the same in every build).
constexpr int MostFps()
{
    int most = 0;
    for (const auto& format : Formats) most = format.most_fps > most ? format.most_fps : most;
    return most;
}

[[noreturn]] void CannotWrite(std::string_view what)
{
    throw UsageError(std::string(what) + "; it writes " + Writable(true) +
                     ", and raw indices under no extension or .raw");
}

// The output's format when no --format names one; extensions it does not
// write are refused, never taken as raw indices.
FrameFormat FormatOfOutput(const std::string& output)
{
    if (output == "-") return FrameFormat::Indices;
    const std::string extension = ExtensionOf(output);
    if (extension.empty()) return FrameFormat::Indices;
    const Format* named = FormatOfExtension(extension);
    if (!named || !CanWrite(named->format)) CannotWrite("cannot write " + Quoted(extension) + " files");
    return named->format;
}

// With --format, the output's extension may not say otherwise.
void CheckExtensionAgrees(const std::string& output, FrameFormat format)
{
    const std::string extension = ExtensionOf(output);
    if (extension.empty() || output == "-") return;
    const Format* named = FormatOfExtension(extension);
    const Format& asked = FormatOf(format);
    bool agrees = !named && !IsOtherMedia(extension);
    for (const auto own : asked.extensions) agrees = agrees || own == extension;
    if (!agrees)
        CannotWrite("--format " + std::string(asked.name) + " cannot go out as a " + Quoted(extension) + " file");
}

int Sides(std::int64_t scale, int side)
{
    return static_cast<int>(scale * side);
}

} // namespace

std::string RenderUsage()
{
    return std::string(
               "tarnwave-render --size WxH (--phase P | --frames A-B) [--scale N | --fit WxH | --fill WxH] [--format FORMAT] "
               "[--fps N] ") +
           (NamesWhere([](const Format& f) { return f.quality.has_value(); }).empty() ? "" : "[--crf N] ") +
           "[--jobs N] -o FILE";
}

std::string RenderHelp()
{
    std::string help =
        "Exact frames of the Tarnwave plasma, offline, computed as the window computes them.\n"
        "\n"
        "  --size WxH          the frame's width and height, each 1..32767 (the window's is 601x400)\n"
        "  --phase P           one frame, of phase P, 0..722\n"
        "  --frames A-B        frames A to B of a run, numbered from 1 (frame k has phase k mod 723)\n"
        "  --scale N           the frame N times as large, each pixel an N x N square\n"
        "  --fit WxH           the frame as large as fits in WxH, centred, black around it\n";
    if (CanWrite(FrameFormat::Mp4))
        help += "                      (for mp4 at the largest even scale: each pixel whole 2 x 2 squares)\n";
    help +=
        "  --fill WxH          the frame as large as fits in WxH at any scale, as full screen shows it\n"
        "  --format FORMAT     ";
    bool first = true;
    for (const auto& format : Formats) {
        if (!CanWrite(format.format)) continue;
        if (!first) help += "                      ";
        first = false;
        help += std::string(format.name) + ": " + std::string(format.help) + "\n";
    }
    help += "                      without it, the output's extension says (" + Writable(true) +
            "; none or .raw for indices)\n";
    // --fps's range, with the formats that hold fewer frames a second.
    int most_fps = 0, animated = 0;
    std::string fewer;
    for (const auto& format : Formats) {
        if (!CanWrite(format.format) || !format.Animated()) continue;
        ++animated;
        most_fps = std::max(most_fps, format.most_fps);
    }
    for (const auto& format : Formats)
        if (CanWrite(format.format) && format.Animated() && format.most_fps < most_fps)
            fewer += "; " + Upper(format.name) + " 1.." + std::to_string(format.most_fps);
    const std::string standard = std::to_string(RenderRequest{}.fps);
    if (animated == 1)
        help += "  --fps N             the " + Upper(NamesWhere([](const Format& f) { return f.Animated(); })) +
                "'s frames a second, 1.." + std::to_string(most_fps) + " (default " + standard + ")\n";
    else if (animated > 1)
        help += "  --fps N             the animation's frames a second, 1.." + std::to_string(most_fps) + " (" +
                (fewer.empty() ? "" : fewer.substr(2) + "; ") + "default " + standard + ")\n";
    std::string qualities;
    for (const auto& format : Formats)
        if (CanWrite(format.format) && format.quality)
            qualities += std::string(qualities.empty() ? "" : ",\n                      ") + std::string(format.name) +
                         " " + std::to_string(format.quality->lowest) + ".." + std::to_string(format.quality->highest) +
                         " (default " + std::to_string(format.quality->standard) + ")";
    if (!qualities.empty())
        help += "  --crf N             the lossy videos' quality, lower is better: " + qualities + "\n";
    help +=
        "  --jobs N            frames made at once, 1..256 (default: one a processor)\n"
        "  -o, --output FILE   where to write, - for standard output\n"
        "  -h, --help          this help\n"
        "      --version       the version\n"
        "\n"
        "Options take their value after a space or an =. For example, the whole loop as a GIF:\n"
        "  tarnwave-render --size 601x400 --frames 1-723 -o tarnwave.gif";
    if (CanWrite(FrameFormat::Mp4))
        help +=
            "\nand as a video for a 1920x1080 screen:\n"
            "  tarnwave-render --size 601x400 --frames 1-723 --fit 1920x1080 -o tarnwave.mp4";
    return help;
}

RenderRequest ParseRenderRequest(std::span<const std::string_view> args)
{
    RenderRequest request;
    bool have_size = false, have_phase = false, have_frames = false, have_format = false, have_output = false,
         have_fps = false, have_scale = false, have_fit = false, have_crf = false, have_jobs = false;
    std::int64_t scale = 1;
    std::pair<std::int64_t, std::int64_t> fit;
    bool filling = false; // --fill: the fit at any scale
    const auto take = [&](int id, std::string_view value) {
        auto seen = [&](bool& flag, const char* option) {
            if (flag) throw UsageError(std::string(option) + " given twice");
            flag = true;
        };
        switch (id) {
        case Help:
            request.help = true;
            break;
        case Version:
            request.version = true;
            break;
        case Size: {
            seen(have_size, "--size");
            const auto size = NumberPair(value, 'x', 1, LargestSide);
            if (!size) throw UsageError("--size takes WxH, each from 1 to 32767, not " + Quoted(value));
            request.width = static_cast<std::int16_t>(size->first);
            request.height = static_cast<std::int16_t>(size->second);
            break;
        }
        case Phase: {
            seen(have_phase, "--phase");
            const auto phase = WholeNumber(value, 0, 722);
            if (!phase) throw UsageError("--phase takes a phase from 0 to 722, not " + Quoted(value));
            request.by_phase = true;
            request.phase = static_cast<std::int16_t>(*phase);
            break;
        }
        case Frames: {
            seen(have_frames, "--frames");
            const auto frames = NumberPair(value, '-', 1, LastFrameNumber);
            if (!frames || frames->first > frames->second)
                throw UsageError("--frames takes A-B with 1 <= A <= B <= 2147483647, not " + Quoted(value));
            request.first = frames->first;
            request.last = frames->second;
            break;
        }
        case FormatNamedBy: {
            seen(have_format, "--format");
            const Format* named = FormatNamed(value);
            if (!named || !CanWrite(named->format))
                throw UsageError("--format is " + Writable(false) + ", not " + Quoted(value));
            request.format = named->format;
            break;
        }
        case Fps: {
            seen(have_fps, "--fps");
            const auto fps = WholeNumber(value, 1, MostFps());
            if (!fps)
                throw UsageError("--fps takes frames per second from 1 to " + std::to_string(MostFps()) + ", not " +
                                 Quoted(value));
            request.fps = static_cast<int>(*fps);
            break;
        }
        case Scale: {
            seen(have_scale, "--scale");
            const auto times = WholeNumber(value, 1, LargestSide);
            if (!times) throw UsageError("--scale takes a whole number from 1 to 32767, not " + Quoted(value));
            scale = *times;
            break;
        }
        case FillIn:
        case FitIn: {
            const char* const option = id == FillIn ? "--fill" : "--fit";
            if (have_fit) throw UsageError("give one of --fit and --fill, once");
            have_fit = true;
            filling = id == FillIn;
            const auto room = NumberPair(value, 'x', 1, LargestSide);
            if (!room) throw UsageError(std::string(option) + " takes WxH, each from 1 to 32767, not " + Quoted(value));
            fit = *room;
            break;
        }
        case Crf: {
            seen(have_crf, "--crf");
            // Its range is the format's, checked once the format is known.
            const auto crf = WholeNumber(value, 0, 1'000'000);
            if (!crf) throw UsageError("--crf takes a whole number, the quality, not " + Quoted(value));
            request.crf = static_cast<int>(*crf);
            break;
        }
        case Jobs: {
            seen(have_jobs, "--jobs");
            const auto jobs = WholeNumber(value, 1, MostJobs);
            if (!jobs) throw UsageError("--jobs takes a number of frames from 1 to 256, not " + Quoted(value));
            request.jobs = static_cast<int>(*jobs);
            break;
        }
        case Output:
            seen(have_output, "-o");
            if (value.empty()) throw UsageError("-o needs a file name, or - for standard output");
            request.output = value;
            break;
        }
    };
    try {
        ReadCommandLine(args, Options, take);
    } catch (const CommandLineError& error) {
        throw UsageError(error.what());
    }
    if (request.help || request.version) return request;

    if (!have_size) throw UsageError("--size is missing");
    if (have_phase == have_frames) throw UsageError("give exactly one of --phase and --frames");
    if (!have_output) throw UsageError("-o is missing");
    if (have_format)
        CheckExtensionAgrees(request.output, request.format);
    else
        request.format = FormatOfOutput(request.output);
    const Format& format = FormatOf(request.format);
    const std::string name(format.name);
    if (request.format == FrameFormat::Apng && GoesToAPipe(request.output))
        throw UsageError(
            "an APNG writes its frame count at its start once all are made, so it cannot go to a "
            "pipe; write it to a file");
    if (have_fps && !format.Animated())
        throw UsageError("--fps goes with an animated format (" +
                         NamesWhere([](const Format& f) { return f.Animated(); }) + "), not " + name);
    if (format.Animated() && request.fps > format.most_fps)
        throw UsageError("a " + Upper(name) + " holds at most " + std::to_string(format.most_fps) + " frames a second" +
                         (request.format == FrameFormat::Gif ? " (its delays are hundredths)" : "") + ", not " +
                         std::to_string(request.fps));
    if (have_crf) {
        const std::string lossy = NamesWhere([](const Format& f) { return f.quality.has_value(); }, " or ");
        if (!format.quality)
            throw UsageError(lossy.empty() ? "--crf is for lossy video, which this build does not write"
                                           : "--crf goes with " + lossy + ", the lossy formats, not " + name);
        if (request.crf < format.quality->lowest || request.crf > format.quality->highest)
            throw UsageError("--crf for " + name + " is " + std::to_string(format.quality->lowest) + " to " +
                             std::to_string(format.quality->highest) + ", not " + std::to_string(request.crf));
    }
    if (request.format == FrameFormat::Png && request.FrameCount() > 1 && !IsFramePattern(request.output))
        throw UsageError("several PNG frames need -o with one %d for the frame number, not " + Quoted(request.output));

    const std::string fit_option = filling ? "--fill" : "--fit";
    if (have_scale && have_fit) throw UsageError("give one of --scale and " + fit_option + ", not both");
    const int block = format.colour_block;
    const int largest = std::min(LargestSide, format.largest_side);
    if (!have_scale && !have_fit && block > 1 && Sides(block, request.width) <= largest &&
        Sides(block, request.height) <= largest) {
        // Each frame pixel its own colour sample: H.264's 4:2:0 blurs the
        // plasma's colour edges at the frame's own size.
        scale = block;
        const std::string square = std::to_string(block) + "x" + std::to_string(block);
        request.note = "H.264 in 4:2:0 keeps one colour a " + square + " block, so each frame pixel goes out as " +
                       square + ": " + std::to_string(Sides(scale, request.width)) + "x" +
                       std::to_string(Sides(scale, request.height)) + " (--scale 1 for " +
                       std::to_string(request.width) + "x" + std::to_string(request.height) + ")";
    }
    if (have_fit) {
        request.output_width = static_cast<int>(fit.first);
        request.output_height = static_cast<int>(fit.second);
        // The largest scale of whole colour blocks, on whole blocks; where
        // none fits, or --fill asks, as large as fits at any scale.
        const std::int64_t whole = std::min(fit.first / request.width, fit.second / request.height) / block * block;
        if (block > 1 && !filling && whole >= block) {
            const int width = Sides(whole, request.width), height = Sides(whole, request.height);
            request.picture = {(request.output_width - width) / 2 / block * block,
                               (request.output_height - height) / 2 / block * block, width, height};
        } else {
            request.picture = Fit(request.width, request.height, request.output_width, request.output_height);
        }
        if (request.picture.width < 1 || request.picture.height < 1)
            throw UsageError(fit_option + " " + std::to_string(fit.first) + "x" + std::to_string(fit.second) +
                             " leaves no room for a " + std::to_string(request.width) + "x" +
                             std::to_string(request.height) + " frame");
    } else {
        if (Sides(scale, request.width) > LargestSide || Sides(scale, request.height) > LargestSide)
            throw UsageError("--scale " + std::to_string(scale) + " makes " +
                             std::to_string(Sides(scale, request.width)) + "x" +
                             std::to_string(Sides(scale, request.height)) + ", beyond 32767 a side");
        request.output_width = Sides(scale, request.width);
        request.output_height = Sides(scale, request.height);
        request.picture = {0, 0, request.output_width, request.output_height};
    }
    // The encoders' limits, said before any frame is made.
    const std::string made = std::to_string(request.output_width) + "x" + std::to_string(request.output_height);
    if (request.output_width > format.largest_side || request.output_height > format.largest_side)
        throw UsageError(Upper(name) + " holds pictures of at most " + std::to_string(format.largest_side) +
                         " a side, not " + made);
    // FFmpeg takes a picture whose sides with a margin of 128 make fewer
    // than 2^28 pixels.
    constexpr long long MostFfmpegPixels = (1LL << 28) - 1;
    const long long pixels = 1LL * request.output_width * request.output_height;
    if (format.most_pixels && pixels > format.most_pixels) {
        const int side = static_cast<int>(std::sqrt(static_cast<double>(format.most_pixels)));
        throw UsageError(Upper(name) + " holds pictures of at most " + std::to_string(side) + "x" +
                         std::to_string(side) + ", or as many pixels in another shape, not " + made);
    }
    if (format.writer == Writer::Ffmpeg &&
        (request.output_width + 128LL) * (request.output_height + 128LL) > MostFfmpegPixels)
        throw UsageError(Upper(name) +
                         " holds pictures of at most 16255x16255, or as many pixels in another shape, not " + made);
    // FFV1 keeps no picture of one row or column exact.
    if (request.output_width < format.least_side || request.output_height < format.least_side)
        throw UsageError(Upper(name) + " holds pictures of " + std::to_string(format.least_side) + "x" +
                         std::to_string(format.least_side) + " and larger, not " +
                         std::to_string(request.output_width) + "x" + std::to_string(request.output_height) +
                         "; --scale 2 doubles it");
    if (format.even_sides && (request.output_width % 2 || request.output_height % 2)) {
        const std::string was = std::to_string(request.output_width) + "x" + std::to_string(request.output_height);
        const bool right = request.output_width % 2, below = request.output_height % 2;
        request.output_width += request.output_width % 2;
        request.output_height += request.output_height % 2;
        request.note = "H.264 in 4:2:0 needs even sides, so " + was + " goes out as " +
                       std::to_string(request.output_width) + "x" + std::to_string(request.output_height) +
                       " with a black " +
                       (right && below ? "column on the right and row below"
                        : right        ? "column on the right"
                                       : "row below");
    }
    return request;
}
