#include "lines/engine/LatticeNoise.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Cell indices come from screen positions divided by a cell size; positions far outside any image (or not finite)
// are held to a range whose lattice arithmetic stays exact.
constexpr double kCellLimit = 1.0e15;

std::int64_t FloorCell(double u) {
  if (!(u > -kCellLimit)) u = -kCellLimit;  // also NaN
  if (u > kCellLimit) u = kCellLimit;
  return static_cast<std::int64_t>(std::floor(u));
}

// Block and offset of a cell index: index = 65536 block + offset, 0 <= offset < 65536.
void SplitCell(std::int64_t i, std::int64_t& block, std::uint32_t& offset) {
  block = i >= 0 ? i / 65536 : -((-i + 65535) / 65536);
  offset = static_cast<std::uint32_t>(i - block * 65536);
}

// Two random steps.
std::uint32_t Step2(std::uint32_t x) {
  return LineRandomStep(LineRandomStep(x));
}

float Shape(float d) {
  const float e = 1.0f - std::fabs(d);
  return d > 0.0f ? e * e - 1.0f : 1.0f - e * e;
}

}  // namespace

LatticeNoise::~LatticeNoise() = default;

bool LatticeNoise::Init(std::uint32_t seed) {
  if (!a_ || !b_) {
    a_.reset(new (std::nothrow) std::uint32_t[kTableSize]);
    b_.reset(new (std::nothrow) std::uint32_t[kTableSize]);
    if (!a_ || !b_) {
      Free();
      return false;
    }
  }
  mask_ = 0xFFFF;
  std::uint32_t x = seed & 0xFFFFu;
  std::uint32_t y = (seed ^ 0x35A1u) & 0xFFFFu;
  for (int i = 0; i < kTableSize; ++i) {
    a_[i] = LineRandomNext(x);
    b_[i] = LineRandomNext(y);
  }
  return true;
}

void LatticeNoise::Free() {
  a_.reset();
  b_.reset();
}

std::uint32_t LatticeNoise::Hash(std::int64_t i, std::int64_t j) const {
  std::int64_t di = 0, dj = 0;
  std::uint32_t io = 0, jo = 0;
  SplitCell(i, di, io);
  SplitCell(j, dj, jo);
  // The block terms wrap like the rest of the sum: only the low 16 bits survive the mask.
  const std::uint32_t ai = static_cast<std::uint32_t>(di < 0 ? -di : di);
  const std::uint32_t aj = static_cast<std::uint32_t>(dj < 0 ? -dj : dj);
  const std::uint32_t h = ai * (di > 0 ? 255u : 13u) + aj * (dj > 0 ? 19u : 127u) + a_[jo] * b_[io] + b_[jo] + a_[io];
  return h & mask_;
}

void LatticeNoise::Prepare(Point2 p, float cell, int set) {
  const float c = std::max(cell, 1.0f);
  const float u = (p.x - origin_.x) / c;
  const float v = (p.y - origin_.y) / c;
  const std::int64_t i = FloorCell(u), j = FloorCell(v);
  // Weights of a point too far out for its fraction to mean anything put it on the cell's corner.
  const float fu = std::fabs(u) < 1.0e7f ? u - static_cast<float>(i) : 0.0f;
  const float fv = std::fabs(v) < 1.0e7f ? v - static_cast<float>(j) : 0.0f;
  CornerSet& s = Set(set);
  s.hash[0] = Hash(i, j);
  s.hash[1] = Hash(i + 1, j);
  s.hash[2] = Hash(i, j + 1);
  s.hash[3] = Hash(i + 1, j + 1);
  s.weight[0] = (1.0f - fu) * (1.0f - fv);
  s.weight[1] = fu * (1.0f - fv);
  s.weight[2] = (1.0f - fu) * fv;
  s.weight[3] = fu * fv;
}

float LatticeNoise::Value(const CornerSet& set, std::uint32_t key) const {
  float v = 0.0f;
  for (int c = 0; c < 4; ++c) v += set.weight[c] * (static_cast<float>(Step2((key ^ set.hash[c]) & mask_)) / 65536.0f);
  return v;
}

float LatticeNoise::Rand2(std::uint32_t a, std::uint32_t b) const {
  return Shape(Value(set1_, a) + Value(set2_, b) - 1.0f);
}

float LatticeNoise::Rand1(std::uint32_t key) const {
  return Shape(2.0f * Value(set1_, key) - 1.0f);
}

float LatticeNoise::Rand01() const {
  return (Rand2(29318, 814) + 1.0f) * 0.5f;
}

float LatticeNoise::PixelRandom(int x, int y) const {
  const float u = static_cast<float>(x) - origin_.x;
  const float v = static_cast<float>(y) - origin_.y;
  return static_cast<float>(Hash(FloorCell(u), FloorCell(v))) / static_cast<float>(mask_ + 1u);
}
