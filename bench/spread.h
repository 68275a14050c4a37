#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace corvane::bench {

// The minimum, median and maximum of `values` as "min/median/max", each printed with `format`'s
// three conversions.
inline std::string spread(std::vector<double> values, const char* format = "%.1f/%.1f/%.1f") {
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, format, values.front(), values[values.size() / 2],
                  values.back());
    return text;
}

}  // namespace corvane::bench
