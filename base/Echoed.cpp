#include "Echoed.h"

#include <cstdio>
#include <vector>

namespace {

// C1 controls (U+0080..U+009F) in UTF-8: some terminals obey them, 0x9B
// (CSI) among them, as they do ESC.
bool IsC1(std::string_view text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

std::string Escape(unsigned code, bool wide)
{
    switch (code) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    char text[8];
    std::snprintf(text, sizeof text, wide ? "\\u%04X" : "\\x%02X", code);
    return text;
}

} // namespace

std::string Echoed(std::string_view text)
{
    // One piece per character as shown: a plain byte, a UTF-8 sequence, or an escape.
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            pieces.push_back(Escape(byte, false));
        } else if (IsC1(text, i)) {
            pieces.push_back(Escape(static_cast<unsigned char>(text[++i]), true));
        } else {
            std::string piece(1, text[i]);
            // The continuation bytes of a UTF-8 sequence stay with its lead.
            while (byte >= 0xC0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
                piece += text[++i];
            pieces.push_back(std::move(piece));
        }
    }
    std::string shown;
    if (pieces.size() <= EchoLimit) {
        for (const auto& piece : pieces) shown += piece;
        return shown;
    }
    // Both ends of a path say the most: where it is and what it is called.
    const std::size_t head = (EchoLimit - 3) / 2, tail = EchoLimit - 3 - head;
    for (std::size_t i = 0; i < head; ++i) shown += pieces[i];
    shown += "...";
    for (std::size_t i = pieces.size() - tail; i < pieces.size(); ++i) shown += pieces[i];
    return shown;
}
