#pragma once
// Kvo3ZoneIllumParams: the per-sample record of zone weights: per zone of the material its weight and its zone
// ID - 1. Inline for capacities 1, 2, 3, 4, 8, 16, 32, 64, 128 and 200 (Kvo3ZoneIllumParams<N>, on the caller's
// stack), on the heap above that (Kvo3ZoneIllumParams_Variable, sized to the zone count). WithZoneIllumParams
// builds the smallest one that holds a count and runs the zone step on it. Callers index below the zone count.

#include <memory>
#include <new>

class Kvo3ZoneIllumParamsBase {
 public:
  Kvo3ZoneIllumParamsBase() = default;
  Kvo3ZoneIllumParamsBase(const Kvo3ZoneIllumParamsBase&) = delete;
  Kvo3ZoneIllumParamsBase& operator=(const Kvo3ZoneIllumParamsBase&) = delete;
  // Inline: a sample makes and drops one on its stack.
  virtual ~Kvo3ZoneIllumParamsBase() = default;

  virtual float* GetWeights() = 0;
  virtual int* GetZoneIds() = 0;  // ID - 1, 0..7
};

template <int N>
class Kvo3ZoneIllumParams final : public Kvo3ZoneIllumParamsBase {
  static_assert(N > 0);

 public:
  float* GetWeights() override { return weights_; }
  int* GetZoneIds() override { return zoneIds_; }

 private:
  float weights_[N] = {};
  int zoneIds_[N] = {};
};

class Kvo3ZoneIllumParams_Variable final : public Kvo3ZoneIllumParamsBase {
 public:
  // Arrays for n zones (zeros). Valid() is false when they could not be had.
  explicit Kvo3ZoneIllumParams_Variable(int n);
  ~Kvo3ZoneIllumParams_Variable() override;
  bool Valid() const { return weights_ && zoneIds_; }

  float* GetWeights() override { return weights_.get(); }
  int* GetZoneIds() override { return zoneIds_.get(); }

 private:
  std::unique_ptr<float[]> weights_;
  std::unique_ptr<int[]> zoneIds_;
};

// The zone record capacity for a zone count: 1, else the smallest of 2, 3, 4, 8, 16, 32, 64, 128, 200 that holds
// it, else 0 (the heap twin).
int Kvo3ZoneIllumParamsCapacity(int count);

namespace kvo3detail {

template <class Record, class F>
[[gnu::noinline]] bool RunWithZoneRecord(F& step) {
  Record record;
  step(static_cast<Kvo3ZoneIllumParamsBase&>(record));
  return true;
}

template <class F>
[[gnu::noinline]] bool RunWithHeapZoneRecord(int count, F& step) {
  Kvo3ZoneIllumParams_Variable record(count);
  if (!record.Valid()) return false;
  step(static_cast<Kvo3ZoneIllumParamsBase&>(record));
  return true;
}

}  // namespace kvo3detail

// Runs step(Kvo3ZoneIllumParamsBase&) on a zone record of the chosen capacity; the record is gone when it
// returns. False (step not run) when a heap record could not be made or the count is not positive.
template <class F>
bool WithZoneIllumParams(int count, F&& step) {
  using namespace kvo3detail;
  switch (count > 0 ? Kvo3ZoneIllumParamsCapacity(count) : -1) {
    case 1:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<1>>(step);
    case 2:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<2>>(step);
    case 3:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<3>>(step);
    case 4:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<4>>(step);
    case 8:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<8>>(step);
    case 16:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<16>>(step);
    case 32:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<32>>(step);
    case 64:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<64>>(step);
    case 128:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<128>>(step);
    case 200:
      return RunWithZoneRecord<Kvo3ZoneIllumParams<200>>(step);
    case 0:
      return RunWithHeapZoneRecord(count, step);
    default:
      return false;
  }
}
