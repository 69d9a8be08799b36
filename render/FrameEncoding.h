// Turning a frame's colour indices into the bytes of an output format.
#pragma once

#include <cstdint>
#include <string>

#include "Plasma.h"

// A binary P6 header for one width × height image.
std::string PpmHeader(std::int16_t width, std::int16_t height);

// Each of the count indices as its palette colour, red, green, blue.
void IndicesToRgb(const Plasma::ColourTable& palette, const std::uint8_t* indices, std::size_t count,
                  std::uint8_t* rgb);
