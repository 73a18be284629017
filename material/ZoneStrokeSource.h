#pragma once
// ZoneStrokeSource: how a stroke texture of this plug-in paints inside a gradation zone. A zone composites each of
// its strokes over the zone colour; a stroke that publishes this interface (the plug-in's hatching texture) gives
// its colour, its alpha and its own blend mode for the zone's frame step and stroke scale. Any other texture map is
// evaluated as a plain map (its colour and alpha, laid on with the Normal mode).

#include "host/sdk/Color.h"

class ShadeContext;

// One stroke at one sample.
struct ZoneStrokeSample {
  Color color;
  float alpha = 0.0f;  // fraction, already multiplied by the stroke's own alpha
  int blend = 0;       // blend-mode list position 0..15
};

class ZoneStrokeSource {
 public:
  virtual ~ZoneStrokeSource();

  // The stroke at sc. frameStep: the frame step of animated strokes; strokeScale: 100 / the material's stroke scale.
  // Runs on render threads, several at once; writes nothing but sc's map cache, where it may keep its colour under
  // its own map for the other outputs of the same sample (the zone drops it after the sample).
  virtual ZoneStrokeSample EvalForZone(ShadeContext& sc, int frameStep, float strokeScale) = 0;
};
