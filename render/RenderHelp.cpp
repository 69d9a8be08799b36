// The usage line and the help, made from the table: a build offers only
// what it writes.
#include <algorithm>
#include <string>

#include "Places.h"
#include "RenderRequest.h"
#include "RequestWords.h"

namespace {

// As wide as the option column in RenderHelp's text, so a continuation line starts right under the
// words of the line before it. A change to that column has to be made here too.
constexpr std::string_view Indent = "                      ";

// A line for each format, after "--format FORMAT".
std::string FormatLines()
{
    // The first format goes without Indent, because RenderHelp has already written the option's
    // name in front of it.
    std::string lines;
    for (const auto& format : Formats) {
        if (!CanWrite(format.format)) continue;
        if (!lines.empty()) lines += Indent;
        lines += std::string(format.name) + ": " + std::string(format.help) + "\n";
    }
    // The closing line ends in a newline, so whatever RenderHelp appends next starts on a line of
    // its own.
    return lines + std::string(Indent) + "without it, the output's extension says (" + Writable(true) +
           "; none or .raw for indices)\n";
}

// --fps's range, with the formats that hold fewer frames a second.
std::string FpsLine()
{
    // Two passes, since a format can be called slower than the rest only once the highest rate is
    // known. With one format at 100 and another, X, at 40, the first pass finds 100 and the second
    // adds "; X 1..40".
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
    // Read from a default request, so the help follows the field's initial value, 50, without
    // repeating it.
    const std::string standard = std::to_string(RenderRequest{}.fps);
    // With one animated format its own limit is the highest, so fewer is empty here and the format
    // can be named outright.
    if (animated == 1)
        return "  --fps N             the " + Upper(AnimatedNames()) + "'s frames a second, 1.." +
               std::to_string(most_fps) + " (default " + standard + ")\n";
    // Each entry in fewer begins with "; ", and substr(2) drops the first of these: "1..100 (X
    // 1..40; default 50)".
    if (animated > 1)
        return "  --fps N             the animation's frames a second, 1.." + std::to_string(most_fps) + " (" +
               (fewer.empty() ? "" : fewer.substr(2) + "; ") + "default " + standard + ")\n";
    // Nothing animated to write: an empty string leaves the option out of the help altogether.
    return {};
}

// Joins the lossy formats' ranges, each after the first on a line of its own under the option's
// text. Where the lowest value gives something special, that is said on a further line inside the
// same bracket.
std::string CrfLine()
{
    std::string qualities;
    for (const auto& format : Formats)
        if (CanWrite(format.format) && format.quality)
            qualities += std::string(qualities.empty() ? "" : ",\n" + std::string(Indent)) + std::string(format.name) +
                         " " + std::to_string(format.quality->lowest) + ".." + std::to_string(format.quality->highest) +
                         " (default " + std::to_string(format.quality->standard) +
                         (format.quality->lowest_gives.empty()
                              ? ""
                              : ";\n" + std::string(Indent) + std::to_string(format.quality->lowest) + " " +
                                    std::string(format.quality->lowest_gives)) +
                         ")";
    // Without a lossy format the option has nothing to act on, so its line is left out.
    if (qualities.empty()) return {};
    return "  --crf N             the lossy videos' quality, lower is better: " + qualities + "\n";
}

// The formats' own examples, after the GIF's.
std::string MoreExamples()
{
    // Each example starts with a newline and ends without one, because the text it is added to
    // stops right after a command. A format with an example must have at least one extension, as
    // the first names the example's file.
    std::string examples;
    for (const auto& format : Formats)
        if (CanWrite(format.format) && !format.example.as.empty())
            examples += "\nand as " + std::string(format.example.as) + ":\n  tarnwave-render " +
                        std::string(format.example.options) + " -o tarnwave" + std::string(format.extensions[0]);
    return examples;
}

// A line for each place this build writes for, after "--for PLACE".
std::string PlaceLines()
{
    std::string lines;
    for (const auto& place : Places) {
        if (!CanPost(place)) continue;
        lines +=
            std::string(lines.empty() ? "" : Indent) + std::string(place.name) + ": " + std::string(place.help) + "\n";
    }
    // Checked before the heading is added, so that --for is not offered with no place under it.
    if (lines.empty()) return {};
    return "  --for PLACE         a file for where it is posted, its picture and quality chosen to fit:\n" +
           std::string(Indent) + lines;
}

} // namespace

// The quality and size options appear only if LossyNames has a name to give, the same test
// RenderHelp makes for --max-size.
std::string RenderUsage()
{
    // The first piece is made a std::string because the choice after it yields a plain char
    // pointer, and two of those cannot be added.
    return std::string(
               "tarnwave-render [--size WxH | --screen WxH] [--phase P | --frames A-B] "
               "[--scale N | --fit WxH | --fill WxH] [--format FORMAT | --for PLACE] [--fps N] ") +
           (LossyNames().empty() ? "" : "[--crf N] [--max-size SIZE] ") + "[--jobs N] -o FILE";
}

// Fixed text with the table's lines set between. FormatLines, PlaceLines, FpsLine and CrfLine
// return whole lines with their newline, or nothing, so they can be joined without any check here.
std::string RenderHelp()
{
    // The limits and defaults in this text are written out, not taken from constants such as
    // LoopWidth, LoopHeight and MostJobs, so a change to one of those must be repeated here.
    std::string help =
        "Exact frames of the Tarnwave plasma, offline, computed as the window computes them.\n"
        "\n"
        "  --size WxH          the frame's width and height, each 1..32767 (default the window's, 601x400)\n"
        "  --screen WxH        frames of a screen's own shape that fill it at a whole scale, no bars, no blur\n"
        "  --phase P           one frame, of phase P, 0..722\n"
        "  --frames A-B        frames A to B of a run, numbered from 1 (frame k has phase k mod 723;\n"
        "                      without --phase or --frames, the whole loop: 1-723)\n"
        "  --scale N           the frame N times as large, each pixel an N x N square\n"
        "  --fit WxH           the frame as large as fits in WxH, centred, black around it\n";
    // These notes belong to --fit, so they must be added before the text that begins with --fill.
    for (const auto& format : Formats)
        if (CanWrite(format.format) && !format.fit_help.empty())
            help +=
                std::string(Indent) + "(for " + std::string(format.name) + " " + std::string(format.fit_help) + ")\n";
    help +=
        "  --fill WxH          the frame as large as fits in WxH at any scale, as full screen shows it\n"
        "  --format FORMAT     " +
        FormatLines() + PlaceLines() + FpsLine() + CrfLine() +
        (LossyNames().empty() ? ""
                              : "  --max-size SIZE     the lossy video's quality searched to keep it within SIZE, as "
                                "10MiB or 15MB\n") +
        "  --jobs N            frames made at once, 1..256 (default: one a processor), no more than fit\n"
        "                      the memory the render may take\n"
        "  --memory SIZE       the most memory the render takes, as 800M or 6G (default: half the memory\n"
        "                      available, at most 4G)\n"
        "  -o, --output FILE   where to write, - for standard output\n"
        "      --force         several frame files in place of an earlier sequence of them, removed first\n"
        "  -h, --help          this help\n"
        "      --version       the version\n"
        "\n"
        "Options take their value after a space or an =. For example, the whole loop as a GIF:\n"
        "  tarnwave-render -o tarnwave.gif" +
        MoreExamples() +
        (CanWrite(FrameFormat::Mp4) ? "\nand to post on Discord:\n  tarnwave-render --for discord -o tarnwave.mp4"
                                    : "");
    return help;
}
