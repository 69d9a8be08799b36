#include "RenderRequest.h"

#include <charconv>
#include <limits>
#include <optional>

#include "Echoed.h"

namespace {

constexpr std::int64_t LastFrameNumber = std::numeric_limits<std::int32_t>::max();

// The whole of text as a decimal number in lowest..highest, if it is one.
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t lowest, std::int64_t highest)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < lowest || value > highest)
        return std::nullopt;
    return value;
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

std::string Quoted(std::string_view text)
{
    return "\"" + Echoed(text) + "\"";
}

} // namespace

RenderRequest ParseRenderRequest(std::span<const std::string_view> args)
{
    RenderRequest request;
    bool have_size = false, have_phase = false, have_frames = false, have_format = false, have_output = false,
         have_fps = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view option = args[i];
        auto seen = [&](bool& flag) {
            if (flag) throw UsageError(std::string(option) + " given twice");
            flag = true;
            if (i + 1 >= args.size()) throw UsageError(std::string(option) + " needs a value");
            return args[++i];
        };

        if (option == "--size") {
            const auto value = seen(have_size);
            const auto size = NumberPair(value, 'x', 1, std::numeric_limits<std::int16_t>::max());
            if (!size) throw UsageError("--size takes WxH, each from 1 to 32767, not " + Quoted(value));
            request.width = static_cast<std::int16_t>(size->first);
            request.height = static_cast<std::int16_t>(size->second);
        } else if (option == "--phase") {
            const auto value = seen(have_phase);
            const auto phase = WholeNumber(value, 0, 722);
            if (!phase) throw UsageError("--phase takes a phase from 0 to 722, not " + Quoted(value));
            request.by_phase = true;
            request.phase = static_cast<std::int16_t>(*phase);
        } else if (option == "--frames") {
            const auto value = seen(have_frames);
            const auto frames = NumberPair(value, '-', 1, LastFrameNumber);
            if (!frames || frames->first > frames->second)
                throw UsageError("--frames takes A-B with 1 <= A <= B <= 2147483647, not " + Quoted(value));
            request.first = frames->first;
            request.last = frames->second;
        } else if (option == "--format") {
            const auto value = seen(have_format);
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
        } else if (option == "--fps") {
            const auto value = seen(have_fps);
            // Viewers slow delays under two hundredths of a second down to a tenth.
            const auto fps = WholeNumber(value, 1, 50);
            if (!fps) throw UsageError("--fps takes frames per second from 1 to 50, not " + Quoted(value));
            request.fps = static_cast<int>(*fps);
        } else if (option == "-o") {
            const auto value = seen(have_output);
            if (value.empty()) throw UsageError("-o needs a file name, or - for standard output");
            request.output = value;
        } else {
            throw UsageError("unknown argument " + Quoted(option));
        }
    }

    if (!have_size) throw UsageError("--size is missing");
    if (have_phase == have_frames) throw UsageError("give exactly one of --phase and --frames");
    if (!have_output) throw UsageError("-o is missing");
    if (have_fps && request.format != FrameFormat::Gif) throw UsageError("--fps goes with --format gif");
    if (request.format == FrameFormat::Png && request.FrameCount() > 1 && !IsFramePattern(request.output))
        throw UsageError("several PNG frames need -o with one %d for the frame number, not " +
                         Quoted(request.output));
    return request;
}

namespace {

// The one %d of a frame pattern: where it starts and ends, its zero flag and
// width. Nothing when the pattern has none, several, or any other %.
struct Conversion {
    std::size_t start = 0, end = 0;
    bool zeros = false;
    int width = 0;
};

std::optional<Conversion> FindConversion(std::string_view pattern)
{
    std::optional<Conversion> found;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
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
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && i - digits < 2)
            c.width = c.width * 10 + (pattern[i++] - '0');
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
    const Conversion c = *FindConversion(pattern);
    std::string number = std::to_string(frame);
    if (number.size() < static_cast<std::size_t>(c.width))
        number.insert(0, static_cast<std::size_t>(c.width) - number.size(), c.zeros ? '0' : ' ');
    return Unescaped(pattern.substr(0, c.start)) + number + Unescaped(pattern.substr(c.end));
}
