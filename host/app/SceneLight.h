#pragma once
// The host's lights: "OmniLight" (from a point, in every direction) and "DirectionalLight" (parallel rays along
// its node's -Z axis), each with color (default white), intensity (a multiplier, default 1) and on (default true).

#include "host/app/BlockObject.h"
#include "host/app/ClassDirectory.h"
#include "host/sdk/Object.h"

class SceneLight : public BlockObject<LightObject> {
 public:
  enum : ParamID { kColor = 0, kIntensity = 1, kOn = 2 };

  SceneLight(HostObjectDesc* desc, LightState::Type type, BOOL loading);
  ~SceneLight() override;

  void EvalLightState(TimeValue t, Interval& valid, LightState& ls) override;

 private:
  LightState::Type type_;
};

void RegisterLightClasses(ClassDirectory& directory);
