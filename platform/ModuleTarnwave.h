// The one boundary between the program and the platform's drawing services.
//
// On Windows this is the toolchain's own declarations. Everywhere else it
// declares our own small drawing layer with the same names, argument orders
// and structure layouts, so the engine compiles unchanged on both.
#pragma once

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#else

#include <cstdint>

// One colour-table entry in device order: blue, green, red, then a byte that
// is always zero.
struct RGBQUAD {
    std::uint8_t rgbBlue;
    std::uint8_t rgbGreen;
    std::uint8_t rgbRed;
    std::uint8_t rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4, "a colour-table entry is four bytes");

#endif
