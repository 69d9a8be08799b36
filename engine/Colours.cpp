#include "Colours.h"

#include <bit>
#include <cstring>

namespace {

// The order chosen once, outside the loop, which runs for every pixel; the
// bytes written overlap neither the palette nor the indices, which lets
// the compiler keep them in registers.
template <ChannelOrder Order>
void Convert(const RGBQUAD* __restrict palette, const std::uint8_t* __restrict indices, std::size_t count,
             std::uint8_t* __restrict to)
{
    for (std::size_t i = 0; i < count; ++i) {
        const RGBQUAD& c = palette[indices[i]];
        if constexpr (Order == ChannelOrder::Rgb) {
            // Copied whole, which the compiler does in fewer stores.
            const std::uint8_t rgb[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
            std::memcpy(to + 3 * i, rgb, 3);
        } else {
            // An entry is blue, green, red and a spare byte already: one word.
            std::uint32_t word;
            std::memcpy(&word, &c, 4);
            word |= std::endian::native == std::endian::little ? 0xFF000000u : 0xFFu;
            std::memcpy(to + 4 * i, &word, 4);
        }
    }
}

static_assert(sizeof(RGBQUAD) == 4 && offsetof(RGBQUAD, rgbBlue) == 0 && offsetof(RGBQUAD, rgbGreen) == 1 &&
                  offsetof(RGBQUAD, rgbRed) == 2,
              "a palette entry is blue, green, red, spare");

} // namespace

void IndicesToColours(const Plasma::ColourTable& palette, const std::uint8_t* indices, std::size_t count,
                      ChannelOrder order, std::uint8_t* colours)
{
    switch (order) {
    case ChannelOrder::Rgb:
        return Convert<ChannelOrder::Rgb>(palette, indices, count, colours);
    case ChannelOrder::Bgra:
        return Convert<ChannelOrder::Bgra>(palette, indices, count, colours);
    }
}

void IndicesToArgb(const Plasma::ColourTable& palette, const std::uint8_t* indices, std::size_t count,
                   std::uint32_t* argb)
{
    // A word 0xAARRGGBB is those bytes backwards in memory where the low
    // byte comes first, as on every machine built for.
    static_assert(std::endian::native == std::endian::little, "ARGB words are BGRA bytes");
    IndicesToColours(palette, indices, count, ChannelOrder::Bgra, reinterpret_cast<std::uint8_t*>(argb));
}
