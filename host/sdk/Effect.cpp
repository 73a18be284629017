#include "host/sdk/Effect.h"

SpecialFX::~SpecialFX() = default;
BOOL SpecialFX::Active(TimeValue) {
  return active_;
}

Effect::~Effect() = default;
SClass_ID Effect::SuperClassID() {
  return RENDER_EFFECT_CLASS_ID;
}
