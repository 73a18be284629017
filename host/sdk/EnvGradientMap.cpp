/*
 * Registers the environment-gradient texmap class with its three animatable colour parameters, and
 * evaluates the map from the view direction alone. ReadParams copies the colours for a time into
 * members, and ColorInDirection blends whatever colours were last copied there. EvalColor and
 * EvalMono both go through ColorInDirection.
 */
#include "host/sdk/EnvGradientMap.h"

#include "host/sdk/ShadeContext.h"

#include <algorithm>
#include <cmath>

namespace {

struct Statics {
  HostTexmapClassDesc desc{"Environment Gradient", "EnvGradientMap", ENV_GRADIENT_MAP_CLASS_ID,
                           []() -> HostTexmap* { return new EnvGradientMap; }};
  ParamBlockDesc2 block{0, "parameters", 0, &desc, P_AUTO_CONSTRUCT, HostTexmap::kPBlockRef};
  Statics() {
    block.AddParam(EnvGradientMap::kTopColor, "topColor", TYPE_RGBA, P_ANIMATABLE, 0)
        .Default(Color(0.25f, 0.45f, 0.85f));
    block.AddParam(EnvGradientMap::kHorizonColor, "horizonColor", TYPE_RGBA, P_ANIMATABLE, 0)
        .Default(Color(0.85f, 0.9f, 1.0f));
    block.AddParam(EnvGradientMap::kBottomColor, "bottomColor", TYPE_RGBA, P_ANIMATABLE, 0)
        .Default(Color(0.3f, 0.28f, 0.25f));
  }
};

// The descriptor and parameter block are built on first use, so they exist before the constructor
// asks for the descriptor.
Statics& TheStatics() {
  static Statics s;
  return s;
}

}  // namespace

ClassDesc2* GetEnvGradientMapDesc() {
  return &TheStatics().desc;
}

EnvGradientMap::EnvGradientMap() : HostTexmap(GetEnvGradientMapDesc(), false) {
  CacheDefaults();
}

EnvGradientMap::~EnvGradientMap() = default;

void EnvGradientMap::ReadParams(TimeValue t, Interval& valid) {
  if (IParamBlock2* pb = GetParamBlock()) {
    pb->GetValue(kTopColor, t, top_, valid);
    pb->GetValue(kHorizonColor, t, horizon_, valid);
    pb->GetValue(kBottomColor, t, bottom_, valid);
  }
}

Color EnvGradientMap::ColorInDirection(const Point3& dir) const {
  const float len = Length(dir);
  // The negated test also catches NaN, so a zero or broken direction sees the horizon instead of
  // producing NaN colour.
  if (!(len > 0.0f) || !std::isfinite(len)) return horizon_;
  // The elevation as a fraction of a right angle: 1 straight up, -1 straight down.
  const float e = std::clamp(std::asin(std::clamp(dir.z / len, -1.0f, 1.0f)) / 1.57079633f, -1.0f, 1.0f);
  // Example: dir (0,0,1) gives e = 1, pure top; dir (1,0,-1) gives asin(-0.707)/1.5708 = -0.5,
  // half horizon and half bottom.
  return e >= 0.0f ? horizon_ * (1.0f - e) + top_ * e : horizon_ * (1.0f + e) + bottom_ * -e;
}

AColor EnvGradientMap::EvalColor(ShadeContext& sc) {
  return AColor(ColorInDirection(sc.VectorTo(sc.V(), REF_WORLD)), 1.0f);
}

float EnvGradientMap::EvalMono(ShadeContext& sc) {
  return EvalColor(sc).Intens();
}
