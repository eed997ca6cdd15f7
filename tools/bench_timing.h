// Timing helpers of the benchmark programs: milliseconds of a steady-clock
// span and the median of repeated runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

inline double BenchMilliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

inline double BenchMedian(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
