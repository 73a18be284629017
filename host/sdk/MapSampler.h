#pragma once
// MapSampler: what a texture map gives its coordinates generator to look its colour up with. The generator turns
// the shading point into map coordinates (u, v) — tiled, mirrored or clamped as its settings say — and asks the
// sampler for the value there. The shade context is the caller's own, passed on unchanged, so a material that
// wraps a context (to carry values of its own) gets its wrapper back in the sampler.
//
// du and dv are the map-coordinate footprint of one pixel (after blur), for filtering; 0 asks for a point sample.

#include "host/sdk/Color.h"

class ShadeContext;

class MapSampler {
 public:
  virtual ~MapSampler();

  // The premultiplied colour at (u, v): a point sample, and one filtered over the footprint du x dv.
  virtual AColor Sample(ShadeContext& sc, float u, float v) = 0;
  virtual AColor SampleFilter(ShadeContext& sc, float u, float v, float du, float dv) = 0;

  // Told before each sample: the whole tiles the generator removed from the coordinates on a wrapped axis (the
  // sample's unwrapped coordinate is u + iu); 0 on a mirrored or clamped axis. A sampler that keeps the value
  // lives no longer than one evaluation (on the caller's stack), since evaluations run on several threads.
  virtual void SetTileNumbers(int iu, int iv);

  // The mono value: by default the intensity (mean of r, g, b) of Sample or SampleFilter.
  virtual float SampleMono(ShadeContext& sc, float u, float v);
  virtual float SampleMonoFilter(ShadeContext& sc, float u, float v, float du, float dv);
};
