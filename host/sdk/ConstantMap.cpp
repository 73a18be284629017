/*
 * Registers ConstantMap's descriptor and its single parameter block (one animatable RGBA colour,
 * mid grey by default) on first use. The map is evaluated from the colour that ReadParams caches.
 */
#include "host/sdk/ConstantMap.h"

namespace {

struct Statics {
  HostTexmapClassDesc desc{"Constant", "ConstantMap", CONSTANT_MAP_CLASS_ID,
                           []() -> HostTexmap* { return new ConstantMap; }};
  ParamBlockDesc2 block{0, "parameters", 0, &desc, P_AUTO_CONSTRUCT, HostTexmap::kPBlockRef};
  Statics() {
    block.AddParam(ConstantMap::kColor, "color", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(0.5f, 0.5f, 0.5f));
  }
};

// Built on the first call, so the descriptor and block exist before any map is created.
Statics& TheStatics() {
  static Statics s;
  return s;
}

}  // namespace

ClassDesc2* GetConstantMapDesc() {
  return &TheStatics().desc;
}

ConstantMap::ConstantMap() : HostTexmap(GetConstantMapDesc(), false) {
  CacheDefaults();
}

ConstantMap::~ConstantMap() = default;

void ConstantMap::ReadParams(TimeValue t, Interval& valid) {
  if (IParamBlock2* pb = GetParamBlock()) pb->GetValue(kColor, t, color_, valid);
}

AColor ConstantMap::EvalColor(ShadeContext&) {
  return AColor(color_, 1.0f);
}
float ConstantMap::EvalMono(ShadeContext&) {
  return color_.Intens();
}
