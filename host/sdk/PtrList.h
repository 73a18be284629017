#pragma once
// A list of pointers that holds its first two in place: the reference system keeps one for every maker (what it
// holds) and every target (what depends on it), and most of them have one or two entries. Only a longer list takes
// storage of its own. Not copyable; the order of the entries is kept as a vector keeps it. Entries are never null:
// a list in place tells its length by the places that hold an entry, which keeps the list at two words.

#include <algorithm>
#include <cassert>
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

  std::size_t size() const {
    if (OnHeap()) return static_cast<std::size_t>(Info() >> 32);
    return places_[1] ? 2 : places_[0] ? 1 : 0;
  }
  bool empty() const { return size() == 0; }
  T* data() { return OnHeap() ? Heap() : places_; }
  const T* data() const { return OnHeap() ? Heap() : places_; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
  std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& back() { return data()[size() - 1]; }

  void push_back(T item) {
    // The length of a list in place is read from its places, and the mark of one on the heap from the low bit of
    // its second word: both need entries that are set and aligned.
    static_assert(alignof(std::remove_pointer_t<T>) >= 2);
    assert(item != nullptr);
    if (!OnHeap()) {
      if (!places_[0]) {
        places_[0] = item;
        return;
      }
      if (!places_[1]) {
        places_[1] = item;
        return;
      }
      T* grown = new T[kFirstHeap];
      std::copy(places_, places_ + kInPlace, grown);
      SetHeap(grown, kInPlace, kFirstHeap);
    } else if (size() == Capacity()) {
      const std::size_t cap = Capacity() * 2;
      T* grown = new T[cap];
      std::copy(begin(), end(), grown);
      delete[] Heap();
      SetHeap(grown, size(), cap);
    }
    const std::size_t n = size();
    Heap()[n] = item;
    SetHeap(Heap(), n + 1, Capacity());
  }
  void pop_back() { Shorten(); }
  T* erase(T* at) {
    std::copy(at + 1, end(), at);
    Shorten();
    return at;
  }
  // Hands the entries over and leaves the list empty, its own storage given back.
  std::vector<T> TakeAll() {
    std::vector<T> all(begin(), end());
    Free();
    return all;
  }

 private:
  static constexpr std::size_t kInPlace = 2;
  static constexpr std::size_t kFirstHeap = 4;

  // On the heap the first word is the storage and the second the length (high half) and the capacity shifted by
  // one, with the low bit set: no entry has it.
  bool OnHeap() const { return (reinterpret_cast<std::uintptr_t>(places_[1]) & 1) != 0; }
  std::uint64_t Info() const { return reinterpret_cast<std::uintptr_t>(places_[1]); }
  std::size_t Capacity() const { return static_cast<std::size_t>((Info() & 0xffffffffu) >> 1); }
  T* Heap() const { return reinterpret_cast<T*>(places_[0]); }
  void SetHeap(T* storage, std::size_t size, std::size_t cap) {
    places_[0] = reinterpret_cast<T>(storage);
    places_[1] = reinterpret_cast<T>(static_cast<std::uintptr_t>(size) << 32 | cap << 1 | 1);
  }
  // Drops the last entry.
  void Shorten() {
    if (OnHeap())
      SetHeap(Heap(), size() - 1, Capacity());
    else
      places_[places_[1] ? 1 : 0] = nullptr;
  }
  void Free() {
    if (OnHeap()) delete[] Heap();
    places_[0] = places_[1] = nullptr;
  }

  T places_[kInPlace] = {};
};
