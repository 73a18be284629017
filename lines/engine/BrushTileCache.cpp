#include "lines/engine/BrushTileCache.h"

#include <algorithm>
#include <new>

#include "lines/Kvo3BrushDetail.h"

namespace {

// A tile fraction in 8.8 fixed-point texels. Stamps far off the tile (or a NaN from a degenerate stamp) land
// outside it, never in undefined conversions.
std::int32_t ToFixed(float f) {
  const float x = static_cast<float>(BrushTileCache::kTileSize - 1) * f * 256.0f;
  if (!(x > -1.0e9f)) return -1000000000;
  if (x > 1.0e9f) return 1000000000;
  return static_cast<std::int32_t>(x);
}

}  // namespace

std::uint8_t TipValueToByte(float value) {
  if (!(value >= 0.0f)) return 0;
  if (value > 1.0f) return 255;
  return static_cast<std::uint8_t>(value * 255.0f);
}

BrushTileCache::~BrushTileCache() = default;

bool BrushTileCache::Init() {
  if (tileSize_ != kTileSize || count_ != kTileCount || !store_) {
    store_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(kTileCount) * kTileBytes]);
    if (!store_) {
      Free();
      return false;
    }
    tileSize_ = kTileSize;
    count_ = kTileCount;
  }
  for (int s = 0; s < kTileCount; ++s) {
    entries_[s] = Entry{nullptr, 0, s * kTileBytes};
    order_[s] = s;
  }
  current_ = nullptr;
  u_ = v_ = du_ = dv_ = 0;
  return true;
}

void BrushTileCache::Free() {
  store_.reset();
  tileSize_ = -1;
  count_ = 0;
  current_ = nullptr;
  for (Entry& e : entries_) e = Entry{};
}

void BrushTileCache::Select(const Kvo3BrushDetail* detail, int index) {
  if (!store_ || !detail) return;
  index %= kTileCount;
  if (index < 0) index += kTileCount;
  // The walk stops at a hit or at the first free slot (used slots always precede free ones); else the last slot
  // in use order, the least recently used, is taken.
  int pos = kTileCount - 1;
  bool hit = false;
  for (int i = 0; i < kTileCount; ++i) {
    const Entry& e = entries_[order_[i]];
    if (e.detail == detail && e.index == index) {
      pos = i;
      hit = true;
      break;
    }
    if (!e.detail) {
      pos = i;
      break;
    }
  }
  const int slot = order_[pos];
  std::move_backward(order_, order_ + pos, order_ + pos + 1);
  order_[0] = slot;
  Entry& e = entries_[slot];
  current_ = store_.get() + e.offset;
  if (hit) return;
  e.detail = detail;
  e.index = index;
  Fill(current_, *detail, index);
}

void BrushTileCache::Fill(std::uint8_t* tile, const Kvo3BrushDetail& detail, int index) const {
  for (int j = 0; j < kTileSize; ++j) {
    const float v = 1.0f - ((static_cast<float>(j) - 31.5f) / 63.5f + 0.5f);
    for (int k = 0; k < kTileSize; ++k) {
      const float u = (static_cast<float>(k) - 31.5f) / 63.5f + 0.5f;
      tile[j * kTileSize + k] = TipValueToByte(detail.EvalTipShape(u, v, index));
    }
  }
}

void BrushTileCache::SetStart(float u, float v) {
  u_ = ToFixed(u);
  v_ = ToFixed(v);
}

void BrushTileCache::SetStep(float du, float dv) {
  du_ = ToFixed(du);
  dv_ = ToFixed(dv);
}

float BrushTileCache::Sample() {
  float result = 0.0f;
  if (current_ && u_ >= 0 && u_ < kLimit && v_ >= 0 && v_ < kLimit) {
    const std::uint8_t* p = current_ + kTileSize * (v_ >> 8) + (u_ >> 8);
    const std::int32_t fu = u_ & 255, fv = v_ & 255;
    const std::int32_t top = p[0] + (((p[1] - p[0]) * fu) >> 8);
    const std::int32_t bottom = p[kTileSize] + (((p[kTileSize + 1] - p[kTileSize]) * fu) >> 8);
    result = static_cast<float>(top + (((bottom - top) * fv) >> 8)) / 255.0f;
  }
  Advance();
  return result;
}
