// Text over the presented picture, for the frame-rate overlay: the desktop's
// bold monospace font as fontconfig names it, rendered by FreeType once for
// the few characters the overlay uses, then drawn white with a dark shadow
// straight into the window's pixels, with no memory taken per frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Gdi.h"
#include "Outcome.h"

namespace fonts {

class OverlayFont {
public:
    // Why not, when no font can be had.
    Outcome<void> Open(int pixel_size);

    // Draws the text, lines apart by '\n', with its top-left corner at x, y
    // of the pixels, clipped to them. Characters the font was not opened
    // for are left out.
    void Draw(const gdi::PixelTarget& pixels, int x, int y, const char* text) const;

private:
    struct Glyph {
        int left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<std::uint8_t> coverage; // rows × width, 0..255
    };
    void DrawGlyph(const gdi::PixelTarget& pixels, int x, int y, const Glyph& glyph, std::uint32_t colour) const;

    std::array<Glyph, 128> glyphs_{};
    int ascent_ = 0, line_height_ = 0;
};

} // namespace fonts
