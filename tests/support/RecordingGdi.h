// A stand-in for the drawing calls that records each call, in order, and can
// be told to fail making a context or a surface. Linked in place of the real
// layer, it shows what the render loop asks of the platform.
#pragma once

#include <string>
#include <vector>

#include "ModuleTarnwave.h"

namespace recording {

struct Call {
    std::string name;
    std::vector<long long> args; // handles as the numbers the recorder gave them
};

// Handles the recorder gives out: contexts and bitmaps counted from 1 within
// their kind, offset so they never collide.
inline constexpr long long ContextBase = 100;
inline constexpr long long BitmapBase = 200;
inline constexpr long long StockBitmap = 299;

std::vector<Call>& Calls();
void Reset();
extern bool fail_memory_context;
extern bool fail_surface;
// The last bitmap information CreateDIBSection was given.
extern BitmapInfo256 last_info;
// Where the last surface's bits start, for reading row copies as offsets.
extern const unsigned char* last_bits;

HDC Context(long long number);
long long Number(const void* handle);

} // namespace recording
