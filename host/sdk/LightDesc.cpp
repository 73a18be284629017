/*
 * Default light bodies: no point is lit, no interface is offered and no command is known.
 */
#include "host/sdk/LightDesc.h"

LightDesc::~LightDesc() = default;

BOOL LightDesc::Illuminate(ShadeContext&, Point3&, Color& color, Point3& l, float& dotNL, float& diffuseCoef) {
  // Every output is zeroed before returning FALSE, so callers never read stale values.
  color = Color();
  l = Point3(0.0f, 0.0f, 0.0f);
  dotNL = diffuseCoef = 0.0f;
  return FALSE;
}

BaseInterface* LightDesc::GetInterface(Interface_ID) { return nullptr; }

INT_PTR LightDesc::Execute(int, ULONG_PTR, ULONG_PTR, ULONG_PTR) { return 0; }

IIlluminationComponents::~IIlluminationComponents() = default;
