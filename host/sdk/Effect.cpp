#include "host/sdk/Effect.h"

SpecialFX::~SpecialFX() = default;
EffectParamDlg* SpecialFX::CreateParamDialog(IRendParams*) { return nullptr; }
BOOL SpecialFX::Active(TimeValue) {
  return active_;
}

CheckAbortCallback::~CheckAbortCallback() = default;

Effect::~Effect() = default;
SClass_ID Effect::SuperClassID() {
  return RENDER_EFFECT_CLASS_ID;
}
void Effect::Apply(TimeValue, Bitmap*, RenderGlobalContext*, CheckAbortCallback*) {}
