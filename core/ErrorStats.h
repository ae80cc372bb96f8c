// Running statistics of the run report's timing errors.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

// The mean, p99 and maximum of the values added so far (the landings' |error| in ms), kept
// up to date value by value. The p99 (the ceil(0.99 n)-th smallest) is the least of the largest
// n - ceil(0.99 n) + 1 errors, kept in a min-heap above a max-heap of the rest.
class ErrorStats {
 public:
  void Add(double e) {
    ++count_;
    sum_ += e;
    max_ = count_ == 1 ? e : std::max(max_, e);
    if (!low_.empty() && e <= low_.front()) Push(low_, e, std::less<>{});
    else Push(high_, e, std::greater<>{});
    const std::size_t keep = count_ - (static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(count_))) - 1);
    while (high_.size() > keep) Push(low_, Pop(high_, std::greater<>{}), std::less<>{});
    while (high_.size() < keep && !low_.empty()) Push(high_, Pop(low_, std::less<>{}), std::greater<>{});
  }
  std::size_t count() const { return count_; }
  double mean() const { return count_ ? sum_ / static_cast<double>(count_) : 0.0; }
  double p99() const { return high_.empty() ? 0.0 : high_.front(); }
  double max() const { return count_ ? max_ : 0.0; }

 private:
  template <typename Less>
  static void Push(std::vector<double>& heap, double e, Less less) {
    heap.push_back(e);
    std::push_heap(heap.begin(), heap.end(), less);
  }
  template <typename Less>
  static double Pop(std::vector<double>& heap, Less less) {
    std::pop_heap(heap.begin(), heap.end(), less);
    const double e = heap.back();
    heap.pop_back();
    return e;
  }
  std::size_t count_ = 0;
  double sum_ = 0, max_ = 0;
  std::vector<double> low_, high_;  // max-heap of the rest, min-heap of the largest
};
