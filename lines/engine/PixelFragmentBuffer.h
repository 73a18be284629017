#pragma once
// PixelFragmentBuffer: per-cell lists of fragments over a width x height grid (the samples of a brush canvas, or
// the pixels of the fragment buffer). A cell's list is a chain of fragment indices through `next`, newest first;
// fragments live in pages of 4096 records (fragment i on page i >> 12, slot i & 4095), so a frame allocates a few
// large blocks instead of one per fragment.
//
// The table of list heads is allocated a row at a time, when a row first receives a fragment: lines touch a small
// part of a large, oversampled image. One bit per cell marks the cells appended to since the last reset, so that a
// reset, and the walks over the cells that hold fragments, touch those cells and the marks of the dirty rectangle
// (the box of every marked cell) rather than every cell of it: a silhouette's lines cross a large box thinly. One
// thread at a time.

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
  static constexpr int kPageShift = 12;
  static constexpr std::int32_t kPageSize = 1 << kPageShift;

  PixelFragmentBuffer() = default;
  PixelFragmentBuffer(const PixelFragmentBuffer&) = delete;
  PixelFragmentBuffer& operator=(const PixelFragmentBuffer&) = delete;

  // Sizes the grid (every list empty) with one page. False, with everything freed, when memory fails or the grid
  // holds more cells than list indices can address.
  bool Allocate(int width, int height);
  void Free();
  // Empties every list (only the dirty rectangle's are touched) and rewinds the store.
  void Reset();
  // For a caller that knows where it appended: ClearCells empties the lists of cells x0..x1 of row y, which must
  // hold every cell of the row appended to since the last reset; once every such row is cleared, Rewind rewinds the
  // store without walking the dirty rectangle.
  void ClearCells(int y, int x0, int x1);
  void Rewind();

  // Puts a copy of fragment at the head of cell (x, y)'s list and answers it, or null (the fragment dropped) when
  // the store cannot grow. The cell must lie in the grid.
  Fragment* Append(int x, int y, const Fragment& fragment) {
    std::int32_t* row = rows_[y];
    if ((!row && !(row = NewRow(y))) || (free_ == 0 && !NewPage())) return nullptr;
    Fragment* f = next_++;
    --free_;
    *f = fragment;
    f->next = row[x];
    row[x] = count_++;
    marks_[static_cast<std::size_t>(y) * wordsPerRow_ + (static_cast<unsigned>(x) >> 6)] |= std::uint64_t{1} << (x & 63);
    if (x < xMin_) xMin_ = x;
    if (x > xMax_) xMax_ = x;
    if (y < yMin_) yMin_ = y;
    if (y > yMax_) yMax_ = y;
    return f;
  }
  // Fragment i, or null at or beyond the count (and for -1, the end of a list).
  Fragment* Get(std::int32_t i) { return const_cast<Fragment*>(std::as_const(*this).Get(i)); }
  const Fragment* Get(std::int32_t i) const {
    if (i < 0 || i >= count_) return nullptr;
    return reinterpret_cast<const Fragment*>(pool_.GetBlock(static_cast<std::uint32_t>(i) >> kPageShift).memory) +
           (i & (kPageSize - 1));
  }
  // The head of cell (x, y)'s list; -1 when it is empty. Cells outside the grid are empty.
  std::int32_t Head(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !rows_[y]) return -1;
    return rows_[y][x];
  }
  // Whether row y has ever held a fragment since the buffer was allocated (a row that has not is all empty).
  bool RowUsed(int y) const { return y >= 0 && y < height_ && rows_[y] != nullptr; }
  // Sets the head of a cell whose row holds fragments (used to take fragments out of a list).
  void SetHead(int x, int y, std::int32_t head) { rows_[y][x] = head; }
  // Calls visit(x) in increasing x for every cell of row y appended to since the last reset (its list may have been
  // emptied since through SetHead).
  template <class Visit>
  void ForMarkedInRow(int y, Visit&& visit) const {
    if (y < 0 || y >= height_ || !rows_[y]) return;
    const std::uint64_t* words = marks_.data() + static_cast<std::size_t>(y) * wordsPerRow_;
    for (std::size_t w = static_cast<std::size_t>(xMin_) >> 6; w <= (static_cast<std::size_t>(xMax_) >> 6); ++w)
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
        visit(static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
  }
  // The marks of row y: bit x & 63 of word x >> 6.
  const std::uint64_t* RowMarks(int y) const { return marks_.data() + static_cast<std::size_t>(y) * wordsPerRow_; }
  std::size_t WordsPerRow() const { return wordsPerRow_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::int32_t Count() const { return count_; }
  // The dirty rectangle, inclusive; empty (xMin > xMax) after a reset.
  int DirtyXMin() const { return xMin_; }
  int DirtyXMax() const { return xMax_; }
  int DirtyYMin() const { return yMin_; }
  int DirtyYMax() const { return yMax_; }
  bool Empty() const { return count_ == 0; }

 private:
  bool InitStore();
  // A row of empty lists for row y; a new page of fragments. Null and false when memory fails.
  std::int32_t* NewRow(int y);
  bool NewPage();
  void EmptyDirty() {
    xMin_ = yMin_ = std::numeric_limits<int>::max();
    xMax_ = yMax_ = 0;
  }

  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<std::int32_t*[]> rows_;  // null: a row whose lists are all empty
  std::vector<std::uint64_t> marks_;       // the cells appended to since the last reset, wordsPerRow_ per row
  std::size_t wordsPerRow_ = 0;
  ChunkPool rowPool_;                      // the rows' heads
  ChunkPool pool_;                         // the fragments
  std::int32_t count_ = 0;
  Fragment* next_ = nullptr;  // the next free slot of the last page
  std::int32_t free_ = 0;     // slots left on it
  int xMin_ = std::numeric_limits<int>::max(), xMax_ = 0;
  int yMin_ = std::numeric_limits<int>::max(), yMax_ = 0;
};

extern template class PixelFragmentBuffer<StrokeFragment>;
extern template class PixelFragmentBuffer<LayerFragment>;
