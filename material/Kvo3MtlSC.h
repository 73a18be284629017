#pragma once
// Kvo3MtlSC: the shade context under which the toon material shades its basic material with weakened lights.
// Built from a context c and a factor f, it is c with
//   - the ambient light mixed toward white: each channel (a - 1) x f + 1 (f = 0 white, f = 1 the scene's), and
//   - every light i below nLights wrapped in a Kvo3LightDesc with factor f (f = 0: every light gives black),
// and passes everything else on to c (Kvo3ForwardShadeContext). Samples must not allocate, so the lights are held
// inline for capacities 2, 4, 8, 16, 32, 64 and 128 (Kvo3MtlSC<N>, on the caller's stack); above 128 lights the
// heap twin Kvo3MtlSC_Variable holds exactly nLights of them. Both pass interface queries on to c.
//
// ShadeScaledLights is the whole step: it picks the smallest capacity that holds the context's lights, shades the
// basic material through the proxy and copies the proxy's output back into c's.

#include <algorithm>
#include <memory>
#include <new>

#include "material/Kvo3ForwardShadeContext.h"
#include "material/Kvo3LightDesc.h"

class Mtl;

class Kvo3MtlSCBase : public Kvo3ForwardShadeContext {
 public:
  ~Kvo3MtlSCBase() override;
  // The proxy's own light n (0 <= n < nLights), else null.
  LightDesc* Light(int n) override;

 protected:
  // Copies c and mixes its ambient light by f; the derived proxy then wraps its lights with WrapLights.
  Kvo3MtlSCBase(ShadeContext& c, float f);
  // Wraps c's lights into lights[0..nLights-1]; a count above capacity is held to it (the chooser never lets
  // that happen).
  void WrapLights(Kvo3LightDesc* lights, int capacity);

 private:
  Kvo3LightDesc* lights_ = nullptr;
  float factor_;
};

template <int N>
class Kvo3MtlSC final : public Kvo3MtlSCBase {
  static_assert(N > 0);

 public:
  // Only the lights present are made: a sample under one light should not build and drop a capacity's worth.
  Kvo3MtlSC(ShadeContext& c, float f) : Kvo3MtlSCBase(c, f) {
    made_ = std::min(std::max(c.nLights, 0), N);
    auto* lights = std::launder(reinterpret_cast<Kvo3LightDesc*>(storage_));
    for (int i = 0; i < made_; ++i) new (&lights[i]) Kvo3LightDesc();
    WrapLights(lights, made_);
  }
  ~Kvo3MtlSC() override {
    auto* lights = std::launder(reinterpret_cast<Kvo3LightDesc*>(storage_));
    for (int i = 0; i < made_; ++i) lights[i].~Kvo3LightDesc();
  }
  Kvo3MtlSC(const Kvo3MtlSC&) = delete;
  Kvo3MtlSC& operator=(const Kvo3MtlSC&) = delete;

 private:
  alignas(Kvo3LightDesc) unsigned char storage_[N * sizeof(Kvo3LightDesc)];
  int made_ = 0;
};

class Kvo3MtlSC_Variable final : public Kvo3MtlSCBase {
 public:
  // Holds exactly c.nLights lights; when they cannot be had, the proxy has no lights.
  Kvo3MtlSC_Variable(ShadeContext& c, float f);
  ~Kvo3MtlSC_Variable() override;

 private:
  std::unique_ptr<Kvo3LightDesc[]> storage_;
};

// The smallest light capacity (2, 4, 8, 16, 32, 64, 128) that holds nLights, or 0 for the heap twin.
int Kvo3MtlSCCapacity(int nLights);

// Shades basic under sc's lights scaled by f (see above) and leaves the result in sc.out: the proxy's flags,
// colour, transparency, ior, G-buffer id, element count and element values, including whatever the basic
// material wrote into them. Nothing happens without a basic material.
void ShadeScaledLights(Mtl* basic, ShadeContext& sc, float f);
