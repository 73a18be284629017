/*
 * Runs the two line passes over every active line effect and registers the frame-end one with the
 * host. Both gather the effects with ActiveLineEffects, set up the line scene for their context
 * and call ExtractAndWeld. The frame pass then draws each effect into every line render element
 * under a progress window, while the map pass draws straight into the given bitmap under
 * DummyCheckAbort. ConstructLineRendererStatics builds the notification object, which unregisters
 * itself when destroyed.
 */
#include "lines/engine/LinePasses.h"

#include <algorithm>
#include <vector>

#include "core/ClassIdentities.h"
#include "core/LibStatic.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Notify.h"
#include "host/sdk/RenderElement.h"
#include "host/sdk/RenderGlobalContext.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/LineBitmaps.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineElementLink.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"

namespace {

bool RenderAborted() {
  Interface* core = GetCOREInterface();
  return core && core->CheckForRenderAbort();
}

bool EffectsOn() {
  Interface* core = GetCOREInterface();
  return core && core->GetRendUseEffects();
}

// What both passes do before drawing: the scene set up for the context, every effect's lines extracted, the
// scene's per-object data freed, every effect welded.
void ExtractAndWeld(const std::vector<Kvo3Line*>& effects, RenderGlobalContext* context, TimeValue t,
                    CheckAbortCallback& abort, const LineRenderOptions* options) {
  // Every effect extracts before the scene's per-object data are cleared, since each extraction
  // reads the scene set up for this context; welding follows only once all have extracted.
  for (Kvo3Line* e : effects) e->GetRenderer()->Extract(e, t, context, &abort, options);
  TheLineScene().Clear();
  for (Kvo3Line* e : effects) e->GetRenderer()->Weld(t, &abort);
}

// The enabled line render elements of the context that have a bitmap, when the host has a frame bitmap.
std::vector<IRenderElement*> LineElementsOf(RenderGlobalContext* context) {
  std::vector<IRenderElement*> elements;
  Interface7* core = GetCOREInterface7();
  // Without a host frame bitmap no element is taken, so the frame pass then neither fills nor
  // draws any element.
  if (!core || !core->GetRenderBitmap()) return elements;
  LineElementLink& link = LineElementLink::Get();
  for (int i = 0; i < context->NumRenderElements(); ++i) {
    IRenderElement* e = context->GetRenderElement(i);
    // Elements without a bitmap are dropped here, so the passes can dereference GetRenderBitmap
    // for every element kept.
    if (e && link.IsEnabledLineElement(e) && e->GetRenderBitmap()) elements.push_back(e);
  }
  return elements;
}

void OnFrameEnd(void*, NotifyInfo* info) {
  // Other notification codes are ignored; callParam is read as the frame's render context only for
  // the frame-end code.
  if (info && info->intcode == NOTIFY_POST_RENDERFRAME)
    OnPostRenderFrame(static_cast<RenderGlobalContext*>(info->callParam));
}

// Registered for as long as the library is loaded.
struct FrameEndNotification {
  FrameEndNotification() { RegisterNotification(OnFrameEnd, nullptr, NOTIFY_POST_RENDERFRAME); }
  ~FrameEndNotification() { UnRegisterNotification(OnFrameEnd, nullptr, NOTIFY_POST_RENDERFRAME); }
};
constinit LibStatic<FrameEndNotification> theFrameEndNotification;

}  // namespace

std::vector<Kvo3Line*> ActiveLineEffects(TimeValue t) {
  std::vector<Kvo3Line*> effects;
  Interface* core = GetCOREInterface();
  if (!core) return effects;
  for (int i = 0; i < core->NumEffects(); ++i) {
    Effect* e = core->GetEffect(i);
    // Superclass and class ID are checked before dynamic_cast, so the cast only runs on effects of
    // the line class; one without a renderer is left out, since every pass calls through
    // GetRenderer.
    if (!e || e->SuperClassID() != RENDER_EFFECT_CLASS_ID || e->ClassID() != kKvo3LineClassID) continue;
    auto* line = dynamic_cast<Kvo3Line*>(e);
    if (line && line->Active(t) && line->GetRenderer()) effects.push_back(line);
  }
  return effects;
}

void ConstructLineRendererStatics() {
  theFrameEndNotification.Construct("line renderer frame-end notification");
}

float ResolutionSizeFactor(int width, int height) {
  // Example: 1920 x 1080 gives min(3, 2.25) = 2.25; a 0 x 0 image gives 0, which is raised to
  // 0.0001.
  const float factor = std::min(static_cast<float>(width) * 0.0015625f, static_cast<float>(height) * 0.0020833334f);
  return std::max(factor, 0.0001f);
}

float ResolutionSizeFactor() {
  int width = 0, height = 0;
  LineSceneImageSize(width, height);
  return ResolutionSizeFactor(width, height);
}

void LineSceneImageSize(int& width, int& height) {
  LineScene& scene = TheLineScene();
  width = scene.GetWidth();
  height = scene.GetHeight();
}

void OnPostRenderFrame(RenderGlobalContext* context) {
  // Material-editor renders and aborted renders draw nothing, and no element is touched.
  if (!context || context->inMtlEditor || RenderAborted()) return;
  const TimeValue t = context->time;
  const std::vector<IRenderElement*> elements = LineElementsOf(context);
  if (!EffectsOn()) return;
  const std::vector<Kvo3Line*> effects = ActiveLineEffects(t);
  LineElementLink& link = LineElementLink::Get();
  if (effects.empty()) {
    // With no active effect each element's bitmap is still filled with that element's background
    // colour.
    for (IRenderElement* e : elements) FillElementBitmap(*e->GetRenderBitmap(), link.GetBackgroundColor(e, t));
    return;
  }

  TheLineScene().Setup(context, t, 0);
  // The progress window lives until the function returns, so extraction, welding and drawing all
  // report to it, and its Cancel works through all three.
  LineCheckAbortCallback progress;
  ExtractAndWeld(effects, context, t, progress, nullptr);

  Bitmap* frame = GetCOREInterface7()->GetRenderBitmap();
  for (IRenderElement* e : elements) {
    Bitmap* bm = e->GetRenderBitmap();
    // Each element starts as a copy of the frame with alpha cleared; the effects draw over it, and
    // the background colour goes under the lines last.
    if (frame) CopyFrameClearAlpha(*frame, *bm);
    for (Kvo3Line* effect : effects) {
      // Options are made fresh for each effect: GetOutputMask writes only the filters, and
      // sizeScale is multiplied below, so a reused value would compound the factor across effects.
      LineRenderOptions options;
      link.GetOutputMask(e, t, options);
      IParamBlock2* main = effect->GetParamBlock(0);
      // The factor is applied here and applyResolutionFactor stays 0, so Draw does not multiply it
      // a second time.
      if (main && main->GetInt(Kvo3Line::kLineSizeType, t) == 1) options.sizeScale *= ResolutionSizeFactor();
      effect->GetRenderer()->Draw(t, bm, &progress, &options);
    }
    if (frame) ApplyLineBackground(*frame, *bm, link.GetBackgroundColor(e, t));
  }
}

void RenderLinesIntoBitmap(Bitmap* bm, RenderGlobalContext* context, const LineRenderOptions* options) {
  if (!context || context->inMtlEditor || RenderAborted() || !EffectsOn()) return;
  const TimeValue t = context->time;
  const std::vector<Kvo3Line*> effects = ActiveLineEffects(t);
  if (effects.empty()) return;
  TheLineScene().Setup(context, t, 1);
  // No window is shown for map views; the caller's options go unchanged to extraction and drawing,
  // so its excluded instance, clip planes and mirror reach both.
  DummyCheckAbort abort;
  ExtractAndWeld(effects, context, t, abort, options);
  for (Kvo3Line* e : effects) e->GetRenderer()->Draw(t, bm, &abort, options);
}
