/*
 * Feeds number sequences to ErrorStats and compares its running figures with a brute-force
 * reference that sorts a copy of the values after each addition. The comparison is exact, so the
 * reference sum is built in arrival order, because another order could round differently.
 */
#include "core/ErrorStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// After every value, the figures equal those of the values sorted whole.
TEST(ErrorStats, KeepsTheMeanP99AndMaxOfSortedValues) {
  struct Case {
    const char* what;
    std::vector<double> values;
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> any(0, 40);
  std::vector<double> noisy(2500), rising(400), falling(400), ties(300);
  for (double& v : noisy) v = any(rng);
  for (std::size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<double>(i);
  for (std::size_t i = 0; i < falling.size(); ++i) falling[i] = static_cast<double>(falling.size() - i);
  for (std::size_t i = 0; i < ties.size(); ++i) ties[i] = static_cast<double>(i % 3);
  const Case cases[] = {{"random", noisy}, {"rising", rising}, {"falling", falling}, {"many equal", ties}};
  for (const Case& c : cases) {
    ErrorStats stats;
    std::vector<double> seen;
    double sum = 0;
    int wrong = 0;
    for (double v : c.values) {
      stats.Add(v);
      seen.push_back(v);
      sum += v;
      std::vector<double> sorted = seen;
      std::sort(sorted.begin(), sorted.end());
      // The 99th percentile is the value at rank ceil(0.99 n), counted from 1. One value gives
      // rank 1 and index 0; 150 values give ceil(148.5) = 149 and index 148.
      const std::size_t i99 = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size()))) - 1;
      if (stats.count() != sorted.size() || stats.p99() != sorted[i99] || stats.max() != sorted.back() ||
          stats.mean() != sum / static_cast<double>(sorted.size()))
        ++wrong;
    }
    EXPECT_EQ(wrong, 0) << c.what;
  }
  // With no values added, the figures must be 0, not a division by zero.
  ErrorStats none;
  EXPECT_EQ(none.mean(), 0.0);
  EXPECT_EQ(none.p99(), 0.0);
  EXPECT_EQ(none.max(), 0.0);
}

}  // namespace
