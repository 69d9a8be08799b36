/*
 * Turns a pattern and a frame number into a file name, and tells whether a name is one the pattern
 * makes. FindConversion parses the pattern for both, and the text around the %d is unescaped apart
 * from it. Check a pattern with IsFramePattern first: the other two functions dereference the
 * parse result unchecked.
 */
#include "FramePattern.h"

#include <optional>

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
        // At most two digits are read, so a third fails the test for 'd' below and the pattern is
        // refused. %03d gives zeros and width 3.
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
    // The width is a minimum: under %03d frame 7 becomes 007, while 1234 stays whole.
    if (number.size() < static_cast<std::size_t>(c.width))
        number.insert(0, static_cast<std::size_t>(c.width) - number.size(), c.zeros ? '0' : ' ');
    return Unescaped(pattern.substr(0, c.start)) + number + Unescaped(pattern.substr(c.end));
}

// A frame's file exactly as FrameFileName names it: f-1.png is no frame of f-%03d.png.
bool IsFrameFileOf(std::string_view pattern, std::string_view path)
{
    const Conversion c = *FindConversion(pattern);
    const std::string before = Unescaped(pattern.substr(0, c.start)), after = Unescaped(pattern.substr(c.end));
    // The strict size test leaves at least one character for the number, and keeps the prefix and
    // suffix from overlapping in a short path.
    if (path.size() <= before.size() + after.size() || path.substr(0, before.size()) != before ||
        path.substr(path.size() - after.size()) != after)
        return false;
    std::string_view number = path.substr(before.size(), path.size() - before.size() - after.size());
    while (number.size() > 1 && number.front() == ' ') number.remove_prefix(1);
    // Ten digits at most, so the sum below cannot overflow 64 bits.
    if (number.empty() || number.size() > 10) return false;
    std::int64_t frame = 0;
    for (const char digit : number) {
        if (digit < '0' || digit > '9') return false;
        frame = frame * 10 + (digit - '0');
    }
    // Building the name again settles the padding: under %03d, 0012 reads as 12, which would be
    // written 012, so it does not match.
    return FrameFileName(pattern, frame) == path;
}
