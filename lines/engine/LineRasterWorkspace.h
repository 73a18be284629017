#pragma once
// LineRasterWorkspace: the buffers the engine's painting draws with (brush canvas, fragment buffer, tile cache,
// lattice noise). One workspace serves every line renderer of the process (RasterWorkspaceLease) and is kept from
// draw to draw, so that a draw allocates only when the image's size, the oversampling or the anti-alias size
// changes, and a scene of many line effects holds one set of buffers, not one per effect. The buffers are emptied
// before every draw, and the tile cache forgets its tiles, so a draw gives what it would give with buffers of its
// own.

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

// The process's workspace for one draw. Draws of the line effects follow one another, so they take turns with it;
// a draw that finds it taken (another thread drawing at the same time, or a draw within a draw) gets none and draws
// with buffers of its own. The lease gives the workspace back when it ends.
class RasterWorkspaceLease {
 public:
  RasterWorkspaceLease();
  ~RasterWorkspaceLease();
  RasterWorkspaceLease(const RasterWorkspaceLease&) = delete;
  RasterWorkspaceLease& operator=(const RasterWorkspaceLease&) = delete;

  // The shared workspace, or null when another draw holds it (or before the library's statics are built).
  LineRasterWorkspace* Get() const { return held_; }

 private:
  LineRasterWorkspace* held_ = nullptr;
};

// Builds the shared workspace (one step of the library's start-up); its buffers are allocated by the first draw.
void ConstructRasterWorkspaceStatics();
