/*
 * Builds the strings that messages show: upper-cased names, quoted text and the list of formats
 * this build writes.
 */
#include "RequestWords.h"

#include <cctype>

#include "Echoed.h"

std::string Upper(std::string_view text)
{
    std::string upper(text);
    // toupper is undefined for negative values, which a plain char may have, hence the cast.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string Writable(bool extensions)
{
    std::string list;
    for (const auto& format : Formats) {
        if (!CanWrite(format.format) || (extensions && format.unnamed)) continue;
        if (!list.empty()) list += ", ";
        list += extensions ? format.extensions[0] : format.name;
    }
    return list;
}

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted += Echoed(text);
    quoted += '"';
    return quoted;
}
