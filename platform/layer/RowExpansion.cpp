#include "RowExpansion.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARNWAVE_SHUFFLES 1
#endif

namespace gdi {

#if TARNWAVE_SHUFFLES
namespace {

bool Shuffles()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

template <bool Streamed>
__attribute__((target("ssse3"))) void ExpandFours(const std::uint32_t* from, std::uint32_t* to, const void* fours,
                                                  std::size_t count, std::size_t stride)
{
    const auto* four = static_cast<const std::uint8_t*>(fours);
    for (std::size_t i = 0; i < count; ++i, four += stride, to += 4) {
        int base;
        __builtin_memcpy(&base, four, sizeof base);
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + base));
        const __m128i which = _mm_load_si128(reinterpret_cast<const __m128i*>(four + 16));
        if constexpr (Streamed)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(pixels, which));
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(pixels, which));
    }
}

} // namespace
#endif

void RowExpansion::Plan(const std::vector<int>& under, int logical_width)
{
    under_ = under;
    fours_.clear();
#if TARNWAVE_SHUFFLES
    if (!Shuffles()) return;
    // Four device pixels at a time while they lie over at most four logical
    // pixels that can be read together; the rest one at a time.
    for (std::size_t c = 0; c + 4 <= under.size(); c += 4) {
        const int base = under[c];
        if (base + 4 > logical_width || under[c + 3] - base > 3) break;
        Four four{base, {}};
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < 4; ++b)
                four.bytes[4 * k + b] = static_cast<std::uint8_t>(4 * (under[c + static_cast<std::size_t>(k)] - base) + b);
        fours_.push_back(four);
    }
#else
    (void)logical_width;
#endif
}

void RowExpansion::Expand(const std::uint32_t* from, std::uint32_t* to, bool streamed) const
{
    std::size_t c = 0;
#if TARNWAVE_SHUFFLES
    static_assert(offsetof(Four, bytes) == 16, "the shuffle's bytes follow the base");
    if (!fours_.empty()) {
        if (streamed && reinterpret_cast<std::uintptr_t>(to) % 16 == 0)
            ExpandFours<true>(from, to, fours_.data(), fours_.size(), sizeof(Four));
        else
            ExpandFours<false>(from, to, fours_.data(), fours_.size(), sizeof(Four));
        c = 4 * fours_.size();
    }
#else
    (void)streamed;
#endif
    for (; c < under_.size(); ++c) to[c] = from[under_[c]];
}

void RowExpansion::Streamed()
{
#if TARNWAVE_SHUFFLES
    _mm_sfence();
#endif
}

} // namespace gdi
