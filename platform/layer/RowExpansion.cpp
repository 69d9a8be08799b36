/*
 * Spreads a row of 32-bit pixels over another by a table worked out beforehand. Plan keeps the
 * column map and turns its start into groups of eight or four, each a base pixel with offsets from
 * it, as far as the processor and the row's end allow. Expand runs through the groups, then takes
 * the remaining pixels from the map one by one, so it follows the last Plan.
 */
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

bool Permutes()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

template <bool Streamed>
__attribute__((target("avx2"))) void ExpandEights(const std::uint32_t* from, std::uint32_t* to, const void* eights,
                                                  std::size_t count, std::size_t stride)
{
    const auto* eight = static_cast<const std::uint8_t*>(eights);
    for (std::size_t i = 0; i < count; ++i, eight += stride, to += 8) {
        int base;
        __builtin_memcpy(&base, eight, sizeof base);
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + base));
        const __m256i which = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(eight + 4)));
        const __m256i shown = _mm256_permutevar8x32_epi32(pixels, which);
        if constexpr (Streamed)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(to), shown);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), shown);
    }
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
        // An aligned load: entries are 32 bytes apart with their alignas(16) bytes at offset 16,
        // and a change to Four's layout must keep that.
        const __m128i which = _mm_load_si128(reinterpret_cast<const __m128i*>(four + 16));
        if constexpr (Streamed)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(pixels, which));
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(pixels, which));
    }
}

} // namespace
#endif

void RowExpansion::Plan(const std::vector<int>& under, int logical_width, int widest)
{
    under_ = under;
    eights_.clear();
    fours_.clear();
#if TARNWAVE_SHUFFLES
    // Several device pixels at a time while they lie over logical pixels
    // that can be read together; the rest one at a time.
    if (widest >= 8 && Permutes()) {
        for (std::size_t c = 0; c + 8 <= under.size(); c += 8) {
            const int base = under[c];
            // The load takes eight pixels from base, so it must end within the row, and an offset
            // above 7 is out of its reach. With 10 logical pixels each shown twice, the group at c
            // = 8 has base 4, and 4 + 8 > 10 leaves the last 12 device pixels to the plain loop.
            // Stopping rather than skipping keeps the groups contiguous from 0, as Expand assumes.
            if (base + 8 > logical_width || under[c + 7] - base > 7) break;
            Eight eight{base, {}};
            for (std::size_t k = 0; k < 8; ++k) eight.which[k] = static_cast<std::uint8_t>(under[c + k] - base);
            eights_.push_back(eight);
        }
        // Returns even if no group fitted, leaving both tables empty and the whole row to the
        // plain loop.
        return;
    }
    if (widest < 4 || !Shuffles()) return;
    for (std::size_t c = 0; c + 4 <= under.size(); c += 4) {
        const int base = under[c];
        if (base + 4 > logical_width || under[c + 3] - base > 3) break;
        Four four{base, {}};
        // A pixel at offset 1 from base becomes byte indices 4, 5, 6, 7.
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < 4; ++b)
                four.bytes[4 * k + b] =
                    static_cast<std::uint8_t>(4 * (under[c + static_cast<std::size_t>(k)] - base) + b);
        fours_.push_back(four);
    }
#else
    (void)logical_width;
    (void)widest;
#endif
}

void RowExpansion::Expand(const std::uint32_t* from, std::uint32_t* to, bool streamed) const
{
    std::size_t c = 0;
#if TARNWAVE_SHUFFLES
    static_assert(offsetof(Four, bytes) == 16, "the shuffle's bytes follow the base");
    static_assert(offsetof(Eight, which) == 4 && sizeof(Eight) == 12, "the permutation follows the base");
    // Streaming stores fault on an unaligned address, so such a row gets ordinary stores instead.
    streamed = streamed && reinterpret_cast<std::uintptr_t>(to) % 32 == 0;
    if (!eights_.empty()) {
        if (streamed)
            ExpandEights<true>(from, to, eights_.data(), eights_.size(), sizeof(Eight));
        else
            ExpandEights<false>(from, to, eights_.data(), eights_.size(), sizeof(Eight));
        c = 8 * eights_.size();
    } else if (!fours_.empty()) {
        if (streamed)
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
    // Streaming stores are weakly ordered; the fence makes them visible before any store that
    // follows.
    _mm_sfence();
#endif
}

} // namespace gdi
