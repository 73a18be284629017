// What the reflection map's context does around each view the sub-map renders: the host renders the view, the
// render context is pointed at the view for the line pass (size, projection, scales, centre), the pass gets the
// map's settings with the view's exclusion, clip planes and mirror flag, and the context is restored field for
// field; views that cannot be projected, material-editor renders and calls without a bitmap get no lines.

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "host/app/SceneDescription.h"
#include "lineui/refmap/LineRefContext.h"
#include "tests/core/TestEnvironment.h"
#include "tests/lineui/refmap/RefMapFixture.h"

namespace refmaptest {
namespace {

// Recording stages that also keep the render context and options each extraction saw.
class ViewStages : public enginetest::RecordingStages {
 public:
  // Copies the context and options at extraction time, because Render restores them afterwards and
  // a saved pointer would show only the restored values.
  void ExtractObjectEdges(const LineExtractionPass& pass) override {
    context = *pass.context;
    options = *pass.options;
    RecordingStages::ExtractObjectEdges(pass);
  }
  RenderGlobalContext context;
  LineRenderOptions options;
};

class LineRefContextTest : public RefMapFixture {
 public:
  // Loads a scene with one box and a line effect whose line set holds the box, so a render has a
  // line pass to reach.
  void SetUp() override {
    RefMapFixture::SetUp();
    // One line effect in the effect list, with a line set of the box.
    RenderSettings settings;
    std::string error;
    ASSERT_TRUE(LoadSceneDescriptionText(
        R"({"nodes": [{"name": "Box", "object": {"class": "Box"}}],
            "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
              "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Box"]}}]]}]}]})",
        "refmap.json", "", TestClassDirectory(), Core().GetScene(), settings, &error))
        << error;
    frame.Add(Core().GetINodeByName("Box"), nullptr);
    frame.context.projType = kProjPerspective;
    // These scale and centre values differ from every case's expected values, so a field that
    // Render fails to restore shows up.
    frame.context.xscale = -100.0f;
    frame.context.yscale = 100.0f;
    frame.context.xc = 320.0f;
    frame.context.yc = 240.0f;
    frame.context.time = 0;
    host.context = &frame.context;
    host.nodeId = 0;
    // The host answers 7, so the tests can see Render pass the host's answer back.
    host.result = 7;
    // Non-default settings let the options the pass receives be told apart from default options.
    settings_.sizeScale = 0.5f;
    settings_.skipExtractKind[2] = 1;
  }

  enginetest::HandFrame frame{640, 480};
  FakeMapsContext host;
  LineRenderOptions settings_;
  ViewStages stages;
  Bitmap bitmap{8, 8};
};

// The context the line pass sees must carry each view's projection, size, scales and centre.
// Afterwards the frame context must equal its earlier copy.
TEST_F(LineRefContextTest, TheLinePassSeesTheViewsProjectionAndTheContextComesBackFieldForField) {
  struct Case {
    const char* name;
    int projType;
    float zoom, fovDegrees;
    int width, height;
    float aspect;
    int xorg, yorg;
    float xscale, yscale, xc, yc;
  };
  // The centre is half the size minus the origin: 512/2 − 10 = 246 and 512/2 − 20 = 236. At 90
  // degrees the perspective scales are ∓256 for 512 wide. In the parallel cases xscale stays 1 and
  // yscale is minus the aspect, whatever the zoom.
  const Case cases[] = {
      {"parallel, zoom 1, 400 wide", kProjParallel, 1.0f, 45.0f, 400, 300, 1.0f, 0, 0, 1.0f, -1.0f, 200.0f, 150.0f},
      {"perspective, 90 degrees, 512 square", kProjPerspective, 1.0f, 90.0f, 512, 512, 1.0f, 0, 0, -256.0f, 256.0f,
       256.0f, 256.0f},
      {"origin (10, 20)", kProjPerspective, 1.0f, 90.0f, 512, 512, 1.0f, 10, 20, -256.0f, 256.0f, 246.0f, 236.0f},
      {"parallel, zoom 2, aspect 2", kProjParallel, 2.0f, 45.0f, 800, 100, 2.0f, 0, 0, 1.0f, -2.0f, 400.0f, 50.0f},
  };
  // The pass must receive this very array and a count of 2.
  Point4 planes[2] = {Point4(0, 0, 1, 5), Point4(1, 0, 0, 0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stages.events.clear();
    const RenderGlobalContext before = frame.context;
    ViewParams vp;
    vp.projType = c.projType;
    vp.zoom = c.zoom;
    vp.fov = c.fovDegrees * std::numbers::pi_v<float> / 180.0f;
    SubRendParams srp;
    srp.devWidth = c.width;
    srp.devHeight = c.height;
    srp.devAspect = c.aspect;
    srp.xorg = c.xorg;
    srp.yorg = c.yorg;
    srp.doingMirror = TRUE;
    LineRefContext context(host, &settings_);
    EXPECT_EQ(context.Render(&bitmap, vp, srp, planes, 2), 7) << "the host's answer comes back unchanged";
    ASSERT_FALSE(stages.events.empty()) << "the view's lines were extracted";
    const RenderGlobalContext& seen = stages.context;
    EXPECT_EQ(seen.projType, c.projType);
    EXPECT_EQ(seen.devWidth, c.width);
    EXPECT_EQ(seen.devHeight, c.height);
    EXPECT_EQ(seen.devAspect, c.aspect);
    EXPECT_NEAR(seen.xscale, c.xscale, 1e-4f);
    EXPECT_NEAR(seen.yscale, c.yscale, 1e-4f);
    EXPECT_EQ(seen.xc, c.xc);
    EXPECT_EQ(seen.yc, c.yc);
    EXPECT_TRUE(seen.worldToCam.Equals(before.worldToCam, 0.0f)) << "the camera is the one the host carries";

    // The pass gets the map's settings plus the view's data: mapRender on, the excluded instance
    // from host.nodeId, the planes, and mirror from doingMirror.
    LineRenderOptions want = settings_;
    want.mapRender = 1;
    want.excludedInstance = 0;
    want.clipPlaneCount = 2;
    want.clipPlanes = planes;
    want.mirror = 1;
    ExpectSameOptions(stages.options, want);
    ExpectSameContext(frame.context, before);
  }
}

// Each case breaks one condition. The host still renders and its 7 comes back, but no extraction
// runs and the frame context is left as it was.
TEST_F(LineRefContextTest, ViewsThatCannotBeProjectedAndRendersWithoutLinesGetNoLinePass) {
  struct Case {
    const char* name;
    std::function<void(ViewParams&, SubRendParams&, LineRefContextTest&)> change;
    bool withBitmap = true;
    bool withSettings = true;
  };
  const Case cases[] = {
      {"parallel zoom 0", [](ViewParams& vp, SubRendParams&, LineRefContextTest&) {
         vp.projType = kProjParallel;
         vp.zoom = 0.0f;
       }},
      {"perspective fov 0", [](ViewParams& vp, SubRendParams&, LineRefContextTest&) { vp.fov = 0.0f; }},
      {"perspective fov 180", [](ViewParams& vp, SubRendParams&, LineRefContextTest&) {
         // A field of view of 0 and one of 180 degrees are both treated as views that cannot be
         // projected.
         vp.fov = std::numbers::pi_v<float>;
       }},
      {"no size", [](ViewParams&, SubRendParams& srp, LineRefContextTest&) { srp.devWidth = 0; }},
      {"material editor", [](ViewParams&, SubRendParams&, LineRefContextTest& t) { t.frame.context.inMtlEditor = true; }},
      {"no render context", [](ViewParams&, SubRendParams&, LineRefContextTest& t) { t.host.context = nullptr; }},
      {"no bitmap", [](ViewParams&, SubRendParams&, LineRefContextTest&) {}, false},
      {"no settings", [](ViewParams&, SubRendParams&, LineRefContextTest&) {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewParams vp;
    // By default a 90-degree 64 x 64 view that can be projected, so each case changes only one
    // thing.
    vp.fov = std::numbers::pi_v<float> / 2.0f;
    SubRendParams srp;
    srp.devWidth = srp.devHeight = 64;
    c.change(vp, srp, *this);
    const RenderGlobalContext before = frame.context;
    stages.events.clear();
    host.renders = 0;
    LineRefContext context(host, c.withSettings ? &settings_ : nullptr);
    EXPECT_EQ(context.Render(c.withBitmap ? &bitmap : nullptr, vp, srp), 7);
    EXPECT_EQ(host.renders, 1) << "the host renders the view in any case";
    EXPECT_TRUE(stages.events.empty());
    ExpectSameContext(frame.context, before);
    // Undoes the fixture changes made by the material-editor and no-render-context cases, so the
    // next case starts from the set-up state.
    frame.context.inMtlEditor = false;
    host.context = &frame.context;
  }
}

}  // namespace
}  // namespace refmaptest
