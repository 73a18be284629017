#pragma once
// A value animated by linear keys, as the host keeps a node's position, rotation and scale. Without keys it is a
// constant. The validity of a value at t: FOREVER for a constant; up to the first key before it, from the last
// key after it; between two equal neighbouring keys their span; otherwise the instant t alone.
//
// Every scene node carries a few tracks and most of them never get a key: the keys live apart, made with the first.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "host/sdk/Interval.h"

template <class T>
class LinearTrack {
 public:
  using Key = std::pair<TimeValue, T>;

  LinearTrack() = default;
  explicit LinearTrack(const T& v) : value_(v) {}
  LinearTrack(const LinearTrack& o)
      : value_(o.value_), keys_(o.keys_ ? std::make_unique<std::vector<Key>>(*o.keys_) : nullptr) {}
  LinearTrack(LinearTrack&&) noexcept = default;
  LinearTrack& operator=(const LinearTrack& o) {
    if (this != &o) *this = LinearTrack(o);
    return *this;
  }
  LinearTrack& operator=(LinearTrack&&) noexcept = default;

  // A constant: drops every key.
  void SetValue(const T& v) {
    keys_.reset();
    value_ = v;
  }
  // Sets the key at t, or adds one, keeping keys in time order.
  void SetKey(TimeValue t, const T& v) {
    if (!keys_) keys_ = std::make_unique<std::vector<Key>>();
    std::vector<Key>& keys = *keys_;
    auto it = std::lower_bound(keys.begin(), keys.end(), t, [](const auto& k, TimeValue x) { return k.first < x; });
    if (it != keys.end() && it->first == t)
      it->second = v;
    else
      keys.insert(it, {t, v});
  }
  int NumKeys() const { return keys_ ? static_cast<int>(keys_->size()) : 0; }
  const std::vector<Key>& Keys() const {
    static const std::vector<Key> kNone;
    return keys_ ? *keys_ : kNone;
  }

  T Eval(TimeValue t, Interval& valid) const {
    if (!keys_ || keys_->empty()) return value_;
    const std::vector<Key>& keys = *keys_;
    if (t <= keys.front().first) {
      valid &= Interval(TIME_NegInfinity, keys.front().first);
      return keys.front().second;
    }
    if (t >= keys.back().first) {
      valid &= Interval(keys.back().first, TIME_PosInfinity);
      return keys.back().second;
    }
    auto hi = std::upper_bound(keys.begin(), keys.end(), t, [](TimeValue x, const auto& k) { return x < k.first; });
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
  std::unique_ptr<std::vector<Key>> keys_;  // null without keys
};
