/*
 * The spread of a benchmark's timed rounds (median, 10th and 90th
 * percentiles, extremes) and its JSON form, as scripts/bench reads it from
 * every benchmark program.
 */
#ifndef ORVANE_BENCH_SPREAD_H
#define ORVANE_BENCH_SPREAD_H

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace orvane_bench {

struct Spread {
    double median, p10, p90, min, max;
};

// The nearest-rank percentiles of the samples (at least one).
inline Spread SpreadOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5)];
    };
    return {at(0.5), at(0.1), at(0.9), samples.front(), samples.back()};
}

// {"median": ..., "p10": ..., "p90": ..., "min": ..., "max": ...} with that many decimals.
inline std::string SpreadJson(const Spread& s, int decimals)
{
    char text[200];
    std::snprintf(text, sizeof text, "{\"median\": %.*f, \"p10\": %.*f, \"p90\": %.*f, \"min\": %.*f, \"max\": %.*f}",
                  decimals, s.median, decimals, s.p10, decimals, s.p90, decimals, s.min, decimals, s.max);
    return text;
}

}  // namespace orvane_bench

#endif
