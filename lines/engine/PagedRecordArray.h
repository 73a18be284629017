#pragma once
// PagedRecordArray: an append-only array of fixed-size records on ChunkPool pages of 1024 records each. Record i lies
// on page i >> 10 at slot i & 1023 and never moves once appended, so callers may keep pointers to records while
// they append more; freeing the whole array frees a handful of pages.
//
// Records are copied in and out as plain bytes (T must be trivially copyable). A fresh array holds nothing and
// can take nothing until Reset prepares its pool. Pages and the page table are allocated by the appends that need
// them, so an array that is reset but never given a record (a brush of a line set that draws nothing this frame)
// holds no memory. Used by one thread at a time.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/util/ChunkPool.h"

template <class T>
class PagedRecordArray {
  static_assert(std::is_trivially_copyable_v<T>, "records are copied as bytes");

 public:
  static constexpr std::uint32_t kRecordsPerPage = 1024;
  static constexpr std::uint32_t kPageShift = 10;
  static constexpr std::uint32_t kPageBytes = kRecordsPerPage * sizeof(T);
  explicit PagedRecordArray(ChunkAllocator& allocator = ChunkAllocator::Heap()) : pool_(allocator) {}
  PagedRecordArray(const PagedRecordArray&) = delete;
  PagedRecordArray& operator=(const PagedRecordArray&) = delete;

  // Frees every page and prepares the pool: a page whenever the last one is full, the first by the first Append.
  // False, with nothing held, when the pool cannot be prepared.
  bool Reset() {
    Clear();
    if (pool_.Init(kPageBytes, 0, kPageBytes, 0)) return true;
    Clear();
    return false;
  }

  // Frees every page; the page table stays. The array takes nothing until the next Reset.
  void Clear() {
    pool_.FreeAll();
    count_ = 0;
  }

  // Copies record into the next slot. False, with the array unchanged, when no page can be had (or before Reset).
  bool Append(const T& record) {
    void* slot = pool_.Alloc(static_cast<std::uint32_t>(sizeof(T)));
    if (!slot) return false;
    std::memcpy(slot, &record, sizeof(T));
    ++count_;
    return true;
  }

  // The record at i; null at or beyond the count.
  T* Get(std::uint32_t i) {
    if (i >= count_) return nullptr;
    return reinterpret_cast<T*>(pool_.GetBlock(i >> kPageShift).memory) + (i & (kRecordsPerPage - 1));
  }
  const T* Get(std::uint32_t i) const { return const_cast<PagedRecordArray*>(this)->Get(i); }

  std::uint32_t Count() const { return count_; }
  // Pages holding memory (for tests and statistics).
  std::uint32_t PageCount() const { return pool_.BlockCount(); }

 private:
  ChunkPool pool_;
  std::uint32_t count_ = 0;
};
