// How much memory a render may take, and how much a render of a format
// takes: so that the jobs and the frames in flight fit what this process
// may use, and a render that cannot fit even on one job is refused before
// it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Formats.h"

// What this process may use, in bytes, each with what sets it.
struct MemoryRoom {
    std::uint64_t resident = 0;      // memory in use at once
    std::string resident_why;        // as "half the memory available"
    std::uint64_t address_space = 0; // 0 for no limit
    std::string address_space_why;
};

// The least of: what --memory asked for (`asked`, 0 for none) and the
// memory the system has available (MemAvailable), or unasked, half of that
// and no more than 4 GB, which leaves a desktop the rest; the room left
// under the memory limit of this process's cgroup and those above it; and,
// apart, the address space left under ulimit -v (RLIMIT_AS). Each platform
// reads its own (MemoryPosix.cpp, windows/MemoryWindows.cpp).
MemoryRoom MemoryForThisProcess(std::uint64_t asked);

// The resident part of that before the cgroup's: from what --memory asked
// for and what the system has available, either of them 0 for unknown.
MemoryRoom ResidentRoom(std::uint64_t asked, std::uint64_t available);

// The readings MemoryForThisProcess is made of, apart, for the tests: a
// cgroup's memory.max ("max" or bytes), and /proc/meminfo's MemAvailable.
std::optional<std::uint64_t> CgroupMemoryMax(std::string_view memory_max);
std::optional<std::uint64_t> MemAvailable(std::string_view meminfo);

// What a render of a format takes, measured (docs/PERFORMANCE.md): bytes a
// pixel of the output image.
struct MemoryUse {
    double per_job = 0;   // a worker's encoder, its image and its frames waiting to go out
    double per_frame = 0; // kept until the end for every frame (WebP's frames, assembled at the end)
    double fixed = 0;     // the writer's own, once
    // Address space a job takes beyond its resident memory: its thread's
    // stack and heap arena.
    std::uint64_t address_per_job = 0;
};
MemoryUse MemoryUseOf(FrameFormat format);

// Bytes in words, as "1.5 GB".
std::string BytesInWords(std::uint64_t bytes);
