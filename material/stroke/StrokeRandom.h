#pragma once
// The stroke pattern's randomness: one step function on 16-bit values, g(x) = (2061 x + 7) mod 65536, and two
// process-wide seed tables of 65,536 entries, TA[k] = g^(k+1)(1024) and TB[k] = g^(k+1)(55535). The tables are
// filled once, by the first stroke texture made (on the user-interface thread, before any sample), and only read
// afterwards, from any thread.

#include <cstdint>

inline constexpr int kStrokeTableSize = 65536;
// Degrees to radians, the single-precision constant every stroke angle uses.
inline constexpr float kStrokeDegToRad = 0.017453292f;

// One generator step; the argument may be any unsigned value, the result is 0..65535.
constexpr std::uint32_t StrokeRandomStep(std::uint32_t x) {
  return (2061u * x + 7u) & 0xFFFFu;
}
// A generator value as a fraction in [0, 1).
constexpr float StrokeRandomFraction(std::uint32_t s) {
  return static_cast<float>(s) / 65536.0f;
}

// Fills both tables unless they are filled; later calls do nothing.
void FillStrokeSeedTables();
bool StrokeSeedTablesFilled();
// Entries 0..65535 of TA and TB (valid after FillStrokeSeedTables).
std::uint32_t StrokeTableA(std::uint32_t k);
std::uint32_t StrokeTableB(std::uint32_t k);

// The table index of a column or row number: n + 65536 when n < 0, then its magnitude, then its low 16 bits.
constexpr std::uint32_t StrokeTableIndex(int n) {
  const std::int64_t m = n < 0 ? static_cast<std::int64_t>(n) + 65536 : n;
  return static_cast<std::uint32_t>(m < 0 ? -m : m) & 0xFFFFu;
}
