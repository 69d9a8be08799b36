// One logical row spread across a wider device row, each device pixel the
// logical pixel under it: the expansion full screen makes of each distinct
// row. On x86 with AVX2 eight device pixels are made at a time, by one
// permutation of the eight logical pixels from the first they lie over;
// with SSSE3 alone four at a time, by a byte shuffle of four; elsewhere,
// and where a picture is shrunk, one at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace gdi {

class RowExpansion {
public:
    // under[i]: the logical pixel device pixel i shows, never decreasing.
    // At most `widest` device pixels are made at a time (8, 4 or 1), fewer
    // where this processor cannot.
    void Plan(const std::vector<int>& under, int logical_width, int widest = 8);
    // from: logical_width pixels; to: under.size() pixels. `streamed`: for
    // rows someone else reads next (the X server), written past the cache,
    // where `to` is 32-byte aligned; then Streamed() before they are read.
    void Expand(const std::uint32_t* from, std::uint32_t* to, bool streamed = false) const;
    static void Streamed();

private:
    struct Four {
        int base;                           // the first logical pixel of the four
        alignas(16) std::uint8_t bytes[16]; // which byte of those four each output byte is
    };
    struct Eight {
        int base;              // the first logical pixel of the eight
        std::uint8_t which[8]; // which of those eight each device pixel shows
    };
    std::vector<int> under_;
    // Device pixels 0 .. 8 × eights_.size() or 4 × fours_.size(), whichever
    // this processor does; one of the two is empty.
    std::vector<Eight> eights_;
    std::vector<Four> fours_;
};

} // namespace gdi
