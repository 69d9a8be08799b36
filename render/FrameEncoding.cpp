/*
 * Builds a binary PPM's text header, with 255 as the largest sample.
 */
#include "FrameEncoding.h"

std::string PpmHeader(std::int16_t width, std::int16_t height)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}
