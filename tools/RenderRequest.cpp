/*
 * Turns the arguments into a RenderRequest or a UsageError, and expands file name patterns into
 * one name per frame. ReadCommandLine hands each option to a callback that checks its value alone,
 * stores it and notes that it was given. Rules that involve several options wait until the whole
 * line is read, because options may come in any order. FindConversion is the one parser of
 * patterns, so the check in IsFramePattern and the expansion in FrameFileName cannot disagree.
 */
#include "RenderRequest.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <optional>

#include "CommandLine.h"
#include "Echoed.h"

namespace {

constexpr std::int64_t LastFrameNumber = std::numeric_limits<std::int32_t>::max();

// The whole of text as a decimal number in lowest..highest, if it is one:
// digits only, no sign.
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t lowest, std::int64_t highest)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes a minus sign, so that is refused by hand; a plus sign it refuses itself.
    // Comparing stop with end rejects trailing text such as "12x", and a number too big for 64
    // bits comes back as an error. Leading zeros pass: "007" is 7.
    if (text.empty() || text.front() == '-' || error != std::errc{} || stop != end || value < lowest ||
        value > highest)
        return std::nullopt;
    return value;
}

// "LEFTsepRIGHT", each part a number in its range.
std::optional<std::pair<std::int64_t, std::int64_t>> NumberPair(std::string_view text, char separator,
                                                                std::int64_t lowest, std::int64_t highest)
{
    // Splits at the first separator: "601x400" gives 601 and 400, while "1x2x3" leaves "2x3" on
    // the right, which is no number. An empty side fails the same way.
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const auto left = WholeNumber(text.substr(0, at), lowest, highest);
    const auto right = WholeNumber(text.substr(at + 1), lowest, highest);
    if (!left || !right) return std::nullopt;
    return std::pair{*left, *right};
}

std::string Quoted(std::string_view text)
{
    return "\"" + Echoed(text) + "\"";
}

} // namespace

namespace {

enum Option : int { Size = 256, Phase, Frames, Format, Fps, Output = 'o', Help = 'h', Version };

constexpr CommandOption Options[] = {
    {"size", true, Size},     {"phase", true, Phase},   {"frames", true, Frames}, {"format", true, Format},
    {"fps", true, Fps},       {"output", true, Output}, {"help", false, Help},    {"version", false, Version},
};

// With no --format, the output's extension says it; anything else is indices.
FrameFormat FormatOfName(std::string_view name)
{
    // A dot before the last slash belongs to a directory, so out.d/frame has no extension and
    // means indices.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return FrameFormat::Indices;
    std::string extension(name.substr(dot + 1));
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png") return FrameFormat::Png;
    if (extension == "gif") return FrameFormat::Gif;
    if (extension == "ppm") return FrameFormat::Ppm;
    return FrameFormat::Indices;
}

} // namespace

RenderRequest ParseRenderRequest(std::span<const std::string_view> args)
{
    RenderRequest request;
    // Kept apart from the request, whose defaults cannot tell an option left out from one given
    // its default value, such as --fps 50.
    bool have_size = false, have_phase = false, have_frames = false, have_format = false, have_output = false,
         have_fps = false;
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
            const auto size = NumberPair(value, 'x', 1, std::numeric_limits<std::int16_t>::max());
            if (!size) throw UsageError("--size takes WxH, each from 1 to 32767, not " + Quoted(value));
            // The range check above makes both narrowing casts lossless.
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
            // A equal to B is allowed and means a single frame. The bounds also keep last - first
            // + 1 far from overflowing.
            if (!frames || frames->first > frames->second)
                throw UsageError("--frames takes A-B with 1 <= A <= B <= 2147483647, not " + Quoted(value));
            request.first = frames->first;
            request.last = frames->second;
            break;
        }
        case Format:
            seen(have_format, "--format");
            if (value == "indices")
                request.format = FrameFormat::Indices;
            else if (value == "ppm")
                request.format = FrameFormat::Ppm;
            else if (value == "png")
                request.format = FrameFormat::Png;
            else if (value == "gif")
                request.format = FrameFormat::Gif;
            else
                throw UsageError("--format is indices, ppm, png or gif, not " + Quoted(value));
            break;
        case Fps: {
            seen(have_fps, "--fps");
            // Viewers slow delays under two hundredths of a second down to a tenth.
            const auto fps = WholeNumber(value, 1, 50);
            if (!fps) throw UsageError("--fps takes frames per second from 1 to 50, not " + Quoted(value));
            request.fps = static_cast<int>(*fps);
            break;
        }
        case Output:
            seen(have_output, "-o");
            if (value.empty()) throw UsageError("-o needs a file name, or - for standard output");
            request.output = value;
            break;
        }
    };
    // Mistakes found by the reader become UsageError with the same text, so callers have one type
    // to catch. A UsageError thrown inside take is not a CommandLineError and passes straight
    // through.
    try {
        ReadCommandLine(args, Options, take);
    } catch (const CommandLineError& error) {
        throw UsageError(error.what());
    }
    // Comes before the checks below, or --help alone would be refused for its missing --size.
    if (request.help || request.version) return request;

    if (!have_size) throw UsageError("--size is missing");
    // Equal flags mean that both were given or neither was.
    if (have_phase == have_frames) throw UsageError("give exactly one of --phase and --frames");
    if (!have_output) throw UsageError("-o is missing");
    // Must precede the next two checks, which need the final format: -o a.gif with --fps is
    // accepted only because the name has already chosen GIF.
    if (!have_format) request.format = FormatOfName(request.output);
    if (have_fps && request.format != FrameFormat::Gif) throw UsageError("--fps goes with --format gif");
    // Relies on FrameCount, so --phase or a range like 5-5 may use a plain file name.
    if (request.format == FrameFormat::Png && request.FrameCount() > 1 && !IsFramePattern(request.output))
        throw UsageError("several PNG frames need -o with one %d for the frame number, not " +
                         Quoted(request.output));
    return request;
}

namespace {

// The one %d of a frame pattern: where it starts and ends, its zero flag and
// width. Nothing when the pattern has none, several, or any other %.
struct Conversion {
    // end is one past the d: in frame%03d.png start is 5, end is 9, zeros is set and width is 3.
    std::size_t start = 0, end = 0;
    bool zeros = false;
    int width = 0;
};

std::optional<Conversion> FindConversion(std::string_view pattern)
{
    std::optional<Conversion> found;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // Steps over both characters of %%, so the second is not taken for the start of a
        // conversion.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        Conversion c;
        c.start = i++;
        if (i < pattern.size() && pattern[i] == '0') {
            c.zeros = true;
            ++i;
        }
        const std::size_t digits = i;
        // At most two digits are read, which bounds the width at 99; in %123d the 3 is then found
        // where the d should be, and the pattern is refused.
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && i - digits < 2)
            c.width = c.width * 10 + (pattern[i++] - '0');
        // Also catches a % at the very end, and a second conversion once found is set.
        if (i >= pattern.size() || pattern[i] != 'd' || found) return std::nullopt;
        c.end = i + 1;
        found = c;
    }
    return found;
}

std::string Unescaped(std::string_view text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain += text[i];
        // Skips the second sign of a pair, so "50%%" becomes "50%".
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return plain;
}

} // namespace

bool IsFramePattern(std::string_view pattern)
{
    return FindConversion(pattern).has_value();
}

std::string FrameFileName(std::string_view pattern, std::int64_t frame)
{
    // The pattern must have passed IsFramePattern; dereferencing an empty optional is undefined.
    const Conversion c = *FindConversion(pattern);
    std::string number = std::to_string(frame);
    // The width is a minimum: with %03d frame 7 becomes 007, while 1234 keeps all its digits.
    if (number.size() < static_cast<std::size_t>(c.width))
        number.insert(0, static_cast<std::size_t>(c.width) - number.size(), c.zeros ? '0' : ' ');
    // The text on either side is unescaped separately, as the offsets in c refer to the pattern
    // with its %% pairs still in place.
    return Unescaped(pattern.substr(0, c.start)) + number + Unescaped(pattern.substr(c.end));
}
