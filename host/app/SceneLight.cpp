#include "host/app/SceneLight.h"

namespace {

class LightClassDesc : public HostObjectDesc {
 public:
  explicit LightClassDesc(LightState::Type type)
      : HostObjectDesc(type == LightState::kDirectional ? "DirectionalLight" : "OmniLight", LIGHT_CLASS_ID,
                       Class_ID(0x4B48504C, static_cast<unsigned>(type) + 1),
                       type == LightState::kDirectional ? &MakeDirectional : &MakeOmni) {
    Block().AddParam(SceneLight::kColor, "color", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1.0f, 1.0f, 1.0f));
    Block().AddParam(SceneLight::kIntensity, "intensity", TYPE_FLOAT, P_ANIMATABLE, 0).Default(1.0f);
    Block().AddParam(SceneLight::kOn, "on", TYPE_BOOL, 0, 0).Default(true);
  }

 private:
  static ReferenceTarget* MakeOmni(HostObjectDesc* d, BOOL loading) {
    return new SceneLight(d, LightState::kOmni, loading);
  }
  static ReferenceTarget* MakeDirectional(HostObjectDesc* d, BOOL loading) {
    return new SceneLight(d, LightState::kDirectional, loading);
  }
};

}  // namespace

SceneLight::SceneLight(HostObjectDesc* desc, LightState::Type type, BOOL loading)
    : BlockObject<LightObject>(desc, loading), type_(type) {}

SceneLight::~SceneLight() = default;

void SceneLight::EvalLightState(TimeValue t, Interval& valid, LightState& ls) {
  ls = LightState();
  ls.type = type_;
  IParamBlock2* pb = Block();
  if (!pb) return;
  int on = 1;
  pb->GetValue(kColor, t, ls.color, valid);
  pb->GetValue(kIntensity, t, ls.intensity, valid);
  pb->GetValue(kOn, t, on, valid);
  ls.on = on != 0;
}

void RegisterLightClasses(ClassDirectory& directory) {
  static LightClassDesc omni(LightState::kOmni);
  static LightClassDesc directional(LightState::kDirectional);
  directory.Register(&omni);
  directory.Register(&directional);
}
