/*
 * Rewrites the chunks of separately encoded frames into one APNG sequence. The next number and the
 * first-frame flag live on between calls, so one object must be given all frames of a file, in
 * file order.
 */
#include "ApngSequence.h"

extern "C" {
#include <libavutil/crc.h>
}

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace {

std::uint32_t ReadBig(const std::uint8_t* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

void PutBig(std::uint32_t value, Bytes& out)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

// A chunk: its length, type, data and the CRC of type and data.
void PutChunk(std::string_view type, std::uint32_t sequence, std::span<const std::uint8_t> data, Bytes& out)
{
    // The length counts the sequence number and the data, but not the type or the CRC.
    PutBig(static_cast<std::uint32_t>(4 + data.size()), out);
    const std::size_t crc_from = out.size();
    out.insert(out.end(), type.begin(), type.end());
    PutBig(sequence, out);
    out.insert(out.end(), data.begin(), data.end());
    const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE_LE);
    // Starting from all ones and inverting the result gives the CRC-32 that PNG uses.
    PutBig(~av_crc(table, ~0u, out.data() + crc_from, out.size() - crc_from), out);
}

} // namespace

void ApngSequence::Renumber(std::span<const std::uint8_t> chunks, Bytes& out)
{
    std::size_t at = 0;
    while (at < chunks.size()) {
        // Length, type and CRC take 4 bytes each. With 12 known to be left, the subtraction in the
        // next check cannot wrap.
        if (chunks.size() - at < 12) throw std::runtime_error("an APNG frame ends inside a chunk");
        const std::uint32_t length = ReadBig(&chunks[at]);
        if (length > chunks.size() - at - 12) throw std::runtime_error("an APNG frame ends inside a chunk");
        const std::string_view type(reinterpret_cast<const char*>(&chunks[at + 4]), 4);
        const auto data = chunks.subspan(at + 8, length);
        const bool numbered = type == "fcTL" || type == "fdAT";
        if (numbered && length >= 4) {
            // The first 4 data bytes are the run's own number, dropped for the new one.
            PutChunk(type, next_++, data.subspan(4), out);
        } else if (type == "IDAT" && !first_frame_) {
            // Image data of later frames gains a sequence number, so the chunk grows by 4 bytes.
            PutChunk("fdAT", next_++, data, out);
        } else {
            out.insert(out.end(), chunks.begin() + static_cast<std::ptrdiff_t>(at),
                       chunks.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        }
        at += 12 + length;
    }
    // Cleared only after the whole frame, as its image data may span several IDAT chunks.
    first_frame_ = false;
}
