#pragma once
// One sample shaded on its own, the way the renderer shades the first surface of a camera ray, with a record of
// what the material asked the lights. For tests and diagnostics: the answers of shading can be checked on real
// geometry without rendering an image.

#include <vector>

#include "host/app/RayScene.h"
#include "host/app/RenderFrame.h"
#include "host/sdk/ShadeContext.h"

class Mtl;

// One question a material asked a light during the sample.
struct LightCall {
  int light = -1;           // the light's index in the context (sc.Light(i))
  bool components = false;  // asked through IIlluminationComponents rather than Illuminate
  bool reached = false;     // the answer: the light reaches the point
  Point3 n;                 // the normal it was asked with
  Color color;              // Illuminate's colour; for components, shadowedDirect
  Color unshadowed;         // for components, unshadowedDirect; else the colour
  Point3 l;
  float dotNL = 0.0f;
  float diffuseCoef = 0.0f;
};

struct SampleOverrides {
  Mtl* mtl = nullptr;  // shade with this material instead of the hit's (null: the hit's)
  int shadow = -1;     // the context's `shadow`: -1 as the frame says, 0 off, 1 on
};

struct SampleRecord {
  RayHit hit;  // hit.Hit() false: the ray met nothing and nothing was shaded
  ShadeOutput out;
  Point3 p;       // the point, the view's camera space
  Point3 normal;  // the shading normal after the material shaded (materials may replace it)
  std::vector<LightCall> lightCalls;  // in the order they were asked
};

// Shades the first surface that the camera ray through screen point pScreen of view (a view of frame) meets; the
// frame's update pass must have run. Returns record.hit.Hit().
bool ShadeOneSample(const RenderFrame& frame, const RenderView& view, const Point2& pScreen,
                    const SampleOverrides& overrides, SampleRecord& record);
