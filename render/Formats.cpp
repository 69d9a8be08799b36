/*
 * Looks formats up by walking the Formats table, and checks at compile time what the lookups rely
 * on. FormatOf indexes that table by enum value, so a row out of order stops the build. Results
 * point into the constant table, so callers free nothing.
 */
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
// Mkv has to stay the enum's last value, as the count is taken from it.
static_assert(std::size(Formats) == static_cast<std::size_t>(FrameFormat::Mkv) + 1, "a row for every format");

constexpr int UnnamedRows()
{
    int rows = 0;
    for (const auto& format : Formats) rows += format.unnamed ? 1 : 0;
    return rows;
}
static_assert(UnnamedRows() == 1, "one format for outputs whose names say none");

// The notes on a picture changed for a codec name the codec.
constexpr bool CodecsNamed()
{
    for (const auto& format : Formats)
        if ((format.colour_block > 1 || format.even_sides) && format.codec.empty()) return false;
    return true;
}
static_assert(CodecsNamed(), "a format that changes the picture names its codec");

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
    // The first row wins: .png is listed by both png and apng, and finds png, the earlier row.
    // Unused extension slots are empty and skipped, so an empty extension finds null.
    for (const auto& format : Formats)
        for (const auto known : format.extensions)
            if (!known.empty() && known == extension) return &format;
    return nullptr;
}

const Format& UnnamedFormat()
{
    for (const auto& format : Formats)
        if (format.unnamed) return format;
    return Formats[0]; // never: one row is, as checked above
}
