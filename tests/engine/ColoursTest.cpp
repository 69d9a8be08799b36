// The one conversion from colour indices to packed colours that every image
// writer and the window's icon use: each order's bytes, and not a byte more.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Colours.h"

namespace {

TEST(Colours, EachOrderPacksThePalettesChannelsAndNoMore)
{
    const Plasma plasma;
    const auto& palette = plasma.Colours();
    // Indices with distinct colours, and one repeated.
    const std::uint8_t indices[] = {0, 1, 67, 128, 255, 67};
    constexpr std::size_t Count = std::size(indices);
    constexpr std::uint8_t Guard = 0xA5;
    struct {
        ChannelOrder order;
        int red, green, blue, alpha; // each channel's byte in a colour; -1 for none
    } const cases[] = {
        {ChannelOrder::Rgb, 0, 1, 2, -1},
        {ChannelOrder::Bgra, 2, 1, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        const std::size_t size = BytesPerColour(c.order);
        std::vector<std::uint8_t> packed(Count * size + 1, Guard);
        IndicesToColours(palette, indices, Count, c.order, packed.data());
        for (std::size_t i = 0; i < Count; ++i) {
            const RGBQUAD& colour = palette[indices[i]];
            const std::uint8_t* at = packed.data() + i * size;
            EXPECT_EQ(at[c.red], colour.rgbRed) << i;
            EXPECT_EQ(at[c.green], colour.rgbGreen) << i;
            EXPECT_EQ(at[c.blue], colour.rgbBlue) << i;
            if (c.alpha >= 0) {
                EXPECT_EQ(at[c.alpha], 0xFF) << i;
            }
        }
        EXPECT_EQ(packed.back(), Guard);
    }
}

TEST(Colours, ArgbWordsAreOpaqueRedGreenBlueFromTheTop)
{
    const Plasma plasma;
    std::uint32_t words[Plasma::PaletteSize + 1];
    words[Plasma::PaletteSize] = 0x12345678u;
    IndicesToArgb(plasma.Colours(), EveryIndex.data(), Plasma::PaletteSize, words);
    for (int i = 0; i < Plasma::PaletteSize; ++i) {
        const RGBQUAD& c = plasma.Colours()[i];
        EXPECT_EQ(words[i], 0xFF000000u | std::uint32_t{c.rgbRed} << 16 | std::uint32_t{c.rgbGreen} << 8 | c.rgbBlue)
            << i;
    }
    EXPECT_EQ(words[Plasma::PaletteSize], 0x12345678u);
}

} // namespace
