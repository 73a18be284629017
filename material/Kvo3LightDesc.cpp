/*
 * Wraps a scene light in a scale factor. Wrap stores the light and the factor and takes over its
 * flags. Illuminate and the component interface route every colour through the factor. Other calls
 * go straight to the wrapped light, or give a neutral answer when none is set. ScaledComponents
 * reads its owner's light and factor at each call, so a new Wrap takes effect without rebuilding
 * it.
 */
#include "material/Kvo3LightDesc.h"


void Kvo3LightDesc::Wrap(LightDesc* light, float scale) {
  light_ = light;
  scale_ = scale;
  // With a null light the flags keep their earlier values, the constructor's defaults on a fresh
  // wrapper.
  if (!light) return;
  affectDiffuse = light->affectDiffuse;
  affectSpecular = light->affectSpecular;
  ambientOnly = light->ambientOnly;
  extra = light->extra;
}

BOOL Kvo3LightDesc::Illuminate(ShadeContext& sc, Point3& n, Color& color, Point3& l, float& dotNL, float& diffuseCoef) {
  // Without a light, the base class gives the answer.
  if (!light_) return LightDesc::Illuminate(sc, n, color, l, dotNL, diffuseCoef);
  const BOOL reached = light_->Illuminate(sc, n, color, l, dotNL, diffuseCoef);
  // The factor is applied whether or not the light reached the point: with scale 0.5, a colour of
  // (0.8, 0.6, 0.4) becomes (0.4, 0.3, 0.2).
  color *= scale_;
  return reached;
}

Point3 Kvo3LightDesc::LightPosition() {
  return light_ ? light_->LightPosition() : Point3(0.0f, 0.0f, 0.0f);
}

IIlluminationComponents* Kvo3LightDesc::WrappedComponents() const {
  return light_ ? dynamic_cast<IIlluminationComponents*>(light_->GetInterface(ILLUMINATION_COMPONENTS_INTERFACE_ID))
                : nullptr;
}

BaseInterface* Kvo3LightDesc::GetInterface(Interface_ID id) {
  if (!light_) return nullptr;
  // The wrapper's own components_ is handed out only when the wrapped light has a component
  // interface; callers then see the scaled colours instead of the raw ones.
  if (id == ILLUMINATION_COMPONENTS_INTERFACE_ID) return WrappedComponents() ? &components_ : nullptr;
  return light_->GetInterface(id);
}

INT_PTR Kvo3LightDesc::Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2, ULONG_PTR arg3) {
  return light_ ? light_->Execute(cmd, arg1, arg2, arg3) : 0;
}

// Drops the pointer only; the wrapper itself stays on its owner's stack.
void Kvo3LightDesc::DeleteThis() {
  light_ = nullptr;
}

bool Kvo3LightDesc::ScaledComponents::Illuminate(ShadeContext& sc, Point3& n, IlluminateComponents& result) {
  IIlluminationComponents* wrapped = owner_.WrappedComponents();
  if (!wrapped) return false;
  const bool reached = wrapped->Illuminate(sc, n, result);
  const float f = owner_.scale_;
  // All three colours of the result take the factor, so the plain Illuminate and the component
  // path give matching light.
  result.rawColor *= f;
  result.unshadowedDirect *= f;
  result.shadowedDirect *= f;
  return reached;
}
