#pragma once
// Keys that put cells of a square grid in Morton (Z) order, so that nearby keys are nearby on screen.

#include <cstdint>

// The low `bits` bits of v (at most 16) spread to every other bit: the x or y half of a 2D Morton key.
constexpr std::uint32_t SpreadBits2D(std::uint32_t v, unsigned bits) {
  v &= (1u << bits) - 1u;
  v = (v | (v << 8)) & 0x00FF00FFu;
  v = (v | (v << 4)) & 0x0F0F0F0Fu;
  v = (v | (v << 2)) & 0x33333333u;
  v = (v | (v << 1)) & 0x55555555u;
  return v;
}
static_assert(SpreadBits2D(0x7FFu, 11) == 0x155555u && SpreadBits2D(0xFFFu, 11) == 0x155555u);
