// A frame's colour indices as the palette's colours, packed as the
// libraries and windows that show them take them: one conversion for every
// writer of images and for the window's icon.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Plasma.h"

enum class ChannelOrder {
    Rgb,  // three bytes a colour: red, green, blue
    Bgra, // four: blue, green, red, then alpha, opaque
};

constexpr std::size_t BytesPerColour(ChannelOrder order)
{
    switch (order) {
    case ChannelOrder::Rgb:
        return 3;
    case ChannelOrder::Bgra:
        return 4;
    }
    return 4;
}

// Each of the count indices as its palette colour, one after another in
// `order`: count × BytesPerColour(order) bytes, which overlap neither the
// palette nor the indices.
void IndicesToColours(const Plasma::ColourTable& palette, const std::uint8_t* indices, std::size_t count,
                      ChannelOrder order, std::uint8_t* colours);

// The same as 0xAARRGGBB words, opaque, as libraries that take ARGB words
// hold them.
void IndicesToArgb(const Plasma::ColourTable& palette, const std::uint8_t* indices, std::size_t count,
                   std::uint32_t* argb);

// Every index, in order: through the conversion, the palette itself packed.
inline constexpr std::array<std::uint8_t, Plasma::PaletteSize> EveryIndex = [] {
    std::array<std::uint8_t, Plasma::PaletteSize> every{};
    for (int i = 0; i < Plasma::PaletteSize; ++i) every[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return every;
}();
