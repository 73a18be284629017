#include "host/sdk/ShadeContext.h"

#include <algorithm>
#include <cmath>

#include "host/sdk/Texmap.h"

void ShadeOutput::Reset(int n) {
  flags = 0;
  c = Color();
  t = Color();
  ior = 1.0f;
  gbufId = 0;
  if (n >= 0) nElements = n < N_MAX_RENDER_ELEMENTS ? n : N_MAX_RENDER_ELEMENTS;
  const int used = std::clamp(nElements, 0, N_MAX_RENDER_ELEMENTS);
  for (int j = 0; j < used; ++j) elementVals[j] = AColor(0.0f, 0.0f, 0.0f, 0.0f);
}

ShadeOutput& ShadeOutput::operator=(const ShadeOutput& from) {
  if (this == &from) return *this;
  flags = from.flags;
  c = from.c;
  t = from.t;
  ior = from.ior;
  gbufId = from.gbufId;
  nElements = from.nElements;
  const int used = std::clamp(from.nElements, 0, N_MAX_RENDER_ELEMENTS);
  for (int j = 0; j < used; ++j) elementVals[j] = from.elementVals[j];
  return *this;
}

ShadeContext::~ShadeContext() = default;

Point3 ShadeContext::ReflectVector() {
  const Point3 v = V();
  const Point3 n = Normal();
  return v - n * (2.0f * DotProd(n, v));
}

Point3 ShadeContext::RefractVector(float ior) {
  // Snell's law from the view direction; a ray that cannot leave (total internal reflection) reflects.
  const Point3 v = V();
  Point3 n = Normal();
  float cosi = -DotProd(n, v);
  float eta = backFace ? ior : 1.0f / ior;
  const float k = 1.0f - eta * eta * (1.0f - cosi * cosi);
  if (k < 0.0f) return ReflectVector();
  return v * eta + n * (eta * cosi - std::sqrt(k));
}

Point3 ShadeContext::PObjRelBox() {
  const Box3 box = ObjectBox();
  const Point3 p = PObj();
  Point3 r;
  for (int i = 0; i < 3; ++i) {
    const float w = box.pmax[i] - box.pmin[i];
    r[i] = w != 0.0f ? (p[i] - box.pmin[i]) * 2.0f / w - 1.0f : 0.0f;
  }
  return r;
}

BOOL ShadeContext::GetCache(Texmap*, AColor&) { return FALSE; }
BOOL ShadeContext::GetCache(Texmap*, float&) { return FALSE; }
BOOL ShadeContext::GetCache(Texmap*, Point3&) { return FALSE; }
void ShadeContext::PutCache(Texmap*, const AColor&) {}
void ShadeContext::PutCache(Texmap*, float) {}
void ShadeContext::PutCache(Texmap*, const Point3&) {}
void ShadeContext::TossCache(Texmap*) {}

AColor ShadeContext::EvalEnvironMap(Texmap* map, Point3 dir) {
  if (!map) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
  // The map sees this sample with dir as its view. Its cached value for the sample (if any) belongs to the real
  // view, so it is neither read here nor left behind by this evaluation.
  const Point3 view = V();
  TossCache(map);
  SetView(Normalize(dir));
  const AColor c = map->EvalColor(*this);
  SetView(view);
  TossCache(map);
  return c;
}

IRenderElement* ShadeContext::GetRenderElement(int) { return nullptr; }

BaseInterface* ShadeContext::GetInterface(Interface_ID) { return nullptr; }
