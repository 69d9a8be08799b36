#include "MemoryBudget.h"

#include <charconv>
#include <cstdio>

namespace {

std::optional<std::uint64_t> Number(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint64_t> CgroupMemoryMax(std::string_view memory_max)
{
    const auto value = Number(memory_max);
    // cgroup v1 says "no limit" with the largest page-aligned number.
    if (!value || *value >= (std::uint64_t{1} << 62)) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> MemAvailable(std::string_view meminfo)
{
    constexpr std::string_view Key = "MemAvailable:";
    const auto at = meminfo.find(Key);
    if (at == std::string_view::npos) return std::nullopt;
    const auto kilobytes = Number(meminfo.substr(at + Key.size()));
    if (!kilobytes) return std::nullopt;
    return *kilobytes * 1024;
}

MemoryRoom ResidentRoom(std::uint64_t asked, std::uint64_t available)
{
    constexpr std::uint64_t Most = std::uint64_t{4} << 30;
    MemoryRoom room;
    if (asked) {
        room.resident = available && available < asked ? available : asked;
        room.resident_why = available && available < asked ? "the memory available" : "as --memory asks";
    } else if (available) {
        room.resident = available / 2 < Most ? available / 2 : Most;
        room.resident_why = available / 2 < Most ? "half the memory available" : "4 GB unless --memory says more";
    } else {
        room.resident = Most;
        room.resident_why = "4 GB unless --memory says more";
    }
    return room;
}

// Peak resident memory measured with /usr/bin/time -v at 2404 x 1600 with
// --jobs 1 and --jobs 5 (bench/memory_table.sh has the sizes; the slopes
// are per job), rounded up. FFV1's encoder takes a worst-case packet of 148
// bytes a pixel and clears it; x264 and libvpx keep frames ahead and behind
// in the writer's encoder; WebP's frames all wait for the end, twice
// (libwebpmux's copy and the file assembled), about a byte a frame pixel each.
MemoryUse MemoryUseOf(FrameFormat format)
{
    constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
    // A thread's stack and its heap arena (glibc reserves 64 MiB of address
    // space for each, twice that while it makes one).
    constexpr std::uint64_t Thread = 8 * MiB + 128 * MiB;
    switch (format) {
    case FrameFormat::Indices:
        return {.per_job = 4, .address_per_job = Thread};
    case FrameFormat::Ppm:
        return {.per_job = 8, .address_per_job = Thread};
    case FrameFormat::Png:
        return {.per_job = 2, .fixed = 1, .address_per_job = Thread};
    case FrameFormat::Gif:
        return {.per_job = 3, .fixed = 1, .address_per_job = Thread};
    case FrameFormat::Webp:
        return {.per_job = 19, .per_frame = 2, .fixed = 4, .address_per_job = Thread};
    case FrameFormat::Apng:
        return {.per_job = 5, .fixed = 8, .address_per_job = Thread};
    case FrameFormat::Mkv:
        return {.per_job = 177, .fixed = 2, .address_per_job = Thread};
    case FrameFormat::Mp4: // a job is one of x264's threads
        return {.per_job = 13, .fixed = 161, .address_per_job = 2 * Thread};
    case FrameFormat::Webm:
        return {.per_job = 26, .fixed = 110, .address_per_job = Thread};
    }
    return {};
}

std::string BytesInWords(std::uint64_t bytes)
{
    char words[32];
    const double value = static_cast<double>(bytes);
    if (bytes >= (std::uint64_t{1} << 30))
        std::snprintf(words, sizeof words, "%.1f GB", value / (1 << 30));
    else
        std::snprintf(words, sizeof words, "%.0f MB", value / (1 << 20));
    return words;
}
