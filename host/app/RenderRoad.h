#pragma once
// The render road: frames rendered one after another as the host renders them, with the notifications plug-ins
// hear, in this order:
//   render start (NOTIFY_PRE_RENDER) once, then per frame:
//     the scene is evaluated at the frame's time (RenderFrame::Build) and the core's render bitmap is set;
//     frame start (NOTIFY_PRE_RENDERFRAME, call parameter: the frame's RenderGlobalContext);
//     map building (BuildMaps, nothing yet);
//     the update pass (RenderFrame::UpdateMaterials), then the camera's view is shaded (Renderer::Render);
//     frame end (NOTIFY_POST_RENDERFRAME, the same call parameter);
//     render effects (ApplyEffects, nothing yet), then the core's render bitmap is cleared;
//     the sink takes the finished frame; the posted-message queue is pumped, as the host's user-interface loop
//     would between frames;
//   render end (NOTIFY_POST_RENDER) after the last frame, and also after a frame that failed.
// Everything but the shading runs on the calling (user-interface) thread.

#include <functional>
#include <string>

#include "host/app/RenderFrame.h"
#include "host/app/Renderer.h"
#include "host/app/SceneDescription.h"

class HostCore;

struct RoadOptions {
  int threads = 0;  // 0: one per core
  // Called on the calling thread while a frame is shaded: the frame, its tiles done and in all.
  std::function<void(int frame, int done, int total)> progress;
  // Takes each finished frame; false (with the reason in *error) stops the road.
  std::function<bool(int frame, const Bitmap& bitmap, std::string* error)> sink;
};

class RenderRoad {
 public:
  explicit RenderRoad(HostCore& core);
  RenderRoad(const RenderRoad&) = delete;
  RenderRoad& operator=(const RenderRoad&) = delete;

  // Renders settings' frames of the core's scene. False with the reason (naming the frame) when a frame cannot be
  // built or rendered or the sink refuses it; the frames before it were delivered.
  bool Run(const RenderSettings& settings, const RoadOptions& options, std::string* error);

  // The frame of the road, as the last Run left it.
  RenderFrame& Frame() { return frame_; }

 private:
  bool RenderOneFrame(int frameNumber, const FrameSetup& setup, const RenderSettings& settings,
                      const RoadOptions& options, std::string* error);
  // Seams of the road that plug-ins will reach through: building the maps a frame's materials render from views
  // of their own, and the render effects of the scene's effect list.
  void BuildMaps() {}
  void ApplyEffects(Bitmap&) {}

  HostCore& core_;
  RenderFrame frame_;
};
