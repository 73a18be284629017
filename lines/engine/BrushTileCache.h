#pragma once
// BrushTileCache: up to 32 rasterised variants of brush tips, 64 x 64 coverage bytes each, kept in most recently
// used order. A tile is made once from a brush detail's tip shape for one stamp index and then sampled bilinearly
// in 8.8 fixed point by the stamp rasteriser, integer arithmetic only.
//
// Tile layout: row 0 is the top of the tip (tip v near 1), column 0 its left (tip u near 0); texel (k, j) holds the
// tip at u = (k - 31.5) / 63.5 + 0.5, v = 1 - ((j - 31.5) / 63.5 + 0.5). Sampling positions are in texels x 256;
// a position outside [0, 63) on either axis samples 0, so stamps fade out at the tile's border.
//
// Tiles stay valid while the details that made them do not change: a draw call (or a preview pane) owns its cache
// and makes a new one for its next draw, filling it from the tip values it took for its own time. One thread at a
// time.

#include <array>
#include <cstdint>
#include <memory>

class Kvo3BrushDetail;
struct BrushTipCache;

// A coverage byte b as the fraction b / 255, rounded as float division rounds (a table instead of a division per
// sample).
inline constexpr std::array<float, 256> kByteFractions = [] {
  std::array<float, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<float>(b) / 255.0f;
  return t;
}();

// Bilinear sampling of one tile along a row of stamp samples, in 8.8 fixed point. A sampler only reads its tile, so
// threads that lay stamps each sample with their own.
class TileSampler {
 public:
  static constexpr int kTileSize = 64;
  static constexpr std::int32_t kLimit = (kTileSize - 1) << 8;

  explicit TileSampler(const std::uint8_t* tile = nullptr) : tile_(tile) {}
  void SetTile(const std::uint8_t* tile) { tile_ = tile; }
  // Sampling position and per-sample step, from fractions of the tile (1 is 63 texels).
  void SetStart(float u, float v) {
    u_ = ToFixed(u);
    v_ = ToFixed(v);
  }
  void SetStep(float du, float dv) {
    du_ = ToFixed(du);
    dv_ = ToFixed(dv);
  }
  // The bilinear sample (0..1) at the position (0 outside the tile or without one); then the position moves on.
  float Sample() {
    float result = 0.0f;
    if (tile_ && u_ >= 0 && u_ < kLimit && v_ >= 0 && v_ < kLimit) {
      const std::uint8_t* p = tile_ + kTileSize * (v_ >> 8) + (u_ >> 8);
      const std::int32_t fu = u_ & 255, fv = v_ & 255;
      const std::int32_t top = p[0] + (((p[1] - p[0]) * fu) >> 8);
      const std::int32_t bottom = p[kTileSize] + (((p[kTileSize + 1] - p[kTileSize]) * fu) >> 8);
      result = kByteFractions[static_cast<std::size_t>(top + (((bottom - top) * fv) >> 8))];
    }
    u_ = Step(u_, du_);
    v_ = Step(v_, dv_);
    return result;
  }
  // Moves the position on by count samples without sampling: where count calls of Sample would leave it (the
  // position moves the same way at every step, so once held at the far bound it stays there).
  // The position and step in 8.8 fixed-point texels (u the column, v the row): the sample at a position reads the
  // texels at (u >> 8, v >> 8) and the next ones right and down.
  std::int32_t U() const { return u_; }
  std::int32_t V() const { return v_; }
  std::int32_t StepU() const { return du_; }
  std::int32_t StepV() const { return dv_; }
  void Skip(int count) {
    u_ = Step(u_, static_cast<std::int64_t>(du_) * count);
    v_ = Step(v_, static_cast<std::int64_t>(dv_) * count);
  }
  // count samples into out[0..count-1]: what count calls of Sample return, and the position where they leave it.
  // On processors with AVX2, eight samples at a time where the row never reaches the far bound.
  void SampleRow(float* out, int count);

 private:
  // A tile fraction in 8.8 fixed-point texels. Stamps far off the tile (or a NaN from a degenerate stamp) land
  // outside it, never in undefined conversions.
  static std::int32_t ToFixed(float f) {
    const float x = static_cast<float>(kTileSize - 1) * f * 256.0f;
    if (!(x > -1.0e9f)) return -1000000000;
    if (x > 1.0e9f) return 1000000000;
    return static_cast<std::int32_t>(x);
  }
  // Positions stay within +-2^30: far outside the tile, never overflowing however long a stamp's row is.
  static std::int32_t Step(std::int32_t x, std::int64_t d) {
    const std::int64_t s = static_cast<std::int64_t>(x) + d;
    return static_cast<std::int32_t>(s < -kFar ? -kFar : (s > kFar ? kFar : s));
  }
  static constexpr std::int64_t kFar = std::int64_t{1} << 30;

  const std::uint8_t* tile_ = nullptr;
  std::int32_t u_ = 0, v_ = 0, du_ = 0, dv_ = 0;
};

class BrushTileCache {
 public:
  static constexpr int kTileSize = 64;
  static constexpr int kTileCount = 32;
  static constexpr int kTileBytes = kTileSize * kTileSize;
  static constexpr std::int32_t kLimit = (kTileSize - 1) << 8;

  BrushTileCache() = default;
  ~BrushTileCache();
  BrushTileCache(const BrushTileCache&) = delete;
  BrushTileCache& operator=(const BrushTileCache&) = delete;

  // Sizes the cache for 32 tiles (once) and forgets every tile; no tile is current. False when the memory cannot
  // be had (everything freed).
  bool Init();
  void Free();
  int TileSize() const { return tileSize_; }  // -1 before Init
  int TileCount() const { return count_; }

  // Makes the tile of (detail, index mod 32) current, filling it from the detail's tip shape with the tip values
  // `tip` (the draw's copy for its time) when it is not cached; a miss takes a free slot, else the least recently
  // used one. Does nothing before Init or without a detail.
  void Select(const Kvo3BrushDetail* detail, const BrushTipCache& tip, int index);
  // The same with the tip values the detail was last updated for.
  void Select(const Kvo3BrushDetail* detail, int index);
  bool HasCurrentTile() const { return current_ != nullptr; }
  // The current tile's 4096 bytes, row by row; null when none is current.
  const std::uint8_t* CurrentTile() const { return current_; }
  // How far (in texels) from the current tile's centre (31.5, 31.5) every texel is 255: the distance to the nearest
  // texel below 255, at most 31.5 (0 without a current tile). A position closer to the centre than this less the
  // square root of 2 samples 1. Measured the first time it is asked for.
  float CurrentFullRadius();
  // Slot of the current tile, and which (detail, index) a slot holds (null detail: free).
  int CurrentSlot() const { return current_ ? static_cast<int>((current_ - store_.get()) / kTileBytes) : -1; }
  const Kvo3BrushDetail* SlotDetail(int slot) const { return entries_[slot].detail; }
  int SlotIndex(int slot) const { return entries_[slot].index; }
  // Slot at position i of the use order (0: most recently used).
  int SlotInUseOrder(int i) const { return order_[i]; }

  // Sampling position and per-sample step, from fractions of the tile (1 is 63 texels).
  void SetStart(float u, float v) { sampler_.SetStart(u, v); }
  void SetStep(float du, float dv) { sampler_.SetStep(du, dv); }
  // The bilinear sample (0..1) of the current tile at the position (0 outside the tile or without a current
  // tile); then the position moves by one step.
  float Sample() { return sampler_.Sample(); }

 private:
  struct Entry {
    const Kvo3BrushDetail* detail = nullptr;
    int index = 0;
    int offset = 0;
    float fullRadius = -1.0f;  // not measured yet
  };

  // index mod 32, in 0..31.
  static int Wrapped(int index);
  // The slot of (detail, index), moved to the front of the use order and current; true when it was cached.
  bool Take(const Kvo3BrushDetail* detail, int index);
  void Fill(std::uint8_t* tile, const Kvo3BrushDetail& detail, const BrushTipCache& tip, int index) const;

  int tileSize_ = -1;
  int count_ = 0;
  std::unique_ptr<std::uint8_t[]> store_;
  std::uint8_t* current_ = nullptr;
  TileSampler sampler_;  // on the current tile
  Entry entries_[kTileCount];
  int order_[kTileCount] = {};  // slots, most recently used first
};

// The full radius (see BrushTileCache::CurrentFullRadius) of a tile's 64 x 64 bytes.
float TileFullRadius(const std::uint8_t* tile);

// A tip value as a tile byte: 0 below 0 (and for NaN), 255 above 1, else value x 255 truncated.
std::uint8_t TipValueToByte(float value);
