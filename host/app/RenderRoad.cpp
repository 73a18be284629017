/*
 * Renders a range of frames of the core's scene one after another. Run fills one FrameSetup from
 * the settings and the scene's objects, checks it, and calls RenderOneFrame for each frame until
 * one fails. RenderOneFrame builds the reused frame_, lends the render elements their images
 * through ElementImages, updates materials, builds maps, shades, applies the effects snapshot in
 * effects_ through RoadAbortCheck, then writes the element images and the frame. Every exit after
 * the core's render bitmap is set clears it again, and each frame-start notification is matched by
 * a frame-end one, also on failure.
 */
#include "host/app/RenderRoad.h"

#include <memory>

#include "host/app/ElementStream.h"
#include "host/app/HostCore.h"
#include "host/app/MapBuilding.h"
#include "host/app/MapFiles.h"
#include "host/sdk/Atmospheric.h"
#include "host/sdk/Effect.h"
#include "host/sdk/MapViewImages.h"
#include "host/sdk/Notify.h"
#include "host/sdk/RenderElement.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/Texmap.h"
#include "host/win/Window.h"

namespace {

// The abort callback effects are handed: it answers the core's abort flag.
// The abort callback effects are handed: it answers the core's abort flag, and passes on what the effect says it
// is doing.
class RoadAbortCheck : public CheckAbortCallback {
 public:
  using Report = std::function<void(const std::string& what, int done, int total)>;
  RoadAbortCheck(HostCore& core, std::string title, Report report)
      : core_(core), title_(std::move(title)), report_(std::move(report)) {}
  BOOL Check() override { return core_.CheckForRenderAbort(); }
  // The effect's own progress goes out under the title fixed at construction, e.g. "effect 2 of 3:
  // NAME" with done 5 of 10, and the answer is still the abort flag.
  BOOL Progress(int done, int total) override {
    if (report_) report_(title_, done, total);
    return Check();
  }
  // Ignored: the phase title stays the one the road chose.
  void SetTitle(const char*) override {}

 private:
  HostCore& core_;
  std::string title_;
  Report report_;
};

// The enabled elements' images for one frame: a bitmap given to each (taken back when this goes), or, when the road
// writes the files itself, a stream into its file for each element that uses no bitmap after shading.
class ElementImages {
 public:
  // Per enabled element, one of three outcomes: with elementFile set and no bitmap used after
  // shading, a path and a stream but no bitmap; with elementFile set otherwise, a path and a
  // bitmap; without elementFile, a bitmap only. Disabled elements keep null in every vector.
  ElementImages(const std::vector<IRenderElement*>& elements, int frame, int width, int height,
                const RoadOptions& options)
      : elements_(elements), given_(elements.size()), paths_(elements.size()), streams_(elements.size()) {
    for (std::size_t j = 0; j < elements_.size(); ++j) {
      IRenderElement* e = elements_[j];
      if (!e->IsEnabled()) continue;
      if (options.elementFile) {
        paths_[j] = options.elementFile(frame, e, static_cast<int>(j));
        if (!e->UsesBitmapAfterShading()) {
          streams_[j] = std::make_unique<ElementStream>(paths_[j], width, height, options.elementBits);
          continue;
        }
      }
      owned_.push_back(std::make_unique<Bitmap>());
      // Only exactly 8 selects the 8-bit pixels; any other elementBits allocates the default
      // depth.
      if (options.elementBits == 8) {
        owned_.back()->AllocateAtEightBits(width, height);
      } else {
        owned_.back()->Allocate(width, height);
      }
      given_[j] = owned_.back().get();
      e->SetRenderBitmap(given_[j]);
    }
  }
  // Only elements that were lent a bitmap are reset; streamed and disabled ones were never given
  // one.
  ~ElementImages() {
    for (std::size_t j = 0; j < elements_.size(); ++j) {
      if (given_[j]) elements_[j]->SetRenderBitmap(nullptr);
    }
  }
  ElementImages(const ElementImages&) = delete;
  ElementImages& operator=(const ElementImages&) = delete;

  // Per element, the bitmap it renders into (it may keep one of its own), null for a disabled or streamed one.
  std::vector<Bitmap*> Targets() const {
    std::vector<Bitmap*> targets;
    for (std::size_t j = 0; j < elements_.size(); ++j)
      targets.push_back(given_[j] ? elements_[j]->GetRenderBitmap() : nullptr);
    return targets;
  }
  // One entry per element in list order, null where the element is not streamed, matching the
  // element slots the renderer indexes.
  std::vector<ElementTileSink*> Streams() const {
    std::vector<ElementTileSink*> streams;
    for (const std::unique_ptr<ElementStream>& s : streams_) streams.push_back(s.get());
    return streams;
  }

  // Writes every enabled element's image in list order: through the sink, or (the road writing the files) into its
  // file, committing its stream; stops at the first that fails.
  bool Write(int frame, const RoadOptions& options, std::string* error) {
    // Taken once, so every element's target is read before any sink runs.
    const std::vector<Bitmap*> targets = Targets();
    for (std::size_t j = 0; j < elements_.size(); ++j) {
      IRenderElement* e = elements_[j];
      const int index = static_cast<int>(j);
      // A stream is committed and then released, so it carries no state past this frame.
      if (streams_[j]) {
        if (!streams_[j]->Commit(error)) return false;
        streams_[j].reset();
      } else if (!targets[j]) {
        continue;
      } else if (options.elementFile) {
        if (!targets[j]->WritePngFile(paths_[j], options.elementBits, error)) return false;
      } else if (options.elementSink) {
        if (!options.elementSink(frame, e, index, *targets[j], error)) return false;
        continue;
      } else {
        continue;
      }
      if (options.elementWritten) options.elementWritten(frame, e, index, paths_[j]);
    }
    return true;
  }

 private:
  // A reference to the setup's element list, which must outlive this object; Run's FrameSetup
  // outlives each RenderOneFrame.
  const std::vector<IRenderElement*>& elements_;
  std::vector<std::unique_ptr<Bitmap>> owned_;
  std::vector<Bitmap*> given_;
  std::vector<std::string> paths_;
  std::vector<std::unique_ptr<ElementStream>> streams_;
};

}  // namespace

RenderRoad::RenderRoad(HostCore& core) : core_(core) {}

bool RenderRoad::Run(const RenderSettings& settings, const RoadOptions& options, std::string* error) {
  // Cleared per Run, so Aborted() only speaks of the latest Run.
  aborted_ = false;
  Scene& scene = core_.GetScene();
  FrameSetup setup;
  setup.width = settings.width;
  setup.height = settings.height;
  core_.SetRenderSize(settings.width, settings.height);
  setup.camera = settings.camera;
  setup.ambient = settings.ambient;
  setup.background = settings.background;
  setup.shadows = settings.shadows;
  setup.forceTwoSided = settings.forceTwoSided;
  setup.checkAbort = [this] { return core_.CheckForRenderAbort() != FALSE; };
  // Emptied before the checks below, so a Run refused by them leaves no effects from an earlier
  // Run.
  effects_.clear();
  for (int i = 0; i < scene.NumObjects(); ++i) {
    ReferenceTarget* obj = scene.GetObject(i);
    // The three casts are independent. Only the first atmospheric is kept, while each Texmap whose
    // name matches replaces the previous one, so the last match is used.
    if (auto* element = dynamic_cast<IRenderElement*>(obj)) setup.elements.push_back(element);
    if (auto* atmos = dynamic_cast<Atmospheric*>(obj); atmos && !setup.atmosphere) setup.atmosphere = atmos;
    auto* map = dynamic_cast<Texmap*>(obj);
    if (map && !settings.environment.empty() && settings.environment == map->GetName().str()) setup.envMap = map;
  }
  // Both refusals come before the abort flag, output folder or notifications are touched.
  if (!settings.environment.empty() && !setup.envMap) {
    if (error) *error = "the environment map \"" + settings.environment + "\" is not in the scene";
    return false;
  }
  // More elements than N_MAX_RENDER_ELEMENTS would not fit the renderer's fixed per-slot arrays.
  if (setup.elements.size() > static_cast<std::size_t>(N_MAX_RENDER_ELEMENTS)) {
    if (error)
      *error = "the scene has " + std::to_string(setup.elements.size()) + " render elements; a render takes at most " +
               std::to_string(N_MAX_RENDER_ELEMENTS);
    return false;
  }
  for (int i = 0; i < core_.NumEffects(); ++i) effects_.push_back(core_.GetEffect(i));
  core_.SetAmbient(settings.ambient);
  core_.ClearRenderAbort();
  // Frames 3 to 3 give a single frame. A first frame after the last gives a range with no frames
  // rendered, though both render notifications still go out.
  core_.SetRendTimeType(settings.firstFrame == settings.lastFrame ? REND_TIMESINGLE : REND_TIMERANGE);
  // Saved so that it is put back after the loop however the loop ended.
  const std::string folderBefore = core_.GetRendOutputFolder().str();
  core_.SetRendOutputFolder(options.outputFolder);

  BroadcastNotification(NOTIFY_PRE_RENDER);
  bool ok = true;
  for (int f = settings.firstFrame; ok && f <= settings.lastFrame; ++f) {
    // Frame f is f ticks-per-frame in; frame 2 sits at twice GetTicksPerFrame().
    setup.time = f * GetTicksPerFrame();
    ok = RenderOneFrame(f, setup, settings, options, error);
  }
  BroadcastNotification(NOTIFY_POST_RENDER);
  // The views maps rendered serve this render's frames only: a later render builds its own.
  MapViewImages::ReleaseAll();
  core_.SetRendOutputFolder(folderBefore);
  effects_.clear();
  return ok;
}

bool RenderRoad::BuildMaps(const RenderSettings& settings, const RoadOptions& options, std::string* error) {
  MapBuildOptions mo;
  mo.samples = settings.samples;
  mo.threads = options.threads;
  mo.checkAbort = [this] { return core_.CheckForRenderAbort() != FALSE; };
  // Runs after UpdateMaterials, so the map views are shaded with this frame's materials.
  return BuildFrameMaps(frame_, mo, error);
}

void RenderRoad::ApplyEffects(TimeValue t, Bitmap& bitmap, const PhaseReport& report) {
  if (!core_.GetRendUseEffects()) return;
  for (std::size_t i = 0; i < effects_.size(); ++i) {
    Effect* effect = effects_[i];
    // Checked before each effect; the check after the last effect is RenderOneFrame's.
    if (core_.CheckForRenderAbort()) return;
    if (!effect->Active(t)) continue;
    CStr name = effect->GetName();
    // An unnamed effect is titled by its class name.
    if (!name.data() || !*name.data()) effect->GetClassName(name);
    const std::string title = "effect " + std::to_string(i + 1) + " of " + std::to_string(effects_.size()) + ": " +
                              (name.data() ? name.data() : "");
    // Announced with 0 of 0 first, so the phase shows even if the effect never reports progress.
    report(title, 0, 0);
    RoadAbortCheck check(core_, title, report);
    effect->Apply(t, &bitmap, &frame_.Context(), &check);
  }
}

bool RenderRoad::RenderOneFrame(int frameNumber, const FrameSetup& setup, const RenderSettings& settings,
                                const RoadOptions& options, std::string* error) {
  const std::string where = "frame " + std::to_string(frameNumber) + ": ";
  const PhaseReport phase = [&](const std::string& what, int done, int total) {
    if (options.phase) options.phase(frameNumber, what, done, total);
  };
  // Marks the Run aborted and reports it in place of any other reason.
  auto aborted = [&] {
    aborted_ = true;
    if (error) *error = where + "the render was aborted";
    return false;
  };
  if (core_.CheckForRenderAbort()) return aborted();
  std::string why;
  phase("building the scene", 0, 0);
  if (!frame_.Build(core_.GetScene().RootNode(), setup, &why) ||
      !LoadSceneMapFiles(core_.GetScene(), setup.time, &why)) {
    // A build that failed because the render was aborted is reported as an abort, not with the
    // build's own reason.
    if (core_.CheckForRenderAbort()) return aborted();
    if (error) *error = where + why;
    return false;
  }
  // Local to this frame: the sink's reference to it is good only during its call.
  Bitmap bitmap;
  if (!bitmap.Allocate(setup.width, setup.height)) {
    if (error) *error = where + "no image of " + std::to_string(setup.width) + " x " + std::to_string(setup.height);
    return false;
  }
  // Declared after the bitmap, so it is destroyed first. On every return from here on, the
  // elements are handed back their null bitmaps.
  ElementImages elementImages(setup.elements, frameNumber, setup.width, setup.height, options);
  core_.SetRenderBitmap(&bitmap);
  RenderGlobalContext& rgc = frame_.Context();
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &rgc);
  // Map views are shaded like the frame: the materials are updated for the frame first.
  phase("updating materials", 0, 0);
  frame_.UpdateMaterials();
  phase("building maps", 0, 0);
  // A failed map build still sends frame end, so plug-ins see the frame-start notification
  // matched.
  if (!BuildMaps(settings, options, &why)) {
    BroadcastNotification(NOTIFY_POST_RENDERFRAME, &rgc);
    core_.SetRenderBitmap(nullptr);
    if (error) *error = where + why;
    return false;
  }
  if (core_.CheckForRenderAbort()) {
    BroadcastNotification(NOTIFY_POST_RENDERFRAME, &rgc);
    core_.SetRenderBitmap(nullptr);
    return aborted();
  }
  RenderOptions ro;
  ro.samples = settings.samples;
  ro.threads = options.threads;
  // The frame number is added here, since the renderer reports tiles only.
  if (options.progress) ro.progress = [&](int done, int total) { options.progress(frameNumber, done, total); };
  ro.checkAbort = [this] { return core_.CheckForRenderAbort() != FALSE; };
  ro.elementBitmaps = elementImages.Targets();
  ro.elementStreams = elementImages.Streams();
  phase("shading", 0, 0);
  // False only for bad samples, negative threads or a failed allocation; an abort still returns
  // true and is caught after the effects.
  const bool rendered = Renderer::Render(frame_, frame_.CameraView(), bitmap, ro);
  // Plug-ins may do much of their work as the frame ends (a line renderer finds its lines here).
  phase("ending the frame", 0, 0);
  BroadcastNotification(NOTIFY_POST_RENDERFRAME, &rgc);
  // Effects are skipped on a frame the renderer refused, but frame end has already been sent.
  if (rendered) ApplyEffects(setup.time, bitmap, phase);
  core_.SetRenderBitmap(nullptr);
  if (!rendered) {
    if (error) *error = where + "the renderer refused the view (samples 1 to 16, threads not negative)";
    return false;
  }
  // An abort at any time during shading or effects sends this frame to no sink and writes no
  // element file.
  if (core_.CheckForRenderAbort()) return aborted();
  phase("writing the files", 0, 0);
  if (!elementImages.Write(frameNumber, options, &why)) {
    if (error) *error = where + why;
    return false;
  }
  if (options.sink && !options.sink(frameNumber, bitmap, &why)) {
    if (error) *error = where + why;
    return false;
  }
  // Reached only by a frame that was delivered in full.
  PumpMessages();
  return true;
}
