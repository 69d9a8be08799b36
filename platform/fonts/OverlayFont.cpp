/*
 * Finds a font through fontconfig, has FreeType render a fixed set of characters once, and later
 * blends them into 32-bit pixels. Open keeps only coverage maps and metrics in glyphs_, so the
 * font library and face are released before it returns. Draw lays the text out twice, shadow then
 * white, and DrawGlyph clips and blends each glyph. Without a successful Open the glyphs are empty
 * and Draw changes nothing.
 */
#include "OverlayFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <optional>
#include <string>

#include "Owned.h"

namespace fonts {
namespace {

using gdi::PixelTarget;

// What the frame-rate text is made of.
constexpr const char* Characters = "FPSLoad: 0123456789.%";

struct FontFile {
    std::string path;
    int index = 0; // of the face in the file
};

using OwnedPattern = Owned<FcPattern, FcPatternDestroy>;

// The file of the font fontconfig picks for the pattern. A configuration of
// our own, released once the font is found, rather than the library's
// default one, which would stay to the end.
std::optional<FontFile> FindFont(const char* pattern)
{
    // Declared before the patterns so that it is released after them.
    const Owned<FcConfig, FcConfigDestroy> config(FcInitLoadConfigAndFonts());
    if (!config) return std::nullopt;
    const OwnedPattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>(pattern)));
    if (!wanted) return std::nullopt;
    // Fontconfig expects both substitutions before a match: first the configuration's rules, then
    // defaults for what is still unset.
    FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    // Gives the nearest font rather than an exact one, so a system without a bold monospace still
    // gets some font.
    const OwnedPattern found(FcFontMatch(config.get(), wanted.get(), &result));
    if (!found) return std::nullopt;
    FcChar8* path = nullptr;
    if (FcPatternGetString(found.get(), FC_FILE, 0, &path) != FcResultMatch || !path) return std::nullopt;
    // The path belongs to the found pattern, so it is copied before that is released.
    FontFile file{reinterpret_cast<const char*>(path)};
    if (FcPatternGetInteger(found.get(), FC_INDEX, 0, &file.index) != FcResultMatch) file.index = 0;
    return file;
}

// The fourth byte stays as it was.
std::uint32_t Blend(std::uint32_t under, std::uint32_t over, unsigned coverage)
{
    std::uint32_t out = under & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned a = under >> shift & 0xFF, b = over >> shift & 0xFF;
        // Adding 127 rounds to nearest: 200 under 255 at coverage 128 gives (32640 + 25400 + 127)
        // / 255 = 228. Coverage 0 returns a and 255 returns b exactly, and no result exceeds 255,
        // so nothing spills into the next channel.
        out |= ((b * coverage + a * (255 - coverage) + 127) / 255) << shift;
    }
    return out;
}

} // namespace

Outcome<void> OverlayFont::Open(int pixel_size)
{
    const auto found = FindFont("monospace:bold");
    if (!found) return Failure{"fontconfig finds no font"};
    const std::string& file = found->path;
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library) != 0) return Failure{"FreeType does not start"};
    const OwnedHandle<FT_Library, FT_Done_FreeType> library(raw_library);
    FT_Face raw_face = nullptr;
    if (FT_New_Face(library.get(), file.c_str(), found->index, &raw_face) != 0)
        return Failure{"FreeType cannot read " + file};
    // Declared after the library, so it is released first; FreeType needs the library alive for
    // that.
    const OwnedHandle<FT_Face, FT_Done_Face> face(raw_face);
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixel_size)) != 0)
        return Failure{"FreeType cannot size " + file};
    // FreeType gives these sizes in 64ths of a pixel, so the shift takes whole pixels: 960 becomes
    // 15.
    ascent_ = static_cast<int>(face->size->metrics.ascender >> 6);
    line_height_ = static_cast<int>(face->size->metrics.height >> 6);
    for (const char* c = Characters; *c; ++c) {
        if (FT_Load_Char(face.get(), static_cast<unsigned char>(*c), FT_LOAD_RENDER) != 0) continue;
        // The face has one slot, which the next load overwrites, so metrics and pixels are copied
        // out now.
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Glyph& glyph = glyphs_[static_cast<unsigned char>(*c)];
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.advance = static_cast<int>(slot->advance.x >> 6);
        // Left, top and advance are already stored, so a space still moves the pen.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue; // a space, or a bitmap font's glyph
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.rows);
        // Rows are packed at the glyph's width, as FreeType's pitch may include padding.
        for (int row = 0; row < glyph.rows; ++row)
            for (int column = 0; column < glyph.width; ++column)
                glyph.coverage[static_cast<std::size_t>(row) * glyph.width + column] =
                    bitmap.buffer[row * bitmap.pitch + column];
    }
    return {};
}

void OverlayFont::Draw(const PixelTarget& pixels, int x, int y, const char* text) const
{
    // Each colour has equal red, green and blue, so the target's channel order does not matter.
    constexpr std::uint32_t White = 0xFFFFFF, Shadow = 0x000000;
    // The shadow first, a pixel down and right, so that white text reads on
    // the plasma's yellows too.
    for (const auto& [offset, colour] : {std::pair{1, Shadow}, std::pair{0, White}}) {
        // y is the top of the text and glyphs hang from the baseline: with y 10 and ascent 15 the
        // white baseline is 25, and a glyph with top 12 starts at row 13.
        int pen_x = x + offset, baseline = y + offset + ascent_;
        for (const char* c = text; *c; ++c) {
            if (*c == '\n') {
                pen_x = x + offset;
                baseline += line_height_;
                continue;
            }
            // The unsigned cast keeps bytes above 127 from becoming negative indices; the next
            // line then skips them.
            const auto code = static_cast<unsigned char>(*c);
            if (code >= glyphs_.size()) continue;
            const Glyph& glyph = glyphs_[code];
            DrawGlyph(pixels, pen_x + glyph.left, baseline - glyph.top, glyph, colour);
            pen_x += glyph.advance;
        }
    }
}

void OverlayFont::DrawGlyph(const PixelTarget& pixels, int x, int y, const Glyph& glyph, std::uint32_t colour) const
{
    for (int row = 0; row < glyph.rows; ++row) {
        const int at_y = y + row;
        if (at_y < 0 || at_y >= pixels.height) continue;
        // The pitch may be negative, for rows stored bottom-up, and is reckoned from the top row.
        // Rows outside the target were skipped before this address is formed.
        auto* line = reinterpret_cast<std::uint32_t*>(pixels.row0 + at_y * pixels.pitch);
        for (int column = 0; column < glyph.width; ++column) {
            const int at_x = x + column;
            const unsigned coverage = glyph.coverage[static_cast<std::size_t>(row) * glyph.width + column];
            if (at_x < 0 || at_x >= pixels.width || coverage == 0) continue;
            // Reads what is there now, so the white pass blends its edges over the shadow.
            line[at_x] = Blend(line[at_x], colour, coverage);
        }
    }
}

} // namespace fonts
