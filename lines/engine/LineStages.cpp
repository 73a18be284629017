#include "lines/engine/LineStages.h"

#include "lines/InstalledLink.h"
#include "lines/engine/IntersectionEdges.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/ObjectEdges.h"

namespace {
constinit InstalledLink<LineStages> gStages;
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
  brush.Weld(t, abort, scale);
}

std::unique_ptr<LineDrawPass> LineStages::BeginDraw(const LineDrawSetup&) {
  return std::make_unique<LineDrawPass>();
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
