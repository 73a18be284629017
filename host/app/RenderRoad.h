#pragma once
// The render road: frames rendered one after another as the host renders them, with the notifications plug-ins
// hear, in this order:
//   the core's abort flag is cleared; the core's render time output is set (one frame, or a range when the render
//   covers more than one) and its output folder; render start (NOTIFY_PRE_RENDER) once; then per frame:
//     the scene is evaluated at the frame's time (RenderFrame::Build) and its maps load their files (a file that
//     cannot be read fails the frame); every enabled render element is given a bitmap of the frame's size
//     (SetRenderBitmap), kept at 8 bits when its images are written at 8, or (the road writing the element files,
//     for an element that uses no bitmap after shading) a stream into its file; the core's render bitmap is set to
//     the frame's;
//     frame start (NOTIFY_PRE_RENDERFRAME, call parameter: the frame's RenderGlobalContext);
//     the update pass (RenderFrame::UpdateMaterials);
//     map building (MapBuilding.h: maps that render views of the scene make their images, shading those views
//     with the updated materials; a map that cannot build its views fails the frame);
//     the camera's view is shaded (Renderer::Render) into the frame's bitmap and the elements' bitmaps;
//     frame end (NOTIFY_POST_RENDERFRAME, the same call parameter);
//     the render effects of the core's effects list (NumEffects, GetEffect) as the render started, in list order,
//     skipping those not Active at the frame's time, each Apply'd to the frame bitmap with the context and a
//     CheckAbortCallback; only while the core's render-effects switch is on, and none once the render is aborted; then
//     the core's render bitmap is cleared; the element sink takes each enabled element's image (or its file is put in
//     place), the sink the finished frame; the elements' bitmaps are taken back (SetRenderBitmap(null)); the
//     posted-message queue is pumped, as the host's user-interface loop would between frames;
//   render end (NOTIFY_POST_RENDER) after the last frame, and also after a frame that failed or was aborted; the
//   maps let go of the views they rendered (MapViewImages::ReleaseAll); the core's output folder is put back as it
//   was.
// Everything but the shading runs on the calling (user-interface) thread.
//
// Aborting: the core's abort flag (AbortRender, from any thread) is read before each frame, by every shading
// thread before each tile, before each effect and after the frame's effects. A frame during which it was set goes
// to no sink, so an aborted render leaves no image of a half-rendered frame; the frames before it were delivered.

#include <functional>
#include <string>

#include "host/app/RenderFrame.h"
#include "host/app/Renderer.h"
#include "host/app/SceneDescription.h"

class Effect;
class HostCore;

struct RoadOptions {
  int threads = 0;  // 0: one per core
  // The folder the render writes into, as plug-ins ask for it (GetRendOutputFolder); empty: none.
  std::string outputFolder;
  // Called on the calling thread while a frame is shaded: the frame, its tiles done and in all.
  std::function<void(int frame, int done, int total)> progress;
  // Called on the calling thread as each step of a frame begins, so that a long one is not mistaken for a hang:
  // "building the scene", "updating materials", "building maps", "shading", "ending the frame" (the plug-ins'
  // frame-end work), "effect N of M: NAME" (with the effect's own progress in done and total when it reports it;
  // else both 0), "writing the files".
  std::function<void(int frame, const std::string& phase, int done, int total)> phase;
  // Takes each finished frame; false (with the reason in *error) stops the road.
  std::function<bool(int frame, const Bitmap& bitmap, std::string* error)> sink;
  // Takes the image of each enabled render element of a finished frame (index: its place in the element list),
  // before the frame goes to the sink; false (with the reason in *error) stops the road.
  std::function<bool(int frame, IRenderElement* element, int index, const Bitmap& bitmap, std::string* error)>
      elementSink;
  // When set, the road writes the elements' images to PNG files itself, at elementBits, and elementSink is not
  // used. Asked as each frame begins, for every enabled element in list order: the path of the element's file (its
  // folder exists). An element that uses no bitmap after shading (IRenderElement::UsesBitmapAfterShading) gets none:
  // its rows are encoded into a temporary file beside that path as the shading finishes them (ElementStream), so
  // its image is never held whole. The others get their bitmaps as for elementSink. Every file is put in place in
  // list order where elementSink would have taken its image, before the frame's sink: a frame that is aborted or
  // fails before then leaves the element files as they were. A file that cannot be written stops the road as a
  // refusal of elementSink does.
  std::function<std::string(int frame, IRenderElement* element, int index)> elementFile;
  // Told of each element file put in place.
  std::function<void(int frame, IRenderElement* element, int index, const std::string& path)> elementWritten;
  // The bits per channel the element images are written in. At 8 the elements' bitmaps keep their pixels at 8
  // bits (Bitmap::AllocateAtEightBits), which is what their files carry: half the memory of 16 bits. An element
  // a plug-in draws into after shading is widened to 16 bits by its first such write.
  int elementBits = 16;
};

class RenderRoad {
 public:
  explicit RenderRoad(HostCore& core);
  RenderRoad(const RenderRoad&) = delete;
  RenderRoad& operator=(const RenderRoad&) = delete;

  // Renders settings' frames of the core's scene. False with the reason (naming the frame) when a frame cannot be
  // built or rendered, a sink refuses it, or the render was aborted (Aborted() then says so); the frames before
  // it were delivered.
  bool Run(const RenderSettings& settings, const RoadOptions& options, std::string* error);

  // The last Run stopped because the render was aborted.
  bool Aborted() const { return aborted_; }

  // The frame of the road, as the last Run left it.
  RenderFrame& Frame() { return frame_; }

 private:
  bool RenderOneFrame(int frameNumber, const FrameSetup& setup, const RenderSettings& settings,
                      const RoadOptions& options, std::string* error);
  // The frame's maps that render views of the scene build their images, with the frame's samples and threads.
  bool BuildMaps(const RenderSettings& settings, const RoadOptions& options, std::string* error);
  using PhaseReport = std::function<void(const std::string& what, int done, int total)>;
  void ApplyEffects(TimeValue t, Bitmap& bitmap, const PhaseReport& report);

  HostCore& core_;
  RenderFrame frame_;
  std::vector<Effect*> effects_;  // the scene's effect list, for the Run in progress
  bool aborted_ = false;
};
