/*
 * Holds one line effect's extracted lines between the pipeline's three calls. Extract builds the
 * line-set records and the per-instance UVW and override data, then runs the object-edge and
 * intersection stages; Weld and Draw walk the draw brushes that those records hold. A lock guards
 * this data. The data are cleared at every frame start outside the material editor, and whenever
 * an extraction fails or finds no draw brush, so that Weld and Draw then answer 0. Drawing borrows
 * the shared raster workspace when it is free and composites hidden lines before visible ones.
 */
#include "lines/engine/LineRenderer.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/Settings.h"
#include "core/util/CritSectLock.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/Effect.h"
#include "host/sdk/RenderGlobalContext.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/InstanceLinesetInfo.h"
#include "lines/engine/LinePasses.h"
#include "lines/engine/LineRasterWorkspace.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineStages.h"
#include "lines/engine/LineVectorSink.h"
#include "resources/resource.h"

namespace {

bool Aborted(CheckAbortCallback* abort) {
  return abort && abort->Check();
}

// "[Korvo 3] <what> (<n>/<total>)" as the progress window's title.
void SetProgressTitle(CheckAbortCallback* abort, UINT what, int n, int total) {
  if (!abort) return;
  const CStr text = LoadResText(what);
  char title[320];
  // A text longer than the buffer is cut short by snprintf.
  std::snprintf(title, sizeof(title), "[Korvo 3] %s (%d/%d)", text.data(), n, total);
  abort->SetTitle(title);
}

}  // namespace

std::uint16_t LinesetDrawSeed(Kvo3Line* effect, int index, TimeValue t) {
  // Computed in 64 bits so 1000 * index cannot overflow. Example: seed 5 at index 2 gives 2005;
  // seed 70000 at index 0 keeps its low 16 bits, 4464. A null effect counts as seed 0.
  const std::int64_t seed = static_cast<std::int64_t>(effect ? effect->GetLinesetSeed(index, t) : 0) + 1000LL * index;
  return static_cast<std::uint16_t>(seed & 0xFFFF);
}

LineRenderer::LineRenderer() {
  InitializeCriticalSection(&lock_);
  // Each renderer hears frame starts itself, so data from an earlier frame are dropped at the next
  // frame start.
  RegisterNotification(OnNotify, this, NOTIFY_PRE_RENDERFRAME);
}

LineRenderer::~LineRenderer() {
  // Unregistering comes first, so no frame start reaches the renderer while it is being torn down.
  UnRegisterNotification(OnNotify, this, NOTIFY_PRE_RENDERFRAME);
  Clear();
  DeleteCriticalSection(&lock_);
}

void LineRenderer::OnNotify(void* param, NotifyInfo* info) {
  if (info && info->intcode == NOTIFY_PRE_RENDERFRAME)
    static_cast<LineRenderer*>(param)->OnPreRenderFrame(static_cast<RenderGlobalContext*>(info->callParam));
}

void LineRenderer::OnPreRenderFrame(RenderGlobalContext* context) {
  // Material-editor renders leave the data alone, as the passes skip them too.
  if (context && !context->inMtlEditor) Clear();
}

void LineRenderer::Clear() {
  // A critical section lets its owning thread enter again, so Clear also works when called while
  // Extract or BuildAndExtract already holds the lock.
  CritSectLock guard(&lock_);
  effect_ = nullptr;
  records_.reset();
  recordCount_ = 0;
  uvw_.reset();
  overrides_.reset();
  instanceCount_ = 0;
}

int LineRenderer::Extract(Kvo3Line* effect, TimeValue t, RenderGlobalContext* context, CheckAbortCallback* abort,
                          const LineRenderOptions* options) {
  if (!effect || !context) return 0;
  // A scene without instances, or an abort before starting, counts as success with nothing new
  // extracted, and the earlier data stay.
  if (context->NumRenderInstances() == 0 || Aborted(abort)) return 1;
  CritSectLock guard(&lock_);
  try {
    BuildAndExtract(effect, t, context, abort, options);
  } catch (int) {
    Clear();
    return 0;
  } catch (const std::bad_alloc&) {
    Clear();
    return 0;
  }
  return 1;
}

void LineRenderer::BuildAndExtract(Kvo3Line* effect, TimeValue t, RenderGlobalContext* context,
                                   CheckAbortCallback* abort, const LineRenderOptions* options) {
  Clear();
  // effect_ is set before the records are built, since each record's Build is handed this
  // renderer.
  effect_ = effect;

  const int n = effect->getLinesetNum();
  records_.reset(new (std::nothrow) LinesetRecord[static_cast<std::size_t>(n)]);
  // An empty line-set list is allowed; only a positive count without memory fails.
  if (n > 0 && !records_) FailLineStage();
  recordCount_ = n;
  int drawBrushes = 0;
  for (int i = 0; i < n; ++i) {
    if (!records_[static_cast<std::size_t>(i)].Build(this, i, t)) FailLineStage();
    drawBrushes += records_[static_cast<std::size_t>(i)].drawBrushCount;
  }
  // Nothing to draw: no data at all, so that Weld and Draw answer "nothing extracted".
  if (drawBrushes == 0) {
    Clear();
    return;
  }

  InstanceLinesetInfos infos;
  if (!BuildInstanceLinesetInfos(infos, effect, context, t)) FailLineStage();

  const int instances = context->NumRenderInstances();
  // One UVW entry and one override entry per render instance, in the context's numbering; the
  // stages reach both through the pass and the draw call.
  uvw_.reset(new (std::nothrow) UVWInstance[static_cast<std::size_t>(instances)]);
  if (!uvw_) FailLineStage();
  instanceCount_ = instances;
  for (int j = 0; j < instances; ++j) {
    UVWInstance& uvw = uvw_[static_cast<std::size_t>(j)];
    uvw.Clear();
    RenderInstance* inst = context->GetRenderInstance(j);
    if (!inst || !uvw.Create(inst, j, this, infos)) FailLineStage();
  }

  overrides_.reset(new (std::nothrow) PartialRenderParamInstance[static_cast<std::size_t>(instances)]);
  if (!overrides_) FailLineStage();
  for (int j = 0; j < instances; ++j) {
    if (!overrides_[static_cast<std::size_t>(j)].Initialize(context->GetRenderInstance(j))) FailLineStage();
  }

  // A null options means the defaults; the copy leaves the caller's value untouched.
  const LineRenderOptions opts = options ? *options : LineRenderOptions();
  // Aborted here: what was built so far stays.
  if (Aborted(abort)) return;

  IParamBlock2* main = effect->GetParamBlock(0);
  LineExtractionPass pass;
  pass.renderer = this;
  pass.context = context;
  pass.t = t;
  pass.infos = &infos;
  pass.uvwInstances = uvw_.get();
  pass.overrides = overrides_.get();
  pass.instanceCount = instanceCount_;
  // With no main parameter block the outside length is 0.
  pass.outsideLength = main ? main->GetFloat(Kvo3Line::kOutsideLength, t) : 0.0f;
  pass.abort = abort;
  pass.options = &opts;
  LineStages& stages = LineStages::Get();
  // The intersection pass finds its crossings' visibility with the screen index the object-edge pass built.
  const LineSceneSharedIndex sharedIndex(TheLineScene());
  stages.ExtractObjectEdges(pass);
  // Intersection edges are extracted only when the object-edge pass was not aborted.
  if (!Aborted(abort)) stages.ExtractIntersectionEdges(pass);
}

bool LineRenderer::BrushStillUsed(Kvo3DrawBrush& db, Kvo3Lineset* lineset) {
  // A draw brush counts only while its brush still sits in one of the line set's slots on the same
  // side, so a brush that was removed or reassigned drops its lines from welding and drawing.
  Kvo3Brush* brush = db.LiveBrush();
  if (!brush) return false;
  for (int slot = 0; slot < Kvo3Lineset::kSlotsPerSide; ++slot)
    if (lineset->GetBrush(db.side, slot) == brush) return true;
  return false;
}

int LineRenderer::CollectDrawBrushes(TimeValue t, std::vector<DrawEntry>& visible, std::vector<DrawEntry>& hidden,
                                     bool reverse) {
  if (!effect_) return 0;
  int entries = 0;
  for (int i = 0; i < recordCount_; ++i) {
    LinesetRecord& record = records_[static_cast<std::size_t>(i)];
    Kvo3Lineset* lineset = record.LiveLineset();
    const int index = lineset ? effect_->IndexOfLineset(lineset) : -1;
    // Line sets removed from the effect since extraction, or disabled at t, are passed over; index
    // is the set's current list position, which the draw uses to look the set up again.
    if (index < 0 || !lineset->IsEnabled(t)) continue;
    for (int k = 0; k < record.drawBrushCount; ++k) {
      Kvo3DrawBrush& db = record.drawBrushes[static_cast<std::size_t>(k)];
      if (db.NumSegments() == 0 || !BrushStillUsed(db, lineset)) continue;
      std::vector<DrawEntry>& list = db.side == 0 ? visible : hidden;
      const DrawEntry entry{&db, index, db.side};
      // Reverse inserts at the front: brushes met as A, B, C are listed as C, B, A on each side.
      if (reverse)
        list.insert(list.begin(), entry);
      else
        list.push_back(entry);
      ++entries;
    }
  }
  return entries;
}

int LineRenderer::Weld(TimeValue t, CheckAbortCallback* abort) {
  if (!effect_) return 0;
  if (Aborted(abort)) return 1;
  CritSectLock guard(&lock_);
  std::vector<DrawEntry> visible, hidden;
  // Welding always takes the extraction order; reverse applies only to drawing.
  const int total = CollectDrawBrushes(t, visible, hidden, false);
  if (total == 0) return 1;

  IParamBlock2* main = effect_->GetParamBlock(0);
  // Relative sizes weld at the resolution factor of the scene's last set-up; absolute sizes use 1.
  const float scale = main && main->GetInt(Kvo3Line::kLineSizeType, t) == 1 ? ResolutionSizeFactor() : 1.0f;
  LineStages& stages = LineStages::Get();
  int running = 0;
  try {
    // Hidden lines are welded before visible ones, the order Draw uses too, and the progress count
    // runs across both lists.
    for (std::vector<DrawEntry>* list : {&hidden, &visible}) {
      for (DrawEntry& entry : *list) {
        // An abort stops welding the rest, but the call still answers 1.
        if (Aborted(abort)) break;
        SetProgressTitle(abort, IDS_LINE_WELDING, ++running, total);
        stages.WeldDrawBrush(*entry.brush, t, abort, scale);
      }
    }
  } catch (int) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int LineRenderer::Draw(TimeValue t, Bitmap* bm, CheckAbortCallback* abort, const LineRenderOptions* options) {
  if (!effect_) return 0;
  if (Aborted(abort)) return 1;
  // Without a bitmap the paths must have somewhere to go.
  if (!bm && !(options && options->vectorSink)) return 0;
  CritSectLock guard(&lock_);
  std::vector<DrawEntry> visible, hidden;
  // The caller's reverseOrder decides whether each side is listed in reverse.
  const int total = CollectDrawBrushes(t, visible, hidden, options && options->reverseOrder);
  if (total == 0) return 1;

  IParamBlock2* main = effect_->GetParamBlock(0);
  LineDrawSetup setup;
  setup.bitmap = bm;
  setup.overSampling = main ? main->GetInt(Kvo3Line::kOverSampling, t) : 1;
  setup.antiAliasSize = main ? main->GetFloat(Kvo3Line::kAntiAliasSize, t) : 1.0f;
  LineSceneImageSize(setup.sceneWidth, setup.sceneHeight);
  // Noise is centred on the scene image, with a cell of 1/24 of the longer side and at least 1:
  // 1920 x 1080 gives 80, and 10 x 10 gives 1.
  setup.noiseOrigin = Point2(static_cast<float>(setup.sceneWidth) / 2.0f, static_cast<float>(setup.sceneHeight) / 2.0f);
  setup.noiseCellSize =
      std::max(1.0f, static_cast<float>(std::max(setup.sceneWidth, setup.sceneHeight)) * 0.041666668f);

  LineRenderOptions opts = options ? *options : LineRenderOptions();
  // With relative sizes the factor is applied when no options were given, or when the caller asks
  // for it through applyResolutionFactor.
  if (main && main->GetInt(Kvo3Line::kLineSizeType, t) == 1 && (!options || options->applyResolutionFactor))
    opts.sizeScale *= ResolutionSizeFactor();
  setup.options = &opts;

  try {
    // The lease lives inside the try, so the workspace is given back on a throw too; a null
    // workspace leaves the stages to draw with buffers of their own.
    const RasterWorkspaceLease lease;
    setup.workspace = lease.Get();
    return DrawLists(t, bm, abort, setup, opts, visible, hidden);
  } catch (int) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int LineRenderer::DrawLists(TimeValue t, Bitmap* bm, CheckAbortCallback* abort, const LineDrawSetup& setup,
                            LineRenderOptions& opts, std::vector<DrawEntry>& visible, std::vector<DrawEntry>& hidden) {
  const std::unique_ptr<LineDrawPass> pass = LineStages::Get().BeginDraw(setup);
  // A draw pass that cannot begin answers 0 before any brush is drawn.
  if (!pass) return 0;

  // Overrides are brought to t before any brush draws with them.
  for (int j = 0; j < instanceCount_; ++j) overrides_[static_cast<std::size_t>(j)].Update(t);

  LineDrawCall call;
  call.uvwInstances = uvw_.get();
  call.overrides = overrides_.get();
  call.instanceCount = instanceCount_;
  call.noiseCellSize = setup.noiseCellSize;
  call.t = t;
  call.options = &opts;
  call.abort = abort;

  // Seeds by list position, computed once per line set drawn.
  std::vector<int> seeds(static_cast<std::size_t>(effect_->getLinesetNum()), -1);
  const int total = static_cast<int>(visible.size() + hidden.size());
  int drawn = 0;
  // Side 1, the hidden lines, is drawn and composited before side 0, so visible lines are
  // composited after hidden ones.
  for (int side = 1; side >= 0; --side) {
    std::vector<DrawEntry>& list = side == 1 ? hidden : visible;
    // skipHidden and skipVisible drop a whole side, list and composite alike.
    if (list.empty() || (side == 1 ? opts.skipHidden : opts.skipVisible)) continue;
    pass->BeginList();
    int layerOf = -1;
    for (DrawEntry& entry : list) {
      if (Aborted(abort)) break;
      Kvo3Lineset* lineset = effect_->GetLineset(entry.linesetIndex);
      if (opts.SkipsLinesetID(lineset->GetLinesetID(t))) continue;
      // With a vector sink a new layer starts whenever the line set changes between consecutive
      // entries, so a set that is split across the list gets more than one layer.
      if (opts.vectorSink && entry.linesetIndex != layerOf) {
        opts.vectorSink->BeginLinesetLayer(lineset, side);
        layerOf = entry.linesetIndex;
      }
      SetProgressTitle(abort, IDS_LINE_RENDERING, ++drawn, total);
      int& seed = seeds[static_cast<std::size_t>(entry.linesetIndex)];
      // -1 marks a seed not computed yet; real seeds are 16-bit, 0..65535, so they never meet it.
      if (seed < 0) seed = LinesetDrawSeed(effect_, entry.linesetIndex, t);
      call.seed = static_cast<std::uint16_t>(seed);
      pass->DrawBrush(*entry.brush, call);
    }
    if (Aborted(abort)) break;
    // An abort ends both sides without compositing the list in progress; a raster draw composites
    // into bm, which Draw has made sure is non-null when there is no sink.
    if (!opts.vectorSink) pass->Composite(*bm);
  }
  // The answer is 1 after an abort as well.
  return 1;
}
