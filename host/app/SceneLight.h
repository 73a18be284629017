#pragma once
// The host's lights, by internal name:
//   "OmniLight"        from a point, in every direction;
//   "SpotLight"        from a point, in a cone along its node's -Z axis: full light inside the hotspot cone, a
//                      smooth fade (smoothstep of the angle) out to the falloff cone, nothing beyond it;
//   "DirectionalLight" parallel rays along its node's -Z axis;
//   "AmbientLight"     lights every point evenly, from no direction and without shadows.
// Each has color (default white), intensity (a multiplier, default 1), on (default true), affectDiffuse and
// affectSpecular (default true) and castShadows (default false). Spot lights have hotspot and falloff (full cone
// angles, default 45 and 50 degrees; the falloff is kept between 0.1 and 179 degrees and the hotspot within it);
// omni and spot lights have shadowRadius (default 0): the radius of the light's body, above 0 for soft shadows.
// Light does not weaken with distance.

#include "host/app/BlockObject.h"
#include "host/app/ClassDirectory.h"
#include "host/sdk/Object.h"

class SceneLight : public BlockObject<LightObject> {
 public:
  enum : ParamID {
    kColor = 0,
    kIntensity = 1,
    kOn = 2,
    kAffectDiffuse = 3,
    kAffectSpecular = 4,
    kCastShadows = 5,
    kHotspot = 6,
    kFalloff = 7,
    kShadowRadius = 8,
  };

  SceneLight(HostObjectDesc* desc, LightState::Type type, BOOL loading);
  ~SceneLight() override;

  void EvalLightState(TimeValue t, Interval& valid, LightState& ls) override;

 private:
  LightState::Type type_;
};

void RegisterLightClasses(ClassDirectory& directory);
