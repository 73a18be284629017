#pragma once
// LatticeNoise: the random source of stroke drawing. Two hash tables of 65536 entries, filled from a 16-bit seed by
// the line renderer's random step, and a bilinear value noise over a lattice of screen cells: a random choice made
// for a stroke depends on where the stroke lies on screen, so it stays the same from frame to frame while the
// stroke does not move.
//
// A draw call owns one object (the lattice origin at the image centre, set by its owner); stroke drawing reseeds
// it per repeat with Init, prepares the corner sets of a stroke's two ends once and asks any number of keyed values
// from them. One thread at a time.

#include <cstdint>
#include <memory>

#include "host/sdk/Point.h"

// The line renderer's random step: x = (x * 2061 + 7) mod 65536.
inline std::uint32_t LineRandomStep(std::uint32_t x) {
  return (x * 2061u + 7u) & 0xFFFFu;
}
// Advances seed by one step and answers it.
inline std::uint32_t LineRandomNext(std::uint32_t& seed) {
  return seed = LineRandomStep(seed);
}
// Advances seed by one step and answers it as a fraction in [0, 1).
inline float LineRandomNextFloat(std::uint32_t& seed) {
  return static_cast<float>(LineRandomNext(seed)) / 65536.0f;
}

class LatticeNoise {
 public:
  static constexpr int kTableSize = 65536;

  // The four corners of a point's lattice cell with their hashes and bilinear weights, in the order (i, j),
  // (i + 1, j), (i, j + 1), (i + 1, j + 1).
  struct CornerSet {
    std::uint32_t hash[4] = {};
    float weight[4] = {};
  };

  LatticeNoise() = default;
  ~LatticeNoise();
  LatticeNoise(const LatticeNoise&) = delete;
  LatticeNoise& operator=(const LatticeNoise&) = delete;

  // Fills the tables from seed (its low 16 bits), allocating them the first time. False when they cannot be had;
  // both are then freed.
  bool Init(std::uint32_t seed);
  void Free();
  bool HasTables() const { return a_ != nullptr; }

  // The lattice origin in screen pixels.
  void SetOrigin(Point2 origin) { origin_ = origin; }
  Point2 Origin() const { return origin_; }

  // The corners of p's cell in a lattice of cells of `cell` pixels (at least 1) into set 1 or set 2.
  void Prepare(Point2 p, float cell, int set);
  CornerSet& Set(int set) { return set == 2 ? set2_ : set1_; }

  // A value in (-1, 1) of uniform magnitude from set 1 with key a and set 2 with key b; its sign is opposite to
  // that of the sum of the two values.
  float Rand2(std::uint32_t a, std::uint32_t b) const;
  // The same from set 1 alone.
  float Rand1(std::uint32_t key) const;
  // Rand2(29318, 814) brought to [0, 1).
  float Rand01() const;
  // The hash of lattice point (x - origin.x, y - origin.y) as a fraction in [0, 1).
  float PixelRandom(int x, int y) const;

  // The hash of lattice cell (i, j). Cells are taken in blocks of 65536, so every integer cell has its own value.
  std::uint32_t Hash(std::int64_t i, std::int64_t j) const;
  std::uint32_t TableA(int k) const { return a_[k & 0xFFFF]; }
  std::uint32_t TableB(int k) const { return b_[k & 0xFFFF]; }

 private:
  // The noise value in [0, 1) of key k over one corner set.
  float Value(const CornerSet& set, std::uint32_t key) const;

  std::unique_ptr<std::uint32_t[]> a_;
  std::unique_ptr<std::uint32_t[]> b_;
  std::uint32_t mask_ = 0xFFFF;
  Point2 origin_;
  CornerSet set1_;
  CornerSet set2_;
};
