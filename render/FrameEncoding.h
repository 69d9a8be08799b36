// The bytes around a frame's colours in an output format.
#pragma once

#include <cstdint>
#include <string>

// A binary P6 header for one width × height image.
std::string PpmHeader(std::int16_t width, std::int16_t height);
