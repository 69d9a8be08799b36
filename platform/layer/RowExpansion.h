// One logical row spread across a wider device row, each device pixel the
// logical pixel under it: the expansion full screen makes of each distinct
// row. On x86 with SSSE3 four device pixels are made at a time, by one
// byte shuffle of the four logical pixels they lie over; elsewhere, and
// where a picture is shrunk, one at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace gdi {

class RowExpansion {
public:
    // under[i]: the logical pixel device pixel i shows, never decreasing.
    void Plan(const std::vector<int>& under, int logical_width);
    // from: logical_width pixels; to: under.size() pixels. `streamed`: for
    // rows someone else reads next (the X server), written past the cache,
    // where `to` is 16-byte aligned; then Streamed() before they are read.
    void Expand(const std::uint32_t* from, std::uint32_t* to, bool streamed = false) const;
    static void Streamed();

private:
    struct Four {
        int base;                       // the first logical pixel of the four
        alignas(16) std::uint8_t bytes[16]; // which byte of those four each output byte is
    };
    std::vector<int> under_;
    std::vector<Four> fours_; // device pixels 0 .. 4 × fours_.size(), four at a time
};

} // namespace gdi
