#include "Formats.h"

#include <cstddef>
#include <iterator>

#include "BuiltWriters.h"

namespace {

constexpr bool InTheOrderOfTheEnum()
{
    for (int i = 0; i < static_cast<int>(std::size(Formats)); ++i)
        if (static_cast<int>(Formats[i].format) != i) return false;
    return true;
}
static_assert(InTheOrderOfTheEnum(), "FormatOf finds a format's row by its value");
static_assert(std::size(Formats) == static_cast<std::size_t>(FrameFormat::Mkv) + 1, "a row for every format");

} // namespace

bool CanWrite(FrameFormat format)
{
    return Built(FormatOf(format).writer);
}

const Format* FormatNamed(std::string_view name)
{
    for (const auto& format : Formats)
        if (format.name == name) return &format;
    return nullptr;
}

const Format* FormatOfExtension(std::string_view extension)
{
    for (const auto& format : Formats)
        for (const auto known : format.extensions)
            if (!known.empty() && known == extension) return &format;
    return nullptr;
}
