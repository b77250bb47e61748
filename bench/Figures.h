#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// What the benchmark programs print: medians of repeated runs, and the runs
// themselves as JSON lists.
namespace zentu::bench {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t const middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline std::string json_list(std::vector<double> const& values)
{
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.3f", i ? ", " : "", values[i]);
        text += number;
    }
    return text + "]";
}

}
