#pragma once
// A list of pointers that holds its first two in place: the reference system keeps one for every maker (what it
// holds) and every target (what depends on it), and most of them have one or two entries. Only a longer list takes
// storage of its own. Not copyable; the order of the entries is kept as a vector keeps it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <vector>

template <class T>
class PtrList {
  static_assert(std::is_pointer_v<T>);

 public:
  using iterator = T*;
  using const_iterator = const T*;

  PtrList() = default;
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  ~PtrList() { Free(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return cap_ > kInPlace ? heap_ : inPlace_; }
  const T* data() const { return cap_ > kInPlace ? heap_ : inPlace_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
  std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& back() { return data()[size_ - 1]; }

  void push_back(T item) {
    if (size_ == cap_) Grow();
    data()[size_++] = item;
  }
  void pop_back() { --size_; }
  T* erase(T* at) {
    std::copy(at + 1, end(), at);
    --size_;
    return at;
  }
  // Hands the entries over and leaves the list empty, its own storage given back.
  std::vector<T> TakeAll() {
    std::vector<T> all(begin(), end());
    Free();
    return all;
  }

 private:
  static constexpr std::uint32_t kInPlace = 2;

  void Grow() {
    const std::uint32_t cap = cap_ * 2;
    T* grown = new T[cap];
    std::copy(begin(), end(), grown);
    if (cap_ > kInPlace) delete[] heap_;
    heap_ = grown;
    cap_ = cap;
  }
  void Free() {
    if (cap_ > kInPlace) delete[] heap_;
    cap_ = kInPlace;
    size_ = 0;
  }

  union {
    T inPlace_[kInPlace];
    T* heap_;
  };
  std::uint32_t size_ = 0;
  std::uint32_t cap_ = kInPlace;
};
