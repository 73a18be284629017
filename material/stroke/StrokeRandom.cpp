/*
 * Fills the two stroke seed tables once, however many threads call it. It publishes them through a
 * release store, so a reader that sees StrokeSeedTablesFilled return true also sees every entry.
 */
#include "material/stroke/StrokeRandom.h"

#include <atomic>
#include <mutex>

namespace {

std::uint32_t tableA[kStrokeTableSize];
std::uint32_t tableB[kStrokeTableSize];
std::once_flag fillOnce;
std::atomic<bool> filled{false};

}  // namespace

void FillStrokeSeedTables() {
  std::call_once(fillOnce, [] {
    std::uint32_t a = 1024, b = 55535;
    for (int k = 0; k < kStrokeTableSize; ++k) {
      a = StrokeRandomStep(a);
      b = StrokeRandomStep(b);
      tableA[k] = a;
      tableB[k] = b;
    }
    filled.store(true, std::memory_order_release);
  });
}

bool StrokeSeedTablesFilled() {
  return filled.load(std::memory_order_acquire);
}

std::uint32_t StrokeTableA(std::uint32_t k) {
  // Masking with 0xFFFF keeps any index within the 65536 entries.
  return tableA[k & 0xFFFFu];
}
std::uint32_t StrokeTableB(std::uint32_t k) {
  return tableB[k & 0xFFFFu];
}
