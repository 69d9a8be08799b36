#include "FrameEncoding.h"

std::string PpmHeader(std::int16_t width, std::int16_t height)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

void IndicesToRgb(const Plasma::ColourTable& palette, const std::uint8_t* indices, std::size_t count, std::uint8_t* rgb)
{
    for (std::size_t i = 0; i < count; ++i) {
        const RGBQUAD& colour = palette[indices[i]];
        *rgb++ = colour.rgbRed;
        *rgb++ = colour.rgbGreen;
        *rgb++ = colour.rgbBlue;
    }
}
