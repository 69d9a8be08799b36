/*
 * Counts the processors open to this process, by one of two routes chosen at compile time. Windows
 * counts the bits of the affinity mask; elsewhere the scheduler's affinity count is capped by the
 * smallest cgroup quota found. Either way a failed query falls back on the hardware's count, and
 * then on 1.
 */
#include "Processors.h"

#include <charconv>
#include <fstream>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

int ProcessorsOfQuota(std::string_view cpu_max)
{
    const auto space = cpu_max.find(' ');
    if (space == std::string_view::npos) return 0;
    long long quota = 0, period = 0;
    const std::string_view first = cpu_max.substr(0, space), second = cpu_max.substr(space + 1);
    if (std::from_chars(first.data(), first.data() + first.size(), quota).ec != std::errc{} ||
        std::from_chars(second.data(), second.data() + second.size(), period).ec != std::errc{} || quota <= 0 ||
        period <= 0)
        return 0; // "max", or nothing a quota is made of
    // Rounding up keeps a small quota from reading as none: 1000 of 100000 gives (1000 + 99999) /
    // 100000 = 1, and 150000 of 100000 gives 2.
    const long long processors = (quota + period - 1) / period;
    return processors > 4096 ? 4096 : static_cast<int>(processors);
}

#if defined(_WIN32)
int ProcessorsForThisProcess()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
        const unsigned processors = std::thread::hardware_concurrency();
        return processors > 0 ? static_cast<int>(processors) : 1;
    }
    int count = 0;
    // Each step clears the lowest set bit, so 1011 goes to 1010, 1000 and 0: three processors.
    for (; process; process &= process - 1) ++count;
    return count;
}
#else
namespace {

// The smallest quota on this process's cgroup and those above it; 0 for
// none, or no cgroup v2 to read.
int QuotaProcessors()
{
    std::ifstream membership("/proc/self/cgroup");
    std::string line, path;
    while (std::getline(membership, line))
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    if (path.empty()) return 0;
    int least = 0;
    // From /a/b this reads the limits of /a/b, /a and / in turn, since a parent's quota binds its
    // children too; a level without a readable cpu.max is passed over.
    for (;;) {
        std::ifstream limit("/sys/fs/cgroup" + path + "/cpu.max");
        std::string cpu_max;
        if (limit && std::getline(limit, cpu_max))
            if (const int processors = ProcessorsOfQuota(cpu_max); processors > 0 && (!least || processors < least))
                least = processors;
        if (path.empty() || path == "/") break;
        const auto slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
    return least;
}

} // namespace

int ProcessorsForThisProcess()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    if (processors <= 0) processors = static_cast<int>(std::thread::hardware_concurrency());
    const int quota = QuotaProcessors();
    if (quota > 0 && quota < processors) processors = quota;
    return processors > 0 ? processors : 1;
}
#endif
