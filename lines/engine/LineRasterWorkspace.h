#pragma once
// LineRasterWorkspace: the buffers the engine's painting draws with (brush canvas, fragment buffer, tile cache,
// lattice noise). A line renderer keeps one from draw to draw, so that a draw allocates only when the image's size,
// the oversampling or the anti-alias size changes; the buffers are emptied before every draw, and the tile cache
// forgets its tiles, so a draw gives what it would give with buffers of its own.

#include "lines/engine/BrushCanvas.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/FragmentBuffer.h"
#include "lines/engine/LatticeNoise.h"

class Bitmap;

class LineRasterWorkspace {
 public:
  // Readies the buffers for one draw into bitmap (null for a vector sink: no canvas or fragment buffer is needed).
  // False when memory fails (the raster buffers are then freed).
  bool Prepare(const Bitmap* bitmap, int overSampling, float antiAliasSize);

  BrushCanvas canvas;
  FragmentBuffer fragments;
  BrushTileCache tiles;
  LatticeNoise noise;

 private:
  // What canvas and fragments are sized for; width 0 when they are not.
  int width_ = 0;
  int height_ = 0;
  int overSampling_ = 0;
  float antiAliasSize_ = 0.0f;
};
