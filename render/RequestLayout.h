// The picture a request writes: the frame scaled or fitted, laid out for
// its format's codec, within what its encoder takes.
#pragma once

#include <cstdint>
#include <utility>

#include "Formats.h"
#include "RenderRequest.h"

// The largest side a frame or a picture may have.
inline constexpr int LargestSide = 32767;

// How large the command line asked the picture to be.
struct Sizing {
    bool scaled = false; // --scale
    std::int64_t scale = 1;
    bool fitted = false;  // --fit or --fill
    bool filling = false; // --fill: the fit at any scale
    std::pair<std::int64_t, std::int64_t> room;
};

// Sets the request's output size, picture and any note on them, for a
// request whose frame size and format are known. Throws UsageError where
// the picture cannot be made or the format's encoder cannot take it.
void LayOut(const Sizing& sizing, const Format& format, RenderRequest& request);
