// How many processors this process may use: what its default number of
// jobs is made of.
#pragma once

#include <string_view>

// The processors its affinity lets it run on, no more than its CPU quota
// amounts to (cgroup v2's cpu.max, its own cgroup's or one above it, as a
// container's limit is), and at least 1.
int ProcessorsForThisProcess();

// A cgroup's cpu.max, "QUOTA PERIOD" in microseconds or "max PERIOD": the
// processors the quota keeps busy, rounded up; 0 for no quota.
int ProcessorsOfQuota(std::string_view cpu_max);
