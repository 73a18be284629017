#pragma once
// Kvo3DrawBrushForPreview: the draw brush behind a brush detail's sample-stroke preview. It draws a fixed wave with
// the line renderer's own welding, stamping and canvas, so the preview shows exactly what a render would draw with
// the detail (without a brush: no colour, size 10, full alpha), as an 8-bit coverage image.
//
// The wave and the canvas are built once per size; drawing again at the same size reuses them.
//
// User-interface thread only (the preview that owns it calls it under its own lock or from its paint).

#include <cstdint>
#include <vector>

#include "host/sdk/Interval.h"
#include "lines/engine/BrushCanvas.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/FragmentBuffer.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/LatticeNoise.h"

class Kvo3BrushDetail;

class Kvo3DrawBrushForPreview : public Kvo3DrawBrush {
 public:
  // The wave has this many segments, the sixteenth part of the curve left out so the stroke ends short of the
  // right edge: x runs from 0.1 w to 0.85 w.
  static constexpr int kWaveSegments = 15;

  Kvo3DrawBrushForPreview() = default;
  ~Kvo3DrawBrushForPreview() override;

  // Draws the sample stroke of detail at t into a w x h coverage image (Coverage). False on any failure (no detail,
  // a size below 1, memory), with the image left empty.
  bool Render(Kvo3BrushDetail* detail, TimeValue t, int w, int h);
  void Clear() override;

  // w x h bytes, row by row, 0 no coverage to 255 full; empty before the first successful Render.
  const std::vector<std::uint8_t>& Coverage() const { return coverage_; }

  // The wave point at a (0..1) in a w x h image: x = (0.8 a + 0.1) w, y = (0.5 - 0.3 sin(7.539823 a)) h.
  static Point2 WavePoint(float a, int w, int h);

 private:
  std::vector<std::uint8_t> coverage_;
  BrushCanvas canvas_;
  FragmentBuffer fragments_;
  LatticeNoise noise_;
  BrushTileCache tiles_;
  int width_ = 0;
  int height_ = 0;
};
