#include "lines/engine/LineStages.h"

#include "lines/InstalledLink.h"
#include "host/sdk/Bitmap.h"
#include "lines/engine/IntersectionEdges.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineRasterWorkspace.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/ObjectEdges.h"

namespace {
constinit InstalledLink<LineStages> gStages;

// The engine's painting: a brush canvas and fragment buffer the size of the bitmap (none for a vector sink, which
// takes paths instead of pixels), a tile cache and the lattice noise, from the caller's workspace or its own, for
// one Draw call. Depths and brush maps go through the process's line scene, as set up for the frame whose lines are
// drawn.
class BrushDrawPass final : public LineDrawPass {
 public:
  ~BrushDrawPass() override {
    // The caller's workspace outlives this draw, the line scene's pool need not (SetThreads replaces it): the
    // workspace keeps no pointer to it.
    if (w_) {
      w_->canvas.DropWorkers();
      w_->fragments.SetWorkers(nullptr);
    }
  }
  bool Init(const LineDrawSetup& setup) {
    if (!setup.workspace) own_ = std::make_unique<LineRasterWorkspace>();
    w_ = setup.workspace ? setup.workspace : own_.get();
    // Strokes are worked out on the caller's thread; laying their marks, resolving layers and compositing share
    // the image's rows, and so does emptying a kept workspace's layers in Prepare: the threads are set first.
    w_->canvas.SetWorkers(&TheLineScene().Workers());
    w_->fragments.SetWorkers(&TheLineScene().Workers());
    if (!w_->Prepare(setup.bitmap, setup.overSampling, setup.antiAliasSize)) return false;
    raster_ = setup.bitmap != nullptr;
    w_->canvas.SetLineScene(&TheLineScene());
    w_->noise.SetOrigin(setup.noiseOrigin);
    return true;
  }
  void BeginList() override {
    if (raster_) w_->fragments.Reset();
  }
  void DrawBrush(Kvo3DrawBrush& brush, const LineDrawCall& call) override {
    static const LineRenderOptions kDefaults;
    const DrawInstances instances{call.uvwInstances, call.overrides, call.instanceCount};
    brush.Draw(w_->canvas, raster_ ? &w_->fragments : nullptr, instances, call.seed, call.noiseCellSize, w_->noise,
               w_->tiles, call.t, call.options ? *call.options : kDefaults, call.abort);
  }
  void Composite(Bitmap& bitmap) override {
    if (raster_) w_->fragments.Composite(bitmap);
  }

 private:
  std::unique_ptr<LineRasterWorkspace> own_;
  LineRasterWorkspace* w_ = nullptr;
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
void LineStages::ExtractIntersectionEdges(const LineExtractionPass& pass) {
  ::ExtractIntersectionEdges(pass);
}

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
