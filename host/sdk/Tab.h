#pragma once
// Tab<T>: the host's table, a growable array of values. Index arguments are checked: an insertion point past the
// end is refused, a deletion is clipped to the table, and Addr of an index outside the table gives null.

#include <algorithm>
#include <vector>

template <typename T>
class Tab {
 public:
  Tab() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  void ZeroCount() { items_.clear(); }
  // Sets the number of entries; new entries are value-initialised (zero for numbers and pointers).
  void SetCount(int n) { items_.resize(n < 0 ? 0 : static_cast<size_t>(n)); }
  void Resize(int n) {
    if (n > 0) items_.reserve(static_cast<size_t>(n));
  }
  void Shrink() { items_.shrink_to_fit(); }

  // Appends num entries copied from items (value-initialised when items is null); returns the first new index.
  int Append(int num, const T* items, int allocExtra = 0) {
    if (num <= 0) return Count();
    int at = Count();
    if (allocExtra > 0) items_.reserve(items_.size() + static_cast<size_t>(num + allocExtra));
    for (int i = 0; i < num; ++i) items_.push_back(items ? items[i] : T{});
    return at;
  }
  // Inserts num entries at index at (0 <= at <= Count()); returns at, or -1 when at is outside the table.
  int Insert(int at, int num, const T* items) {
    if (at < 0 || at > Count()) return -1;
    if (num <= 0) return at;
    std::vector<T> add(static_cast<size_t>(num));
    for (int i = 0; i < num; ++i) add[static_cast<size_t>(i)] = items ? items[i] : T{};
    items_.insert(items_.begin() + at, add.begin(), add.end());
    return at;
  }
  // Deletes up to num entries from start; returns the number of entries left.
  int Delete(int start, int num) {
    if (start < 0 || start >= Count() || num <= 0) return Count();
    int end = std::min(Count(), start + num);
    items_.erase(items_.begin() + start, items_.begin() + end);
    return Count();
  }

  T& operator[](int i) { return items_[static_cast<size_t>(i)]; }
  const T& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  T* Addr(int i) { return i >= 0 && i < Count() ? &items_[static_cast<size_t>(i)] : nullptr; }
  const T* Addr(int i) const { return i >= 0 && i < Count() ? &items_[static_cast<size_t>(i)] : nullptr; }

  // Index of the first entry equal to value, or -1.
  int Find(const T& value) const {
    auto it = std::find(items_.begin(), items_.end(), value);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  }

  typename std::vector<T>::iterator begin() { return items_.begin(); }
  typename std::vector<T>::iterator end() { return items_.end(); }
  typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<T> items_;
};
