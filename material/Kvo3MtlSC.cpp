/*
 * Builds the shade-context proxies that weaken a context's lights by a factor, and sends one
 * sample through a proxy sized to the context's light count. The base constructor mixes the
 * ambient light and leaves nLights at 0. Each derived constructor supplies light storage and then
 * calls WrapLights, which sets nLights and wraps each light with the factor. ShadeScaledLights
 * picks the capacity, builds the proxy in its own frame, shades the basic material and copies the
 * output back.
 */
#include "material/Kvo3MtlSC.h"

#include <algorithm>
#include <new>

#include "host/sdk/Mtl.h"

Kvo3MtlSCBase::Kvo3MtlSCBase(ShadeContext& c, float f) : Kvo3ForwardShadeContext(c), factor_(f) {
  // Worked example: an ambient channel of 0.4 with f = 0.5 gives (0.4 - 1) x 0.5 + 1 = 0.7.
  ambientLight = Color((c.ambientLight.r - 1.0f) * f + 1.0f, (c.ambientLight.g - 1.0f) * f + 1.0f,
                       (c.ambientLight.b - 1.0f) * f + 1.0f);
  nLights = 0;  // until the derived proxy has its lights
}

Kvo3MtlSCBase::~Kvo3MtlSCBase() = default;

void Kvo3MtlSCBase::WrapLights(Kvo3LightDesc* lights, int capacity) {
  ShadeContext& c = Wrapped();
  lights_ = lights;
  // Null storage gives no lights, whether from zero lights or a failed allocation, and a negative
  // count is read as 0.
  nLights = lights ? std::min(std::max(c.nLights, 0), capacity) : 0;
  for (int i = 0; i < nLights; ++i) lights_[i].Wrap(c.Light(i), factor_);
}

LightDesc* Kvo3MtlSCBase::Light(int n) {
  return n >= 0 && n < nLights ? &lights_[n] : nullptr;
}

Kvo3MtlSC_Variable::Kvo3MtlSC_Variable(ShadeContext& c, float f) : Kvo3MtlSCBase(c, f) {
  const int count = std::max(c.nLights, 0);
  // With nothrow, a failed allocation leaves storage_ null instead of throwing mid-sample, so
  // WrapLights gives the proxy no lights.
  if (count > 0) storage_.reset(new (std::nothrow) Kvo3LightDesc[static_cast<size_t>(count)]);
  WrapLights(storage_.get(), count);
}

Kvo3MtlSC_Variable::~Kvo3MtlSC_Variable() = default;

int Kvo3MtlSCCapacity(int nLights) {
  // For example, 5 lights give 8, and 0 or negative counts give 2.
  for (int capacity : {2, 4, 8, 16, 32, 64, 128})
    if (nLights <= capacity) return capacity;
  // Above 128 the answer is 0, which sends the sample to the default case, the heap proxy.
  return 0;
}

namespace {

// One frame per capacity, so that a sample's stack holds only the proxy it uses.
template <class Proxy>
[[gnu::noinline]] void ShadeThrough(Mtl& basic, ShadeContext& sc, float f) {
  Proxy proxy(sc, f);
  basic.Shade(proxy);
  proxy.CopyOutputBack();
}

}  // namespace

void ShadeScaledLights(Mtl* basic, ShadeContext& sc, float f) {
  if (!basic) return;
  switch (Kvo3MtlSCCapacity(sc.nLights)) {
    case 2:
      return ShadeThrough<Kvo3MtlSC<2>>(*basic, sc, f);
    case 4:
      return ShadeThrough<Kvo3MtlSC<4>>(*basic, sc, f);
    case 8:
      return ShadeThrough<Kvo3MtlSC<8>>(*basic, sc, f);
    case 16:
      return ShadeThrough<Kvo3MtlSC<16>>(*basic, sc, f);
    case 32:
      return ShadeThrough<Kvo3MtlSC<32>>(*basic, sc, f);
    case 64:
      return ShadeThrough<Kvo3MtlSC<64>>(*basic, sc, f);
    case 128:
      return ShadeThrough<Kvo3MtlSC<128>>(*basic, sc, f);
    default:
      return ShadeThrough<Kvo3MtlSC_Variable>(*basic, sc, f);
  }
}
