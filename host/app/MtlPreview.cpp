/*
 * Renders a material on a sphere in a small fixed scene built from scene-description text embedded
 * here. The caller's material is locked against auto-deletion for the whole call and put on the
 * root child named "Sample". A render frame is then built from the root and shaded between the
 * frame-start and frame-end notifications. Teardown clears the frame, takes the material off the
 * sphere and resets the scene, and only then does the keeper unlock the material.
 */
#include "host/app/MtlPreview.h"

#include "host/app/Renderer.h"
#include "host/app/Scene.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Notify.h"
#include "host/sdk/StdUVGen.h"
#include "host/sdk/Texmap.h"

namespace {

constexpr const char* kPreviewScene = R"({
  "materials": [{"name": "Backdrop", "class": "StdMat", "params": {"diffuseMap": "Checks", "selfIllumAmount": 1}}],
  "maps": [{"name": "Checks", "class": "CheckerMap", "params": {"color1": [0.25, 0.25, 0.25], "color2": [0.55, 0.55, 0.55]}}],
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 40}},
     "position": [0, -110, 0], "target": [0, 0, 0]},
    {"name": "Key", "object": {"class": "OmniLight"}, "position": [-70, -90, 70]},
    {"name": "Fill", "object": {"class": "OmniLight", "params": {"intensity": 0.45}}, "position": [90, -50, -30]},
    {"name": "Sample", "object": {"class": "Sphere", "params": {"radius": 25, "segments": 48}}},
    {"name": "Backdrop", "object": {"class": "Plane", "params": {"width": 240, "length": 240}}, "material": "Backdrop",
     "position": [0, 60, 0], "rotation": [90, 0, 0]}
  ]})";

// Used as the U and V scale of every texture map's StdUVGen in the loaded scene. The plane's
// texture coordinates run 0..1, so the checker repeats 6 times along each side.
constexpr float kCheckerTiles = 6.0f;

// Keeps the caller's material alive (and not deleted) while the preview scene references it.
class MtlKeeper {
 public:
  // Paired with the unlock in the destructor. The keeper is declared before the scene, so it is
  // destroyed after it and the material stays locked until the scene is gone.
  explicit MtlKeeper(Mtl* m) : mtl_(m) { mtl_->LockAutoDelete(); }
  ~MtlKeeper() { mtl_->UnlockAutoDelete(false); }
  MtlKeeper(const MtlKeeper&) = delete;
  MtlKeeper& operator=(const MtlKeeper&) = delete;

 private:
  Mtl* mtl_;
};

}  // namespace

bool RenderMtlPreview(const ClassDirectory& directory, Mtl* mtl, const MtlPreviewOptions& options, Bitmap& bitmap,
                      std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "material preview: " + why;
    return false;
  };
  if (!mtl) return fail("no material");
  const MtlKeeper keep(mtl);
  Scene scene(directory);
  RenderSettings settings;
  std::string why;
  if (!LoadSceneDescriptionText(kPreviewScene, "the preview scene", "", directory, scene, settings, &why))
    return fail(why);
  // Every map the scene description created is scaled, the checker being the only one.
  for (int i = 0; i < scene.NumObjects(); ++i) {
    auto* map = dynamic_cast<Texmap*>(scene.GetObject(i));
    if (auto* uv = map ? dynamic_cast<StdUVGen*>(map->GetTheUVGen()) : nullptr) {
      uv->SetUScl(kCheckerTiles, 0);
      uv->SetVScl(kCheckerTiles, 0);
    }
  }
  INode* sample = nullptr;
  // Only the root's direct children are searched; if several are named "Sample", the last one
  // wins.
  for (int i = 0; i < scene.RootNode()->NumberOfChildren(); ++i) {
    INode* n = scene.RootNode()->GetChildNode(i);
    if (std::string(n->GetName()) == "Sample") sample = n;
  }
  if (!sample || !sample->SetMtl(mtl)) return fail("the material cannot be put on the preview sphere");

  FrameSetup setup;
  setup.time = options.time;
  setup.width = options.width;
  setup.height = options.height;
  setup.ambient = Color(0.1f, 0.1f, 0.1f);
  setup.background = Color(0.4f, 0.4f, 0.4f);
  setup.inMtlEditor = true;
  RenderFrame frame;
  // Build fails with its own reason in why, and then no notification is sent.
  bool ok = frame.Build(scene.RootNode(), setup, &why);
  if (ok) {
    RenderGlobalContext& rgc = frame.Context();
    // The post notification follows whether or not Render succeeds, so listeners always see a
    // matched pair.
    BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &rgc);
    frame.UpdateMaterials();
    RenderOptions ro;
    ro.samples = options.samples;
    ro.threads = options.threads;
    ok = Renderer::Render(frame, frame.CameraView(), bitmap, ro);
    BroadcastNotification(NOTIFY_POST_RENDERFRAME, &rgc);
    if (!ok) why = "the renderer refused the options (samples 1 to 16, threads not negative)";
  }
  // The material comes off the sphere before the scene is reset, so the reset no longer reaches
  // the caller's material.
  frame.Clear();
  sample->SetMtl(nullptr);
  scene.Reset();
  if (!ok) return fail(why);
  return true;
}
