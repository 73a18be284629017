#pragma once
// A value animated by linear keys, as the host keeps a node's position, rotation and scale. Without keys it is a
// constant. The validity of a value at t: FOREVER for a constant; up to the first key before it, from the last
// key after it; between two equal neighbouring keys their span; otherwise the instant t alone.

#include <algorithm>
#include <utility>
#include <vector>

#include "host/sdk/Interval.h"

template <class T>
class LinearTrack {
 public:
  LinearTrack() = default;
  explicit LinearTrack(const T& v) : value_(v) {}

  // A constant: drops every key.
  void SetValue(const T& v) {
    keys_.clear();
    value_ = v;
  }
  // Sets the key at t, or adds one, keeping keys in time order.
  void SetKey(TimeValue t, const T& v) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), t, [](const auto& k, TimeValue x) { return k.first < x; });
    if (it != keys_.end() && it->first == t)
      it->second = v;
    else
      keys_.insert(it, {t, v});
  }
  int NumKeys() const { return static_cast<int>(keys_.size()); }
  const std::vector<std::pair<TimeValue, T>>& Keys() const { return keys_; }

  T Eval(TimeValue t, Interval& valid) const {
    if (keys_.empty()) return value_;
    if (t <= keys_.front().first) {
      valid &= Interval(TIME_NegInfinity, keys_.front().first);
      return keys_.front().second;
    }
    if (t >= keys_.back().first) {
      valid &= Interval(keys_.back().first, TIME_PosInfinity);
      return keys_.back().second;
    }
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), t, [](TimeValue x, const auto& k) { return x < k.first; });
    auto lo = hi - 1;
    if (lo->second == hi->second) {
      valid &= Interval(lo->first, hi->first);
      return lo->second;
    }
    valid &= Interval(t, t);
    const float f = static_cast<float>(t - lo->first) / static_cast<float>(hi->first - lo->first);
    return lo->second + (hi->second - lo->second) * f;
  }

 private:
  T value_{};
  std::vector<std::pair<TimeValue, T>> keys_;
};
