// The middle of a benchmark's rounds: the one figure a noisy, shared
// machine reports fairly. 0 for no rounds.
#pragma once

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
