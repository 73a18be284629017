/*
 * Registers the "Fog" atmosphere class and implements it. Update copies color, near and far from
 * the parameter block at time t into members and narrows valid. Amount and Shade read only those
 * copies, so Update must run before Shade for changes in the block to take effect.
 */
#include "host/app/SceneFog.h"

#include <algorithm>
#include <cmath>

namespace {

class FogDesc : public HostObjectDesc {
 public:
  FogDesc()
      : HostObjectDesc("Fog", ATMOSPHERIC_CLASS_ID, Class_ID(0x4B484647, 1),
                       [](HostObjectDesc* d, BOOL loading) -> ReferenceTarget* { return new SceneFog(d, loading); }) {
    Block().AddParam(SceneFog::kColor, "color", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1.0f, 1.0f, 1.0f));
    Block().AddParam(SceneFog::kNear, "near", TYPE_WORLD, P_ANIMATABLE, 0).Default(0.0f);
    Block().AddParam(SceneFog::kFar, "far", TYPE_WORLD, P_ANIMATABLE, 0).Default(1000.0f);
  }
};

}  // namespace

SceneFog::SceneFog(HostObjectDesc* desc, BOOL loading) : BlockObject<Atmospheric>(desc, loading) {}

SceneFog::~SceneFog() = default;

void SceneFog::Update(TimeValue t, Interval& valid) {
  IParamBlock2* pb = Block();
  if (!pb) return;
  pb->GetValue(kColor, t, color_, valid);
  pb->GetValue(kNear, t, near_, valid);
  pb->GetValue(kFar, t, far_, valid);
}

float SceneFog::Amount(float depth) const {
  // With far not above near, or a NaN bound, the fog is a step: none before near, full from it on.
  // For example, near 5 and far 5 give 1 at depth 5.
  if (!(far_ > near_)) return depth >= near_ ? 1.0f : 0.0f;
  const float g = (depth - near_) / (far_ - near_);
  // A non-finite ratio, from an infinite depth or a range too wide for float, falls back to the
  // same step.
  return std::isfinite(g) ? std::clamp(g, 0.0f, 1.0f) : (depth >= near_ ? 1.0f : 0.0f);
}

void SceneFog::Shade(ShadeContext&, const Point3& p0, const Point3& p1, Color& color, Color& trans, BOOL isBG) {
  const float g0 = Amount(-p0.z);
  // The background counts as full fog at p1, so only the fog still missing at p0 lets it through.
  const float g1 = isBG ? 1.0f : Amount(-p1.z);
  // Seen through a segment that starts in full fog, nothing behind it shows.
  const float through = g0 < 1.0f ? std::clamp((1.0f - g1) / (1.0f - g0), 0.0f, 1.0f) : 0.0f;
  // Worked example: g0 0.2 and g1 0.6 give through = 0.4 / 0.8 = 0.5. Half of the colour and
  // transparency behind the segment passes, and the other half of the colour becomes fog colour.
  color = color * through + color_ * (1.0f - through);
  trans = trans * through;
}

void RegisterFogClass(ClassDirectory& directory) {
  // A function-local static, so the pointer the directory keeps stays valid for the rest of the
  // program.
  static FogDesc desc;
  directory.Register(&desc);
}
