#pragma once
// CacheArray: the storage of one per-object geometry cache of the line scene: a fixed number of plain values,
// allocated without being filled, so that the loops that compute the values write each element once and share
// the first touch of the memory between their threads. Allocation failure is an answer (false), not an exception:
// the cache is then reported absent.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>
#include <type_traits>

template <class T>
class CacheArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  // Storage for n values, replacing what was held. Their values are unspecified until written.
  bool Allocate(std::size_t n) {
    Reset();
    if (n == 0) return true;
    data_.reset(static_cast<T*>(std::malloc(n * sizeof(T))));
    if (!data_) return false;
    size_ = n;
    return true;
  }
  void Reset() {
    data_.reset();
    size_ = 0;
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](std::size_t i) { return data_.get()[i]; }
  const T& operator[](std::size_t i) const { return data_.get()[i]; }
  std::span<const T> Span() const { return {data_.get(), size_}; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> data_;
  std::size_t size_ = 0;
};
