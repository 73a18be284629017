#include "lines/engine/LineBucketIndex.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "lines/engine/LineSceneObject.h"

namespace {

constexpr float kCellPixels = 16.0f;
constexpr int kMaxCellsPerAxis = 256;
// A bucket touching more cells than this is looked at by every query instead of being filed in each cell, which
// keeps the index small when large near-clipped polygons cover the image.
constexpr long kMaxCellsPerBucket = 64;

bool IsNumberBox(const FBox2& b) {
  return !std::isnan(b.pmin.x) && !std::isnan(b.pmin.y) && !std::isnan(b.pmax.x) && !std::isnan(b.pmax.y);
}

// Scan order: by object, then by place in the object's bucket array.
bool ScanOrder(const FaceBucket* a, const FaceBucket* b) {
  if (a->owner != b->owner) return a->owner->Index() < b->owner->Index();
  return std::less<const FaceBucket*>()(a, b);
}

}  // namespace

void LineBucketIndex::Clear() {
  built_ = false;
  std::vector<const FaceBucket*>().swap(buckets_);
  std::vector<std::uint32_t>().swap(cellStart_);
  std::vector<std::uint32_t>().swap(cellItems_);
  std::vector<std::uint32_t>().swap(everywhere_);
  cellsX_ = cellsY_ = 0;
}

int LineBucketIndex::CellX(float x) const {
  // Clamped before the conversion, so that no value (infinities included) overflows it. Every step is monotone.
  const float c = std::clamp(x / cellWidth_, 0.0f, static_cast<float>(cellsX_ - 1));
  return static_cast<int>(c);
}

int LineBucketIndex::CellY(float y) const {
  const float c = std::clamp(y / cellHeight_, 0.0f, static_cast<float>(cellsY_ - 1));
  return static_cast<int>(c);
}

bool LineBucketIndex::Build(std::span<LineSceneObject> objects, int width, int height) {
  Clear();
  try {
    for (LineSceneObject& obj : objects) {
      if (!obj.IsBound() || obj.skip || !obj.BuildFaceBuckets()) continue;
      for (const FaceBucket& b : obj.Buckets()) buckets_.push_back(&b);
    }
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    cellsX_ = std::clamp(static_cast<int>(std::ceil(w / kCellPixels)), 1, kMaxCellsPerAxis);
    cellsY_ = std::clamp(static_cast<int>(std::ceil(h / kCellPixels)), 1, kMaxCellsPerAxis);
    cellWidth_ = w / static_cast<float>(cellsX_);
    cellHeight_ = h / static_cast<float>(cellsY_);

    // Two passes over the buckets: count the entries of each cell, then place them.
    const std::size_t cells = static_cast<std::size_t>(cellsX_) * static_cast<std::size_t>(cellsY_);
    cellStart_.assign(cells + 1, 0);
    std::vector<bool> filed(buckets_.size(), false);
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
      const FBox2& b = buckets_[i]->screenBox;
      if (!IsNumberBox(b)) continue;
      const int x0 = CellX(b.pmin.x), x1 = CellX(b.pmax.x), y0 = CellY(b.pmin.y), y1 = CellY(b.pmax.y);
      if (static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerBucket) continue;
      filed[i] = true;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ++cellStart_[static_cast<std::size_t>(y * cellsX_ + x) + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
    cellItems_.resize(cellStart_[cells]);
    std::vector<std::uint32_t> cursor(cellStart_.begin(), cellStart_.end() - 1);
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
      if (!filed[i]) {
        everywhere_.push_back(static_cast<std::uint32_t>(i));
        continue;
      }
      const FBox2& b = buckets_[i]->screenBox;
      const int x0 = CellX(b.pmin.x), x1 = CellX(b.pmax.x), y0 = CellY(b.pmin.y), y1 = CellY(b.pmax.y);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          cellItems_[cursor[static_cast<std::size_t>(y * cellsX_ + x)]++] = static_cast<std::uint32_t>(i);
    }
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  built_ = true;
  return true;
}

void LineBucketIndex::Collect(const FBox2& query, std::vector<const FaceBucket*>& out) const {
  out.clear();
  if (!built_) return;
  if (!IsNumberBox(query)) {
    out.assign(buckets_.begin(), buckets_.end());
  } else {
    // A query whose corners come reversed still overlaps a bucket that holds both; its cells lie between them.
    const int ax = CellX(query.pmin.x), bx = CellX(query.pmax.x), ay = CellY(query.pmin.y), by = CellY(query.pmax.y);
    const int x0 = std::min(ax, bx), x1 = std::max(ax, bx), y0 = std::min(ay, by), y1 = std::max(ay, by);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const std::size_t c = static_cast<std::size_t>(y * cellsX_ + x);
        for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) out.push_back(buckets_[cellItems_[k]]);
      }
    }
    for (std::uint32_t i : everywhere_) out.push_back(buckets_[i]);
  }
  // The scan's own tests decide; the grid only chose what to look at.
  std::erase_if(out, [&query](const FaceBucket* b) {
    return b->owner->skip || !ScreenBoxesOverlap(query, b->owner->ScreenBox()) ||
           !ScreenBoxesOverlap(query, b->screenBox);
  });
  std::sort(out.begin(), out.end(), ScanOrder);
  out.erase(std::unique(out.begin(), out.end()), out.end());
}
