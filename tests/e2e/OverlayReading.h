// The frame-rate overlay read back off the screen: candidate texts drawn
// with the program's own font over the frame's corner, the one the screen
// shows found, a line at a time. Exact, as the program blends the same
// glyphs over the same pixels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "OverlayFont.h"

namespace end_to_end {

// The figures the overlay showed, and its text whole.
struct OverlayFigures {
    double fps = 0, load = 0;
    std::string text;
};

// A top-left corner of a picture, row after row.
struct CornerPixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    static CornerPixels Of(const std::vector<std::uint32_t>& picture, int picture_width, int x, int y, int width,
                           int height)
    {
        CornerPixels corner{width, height, {}};
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                corner.pixels.push_back(picture[static_cast<std::size_t>(y + row) * picture_width + x + column] &
                                        0xFFFFFF);
        return corner;
    }
};

class OverlayReader {
public:
    // As the Linux host opens it: 24 pixels, 18 points at 96 dpi.
    Outcome<void> Open() { return font_.Open(24); }

    // The overlay's text the screen's corner shows over the frame's, or
    // none if no text of its form drawn there would make it.
    std::optional<OverlayFigures> Read(const CornerPixels& frame, const CornerPixels& shown) const
    {
        // The rows only one line can touch, from every character the
        // overlay writes, so that each line is read on its own.
        const std::string every = "FPSLoad: 0123456789.%";
        const Rows first = InkRows(frame, every), second = InkRows(frame, "\n" + every);
        const Rows only_first{first.first, std::min(first.last, second.first - 1)};
        const Rows only_second{std::max(second.first, first.last + 1), second.last};
        if (only_first.Empty() || only_second.Empty()) return std::nullopt;
        const auto fps = Figure(frame, shown, only_first, "FPS: %.1f", 99999);
        const auto load = Figure(frame, shown, only_second, "\nLoad: %.1f%%", 1000);
        if (!fps || !load) return std::nullopt;
        OverlayFigures figures{*fps, *load, Format("FPS: %.1f", *fps) + Format("\nLoad: %.1f%%", *load)};
        // Then the whole corner, so that nothing else is written in it.
        if (Drawn(frame, figures.text).pixels != shown.pixels) return std::nullopt;
        return figures;
    }

private:
    struct Rows {
        int first = 0, last = -1;
        bool Empty() const { return last < first; }
    };

    // 10 pixels in from the corner, as the host writes it; `top` for
    // rows of the corner from another.
    CornerPixels Drawn(CornerPixels corner, const std::string& text, int top = 10) const
    {
        const gdi::PixelTarget pixels{reinterpret_cast<std::uint8_t*>(corner.pixels.data()),
                                      static_cast<std::ptrdiff_t>(corner.width) * 4, corner.width, corner.height};
        font_.Draw(pixels, 10, top, text.c_str());
        for (auto& pixel : corner.pixels) pixel &= 0xFFFFFF;
        return corner;
    }

    // The rows the text's glyphs cover: the white over black shows them,
    // the shadow over white shows its own.
    Rows InkRows(const CornerPixels& like, const std::string& text) const
    {
        Rows rows{like.height, -1};
        for (const std::uint32_t ground : {0x000000u, 0xFFFFFFu}) {
            const CornerPixels blank{like.width, like.height, std::vector<std::uint32_t>(like.pixels.size(), ground)};
            const CornerPixels inked = Drawn(blank, text);
            for (int y = 0; y < like.height; ++y)
                for (int x = 0; x < like.width; ++x)
                    if (inked.pixels[static_cast<std::size_t>(y) * like.width + x] != ground) {
                        rows.first = std::min(rows.first, y);
                        rows.last = std::max(rows.last, y);
                    }
        }
        return rows;
    }

    // The figure, in tenths up to `most`, that a line shows in its rows:
    // each drawn over the frame's rows alone.
    std::optional<double> Figure(const CornerPixels& frame, const CornerPixels& shown, Rows rows, const char* format,
                                 int most) const
    {
        const auto begin = static_cast<std::ptrdiff_t>(rows.first) * frame.width;
        const auto end = static_cast<std::ptrdiff_t>(rows.last + 1) * frame.width;
        const CornerPixels band{frame.width, rows.last + 1 - rows.first,
                                std::vector<std::uint32_t>(frame.pixels.begin() + begin, frame.pixels.begin() + end)};
        for (int tenths = 0; tenths <= most; ++tenths) {
            const double figure = tenths / 10.0;
            const CornerPixels drawn = Drawn(band, Format(format, figure), 10 - rows.first);
            if (std::equal(drawn.pixels.begin(), drawn.pixels.end(), shown.pixels.begin() + begin)) return figure;
        }
        return std::nullopt;
    }

    static std::string Format(const char* format, double figure)
    {
        char text[32];
        std::snprintf(text, sizeof text, format, figure);
        return text;
    }

    fonts::OverlayFont font_;
};

} // namespace end_to_end
