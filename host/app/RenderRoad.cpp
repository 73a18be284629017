#include "host/app/RenderRoad.h"

#include "host/app/HostCore.h"
#include "host/sdk/Notify.h"
#include "host/sdk/RenderElement.h"
#include "host/sdk/Texmap.h"
#include "host/win/Window.h"

RenderRoad::RenderRoad(HostCore& core) : core_(core) {}

bool RenderRoad::Run(const RenderSettings& settings, const RoadOptions& options, std::string* error) {
  Scene& scene = core_.GetScene();
  FrameSetup setup;
  setup.width = settings.width;
  setup.height = settings.height;
  setup.camera = settings.camera;
  setup.ambient = settings.ambient;
  setup.background = settings.background;
  for (int i = 0; i < scene.NumObjects(); ++i) {
    ReferenceTarget* obj = scene.GetObject(i);
    if (auto* element = dynamic_cast<IRenderElement*>(obj)) setup.elements.push_back(element);
    auto* map = dynamic_cast<Texmap*>(obj);
    if (map && !settings.environment.empty() && settings.environment == map->GetName().str()) setup.envMap = map;
  }
  if (!settings.environment.empty() && !setup.envMap) {
    if (error) *error = "the environment map \"" + settings.environment + "\" is not in the scene";
    return false;
  }
  core_.SetAmbient(settings.ambient);

  BroadcastNotification(NOTIFY_PRE_RENDER);
  bool ok = true;
  for (int f = settings.firstFrame; ok && f <= settings.lastFrame; ++f) {
    setup.time = f * GetTicksPerFrame();
    ok = RenderOneFrame(f, setup, settings, options, error);
  }
  BroadcastNotification(NOTIFY_POST_RENDER);
  return ok;
}

bool RenderRoad::RenderOneFrame(int frameNumber, const FrameSetup& setup, const RenderSettings& settings,
                                const RoadOptions& options, std::string* error) {
  const std::string where = "frame " + std::to_string(frameNumber) + ": ";
  std::string why;
  if (!frame_.Build(core_.GetScene().RootNode(), setup, &why)) {
    if (error) *error = where + why;
    return false;
  }
  Bitmap bitmap;
  if (!bitmap.Allocate(setup.width, setup.height)) {
    if (error) *error = where + "no image of " + std::to_string(setup.width) + " x " + std::to_string(setup.height);
    return false;
  }
  core_.SetRenderBitmap(&bitmap);
  RenderGlobalContext& rgc = frame_.Context();
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &rgc);
  BuildMaps();
  frame_.UpdateMaterials();
  RenderOptions ro;
  ro.samples = settings.samples;
  ro.threads = options.threads;
  if (options.progress) ro.progress = [&](int done, int total) { options.progress(frameNumber, done, total); };
  const bool rendered = Renderer::Render(frame_, frame_.CameraView(), bitmap, ro);
  BroadcastNotification(NOTIFY_POST_RENDERFRAME, &rgc);
  if (rendered) ApplyEffects(bitmap);
  core_.SetRenderBitmap(nullptr);
  if (!rendered) {
    if (error) *error = where + "the renderer refused the view (samples 1 to 16, threads not negative)";
    return false;
  }
  if (options.sink && !options.sink(frameNumber, bitmap, &why)) {
    if (error) *error = where + why;
    return false;
  }
  PumpMessages();
  return true;
}
