/*
 * Defines four light classes that share the SceneLight type. Each descriptor builds the parameter
 * block its type uses, along with a factory that passes that type to the constructor.
 * EvalLightState turns the block's values at a time into a LightState, keeping spot cones and the
 * shadow radius in range. RegisterLightClasses makes the four descriptors once and registers them.
 */
#include "host/app/SceneLight.h"

#include <algorithm>
#include <cmath>

namespace {

// Angle parameters are given their defaults and clamped in radians, so degree figures are
// multiplied by this.
constexpr float kDegToRad = 0.017453292519943f;

// Any type not listed, kOmni included, is named "OmniLight".
const char* LightName(LightState::Type type) {
  switch (type) {
    case LightState::kDirectional:
      return "DirectionalLight";
    case LightState::kSpot:
      return "SpotLight";
    case LightState::kAmbient:
      return "AmbientLight";
    default:
      return "OmniLight";
  }
}

class LightClassDesc : public HostObjectDesc {
 public:
  // The class id's second part is the type plus one, so each light type gets its own id under the
  // same first part.
  explicit LightClassDesc(LightState::Type type)
      : HostObjectDesc(LightName(type), LIGHT_CLASS_ID, Class_ID(0x4B48504C, static_cast<unsigned>(type) + 1),
                       MakerFor(type)) {
    Block().AddParam(SceneLight::kColor, "color", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1.0f, 1.0f, 1.0f));
    Block().AddParam(SceneLight::kIntensity, "intensity", TYPE_FLOAT, P_ANIMATABLE, 0).Default(1.0f);
    Block().AddParam(SceneLight::kOn, "on", TYPE_BOOL, 0, 0).Default(true);
    Block().AddParam(SceneLight::kAffectDiffuse, "affectDiffuse", TYPE_BOOL, 0, 0).Default(true);
    Block().AddParam(SceneLight::kAffectSpecular, "affectSpecular", TYPE_BOOL, 0, 0).Default(true);
    // Ambient lights stop after the five shared parameters, so their block has no castShadows,
    // cones or shadowRadius.
    if (type == LightState::kAmbient) return;
    Block().AddParam(SceneLight::kCastShadows, "castShadows", TYPE_BOOL, 0, 0).Default(false);
    if (type == LightState::kSpot) {
      Block().AddParam(SceneLight::kHotspot, "hotspot", TYPE_ANGLE, P_ANIMATABLE, 0).Default(45.0f * kDegToRad);
      Block().AddParam(SceneLight::kFalloff, "falloff", TYPE_ANGLE, P_ANIMATABLE, 0).Default(50.0f * kDegToRad);
    }
    // Only omni and spot lights get shadowRadius; only spot lights get hotspot and falloff.
    if (type != LightState::kDirectional)
      Block().AddParam(SceneLight::kShadowRadius, "shadowRadius", TYPE_WORLD, P_ANIMATABLE, 0).Default(0.0f);
  }

 private:
  // One captureless lambda per type, because a factory receives only the descriptor and the
  // loading flag. An unlisted type makes omni lights, matching LightName.
  static Factory MakerFor(LightState::Type type) {
    switch (type) {
      case LightState::kDirectional:
        return [](HostObjectDesc* d, BOOL loading) -> ReferenceTarget* {
          return new SceneLight(d, LightState::kDirectional, loading);
        };
      case LightState::kSpot:
        return [](HostObjectDesc* d, BOOL loading) -> ReferenceTarget* {
          return new SceneLight(d, LightState::kSpot, loading);
        };
      case LightState::kAmbient:
        return [](HostObjectDesc* d, BOOL loading) -> ReferenceTarget* {
          return new SceneLight(d, LightState::kAmbient, loading);
        };
      default:
        return [](HostObjectDesc* d, BOOL loading) -> ReferenceTarget* {
          return new SceneLight(d, LightState::kOmni, loading);
        };
    }
  }
};

}  // namespace

SceneLight::SceneLight(HostObjectDesc* desc, LightState::Type type, BOOL loading)
    : BlockObject<LightObject>(desc, loading), type_(type) {}

SceneLight::~SceneLight() = default;

void SceneLight::EvalLightState(TimeValue t, Interval& valid, LightState& ls) {
  // Starts from a default LightState, so an object without a block reports only its type, with
  // every other field at its default.
  ls = LightState();
  ls.type = type_;
  IParamBlock2* pb = Block();
  if (!pb) return;
  // Reads a boolean only when this light's block defines it; otherwise out keeps its LightState
  // default, as castShadows does for ambient lights.
  auto flag = [&](ParamID id, bool& out) {
    int v = out ? 1 : 0;
    if (pb->GetDesc()->GetParamDef(id)) pb->GetValue(id, t, v, valid);
    out = v != 0;
  };
  pb->GetValue(kColor, t, ls.color, valid);
  pb->GetValue(kIntensity, t, ls.intensity, valid);
  flag(kOn, ls.on);
  flag(kAffectDiffuse, ls.affectDiffuse);
  flag(kAffectSpecular, ls.affectSpecular);
  flag(kCastShadows, ls.castShadows);
  if (type_ == LightState::kSpot) {
    pb->GetValue(kHotspot, t, ls.hotspot, valid);
    pb->GetValue(kFalloff, t, ls.falloff, valid);
    // Keys may carry the cones anywhere: keep a cone that opens forwards, the hotspot inside the falloff.
    if (!std::isfinite(ls.falloff)) ls.falloff = 50.0f * kDegToRad;
    // A non-finite hotspot takes the falloff, so the cone has no fade zone.
    if (!std::isfinite(ls.hotspot)) ls.hotspot = ls.falloff;
    // For example, a falloff of 200 degrees becomes 179, and a hotspot of 60 under a falloff of 50
    // becomes 50.
    ls.falloff = std::clamp(ls.falloff, 0.1f * kDegToRad, 179.0f * kDegToRad);
    ls.hotspot = std::clamp(ls.hotspot, 0.0f, ls.falloff);
  }
  if (type_ == LightState::kOmni || type_ == LightState::kSpot) {
    pb->GetValue(kShadowRadius, t, ls.shadowRadius, valid);
    // The negated comparison also catches NaN, and infinity is caught separately; both leave a
    // radius of 0.
    if (!(ls.shadowRadius > 0.0f) || !std::isfinite(ls.shadowRadius)) ls.shadowRadius = 0.0f;
  }
}

void RegisterLightClasses(ClassDirectory& directory) {
  static LightClassDesc omni(LightState::kOmni);
  static LightClassDesc directional(LightState::kDirectional);
  static LightClassDesc spot(LightState::kSpot);
  static LightClassDesc ambient(LightState::kAmbient);
  directory.Register(&omni);
  directory.Register(&directional);
  directory.Register(&spot);
  directory.Register(&ambient);
}
