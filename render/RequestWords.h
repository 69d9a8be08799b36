// What the command line's parser and its help both say of the formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Formats.h"

std::string Upper(std::string_view text);

// The text in quotes as a message may show it (Echoed).
std::string Quoted(std::string_view text);

// "indices, ppm, png, ..." for what this build writes; or, with
// `extensions`, the extensions of all but the unnamed format: ".ppm, .png, ...".
std::string Writable(bool extensions);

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

inline std::string LossyNames(std::string_view last = ", ")
{
    return NamesWhere([](const Format& f) { return f.quality.has_value(); }, last);
}
inline std::string AnimatedNames()
{
    return NamesWhere([](const Format& f) { return f.Animated(); });
}
