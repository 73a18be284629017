#include "lines/engine/LineStages.h"

#include "lines/InstalledLink.h"
#include "host/sdk/Bitmap.h"
#include "lines/engine/BrushCanvas.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/FragmentBuffer.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/LatticeNoise.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/ObjectEdges.h"

namespace {
constinit InstalledLink<LineStages> gStages;

// The engine's painting: one brush canvas and fragment buffer the size of the bitmap (none for a vector sink, which
// takes paths instead of pixels), a tile cache and the lattice noise, for one Draw call. Depths and brush maps go
// through the process's line scene, as set up for the frame whose lines are drawn.
class BrushDrawPass final : public LineDrawPass {
 public:
  bool Init(const LineDrawSetup& setup) {
    if (setup.bitmap) {
      const int w = setup.bitmap->Width(), h = setup.bitmap->Height();
      if (!canvas_.Allocate(w, h, setup.overSampling, setup.antiAliasSize) || !fragments_.Allocate(w, h)) return false;
      raster_ = true;
    }
    canvas_.SetLineScene(&TheLineScene());
    if (!tiles_.Init()) return false;
    noise_.SetOrigin(setup.noiseOrigin);
    return true;
  }
  void BeginList() override {
    if (raster_) fragments_.Reset();
  }
  void DrawBrush(Kvo3DrawBrush& brush, const LineDrawCall& call) override {
    static const LineRenderOptions kDefaults;
    const DrawInstances instances{call.uvwInstances, call.overrides, call.instanceCount};
    brush.Draw(canvas_, raster_ ? &fragments_ : nullptr, instances, call.seed, call.noiseCellSize, noise_, tiles_,
               call.t, call.options ? *call.options : kDefaults, call.abort);
  }
  void Composite(Bitmap& bitmap) override {
    if (raster_) fragments_.Composite(bitmap);
  }

 private:
  BrushCanvas canvas_;
  FragmentBuffer fragments_;
  BrushTileCache tiles_;
  LatticeNoise noise_;
  bool raster_ = false;
};

}  // namespace

LineDrawPass::~LineDrawPass() = default;
void LineDrawPass::BeginList() {}
void LineDrawPass::DrawBrush(Kvo3DrawBrush&, const LineDrawCall&) {}
void LineDrawPass::Composite(Bitmap&) {}

LineStages::~LineStages() = default;

void LineStages::ExtractObjectEdges(const LineExtractionPass& pass) {
  ::ExtractObjectEdges(pass);
}
// Intersection edges are not found yet.
void LineStages::ExtractIntersectionEdges(const LineExtractionPass&) {}

void LineStages::WeldDrawBrush(Kvo3DrawBrush& brush, TimeValue t, CheckAbortCallback* abort, float scale) {
  // A failed or aborted weld leaves the draw brush without strokes: drawing then draws nothing of it.
  brush.Weld(t, abort, scale, &TheLineScene().Workers());
}

std::unique_ptr<LineDrawPass> LineStages::BeginDraw(const LineDrawSetup& setup) {
  auto pass = std::make_unique<BrushDrawPass>();
  if (!pass->Init(setup)) return nullptr;
  return pass;
}

LineStages& LineStages::Get() {
  return gStages.Get();
}

void LineStages::Install(LineStages* stages) {
  gStages.Install(stages);
}

void FailLineStage() {
  throw kLineStageFailure;
}
