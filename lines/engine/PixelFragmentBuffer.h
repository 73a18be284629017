#pragma once
// PixelFragmentBuffer: per-cell lists of fragments over a width x height grid (the samples of a brush canvas, or
// the pixels of the fragment buffer). A cell's list is a chain of fragment indices through `next`, newest first.
//
// Lines cover a thin part of a large, oversampled grid, so the grid is sparse: list heads come in chunks of 64
// cells of one row, a chunk made (all lists empty) when one of its cells first receives a fragment, and kept, with
// every other block, from one reset to the next. What a draw touches and clears therefore follows the cells its
// strokes cover, not the size of the image, and a buffer that is reused takes no new memory.
//
// The rows are cut into lanes of LaneRows() rows (at most 64 lanes). Each lane has its own store: fragments live in
// pages of 4096 records, fragment i of a lane on its page i >> 12; an index carries its lane in its top bits. Lanes
// let threads append at once, each to the rows of its own lanes (AppendLane and RewindLane likewise); everything
// else is for one thread at a time.
//
// One bit per cell marks the cells appended to since the last reset, so that a reset, and the walks over the cells
// that hold fragments, touch those cells and the marks of each lane's dirty rectangle (the box of its marked
// cells) rather than every cell of the grid.

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/util/ChunkPool.h"

// A fragment of a canvas layer: one per edge-kind key per sample.
struct StrokeFragment {
  float coverage = 0.0f;                   // largest coverage written
  float depth = 0.0f;                      // distance from the camera of the sample that gave it (smallest on ties)
  std::int32_t key = 0;                    // the span's kind byte
  float colorSum[3] = {0.0f, 0.0f, 0.0f};  // colour x contribution, summed
  float weight = 0.0f;                     // contributions, summed
  std::int32_t next = -1;
};

// A fragment of the fragment buffer: one filtered canvas fragment of one layer at one pixel.
struct LayerFragment {
  float coverage = 0.0f;  // at most 1
  float depth = 0.0f;
  std::int32_t key = 0;
  std::int32_t layer = 0;  // index into the fragment buffer's layer list
  float colorSum[3] = {0.0f, 0.0f, 0.0f};
  float weight = 0.0f;
  std::int32_t next = -1;
};

template <class Fragment>
class PixelFragmentBuffer {
 public:
  static constexpr int kPageShift = 10;
  static constexpr std::int32_t kPageSize = 1 << kPageShift;
  // Fragment indices: the lane in the top bits, the place in the lane's store below.
  static constexpr int kLaneShift = 25;
  static constexpr int kMaxLanes = 64;
  static constexpr std::int32_t kLaneCapacity = std::int32_t{1} << kLaneShift;
  // List heads come in chunks of this many cells of one row (one word of marks).
  static constexpr int kChunkShift = 6;
  static constexpr int kChunkCells = 1 << kChunkShift;

  PixelFragmentBuffer() = default;
  PixelFragmentBuffer(const PixelFragmentBuffer&) = delete;
  PixelFragmentBuffer& operator=(const PixelFragmentBuffer&) = delete;

  // Sizes the grid (every list empty). False, with everything freed, when memory fails or the grid is larger than
  // 2^24 cells either way.
  bool Allocate(int width, int height);
  void Free();
  // Empties every list (only the dirty rectangles' are touched) and rewinds the stores, keeping their memory.
  void Reset();
  // The same for one lane's rows; threads may reset different lanes at once.
  void ResetLane(int lane);
  // For a caller that knows where it appended: ClearCells empties the lists of cells x0..x1 of row y, which must
  // hold every cell of the row appended to since the last reset; once every such row is cleared, Rewind rewinds the
  // stores (RewindLane one lane's) without walking the dirty rectangles.
  void ClearCells(int y, int x0, int x1);
  void Rewind();
  void RewindLane(int lane);

  // Puts a copy of fragment at the head of cell (x, y)'s list and answers it, or null (the fragment dropped) when
  // the store cannot grow. The cell must lie in the grid. Threads may append at once to rows of different lanes.
  Fragment* Append(int x, int y, const Fragment& fragment) {
    const int l = y >> laneShift_;
    Lane& lane = lanes_[static_cast<std::size_t>(l)];
    std::int32_t*& chunk = chunks_[static_cast<std::size_t>(y) * wordsPerRow_ + (static_cast<unsigned>(x) >> kChunkShift)];
    if ((!chunk && !(chunk = NewChunk(lane))) || (lane.free == 0 && !NewPage(lane))) return nullptr;
    Fragment* f = lane.next++;
    --lane.free;
    *f = fragment;
    std::int32_t& head = chunk[x & (kChunkCells - 1)];
    f->next = head;
    head = (l << kLaneShift) | lane.count++;
    marks_[static_cast<std::size_t>(y) * wordsPerRow_ + (static_cast<unsigned>(x) >> 6)] |= std::uint64_t{1} << (x & 63);
    if (x < lane.xMin) lane.xMin = x;
    if (x > lane.xMax) lane.xMax = x;
    if (y < lane.yMin) lane.yMin = y;
    if (y > lane.yMax) lane.yMax = y;
    return f;
  }
  // Fragment i, or null for an index no fragment has (and for -1, the end of a list).
  Fragment* Get(std::int32_t i) { return const_cast<Fragment*>(std::as_const(*this).Get(i)); }
  const Fragment* Get(std::int32_t i) const {
    if (i < 0) return nullptr;
    const std::size_t l = static_cast<std::size_t>(i) >> kLaneShift;
    const std::int32_t k = i & (kLaneCapacity - 1);
    if (l >= laneCount_ || k >= lanes_[l].count) return nullptr;
    return reinterpret_cast<const Fragment*>(lanes_[l].pool.GetBlock(static_cast<std::uint32_t>(k) >> kPageShift).memory) +
           (k & (kPageSize - 1));
  }
  // The head of cell (x, y)'s list; -1 when it is empty. Cells outside the grid are empty.
  std::int32_t Head(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
    const std::int32_t* chunk = chunks_[static_cast<std::size_t>(y) * wordsPerRow_ + (static_cast<unsigned>(x) >> kChunkShift)];
    return chunk ? chunk[x & (kChunkCells - 1)] : -1;
  }
  // Sets the head of a cell that has held a fragment (used to take fragments out of a list).
  void SetHead(int x, int y, std::int32_t head) {
    chunks_[static_cast<std::size_t>(y) * wordsPerRow_ + (static_cast<unsigned>(x) >> kChunkShift)][x & (kChunkCells - 1)] =
        head;
  }
  // Calls visit(x) in increasing x for every cell of row y appended to since the last reset (its list may have been
  // emptied since through SetHead).
  template <class Visit>
  void ForMarkedInRow(int y, Visit&& visit) const {
    if (y < 0 || y >= height_) return;
    const Lane& lane = lanes_[static_cast<std::size_t>(y >> laneShift_)];
    if (lane.xMin > lane.xMax) return;
    const std::uint64_t* words = marks_.data() + static_cast<std::size_t>(y) * wordsPerRow_;
    for (std::size_t w = static_cast<std::size_t>(lane.xMin) >> 6; w <= (static_cast<std::size_t>(lane.xMax) >> 6); ++w)
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
        visit(static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
  }

  // The same for the cells x0..x1 of row y alone.
  template <class Visit>
  void ForMarkedInRange(int y, int x0, int x1, Visit&& visit) const {
    if (y < 0 || y >= height_) return;
    x0 = x0 < 0 ? 0 : x0;
    x1 = x1 >= width_ ? width_ - 1 : x1;
    if (x0 > x1) return;
    const std::uint64_t* words = marks_.data() + static_cast<std::size_t>(y) * wordsPerRow_;
    const std::size_t w0 = static_cast<std::size_t>(x0) >> 6, w1 = static_cast<std::size_t>(x1) >> 6;
    for (std::size_t w = w0; w <= w1; ++w) {
      std::uint64_t bits = words[w];
      if (w == w0) bits &= ~std::uint64_t{0} << (x0 & 63);
      if (w == w1 && (x1 & 63) != 63) bits &= (std::uint64_t{1} << ((x1 & 63) + 1)) - 1;
      for (; bits != 0; bits &= bits - 1) visit(static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    }
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The lanes: lane l holds rows l x LaneRows() to (l + 1) x LaneRows() - 1.
  int Lanes() const { return static_cast<int>(laneCount_); }
  int LaneRows() const { return 1 << laneShift_; }
  int LaneOf(int y) const { return y >> laneShift_; }
  // Fragments appended since the last reset (or rewind).
  std::int64_t Count() const;
  // The dirty rectangle, inclusive; empty (xMin > xMax) after a reset.
  int DirtyXMin() const;
  int DirtyXMax() const;
  int DirtyYMin() const;
  int DirtyYMax() const;
  bool Empty() const;

 private:
  // One lane's store and dirty rectangle; lanes are written by one thread each, so each has a cache line of its own.
  struct alignas(64) Lane {
    ChunkPool pool;    // the fragments, a page per block
    ChunkPool heads;   // chunks of list heads
    std::int32_t count = 0;
    Fragment* next = nullptr;  // the next free slot of the last page
    std::int32_t free = 0;     // slots left on it
    int xMin = std::numeric_limits<int>::max(), xMax = 0;
    int yMin = std::numeric_limits<int>::max(), yMax = 0;
    void EmptyDirty() {
      xMin = yMin = std::numeric_limits<int>::max();
      xMax = yMax = 0;
    }
  };

  bool InitStore(Lane& lane);
  // A chunk of empty lists; a new page of fragments. Null and false when memory fails.
  std::int32_t* NewChunk(Lane& lane);
  bool NewPage(Lane& lane);
  void ResetStore(Lane& lane);

  int width_ = 0;
  int height_ = 0;
  int laneShift_ = 0;
  std::size_t wordsPerRow_ = 0;                // chunks per row, and words of marks per row
  std::unique_ptr<std::int32_t*[]> chunks_;    // per row, wordsPerRow_ chunks; null: a chunk of empty lists
  std::vector<std::uint64_t> marks_;           // the cells appended to since the last reset, wordsPerRow_ per row
  std::unique_ptr<Lane[]> lanes_;
  std::size_t laneCount_ = 0;
};

extern template class PixelFragmentBuffer<StrokeFragment>;
extern template class PixelFragmentBuffer<LayerFragment>;
