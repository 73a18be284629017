#pragma once
// Kvo3MtlIllumParams: the record one toon sample travels in. Its base holds what all items of the sample share;
// per item (item 0 the material itself, then every render element that wants the sample) it holds a colour
// (already multiplied by the item's coverage), a coverage, an alpha and the item's Kvo3MtlShadeUser.
//
// A sample must not allocate, so the per-item arrays are inline for capacities 1, 2, 3, 4, 8, 16, 32 and 64
// (Kvo3MtlIllumParams<N>, on the caller's stack) and on the heap above that (Kvo3MtlIllumParams_Variable, sized
// to the count). WithMtlIllumParams builds the smallest one that holds a count and runs the sample's step on it.
// Callers index the arrays below `count`.

#include <memory>
#include <new>

#include "host/sdk/Color.h"

class Kvo3MtlShadeUser;

class Kvo3MtlIllumParamsBase {
 public:
  Kvo3MtlIllumParamsBase() = default;
  Kvo3MtlIllumParamsBase(const Kvo3MtlIllumParamsBase&) = delete;
  Kvo3MtlIllumParamsBase& operator=(const Kvo3MtlIllumParamsBase&) = delete;
  // Inline: a sample makes and drops one on its stack.
  virtual ~Kvo3MtlIllumParamsBase() = default;

  Color baseColor;         // the basic material's colour, no longer multiplied by its opacity
  Color baseTransparency;  // the basic material's transparency
  float baseOpacity = 0.0f;
  float intensity = 0.0f;  // the position on the gradation
  float aaWidth = 0.0f;    // antialias scale of the zone borders
  Color lightChroma;       // tint of the light colour
  Color reflection;
  int hasReflection = 0;
  int strokeFrame = 0;  // stroke animation step
  int count = 0;        // items in use

  // The per-item arrays, each holding at least `count` entries.
  virtual Color* GetColors() = 0;
  virtual float* GetCoverages() = 0;
  virtual float* GetAlphas() = 0;
  virtual Kvo3MtlShadeUser** GetUsers() = 0;
};

template <int N>
class Kvo3MtlIllumParams final : public Kvo3MtlIllumParamsBase {
  static_assert(N > 0);

 public:
  Color* GetColors() override { return colors_; }
  float* GetCoverages() override { return coverages_; }
  float* GetAlphas() override { return alphas_; }
  Kvo3MtlShadeUser** GetUsers() override { return users_; }

 private:
  Color colors_[N] = {};
  float coverages_[N] = {};
  float alphas_[N] = {};
  Kvo3MtlShadeUser* users_[N] = {};
};

class Kvo3MtlIllumParams_Variable final : public Kvo3MtlIllumParamsBase {
 public:
  // Arrays for n items (colours black, floats 0, users none). Valid() is false when they could not be had.
  explicit Kvo3MtlIllumParams_Variable(int n);
  ~Kvo3MtlIllumParams_Variable() override;
  bool Valid() const { return colors_ && coverages_ && alphas_ && users_; }

  Color* GetColors() override { return colors_.get(); }
  float* GetCoverages() override { return coverages_.get(); }
  float* GetAlphas() override { return alphas_.get(); }
  Kvo3MtlShadeUser** GetUsers() override { return users_.get(); }

 private:
  std::unique_ptr<Color[]> colors_;
  std::unique_ptr<float[]> coverages_;
  std::unique_ptr<float[]> alphas_;
  std::unique_ptr<Kvo3MtlShadeUser*[]> users_;
};

// The record capacity for a count of items: 1, else the smallest of 2, 3, 4, 8, 16, 32, 64 that holds it, else 0
// (the heap twin).
int Kvo3MtlIllumParamsCapacity(int count);

namespace kvo3detail {

template <class Record, class F>
[[gnu::noinline]] bool RunWithRecord(int count, F& step) {
  Record record;
  record.count = count;
  step(static_cast<Kvo3MtlIllumParamsBase&>(record));
  return true;
}

template <class F>
[[gnu::noinline]] bool RunWithHeapRecord(int count, F& step) {
  Kvo3MtlIllumParams_Variable record(count);
  if (!record.Valid()) return false;
  record.count = count;
  step(static_cast<Kvo3MtlIllumParamsBase&>(record));
  return true;
}

}  // namespace kvo3detail

// Runs step(Kvo3MtlIllumParamsBase&) on a record of the chosen capacity whose count is set; the record is gone
// when it returns. False (step not run) when a heap record could not be made or the count is not positive.
template <class F>
bool WithMtlIllumParams(int count, F&& step) {
  using namespace kvo3detail;
  switch (count > 0 ? Kvo3MtlIllumParamsCapacity(count) : -1) {
    case 1:
      return RunWithRecord<Kvo3MtlIllumParams<1>>(count, step);
    case 2:
      return RunWithRecord<Kvo3MtlIllumParams<2>>(count, step);
    case 3:
      return RunWithRecord<Kvo3MtlIllumParams<3>>(count, step);
    case 4:
      return RunWithRecord<Kvo3MtlIllumParams<4>>(count, step);
    case 8:
      return RunWithRecord<Kvo3MtlIllumParams<8>>(count, step);
    case 16:
      return RunWithRecord<Kvo3MtlIllumParams<16>>(count, step);
    case 32:
      return RunWithRecord<Kvo3MtlIllumParams<32>>(count, step);
    case 64:
      return RunWithRecord<Kvo3MtlIllumParams<64>>(count, step);
    case 0:
      return RunWithHeapRecord(count, step);
    default:
      return false;
  }
}
