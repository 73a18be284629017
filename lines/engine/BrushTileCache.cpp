#include "lines/engine/BrushTileCache.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "lines/Kvo3BrushDetail.h"

std::uint8_t TipValueToByte(float value) {
  if (!(value >= 0.0f)) return 0;
  if (value > 1.0f) return 255;
  return static_cast<std::uint8_t>(value * 255.0f);
}

float TileFullRadius(const std::uint8_t* tile) {
  constexpr int n = BrushTileCache::kTileSize;
  float nearest2 = 31.5f * 31.5f;
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < n; ++k) {
      if (tile[j * n + k] == 255) continue;
      const float dx = static_cast<float>(k) - 31.5f, dy = static_cast<float>(j) - 31.5f;
      nearest2 = std::min(nearest2, dx * dx + dy * dy);
    }
  }
  return std::sqrt(nearest2);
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
  sampler_ = TileSampler();
  return true;
}

void BrushTileCache::Free() {
  store_.reset();
  tileSize_ = -1;
  count_ = 0;
  current_ = nullptr;
  sampler_.SetTile(nullptr);
  for (Entry& e : entries_) e = Entry{};
}

void BrushTileCache::Select(const Kvo3BrushDetail* detail, const BrushTipCache& tip, int index) {
  if (!store_ || !detail) return;
  index = Wrapped(index);
  if (!Take(detail, index)) Fill(current_, *detail, tip, index);
}

void BrushTileCache::Select(const Kvo3BrushDetail* detail, int index) {
  if (!store_ || !detail) return;
  index = Wrapped(index);
  if (!Take(detail, index)) Fill(current_, *detail, detail->TipCache(), index);
}

float BrushTileCache::CurrentFullRadius() {
  if (!current_) return 0.0f;
  Entry& e = entries_[CurrentSlot()];
  if (e.fullRadius < 0.0f) e.fullRadius = TileFullRadius(current_);
  return e.fullRadius;
}

int BrushTileCache::Wrapped(int index) {
  index %= kTileCount;
  return index < 0 ? index + kTileCount : index;
}

bool BrushTileCache::Take(const Kvo3BrushDetail* detail, int index) {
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
  sampler_.SetTile(current_);
  if (hit) return true;
  e.detail = detail;
  e.index = index;
  e.fullRadius = -1.0f;
  return false;
}

void BrushTileCache::Fill(std::uint8_t* tile, const Kvo3BrushDetail& detail, const BrushTipCache& tip,
                          int index) const {
  for (int j = 0; j < kTileSize; ++j) {
    const float v = 1.0f - ((static_cast<float>(j) - 31.5f) / 63.5f + 0.5f);
    for (int k = 0; k < kTileSize; ++k) {
      const float u = (static_cast<float>(k) - 31.5f) / 63.5f + 0.5f;
      tile[j * kTileSize + k] = TipValueToByte(detail.EvalTipShape(tip, u, v, index));
    }
  }
}
