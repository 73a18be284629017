#pragma once
// StrokeShadeContext: the shade context a gradation zone hands to a stroke texture's coordinates generator. It is
// the zone's context (every query is passed on to it) carrying the two values of the toon material that the
// stroke pattern needs: the frame step that re-seeds animated strokes and the stroke scale. The generator passes
// it through unchanged to the zone-road sampler, which reads the values and samples on the parent context.
// Built on the rendering thread's stack for one evaluation.

#include "material/Kvo3ForwardShadeContext.h"

class StrokeShadeContext : public Kvo3ForwardShadeContext {
 public:
  StrokeShadeContext(ShadeContext& parent, int frameStep, float scale);
  ~StrokeShadeContext() override;

  ShadeContext& Parent() const { return Wrapped(); }

  int frameStep;
  float scale;
};
