#include "material/Kvo3ZoneIllumParams.h"

namespace {

// Zeroed arrays of n entries, or null when they cannot be had.
template <class T>
std::unique_ptr<T[]> ZeroArray(int n) {
  return std::unique_ptr<T[]>(n > 0 ? new (std::nothrow) T[static_cast<size_t>(n)]() : nullptr);
}

}  // namespace


Kvo3ZoneIllumParams_Variable::Kvo3ZoneIllumParams_Variable(int n)
    : weights_(ZeroArray<float>(n)), zoneIds_(ZeroArray<int>(n)) {}

Kvo3ZoneIllumParams_Variable::~Kvo3ZoneIllumParams_Variable() = default;

int Kvo3ZoneIllumParamsCapacity(int count) {
  for (int capacity : {1, 2, 3, 4, 8, 16, 32, 64, 128, 200})
    if (count <= capacity) return capacity;
  return 0;
}
