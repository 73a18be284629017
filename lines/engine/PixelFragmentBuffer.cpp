#include "lines/engine/PixelFragmentBuffer.h"

#include <algorithm>
#include <new>

namespace {

// Rows of list heads come sixteen to a block.
constexpr std::uint32_t kRowsPerBlock = 16;
// Room in the page table before it must grow.
constexpr std::uint32_t kReservedPages = 64;

}  // namespace

template <class Fragment>
bool PixelFragmentBuffer<Fragment>::InitStore() {
  constexpr std::uint32_t pageBytes = kPageSize * sizeof(Fragment);
  next_ = nullptr;
  free_ = 0;
  return pool_.Init(pageBytes, 1, pageBytes, kReservedPages) != 0;
}

// Pages are taken whole from the pool, whose blocks are one page each, so fragment i lies on block i >> 12.
template <class Fragment>
bool PixelFragmentBuffer<Fragment>::NewPage() {
  if (count_ > std::numeric_limits<std::int32_t>::max() - kPageSize) return false;
  auto* page = static_cast<Fragment*>(pool_.Alloc(kPageSize * sizeof(Fragment)));
  if (!page) return false;
  next_ = page;
  free_ = kPageSize;
  return true;
}

template <class Fragment>
std::int32_t* PixelFragmentBuffer<Fragment>::NewRow(int y) {
  auto* row = static_cast<std::int32_t*>(rowPool_.Alloc(static_cast<std::uint32_t>(width_) * sizeof(std::int32_t)));
  if (row) {
    std::fill(row, row + width_, -1);
    rows_[y] = row;
  }
  return row;
}

template <class Fragment>
bool PixelFragmentBuffer<Fragment>::Allocate(int width, int height) {
  Free();
  if (width < 1 || height < 1 || width > (1 << 24) || height > (1 << 24)) return false;
  rows_.reset(new (std::nothrow) std::int32_t*[static_cast<std::size_t>(height)]());
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(width) * sizeof(std::int32_t);
  wordsPerRow_ = (static_cast<std::size_t>(width) + 63) / 64;
  try {
    marks_.assign(wordsPerRow_ * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    Free();
    return false;
  }
  if (!rows_ || !rowPool_.Init(rowBytes * kRowsPerBlock, 1, rowBytes * kRowsPerBlock, 64) || !InitStore()) {
    Free();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::Free() {
  rows_.reset();
  std::vector<std::uint64_t>().swap(marks_);
  wordsPerRow_ = 0;
  rowPool_.FreeAll();
  pool_.FreeAll();
  width_ = height_ = 0;
  count_ = 0;
  next_ = nullptr;
  free_ = 0;
  EmptyDirty();
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::Reset() {
  if (!rows_) return;
  if (xMin_ <= xMax_) {
    const std::size_t w0 = static_cast<std::size_t>(xMin_) >> 6, w1 = static_cast<std::size_t>(xMax_) >> 6;
    for (int y = yMin_; y <= yMax_; ++y) {
      std::int32_t* row = rows_[y];
      if (!row) continue;
      std::uint64_t* words = marks_.data() + static_cast<std::size_t>(y) * wordsPerRow_;
      for (std::size_t w = w0; w <= w1; ++w) {
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
          row[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = -1;
        words[w] = 0;
      }
    }
  }
  count_ = 0;
  InitStore();  // same sizes: rewinds and keeps the pages it has
  EmptyDirty();
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::ClearCells(int y, int x0, int x1) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_ - 1);
  if (y < 0 || y >= height_ || x0 > x1 || !rows_[y]) return;
  std::fill(rows_[y] + x0, rows_[y] + x1 + 1, -1);
  std::uint64_t* words = marks_.data() + static_cast<std::size_t>(y) * wordsPerRow_;
  std::fill(words + (x0 >> 6), words + (x1 >> 6) + 1, std::uint64_t{0});
}

template <class Fragment>
void PixelFragmentBuffer<Fragment>::Rewind() {
  if (!rows_) return;
  count_ = 0;
  InitStore();
  EmptyDirty();
}

template class PixelFragmentBuffer<StrokeFragment>;
template class PixelFragmentBuffer<LayerFragment>;
