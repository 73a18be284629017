#pragma once
// Keys that put cells of a square grid in Morton (Z) order, so that nearby keys are nearby on screen.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// The indices 0..keys.size()-1 in the order of their 2D Morton keys of `bits` bits an axis, equal keys in index
// order, into `order` (a stable sort, one counting pass per axis width); `scratch` is work space.
inline void SortByMortonKey(std::span<const std::uint32_t> keys, unsigned bits, std::vector<std::uint32_t>& order,
                            std::vector<std::uint32_t>& scratch) {
  const std::size_t count = keys.size();
  const std::uint32_t digits = 1u << bits, mask = digits - 1u;
  order.resize(count);
  scratch.resize(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::vector<std::uint32_t> start(digits + 1);
  for (unsigned shift = 0; shift < 2 * bits; shift += bits) {
    std::fill(start.begin(), start.end(), 0u);
    for (std::size_t i = 0; i < count; ++i) ++start[((keys[i] >> shift) & mask) + 1];
    for (std::uint32_t d = 0; d < digits; ++d) start[d + 1] += start[d];
    for (const std::uint32_t i : order) scratch[start[(keys[i] >> shift) & mask]++] = i;
    order.swap(scratch);
  }
}
