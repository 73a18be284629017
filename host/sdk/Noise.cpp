/*
 * Computes lattice gradient noise: each coordinate is split into a cell number wrapped to 0..255
 * and a fraction, corner gradients are picked by chaining lookups in a fixed permutation of
 * 0..255, and the corners' contributions are blended with a quintic fade. A gradient's dot product
 * is zero at its own corner, so each noise is zero on the lattice. The table is a compile-time
 * constant that nothing writes, so every thread sees the same values. noise1 and noise2 scale
 * their blend toward ±1, and every result is clamped to [-1, 1].
 */
#include "host/sdk/Noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// A fixed shuffle of 0..255, generated at compile time so that no start-up order or thread can see it unfilled.
constexpr std::array<std::uint8_t, 256> MakePermutation() {
  std::array<std::uint8_t, 256> p{};
  for (int i = 0; i < 256; ++i) p[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
  std::uint32_t state = 0x9E3779B9u;
  // Fisher–Yates shuffle: position i swaps with a j in 0..i drawn from a xorshift generator with a
  // fixed seed, so the table is the same in every run.
  for (int i = 255; i > 0; --i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const int j = static_cast<int>(state % static_cast<std::uint32_t>(i + 1));
    const std::uint8_t t = p[static_cast<size_t>(i)];
    p[static_cast<size_t>(i)] = p[static_cast<size_t>(j)];
    p[static_cast<size_t>(j)] = t;
  }
  return p;
}

constexpr std::array<std::uint8_t, 256> kPerm = MakePermutation();

// Masking wraps any int into 0..255, including chained sums such as Hash(i) + j up to 510.
int Hash(int i) {
  return kPerm[static_cast<size_t>(i & 255)];
}

// Splits x into its lattice cell (modulo 256, which is all the hash sees) and the fraction within it.
// Returns false for a non-finite x.
bool Split(float x, int& cell, float& frac) {
  // floor and fmod run in double so the cell never overflows an int cast; x = -0.25 gives floor
  // -1, frac 0.75, and fmod -1 wrapped to cell 255.
  if (!std::isfinite(x)) return false;
  const double fl = std::floor(static_cast<double>(x));
  frac = static_cast<float>(static_cast<double>(x) - fl);
  double m = std::fmod(fl, 256.0);
  if (m < 0.0) m += 256.0;
  cell = static_cast<int>(m);
  return true;
}

// 6t^5 - 15t^4 + 10t^3: 0 at 0, 0.5 at 0.5, 1 at 1, with zero first and second derivatives at both
// ends, so neighbouring cells join smoothly.
float Fade(float t) {
  return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}
float Lerp(float t, float a, float b) {
  return a + t * (b - a);
}

float Grad1(int h, float x) {
  // h & 15 maps linearly onto slopes: 0 gives -1, 15 gives 1, 9 gives 0.2.
  const float g = static_cast<float>(h & 15) / 7.5f - 1.0f;  // 16 slopes spread over [-1, 1]
  return g * x;
}

float Grad2(int h, float x, float y) {
  // Eight directions, four axes and four diagonals scaled to unit length.
  constexpr float kDiag = 0.70710678f;
  switch (h & 7) {
    case 0:
      return x;
    case 1:
      return -x;
    case 2:
      return y;
    case 3:
      return -y;
    case 4:
      return kDiag * (x + y);
    case 5:
      return kDiag * (x - y);
    case 6:
      return kDiag * (-x + y);
    default:
      return kDiag * (-x - y);
  }
}

float Grad3(int h, float x, float y, float z) {
  // The twelve edge directions of a cube (four repeated to make sixteen).
  switch (h & 15) {
    case 0:
    case 12:
      return x + y;
    case 1:
    case 14:
      return -x + y;
    case 2:
      return x - y;
    case 3:
      return -x - y;
    case 4:
      return x + z;
    case 5:
      return -x + z;
    case 6:
      return x - z;
    case 7:
      return -x - z;
    case 8:
      return y + z;
    case 9:
    case 13:
      return -y + z;
    case 10:
      return y - z;
    default:
      return -y - z;
  }
}

// Final guard keeping every result within [-1, 1].
float Bound(float v) {
  return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace

float noise1(float x) {
  int i = 0;
  float f = 0.0f;
  if (!Split(x, i, f)) return 0.0f;
  // At f = 0 both Fade and the first term are 0, so lattice values are 0; i + 1 may be 256, which
  // Hash wraps to 0, so cell 255 joins cell 0.
  const float v = Lerp(Fade(f), Grad1(Hash(i), f), Grad1(Hash(i + 1), f - 1.0f));
  return Bound(2.0f * v);  // slopes of at most 1 peak at 0.5 halfway between two points
}

float noise2(Point2 p) {
  int i = 0, j = 0;
  float fx = 0.0f, fy = 0.0f;
  if (!Split(p.x, i, fx) || !Split(p.y, j, fy)) return 0.0f;
  const float u = Fade(fx), v = Fade(fy);
  // Corner (i, j) takes Hash(Hash(i) + j), and the +1 offsets pick neighbouring columns and rows;
  // blending runs along x with u, then along y with v.
  const int a = Hash(i) + j, b = Hash(i + 1) + j;
  const float n00 = Grad2(Hash(a), fx, fy);
  const float n10 = Grad2(Hash(b), fx - 1.0f, fy);
  const float n01 = Grad2(Hash(a + 1), fx, fy - 1.0f);
  const float n11 = Grad2(Hash(b + 1), fx - 1.0f, fy - 1.0f);
  const float value = Lerp(v, Lerp(u, n00, n10), Lerp(u, n01, n11));
  return Bound(1.41421356f * value);  // unit gradients stay within 1/sqrt(2)
}

float noise3(Point3 p) {
  int i = 0, j = 0, k = 0;
  float fx = 0.0f, fy = 0.0f, fz = 0.0f;
  if (!Split(p.x, i, fx) || !Split(p.y, j, fy) || !Split(p.z, k, fz)) return 0.0f;
  const float u = Fade(fx), v = Fade(fy), w = Fade(fz);
  // The same chaining with a third lookup for k; the x-blends pair corners by y and z and are then
  // blended by v and w, with no scale before Bound.
  const int a = Hash(i) + j, aa = Hash(a) + k, ab = Hash(a + 1) + k;
  const int b = Hash(i + 1) + j, ba = Hash(b) + k, bb = Hash(b + 1) + k;
  const float x0 = Lerp(u, Grad3(Hash(aa), fx, fy, fz), Grad3(Hash(ba), fx - 1.0f, fy, fz));
  const float x1 = Lerp(u, Grad3(Hash(ab), fx, fy - 1.0f, fz), Grad3(Hash(bb), fx - 1.0f, fy - 1.0f, fz));
  const float x2 = Lerp(u, Grad3(Hash(aa + 1), fx, fy, fz - 1.0f), Grad3(Hash(ba + 1), fx - 1.0f, fy, fz - 1.0f));
  const float x3 =
      Lerp(u, Grad3(Hash(ab + 1), fx, fy - 1.0f, fz - 1.0f), Grad3(Hash(bb + 1), fx - 1.0f, fy - 1.0f, fz - 1.0f));
  return Bound(Lerp(w, Lerp(v, x0, x1), Lerp(v, x2, x3)));
}
