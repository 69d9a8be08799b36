#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>

#include "MemoryBudget.h"

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A "NAME VALUE" line's value, from a file of such lines (memory.stat).
std::uint64_t Field(const std::string& text, const std::string& name)
{
    std::istringstream lines(text);
    std::string key;
    std::uint64_t value = 0;
    while (lines >> key >> value)
        if (key == name) return value;
    return 0;
}

// The room left under the limits of the cgroup this process is in and of
// those above it: cgroup v2's memory.max, or v1's memory.limit_in_bytes;
// the page cache counts as room, as the kernel gives it back first.
std::optional<std::uint64_t> CgroupRoom()
{
    std::ifstream membership("/proc/self/cgroup");
    std::string line, unified, v1;
    while (std::getline(membership, line)) {
        if (line.rfind("0::", 0) == 0) unified = line.substr(3);
        const auto memory = line.find(":memory:");
        if (memory != std::string::npos) v1 = line.substr(memory + 8);
    }
    struct Kind {
        std::string root, group;
        const char *limit, *usage, *cache;
    };
    std::optional<std::uint64_t> least;
    for (const Kind& kind :
         {Kind{"/sys/fs/cgroup", unified, "memory.max", "memory.current", "file"},
          Kind{"/sys/fs/cgroup/memory", v1, "memory.limit_in_bytes", "memory.usage_in_bytes", "total_cache"}}) {
        for (std::string group = kind.group; !group.empty();) {
            const std::string path = kind.root + (group == "/" ? "" : group) + "/";
            if (const auto most = CgroupMemoryMax(Contents(path + kind.limit))) {
                const auto used = CgroupMemoryMax(Contents(path + kind.usage)).value_or(0);
                const std::uint64_t cached = Field(Contents(path + "memory.stat"), kind.cache);
                const std::uint64_t taken = used > cached ? used - cached : 0;
                const std::uint64_t room = *most > taken ? *most - taken : 0;
                if (!least || room < *least) least = room;
            }
            if (group == "/") break;
            const auto slash = group.find_last_of('/');
            group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
        }
    }
    return least;
}

// The address space this process has taken already (VmSize).
std::uint64_t AddressSpaceTaken()
{
    std::istringstream status(Contents("/proc/self/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

} // namespace

MemoryRoom MemoryForThisProcess(std::uint64_t asked)
{
    MemoryRoom room = ResidentRoom(asked, MemAvailable(Contents("/proc/meminfo")).value_or(0));
    // A cgroup's limit is a hard one, its kernel's answer a kill: a tenth
    // of its room is kept for what the measures miss.
    if (const auto cgroup = CgroupRoom(); cgroup && *cgroup / 10 * 9 < room.resident) {
        room.resident = *cgroup / 10 * 9;
        room.resident_why = "the room left under its cgroup's memory limit";
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t taken = AddressSpaceTaken();
        room.address_space = limit.rlim_cur > taken ? limit.rlim_cur - taken : 1;
        room.address_space_why = "the address space left under ulimit -v";
    }
    return room;
}
