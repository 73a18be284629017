/*
 * Does the allocation, reset and dirty-rectangle work of the buffer whose Append and Get are
 * inline. Allocate sizes a table of head-chunk pointers (wordsPerRow_ per row), a matching bit
 * array of marks and the lanes, and gives each lane a pool for chunks of heads and a pool for
 * fragment pages. There are two ways to empty the buffer: Reset or ResetLane walk each lane's
 * dirty rectangle, restore every marked head to -1 and rewind the store, while ClearCells followed
 * by Rewind lets a caller that knows its rows skip that walk. Chunks and pages stay allocated from
 * one reset to the next.
 */
#include "lines/engine/PixelFragmentBuffer.h"

#include <algorithm>
#include <new>

namespace {

// Chunks of list heads come 64 to a block.
constexpr std::uint32_t kChunksPerBlock = 64;
// Room in a lane's page table before it must grow.
constexpr std::uint32_t kReservedPages = 16;
// The fewest rows a lane takes: lanes of a few rows would cost more in stores than they share out.
constexpr int kMinLaneShift = 4;

}  // namespace

// Sets count to 0, so fragment indices of the lane start again from 0.
template <class Fragment>
bool PixelFragmentBuffer<Fragment>::InitStore(Lane& lane) {
  constexpr std::uint32_t pageBytes = kPageSize * sizeof(Fragment);
  lane.next = nullptr;
  lane.free = 0;
  lane.count = 0;
  // No page until the lane's first fragment: a lane that no line crosses takes no memory.
  return lane.pool.Init(pageBytes, 0, pageBytes, kReservedPages) != 0;
}

// Pages are taken whole from the lane's pool, whose blocks are one page each, so fragment i lies on block i >> 12.
template <class Fragment>
bool PixelFragmentBuffer<Fragment>::NewPage(Lane& lane) {
  // Refuses a page that would take indices past the 25 lane bits. With kLaneCapacity 2^25 and
  // pages of 1024, the last page allowed starts at count 33553408 and ends at index 33554431.
  if (lane.count > kLaneCapacity - kPageSize) return false;
  auto* page = static_cast<Fragment*>(lane.pool.Alloc(kPageSize * sizeof(Fragment)));
  if (!page) return false;
  lane.next = page;
  lane.free = kPageSize;
  return true;
}

template <class Fragment>
std::int32_t* PixelFragmentBuffer<Fragment>::NewChunk(Lane& lane) {
  // Every head is set to -1 so that each list in a new chunk starts empty.
  auto* chunk = static_cast<std::int32_t*>(lane.heads.Alloc(kChunkCells * sizeof(std::int32_t)));
  if (chunk) std::fill(chunk, chunk + kChunkCells, -1);
  return chunk;
}

template <class Fragment>
bool PixelFragmentBuffer<Fragment>::Allocate(int width, int height) {
  Free();
  if (width < 1 || height < 1 || width > (1 << 24) || height > (1 << 24)) return false;
  // One chunk and one mark word per 64 columns, for example (1000 + 63) / 64 = 16 per row for
  // width 1000.
  wordsPerRow_ = (static_cast<std::size_t>(width) + kChunkCells - 1) / kChunkCells;
  const std::size_t cells = wordsPerRow_ * static_cast<std::size_t>(height);
  int shift = kMinLaneShift;
  while ((static_cast<std::int64_t>(kMaxLanes) << shift) < height) ++shift;
  laneShift_ = shift;
  laneCount_ = static_cast<std::size_t>(((height - 1) >> shift) + 1);
  // The () value-initialises every pointer to null, meaning no chunk yet.
  chunks_.reset(new (std::nothrow) std::int32_t*[cells]());
  lanes_.reset(new (std::nothrow) Lane[laneCount_]);
  // assign can throw, unlike the two nothrow news above, so its failure is caught here.
  try {
    marks_.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    Free();
    return false;
  }
  if (!chunks_ || !lanes_) {
    Free();
    return false;
  }
  constexpr std::uint32_t chunkBlock = kChunksPerBlock * kChunkCells * sizeof(std::int32_t);
  for (std::size_t l = 0; l < laneCount_; ++l) {
    // Each heads block holds 64 chunks of 64 heads of 4 bytes, that is 16384 bytes.
    if (!lanes_[l].heads.Init(chunkBlock, 0, chunkBlock, 16) || !InitStore(lanes_[l])) {
      Free();
      return false;
    }
  }
  // Set only on success; after any failure Free has left both at 0.
  width_ = width;
  height_ = height;
  return true;
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::Free() {
  chunks_.reset();
  lanes_.reset();
  laneCount_ = 0;
  // Swapping with an empty vector gives back the capacity, which clear would keep.
  std::vector<std::uint64_t>().swap(marks_);
  wordsPerRow_ = 0;
  width_ = height_ = 0;
  laneShift_ = 0;
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::ResetStore(Lane& lane) {
  // A lane with no appends has xMin > xMax and is skipped.
  if (lane.xMin <= lane.xMax) {
    const std::size_t w0 = static_cast<std::size_t>(lane.xMin) >> 6, w1 = static_cast<std::size_t>(lane.xMax) >> 6;
    for (int y = lane.yMin; y <= lane.yMax; ++y) {
      std::uint64_t* words = marks_.data() + static_cast<std::size_t>(y) * wordsPerRow_;
      std::int32_t** chunks = chunks_.get() + static_cast<std::size_t>(y) * wordsPerRow_;
      for (std::size_t w = w0; w <= w1; ++w) {
        // Each set bit names a cell whose chunk Append created before marking it. bits &= bits - 1
        // drops the lowest bit, so each marked cell is visited once.
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
          chunks[w][std::countr_zero(bits)] = -1;
        words[w] = 0;
      }
    }
  }
  InitStore(lane);  // same sizes: rewinds and keeps the pages it has
  lane.EmptyDirty();
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::Reset() {
  for (std::size_t l = 0; l < laneCount_; ++l) ResetStore(lanes_[l]);
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::ResetLane(int lane) {
  if (lane >= 0 && static_cast<std::size_t>(lane) < laneCount_) ResetStore(lanes_[static_cast<std::size_t>(lane)]);
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::ClearCells(int y, int x0, int x1) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_ - 1);
  if (y < 0 || y >= height_ || x0 > x1) return;
  std::int32_t** chunks = chunks_.get() + static_cast<std::size_t>(y) * wordsPerRow_;
  std::uint64_t* words = marks_.data() + static_cast<std::size_t>(y) * wordsPerRow_;
  // Zeroing the whole word is enough: under the precondition, the other cells of these words were
  // never appended to, so their marks are already 0.
  for (int w = x0 >> kChunkShift; w <= (x1 >> kChunkShift); ++w) {
    words[w] = 0;
    std::int32_t* chunk = chunks[w];
    if (!chunk) continue;
    // The part of x0..x1 inside chunk w. For x0 = 70 and x1 = 200: chunk 1 gets 6..63 and chunk 3
    // gets 0..8.
    const int a = std::max(x0 - (w << kChunkShift), 0), b = std::min(x1 - (w << kChunkShift), kChunkCells - 1);
    std::fill(chunk + a, chunk + b + 1, -1);
  }
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::RewindLane(int lane) {
  if (lane < 0 || static_cast<std::size_t>(lane) >= laneCount_) return;
  // Only the store and dirty rectangle are rewound; the heads must already have been cleared, or
  // they would name reused indices.
  InitStore(lanes_[static_cast<std::size_t>(lane)]);
  lanes_[static_cast<std::size_t>(lane)].EmptyDirty();
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::Rewind() {
  for (std::size_t l = 0; l < laneCount_; ++l) RewindLane(static_cast<int>(l));
}

template <class Fragment>
std::int64_t PixelFragmentBuffer<Fragment>::Count() const {
  std::int64_t n = 0;
  for (std::size_t l = 0; l < laneCount_; ++l) n += lanes_[l].count;
  return n;
}

template <class Fragment>
bool PixelFragmentBuffer<Fragment>::Empty() const {
  for (std::size_t l = 0; l < laneCount_; ++l)
    if (lanes_[l].count != 0) return false;
  return true;
}

template <class Fragment>
int PixelFragmentBuffer<Fragment>::DirtyXMin() const {
  // Stays at the int maximum when every lane is empty, so an empty buffer reads as xMin > xMax.
  int v = std::numeric_limits<int>::max();
  for (std::size_t l = 0; l < laneCount_; ++l) v = std::min(v, lanes_[l].xMin);
  return v;
}
template <class Fragment>
int PixelFragmentBuffer<Fragment>::DirtyXMax() const {
  int v = 0;
  for (std::size_t l = 0; l < laneCount_; ++l) v = std::max(v, lanes_[l].xMax);
  return v;
}
template <class Fragment>
int PixelFragmentBuffer<Fragment>::DirtyYMin() const {
  int v = std::numeric_limits<int>::max();
  for (std::size_t l = 0; l < laneCount_; ++l) v = std::min(v, lanes_[l].yMin);
  return v;
}
template <class Fragment>
int PixelFragmentBuffer<Fragment>::DirtyYMax() const {
  int v = 0;
  for (std::size_t l = 0; l < laneCount_; ++l) v = std::max(v, lanes_[l].yMax);
  return v;
}

// Explicit instantiations for the two fragment types that the header declares extern.
template class PixelFragmentBuffer<StrokeFragment>;
template class PixelFragmentBuffer<LayerFragment>;
