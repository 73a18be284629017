#pragma once
// Atmospherics: effects of the space between the eye and a surface (fog, haze). The renderer applies the scene's
// atmosphere to each sample after its material shaded it; a material that composes its own background (a
// hidden-face mode) may apply it itself.

#include "host/sdk/Color.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Point.h"

class ShadeContext;

class Atmospheric : public SpecialFX {
 public:
  ~Atmospheric() override;
  SClass_ID SuperClassID() override;

  // Prepares the atmosphere for time t before a frame is shaded; narrows valid.
  virtual void Update(TimeValue t, Interval& valid);
  // Applies the atmosphere along the segment from p0 to p1 (camera space) to what is seen at its far end: color
  // is that colour, trans what shows through it; both are changed in place. isBG: the segment ends in the
  // background, not on a surface.
  virtual void Shade(ShadeContext& sc, const Point3& p0, const Point3& p1, Color& color, Color& trans,
                     BOOL isBG = FALSE) = 0;
};
