#pragma once
// Keys that put cells of a square grid (on screen) or of a cube (in a mesh's space) in Morton (Z) order, so that
// nearby keys are nearby cells.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/util/WorkerPool.h"

// The low `bits` bits of v (at most 16) spread to every other bit: the x or y half of a 2D Morton key.
constexpr std::uint32_t SpreadBits2D(std::uint32_t v, unsigned bits) {
  v &= (1u << bits) - 1u;
  v = (v | (v << 8)) & 0x00FF00FFu;
  v = (v | (v << 4)) & 0x0F0F0F0Fu;
  v = (v | (v << 2)) & 0x33333333u;
  v = (v | (v << 1)) & 0x55555555u;
  return v;
}
static_assert(SpreadBits2D(0x7FFu, 11) == 0x155555u && SpreadBits2D(0xFFFu, 11) == 0x155555u);

// The low 10 bits of v spread to every third bit: the x, y or z third of a 3D Morton key of 30 bits.
constexpr std::uint32_t SpreadBits3D(std::uint32_t v) {
  v &= 0x3FFu;
  v = (v | (v << 16)) & 0x030000FFu;
  v = (v | (v << 8)) & 0x0300F00Fu;
  v = (v | (v << 4)) & 0x030C30C3u;
  v = (v | (v << 2)) & 0x09249249u;
  return v;
}
static_assert(SpreadBits3D(0x3FFu) == 0x09249249u && SpreadBits3D(0x5u) == 0x41u && SpreadBits3D(0x400u) == 0u);

// SortByMortonKey shares its passes with the workers from this many keys on.
inline constexpr std::size_t kMortonShareKeys = std::size_t{1} << 19;

// The indices 0..keys.size()-1 in the order of their 2D Morton keys of `bits` bits an axis, equal keys in index
// order, into `order` (a stable sort: one counting pass per axis width); `scratch` is work space. Workers, when
// given and the keys are many, share each pass: each thread takes a run of consecutive chunks. A chunk's keys of
// one digit land next to those of the chunks before and after it, a few cache lines apart at these widths, so
// threads working on neighbouring chunks would write the same lines; and for fewer keys the pass is over before
// the workers are up. As a stable sort has one answer, the order is the same for any number of threads. Each pass
// carries the keys along with the indices, so that no key is read out of place.
inline void SortByMortonKey(std::span<const std::uint32_t> keys, unsigned bits, std::vector<std::uint32_t>& order,
                            std::vector<std::uint32_t>& scratch, WorkerPool* workers = nullptr) {
  constexpr std::size_t kChunk = 32768;
  const std::size_t count = keys.size();
  const std::uint32_t digits = 1u << bits, mask = digits - 1u;
  const std::size_t chunks = std::max<std::size_t>((count + kChunk - 1) / kChunk, 1);
  const bool share = workers && workers->Threads() > 1 && count >= kMortonShareKeys;
  const std::size_t perThread = share ? (chunks + workers->Threads() - 1) / workers->Threads() : chunks;
  order.resize(count);
  scratch.resize(count);
  const auto passKeys = std::make_unique_for_overwrite<std::uint32_t[]>(count);
  // Per chunk, per digit: how many of the chunk's keys have it, then where the first of them goes.
  std::vector<std::uint32_t> start(chunks * digits);
  auto forChunks = [&](auto&& body) {
    auto range = [&](std::size_t first, std::size_t last) {
      for (std::size_t c = first; c < last; ++c) body(c, c * kChunk, std::min(count, (c + 1) * kChunk));
    };
    if (share)
      workers->ForRange(chunks, perThread, range);
    else
      range(0, chunks);
  };
  // First pass: the low digits, from the keys in index order into scratch; second: the high ones, into order.
  for (unsigned pass = 0; pass < 2; ++pass) {
    const unsigned shift = pass * bits;
    const std::uint32_t* inKey = pass == 0 ? keys.data() : passKeys.get();
    const std::uint32_t* inIndex = pass == 0 ? nullptr : scratch.data();
    std::uint32_t* outKey = pass == 0 ? passKeys.get() : nullptr;  // the last pass's keys are not needed
    std::uint32_t* outIndex = pass == 0 ? scratch.data() : order.data();
    forChunks([&](std::size_t c, std::size_t begin, std::size_t end) {
      std::uint32_t* n = start.data() + c * digits;
      std::fill(n, n + digits, 0u);
      for (std::size_t i = begin; i < end; ++i) ++n[(inKey[i] >> shift) & mask];
    });
    std::uint32_t at = 0;
    for (std::uint32_t d = 0; d < digits; ++d)
      for (std::size_t c = 0; c < chunks; ++c) {
        const std::uint32_t n = start[c * digits + d];
        start[c * digits + d] = at;
        at += n;
      }
    forChunks([&](std::size_t c, std::size_t begin, std::size_t end) {
      std::uint32_t* next = start.data() + c * digits;
      for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t k = inKey[i];
        const std::uint32_t to = next[(k >> shift) & mask]++;
        if (outKey) outKey[to] = k;
        outIndex[to] = inIndex ? inIndex[i] : static_cast<std::uint32_t>(i);
      }
    });
  }
}
