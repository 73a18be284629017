#include "material/stroke/StrokeTileCache.h"

namespace {

std::uint64_t Pack(StrokeCellRef c) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.j)) << 32) | static_cast<std::uint32_t>(c.i);
}

StrokeCellRef Unpack(std::uint64_t v) {
  return StrokeCellRef{static_cast<std::int32_t>(static_cast<std::uint32_t>(v >> 32)),
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(v))};
}

}  // namespace

StrokeTileCache::StrokeTileCache() : slots_(new Slot[kSlots]) {}

StrokeTileCache::~StrokeTileCache() = default;

void StrokeTileCache::Reset() {
  for (int k = 0; k < kSlots; ++k) {
    slots_[k].key.store(0, std::memory_order_relaxed);
    slots_[k].count.store(0, std::memory_order_relaxed);
  }
}

std::uint64_t StrokeTileCache::Key(std::int32_t tx, std::int32_t ty, int step) {
  // Each tile number moved up by 2^23 is 1..2^24-1, so no key is 0.
  const auto x = static_cast<std::uint64_t>(tx + (1 << 23));
  const auto y = static_cast<std::uint64_t>(ty + (1 << 23));
  return (x << 40) | (y << 16) | (static_cast<std::uint32_t>(step) & 0xFFFFu);
}

std::size_t StrokeTileCache::SlotOf(std::uint64_t key) {
  // Every bit of the key moves every bit of the hash (the low bits hold the frame step, the high ones the column).
  std::uint64_t h = key;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h % static_cast<std::uint64_t>(kSlots));
}

int StrokeTileCache::Find(std::uint64_t key, StrokeCellRef* out) const {
  // A sequence lock without fences (the thread sanitizer knows no fences): the writer stores every word with
  // release after making the version odd, so a reader that acquires any word a writer stored also sees the odd
  // version (or a later one) when it reads the version again after the words, and throws what it read away.
  const Slot& s = slots_[SlotOf(key)];
  const std::uint32_t before = s.version.load(std::memory_order_acquire);
  if (before & 1u) return kMiss;
  if (s.key.load(std::memory_order_acquire) != key) return kMiss;
  const int n = s.count.load(std::memory_order_acquire);
  if (n < kSeen || n > kSlotCells) return kMiss;  // a torn read; the version check below would reject it too
  for (int k = 0; k < n; ++k) out[k] = Unpack(s.cells[k].load(std::memory_order_acquire));
  if (s.version.load(std::memory_order_relaxed) != before) return kMiss;
  return n;
}

void StrokeTileCache::Store(std::uint64_t key, const StrokeCellRef* cells, int n) {
  Slot& s = slots_[SlotOf(key)];
  std::uint32_t v = s.version.load(std::memory_order_relaxed);
  if (v & 1u) return;
  if (!s.version.compare_exchange_strong(v, v + 1u, std::memory_order_relaxed)) return;
  s.key.store(key, std::memory_order_release);
  s.count.store(n, std::memory_order_release);
  for (int k = 0; k < n; ++k) s.cells[k].store(Pack(cells[k]), std::memory_order_release);
  s.version.store(v + 2u, std::memory_order_release);
}
