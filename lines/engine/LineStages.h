#pragma once
// LineStages: the work that the line renderer's three stages hand on. The renderer decides the order of things,
// what lives how long, the locks, and what happens on failure and abort; the stages below do the finding, welding
// and painting:
//   Extract  -> ExtractObjectEdges, then (unless aborted) ExtractIntersectionEdges, which append segments to the
//               draw brushes of the renderer's line-set records;
//   Weld     -> WeldDrawBrush, once per draw brush that holds segments (hidden side first);
//   Draw     -> BeginDraw makes the raster work of one Draw call (brush canvas, fragment buffer, tile cache, lattice
//               noise); per side BeginList, DrawBrush per draw brush, then Composite into the bitmap.
// Everything here runs under the renderer's lock. A pass that cannot go on (no memory for a page, a failed
// sub-step) calls FailLineStage, which throws the value the calling stage catches; the stage then drops all line
// data it built.
//
// The engine's own stages are the defaults. Extraction finds object edges (ObjectEdges) and intersection edges
// (IntersectionEdges), welding joins them into strokes (Kvo3DrawBrush::Weld) and painting draws the strokes with
// their brushes (Kvo3DrawBrush::Draw) on a brush canvas whose layers a fragment buffer composites into the bitmap.
// Tests install stages of their own to drive and watch the renderer.

#include <cstdint>
#include <memory>

#include "host/sdk/Interval.h"
#include "host/sdk/Point.h"

class Bitmap;
class CheckAbortCallback;
class InstanceLinesetInfos;
class Kvo3DrawBrush;
class LineRasterWorkspace;
class LineRenderer;
class PartialRenderParamInstance;
class RenderGlobalContext;
class UVWInstance;
struct LineRenderOptions;

// What one extraction pass works with.
struct LineExtractionPass {
  LineRenderer* renderer = nullptr;
  RenderGlobalContext* context = nullptr;  // the line scene is set up for it
  TimeValue t = 0;
  const InstanceLinesetInfos* infos = nullptr;
  UVWInstance* uvwInstances = nullptr;                 // one per render instance
  PartialRenderParamInstance* overrides = nullptr;     // one per render instance
  int instanceCount = 0;
  float outsideLength = 0.0f;  // pixels around the image in which edges are still found
  CheckAbortCallback* abort = nullptr;
  const LineRenderOptions* options = nullptr;
};

// What the raster work of one Draw call is made for.
struct LineDrawSetup {
  Bitmap* bitmap = nullptr;  // null when the options' vector sink takes the paths
  int overSampling = 1;
  float antiAliasSize = 1.0f;
  int sceneWidth = 0;  // the image of the line scene's last set-up
  int sceneHeight = 0;
  Point2 noiseOrigin;        // lattice noise origin: the middle of that image
  float noiseCellSize = 1.0f;  // lattice noise cell: max(width, height) / 24, at least 1
  const LineRenderOptions* options = nullptr;
  // The raster buffers the caller keeps from one draw to the next (null: the draw makes its own).
  LineRasterWorkspace* workspace = nullptr;
};

// What drawing one draw brush works with.
struct LineDrawCall {
  UVWInstance* uvwInstances = nullptr;
  PartialRenderParamInstance* overrides = nullptr;  // refreshed for t
  int instanceCount = 0;
  std::uint16_t seed = 0;  // the draw brush's line set's drawing seed
  float noiseCellSize = 1.0f;
  TimeValue t = 0;
  const LineRenderOptions* options = nullptr;  // the call's own copy, size scale applied
  CheckAbortCallback* abort = nullptr;
};

// The raster work of one Draw call, destroyed when the call ends.
class LineDrawPass {
 public:
  virtual ~LineDrawPass();
  // A side begins: the fragment buffer's layers and pixel lists are emptied.
  virtual void BeginList();
  virtual void DrawBrush(Kvo3DrawBrush& brush, const LineDrawCall& call);
  // The side's fragments are composited into bitmap.
  virtual void Composite(Bitmap& bitmap);
};

class LineStages {
 public:
  virtual ~LineStages();

  virtual void ExtractObjectEdges(const LineExtractionPass& pass);
  virtual void ExtractIntersectionEdges(const LineExtractionPass& pass);
  // Joins the draw brush's segments into strokes (scale: the resolution factor for relative sizes, else 1).
  virtual void WeldDrawBrush(Kvo3DrawBrush& brush, TimeValue t, CheckAbortCallback* abort, float scale);
  // The raster work for one Draw call; null when its buffers or the tile cache cannot be had.
  virtual std::unique_ptr<LineDrawPass> BeginDraw(const LineDrawSetup& setup);

  // The installed stages, else the engine's own.
  static LineStages& Get();
  // Installs stages (null goes back to the engine's own). They are not copied: they must outlive their
  // installation.
  static void Install(LineStages* stages);
};

// Ends the running stage as failed (throws the value the stages catch).
[[noreturn]] void FailLineStage();
// The value FailLineStage throws.
inline constexpr int kLineStageFailure = 1;
