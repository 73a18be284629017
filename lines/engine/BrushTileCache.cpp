#include "lines/engine/BrushTileCache.h"

#include <immintrin.h>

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

namespace {

// Eight samples of `tile` at a time: positions u + i du, v + i dv for i = 0 .. count - count % 8 - 1 (none of them
// beyond the far bound, so no step is held there), each worked out with Sample's integer steps; the byte comes out
// as b / 255.0f, the float division that kByteFractions holds. Returns how many samples it wrote. Lanes outside the
// tile read texel 0 and give +0. The bytes right and down are read as one 32-bit word at the texel and one 62 bytes
// on (its top two bytes), which keeps every read inside the tile's 4096 bytes.
__attribute__((target("avx2"))) int SampleRowAvx2(const std::uint8_t* tile, std::int32_t u, std::int32_t v,
                                                  std::int32_t du, std::int32_t dv, float* out, int count) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Positions wrap in 32 bits lane by lane (i du alone may not fit); the sum is the true position, which does.
  __m256i U = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du)));
  __m256i V = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dv)));
  const __m256i stepU = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(du) * 8u));
  const __m256i stepV = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(dv) * 8u));
  const __m256i minusOne = _mm256_set1_epi32(-1), limit = _mm256_set1_epi32(TileSampler::kLimit);
  const __m256i low = _mm256_set1_epi32(255);
  const __m256 denominator = _mm256_set1_ps(255.0f);
  const int* const top = reinterpret_cast<const int*>(tile);
  const int* const below = reinterpret_cast<const int*>(tile + TileSampler::kTileSize - 2);
  const int whole = count - count % 8;
  for (int i = 0; i < whole; i += 8) {
    const __m256i inside =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(U, minusOne), _mm256_cmpgt_epi32(limit, U)),
                         _mm256_and_si256(_mm256_cmpgt_epi32(V, minusOne), _mm256_cmpgt_epi32(limit, V)));
    const __m256i at = _mm256_and_si256(
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_srai_epi32(V, 8), 6), _mm256_srai_epi32(U, 8)), inside);
    const __m256i upper = _mm256_i32gather_epi32(top, at, 1);
    const __m256i lower = _mm256_i32gather_epi32(below, at, 1);
    const __m256i p0 = _mm256_and_si256(upper, low), p1 = _mm256_and_si256(_mm256_srli_epi32(upper, 8), low);
    const __m256i p64 = _mm256_and_si256(_mm256_srli_epi32(lower, 16), low), p65 = _mm256_srli_epi32(lower, 24);
    const __m256i fu = _mm256_and_si256(U, low), fv = _mm256_and_si256(V, low);
    const __m256i t =
        _mm256_add_epi32(p0, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(p1, p0), fu), 8));
    const __m256i b =
        _mm256_add_epi32(p64, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(p65, p64), fu), 8));
    const __m256i byte = _mm256_add_epi32(t, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(b, t), fv), 8));
    const __m256 fraction = _mm256_div_ps(_mm256_cvtepi32_ps(byte), denominator);
    _mm256_storeu_ps(out + i, _mm256_and_ps(fraction, _mm256_castsi256_ps(inside)));
    U = _mm256_add_epi32(U, stepU);
    V = _mm256_add_epi32(V, stepV);
  }
  return whole;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

void TileSampler::SampleRow(float* out, int count) {
  int done = 0;
  if (tile_ && count >= 8 && HasAvx2()) {
    const std::int64_t endU = std::int64_t{u_} + std::int64_t{du_} * count;
    const std::int64_t endV = std::int64_t{v_} + std::int64_t{dv_} * count;
    if (endU >= -kFar && endU <= kFar && endV >= -kFar && endV <= kFar) {
      done = SampleRowAvx2(tile_, u_, v_, du_, dv_, out, count);
      u_ = static_cast<std::int32_t>(u_ + std::int64_t{du_} * done);
      v_ = static_cast<std::int32_t>(v_ + std::int64_t{dv_} * done);
    }
  }
  for (int i = done; i < count; ++i) out[i] = Sample();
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
