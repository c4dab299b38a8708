#pragma once
// The figures that every benchmark prints: Kernlist's median against its floor's, measured in pairs within
// one run (A B A B), so that a machine that is busy for a while slows both sides of the pairs it touches.
// Plain C++, for the native benchmarks and the Windows ones alike.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct Pairs {
    std::string what;
    std::string unit;                    // "ms" or "MiB"
    std::vector<double> kernlist, floor; // sample i of each side was taken next to the other's
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line of the table: measurement, the two medians, their ratio, and the least and greatest ratio of a
// single pair.
inline void PrintPairs(const Pairs& p) {
    size_t n = std::min(p.kernlist.size(), p.floor.size());
    double low = 0, high = 0;
    for (size_t i = 0; i < n; ++i) {
        double r = p.floor[i] > 0 ? p.kernlist[i] / p.floor[i] : 0;
        low = i == 0 ? r : std::min(low, r);
        high = i == 0 ? r : std::max(high, r);
    }
    double a = Median(p.kernlist), b = Median(p.floor);
    std::printf("%-52s %10.3f %-3s %10.3f %-3s %6.2f  (%.2f-%.2f, %zu pairs)\n", p.what.c_str(), a, p.unit.c_str(), b,
                p.unit.c_str(), b > 0 ? a / b : 0.0, low, high, n);
    std::fflush(stdout);
}

// How the medians grow from a smaller to a larger case: the factor of the work (rows, names) and the
// factor of the time on each side.
inline void PrintGrowth(const std::string& what, const Pairs& small, const Pairs& large, double workFactor) {
    double a = Median(small.kernlist), b = Median(small.floor);
    std::printf("%-52s rows x%-6.1f Kernlist x%-6.2f floor x%-6.2f\n", ("growth: " + what).c_str(), workFactor,
                a > 0 ? Median(large.kernlist) / a : 0.0, b > 0 ? Median(large.floor) / b : 0.0);
    std::fflush(stdout);
}
