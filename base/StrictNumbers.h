// Numbers as a command line or the environment gives them, read strictly,
// the same for both programs: the whole text, in exactly the forms a help
// names, with no sign, no spaces and no octal.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

// Decimal digits, 0..most.
inline std::optional<unsigned long long> DecimalNumber(std::string_view text, unsigned long long most)
{
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc{} || stop != end || value > most) return std::nullopt;
    return value;
}

// Decimal digits, lowest..most.
inline std::optional<unsigned long long> DecimalNumber(std::string_view text, unsigned long long lowest,
                                                       unsigned long long most)
{
    const auto value = DecimalNumber(text, most);
    if (!value || *value < lowest) return std::nullopt;
    return value;
}

// A window's id or handle, decimal or 0x-hex, from 1 to 0xFFFFFFFF: X ids
// are 32 bits, and so are the handles a 32-bit Windows program is given.
inline std::optional<std::uint32_t> WindowIdNumber(std::string_view text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, hex ? 16 : 10);
    if (text.empty() || error != std::errc{} || stop != end || value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}
