#include "Plasma.h"

#include <cmath>
#include <stdexcept>

#include "Checked.h"

namespace {

// Nearest integer with halves to even, as a signed 16-bit value. The default
// floating-point rounding mode is exactly that rule.
std::int16_t RoundToInt16(double value)
{
    return Checked::Narrow(std::lrint(value));
}

RGBQUAD Colour(int red, int green, int blue)
{
    return RGBQUAD{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red),
                   0};
}

// Four ramps of 64 steps of 4: black, magenta, yellow, red and back to black.
// The plateau is 255, so red jumps from 252 to 255 between entries 63 and 64.
RGBQUAD PaletteEntry(int j)
{
    if (j < 64) return Colour(4 * j, 0, 4 * j);
    if (j < 128) return Colour(255, 4 * (j - 64), 4 * (127 - j));
    if (j < 192) return Colour(255, 4 * (191 - j), 0);
    return Colour(4 * (255 - j), 0, 0);
}

} // namespace

Plasma::Plasma()
{
    for (int i = WaveLow; i <= WaveHigh; ++i) {
        const double index = i;
        const double a = std::sin(index / 45.0);
        const double b = std::sin(index / 35.0);
        const double c = std::sin(index / 17.0);
        const int at = i - WaveLow;
        WaveA[at] = RoundToInt16(a * 97.0);
        WaveB[at] = RoundToInt16(c * 72.0 + b * 128.0);
        WaveC[at] = RoundToInt16(c * 72.0);
    }
    for (int j = 0; j < PaletteSize; ++j) Palette[j] = PaletteEntry(j);
}

std::int16_t WaveAt(const Plasma::WaveTable& table, int i)
{
    return table[Checked::WaveSlot(i)];
}
