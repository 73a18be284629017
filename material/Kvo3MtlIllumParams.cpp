#include "material/Kvo3MtlIllumParams.h"

namespace {

// Value-initialised (zero) arrays of n entries, or null when they cannot be had.
template <class T>
std::unique_ptr<T[]> ZeroArray(int n) {
  return std::unique_ptr<T[]>(n > 0 ? new (std::nothrow) T[static_cast<size_t>(n)]() : nullptr);
}

}  // namespace


Kvo3MtlIllumParams_Variable::Kvo3MtlIllumParams_Variable(int n)
    : colors_(ZeroArray<Color>(n)),
      coverages_(ZeroArray<float>(n)),
      alphas_(ZeroArray<float>(n)),
      users_(ZeroArray<Kvo3MtlShadeUser*>(n)) {}

Kvo3MtlIllumParams_Variable::~Kvo3MtlIllumParams_Variable() = default;

int Kvo3MtlIllumParamsCapacity(int count) {
  for (int capacity : {1, 2, 3, 4, 8, 16, 32, 64})
    if (count <= capacity) return capacity;
  return 0;
}
