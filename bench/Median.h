#pragma once

#include <algorithm>
#include <vector>

// The middle of the figures a benchmark gathered, 0 for none: one slow run on a busy machine does not
// move it.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}
