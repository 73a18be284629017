// Map building in the render road: maps that render views of the scene (the flat mirror, the Reflect/Refract
// cube) build their images per node before the frame is shaded; during a build the frame's context and instances
// carry the camera of the view just rendered and get the frame's camera back afterwards; aborts and failures.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "host/sdk/FlatMirrorMap.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/RenderMapsContext.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/StdCubicMap.h"
#include "host/sdk/Texmap.h"
#include "tests/host/sdk/RenderContextChecks.h"

namespace {

// A material that shows its one map's colour as it is: what the map gives a sample is what the frame shows.
class ShowMapMtl : public Mtl {
 public:
  explicit ShowMapMtl(Texmap* map) { ReplaceReference(0, map); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? map_ : nullptr; }
  int NumSubTexmaps() override { return 1; }
  Texmap* GetSubTexmap(int i) override { return i == 0 ? map_ : nullptr; }
  void Shade(ShadeContext& sc) override {
    const AColor c = map_ ? map_->EvalColor(sc) : AColor(0, 0, 0, 0);
    sc.out.c = Color(c.r, c.g, c.b);
  }

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0) map_ = dynamic_cast<Texmap*>(target);
  }

 private:
  Texmap* map_ = nullptr;
};

// A map that builds by running a test's function with the host's context; it may hold a sub-map.
class ProbeMap : public Texmap {
 public:
  std::function<int(TimeValue, RenderMapsContext&)> build;
  int builds = 0;
  Texmap* sub = nullptr;

  ULONG Requirements(int) override { return MTLREQ_AUTOREFLECT; }
  int NumSubTexmaps() override { return 1; }
  Texmap* GetSubTexmap(int i) override { return i == 0 ? sub : nullptr; }
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override {
    ++builds;
    return build ? build(t, rmc) : 1;
  }
};

// What the context and the instances hold at one moment.
struct Snapshot {
  RenderGlobalContext rgc;
  std::vector<Matrix3> objToCam;
  std::vector<std::vector<Point3>> camVerts;
  std::vector<bool> negParity;
  std::vector<bool> hidden;

  static Snapshot Of(RenderGlobalContext& rgc) {
    Snapshot s;
    s.rgc = rgc;
    for (int i = 0; i < rgc.NumRenderInstances(); ++i) {
      RenderInstance* inst = rgc.GetRenderInstance(i);
      s.objToCam.push_back(inst->objToCam);
      s.camVerts.emplace_back(inst->CamVerts().begin(), inst->CamVerts().end());
      s.negParity.push_back(inst->TestFlag(RenderInstance::kNegParity));
      s.hidden.push_back(inst->TestFlag(RenderInstance::kHidden));
    }
    return s;
  }
};

void ExpectSameInstances(const Snapshot& a, const Snapshot& b) {
  ASSERT_EQ(a.objToCam.size(), b.objToCam.size());
  for (size_t i = 0; i < a.objToCam.size(); ++i) {
    SCOPED_TRACE("instance " + std::to_string(i));
    EXPECT_TRUE(a.objToCam[i].Equals(b.objToCam[i], 0.0f));
    EXPECT_EQ(a.camVerts[i].size(), b.camVerts[i].size());
    for (size_t v = 0; v < a.camVerts[i].size() && v < b.camVerts[i].size(); ++v)
      EXPECT_EQ(a.camVerts[i][v], b.camVerts[i][v]);
    EXPECT_EQ(a.negParity[i], b.negParity[i]);
    EXPECT_EQ(a.hidden[i], b.hidden[i]);
  }
}

// A perspective camera over a 300 x 300 floor (instance 0), a 40-unit cube standing just above it (instance 1: its
// base exactly in the mirror's plane would be cut by the plane, and a one-sided cube shows no inside) and a ball
// below it that the camera does not see (instance 2).
const char* kFloorScene = R"({"render": {"width": 160, "height": 120, "samples": 2},
  "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}},
             "position": [0, -220, 90], "target": [0, 0, 20]},
            {"name": "Floor", "object": {"class": "Plane", "params": {"width": 300, "length": 300}}},
            {"name": "Cube", "object": {"class": "Box", "params": {"width": 40, "length": 40, "height": 40}},
             "position": [0, 0, 21], "rotation": [0, 0, 30]},
            {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 20}}, "position": [30, 0, -60],
             "cameraVisible": false}]})";

class MapBuildingTest : public RenderFixture {
 protected:
  // Puts a material showing map on the node.
  void ShowMap(const char* node, Texmap* map) { Node(node)->SetMtl(new ShowMapMtl(map)); }
};

TEST_F(MapBuildingTest, TheMirrorShowsTheSceneReflectedInItsPlaneWithoutItselfOrWhatLiesBehindIt) {
  Load(kFloorScene);
  auto* mirror = new FlatMirrorMap;
  ShowMap("Floor", mirror);
  // The mirror's view as the frame was delivered (the road lets go of it when the render ends).
  auto view = [&](int threads) {
    Bitmap image;
    EXPECT_EQ(Render(threads, [&] { image = mirror->Image(0) ? mirror->Image(0)->ToBitmap() : Bitmap(); }).size(), 1u);
    return image;
  };
  const Bitmap image = view(1);
  EXPECT_EQ(image.Width(), 160);
  EXPECT_EQ(image.Height(), 120);
  const Bitmap eight = view(8);
  ASSERT_EQ(eight.Width(), 160);
  bool same = true;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) same = same && image.GetPixel(x, y) == eight.GetPixel(x, y);
  EXPECT_TRUE(same) << "the mirror's view is the same for 1 and 8 threads";

  // The same camera looking at the cube moved to where its mirror image lies (below the floor, upside down) sees
  // the silhouette the mirror's view must hold.
  core.GetScene().Reset();
  Load(R"({"render": {"width": 160, "height": 120, "samples": 2},
    "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}},
               "position": [0, -220, 90], "target": [0, 0, 20]},
              {"name": "Cube", "object": {"class": "Box", "params": {"width": 40, "length": 40, "height": 40}},
               "position": [0, 0, -21], "rotation": [0, 0, 30]}]})");
  const std::vector<Bitmap> direct = Render(2);
  ASSERT_EQ(direct.size(), 1u);
  const Coverage want = Measure(direct[0]);
  const Coverage got = Measure(image);
  ASSERT_GT(want.area, 500.0);
  EXPECT_NEAR(got.area, want.area, 0.01 * want.area) << "the mirror shows the cube and nothing else";
  EXPECT_NEAR(got.x, want.x, 0.05);
  EXPECT_NEAR(got.y, want.y, 0.05);
}

TEST_F(MapBuildingTest, DuringABuildTheContextAndInstancesCarryTheLastViewsCameraAndGetTheFramesBackAfterwards) {
  Load(kFloorScene);
  auto* probe = new ProbeMap;
  ShowMap("Floor", probe);
  Snapshot before, mirrored, moved;
  ViewParams mirrorView, movedView;
  std::vector<std::string> faults;
  probe->build = [&](TimeValue, RenderMapsContext& rmc) {
    RenderGlobalContext* rgc = rmc.GetGlobContext();
    before = Snapshot::Of(*rgc);
    EXPECT_EQ(rmc.NodeRenderID(), 0);
    EXPECT_EQ(rmc.GetNode(), Node("Floor"));
    ViewParams frame;
    rmc.GetCurrentViewParams(frame);
    SubRendParams srp;
    rmc.GetSubRendParams(srp);
    EXPECT_EQ(srp.devWidth, 160);
    EXPECT_EQ(srp.devHeight, 120);
    EXPECT_FALSE(srp.doingMirror);

    // A view reflected in the floor's plane, then one from a camera moved aside.
    mirrorView = ReflectView(frame, Point3(0, 0, 1), 0.0f);
    srp.doingMirror = TRUE;
    Bitmap bm;
    if (!rmc.Render(&bm, mirrorView, srp)) faults.push_back("mirror view");
    mirrored = Snapshot::Of(*rgc);
    movedView = frame;
    movedView.camToWorld.Translate(Point3(25, 0, 0));
    srp.doingMirror = FALSE;
    if (!rmc.Render(&bm, movedView, srp)) faults.push_back("moved view");
    moved = Snapshot::Of(*rgc);
    return 1;
  };
  ASSERT_EQ(Render(2).size(), 1u);
  EXPECT_TRUE(faults.empty());

  struct Case {
    const char* name;
    const Snapshot& during;
    const ViewParams& view;
    bool mirror;
  };
  for (const Case& c : {Case{"mirrored", mirrored, mirrorView, true}, Case{"moved", moved, movedView, false}}) {
    SCOPED_TRACE(c.name);
    const Matrix3 worldToCam = Inverse(c.view.camToWorld);
    EXPECT_TRUE(c.during.rgc.worldToCam.Equals(worldToCam, 1e-4f));
    EXPECT_TRUE(c.during.rgc.camToWorld.Equals(c.view.camToWorld, 0.0f));
    ASSERT_NE(c.during.rgc.GetViewParams(), nullptr);
    EXPECT_TRUE(c.during.rgc.GetViewParams()->camToWorld.Equals(c.view.camToWorld, 0.0f));
    // The device and projection stay the frame's: a map points them at its view itself.
    EXPECT_EQ(c.during.rgc.xscale, before.rgc.xscale);
    EXPECT_EQ(c.during.rgc.devWidth, before.rgc.devWidth);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("instance " + std::to_string(i));
      RenderInstance* inst = road.Frame().Instance(i);
      EXPECT_TRUE(c.during.objToCam[static_cast<size_t>(i)].Equals(inst->objToWorld * worldToCam, 1e-3f));
      const Point3 v0 = inst->mesh->getVert(0) * inst->objToWorld * worldToCam;
      EXPECT_LT(Length(c.during.camVerts[static_cast<size_t>(i)][0] - v0), 1e-3f);
      EXPECT_EQ(c.during.negParity[static_cast<size_t>(i)], c.mirror) << "a mirrored view mirrors every instance";
      EXPECT_FALSE(c.during.hidden[static_cast<size_t>(i)]) << "the view sees what reflections see";
    }
  }

  // The frame's camera is back, field for field, once the build returned.
  const Snapshot after = Snapshot::Of(road.Frame().Context());
  EXPECT_TRUE(after.hidden[2]) << "the frame's camera does not see the ball";
  ExpectSameContext(after.rgc, before.rgc);
  ExpectSameInstances(after, before);
}

TEST_F(MapBuildingTest, EachCubeFaceLooksAlongItsAxisAndSamplesFindTheFaceTheirDirectionMeets) {
  // A cube map on a small ball at the origin; six coloured boxes around it that the camera does not see, one per
  // axis direction, and one above the +X box.
  std::string nodes;
  struct Marker {
    const char* name;
    Point3 at;
    Color color;
  };
  const Marker markers[] = {
      {"PX", {60, 0, 0}, {1, 0, 0}},    {"NX", {-60, 0, 0}, {0, 1, 0}},  {"PY", {0, 60, 0}, {0, 0, 1}},
      {"NY", {0, -60, 0}, {1, 1, 0}},   {"PZ", {0, 0, 60}, {0, 1, 1}},   {"NZ", {0, 0, -60}, {1, 0, 1}},
      {"Up", {60, 0, 40}, {1, 1, 1}},
  };
  for (const Marker& m : markers) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  R"(, {"name": "%s", "object": {"class": "Box", "params": {"width": 16, "length": 16, "height": 16}},
                        "position": [%g, %g, %g], "cameraVisible": false,
                        "material": {"class": "StdMat", "params": {"diffuse": [%g, %g, %g], "selfIllumAmount": 1}}})",
                  m.name, m.at.x, m.at.y, m.at.z, m.color.r, m.color.g, m.color.b);
    nodes += buf;
  }
  // A box that reflections do not see stands between the ball and the +X box.
  nodes += R"(, {"name": "Ghost", "object": {"class": "Box", "params": {"width": 10, "length": 30, "height": 30}},
                 "position": [35, 0, 0], "reflectionVisible": false})";
  Load(R"({"render": {"width": 32, "height": 24},
    "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -100, 0], "target": [0, 0, 0]},
              {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 5}}})" +
       nodes + "]}");
  auto* cube = static_cast<StdCubicMap*>(NewDefaultStdCubic());
  ShowMap("Ball", cube);
  cube->GetParamBlock(0)->SetValue(StdCubicMap::kSize, 0, 48);
  // Looked at as the frame is delivered: the road lets go of the views when the render ends.
  bool looked = false;
  ASSERT_EQ(Render(2, [&] {
              looked = true;
              const std::vector<ViewImage>* faces = cube->Images(0);
              ASSERT_NE(faces, nullptr);
              ASSERT_EQ(faces->size(), 6u);
              for (int k = 0; k < 6; ++k) {
                SCOPED_TRACE("face " + std::to_string(k));
                const ViewImage& face = (*faces)[static_cast<size_t>(k)];
                EXPECT_EQ(face.Width(), 48);
                EXPECT_EQ(face.Height(), 48);
                const AColor centre = face.GetColor(24, 24);
                EXPECT_NEAR(centre.r, markers[k].color.r, 1e-3f);
                EXPECT_NEAR(centre.g, markers[k].color.g, 1e-3f);
                EXPECT_NEAR(centre.b, markers[k].color.b, 1e-3f);
                // Looked up along its own axis, the cube finds the same box.
                const AColor along = cube->ColorAlong(0, markers[k].at);
                EXPECT_NEAR(along.r, markers[k].color.r, 1e-3f);
                EXPECT_NEAR(along.b, markers[k].color.b, 1e-3f);
              }
              // The box above +X lies above the centre of face 0's image, and a direction towards it finds it.
              EXPECT_EQ((*faces)[0].GetColor(24, 24 - 16).g, 1.0f);
              const AColor up = cube->ColorAlong(0, markers[6].at);
              EXPECT_NEAR(up.g, 1.0f, 1e-3f);
              EXPECT_NEAR(up.b, 1.0f, 1e-3f);
              EXPECT_EQ(cube->ColorAlong(5, Point3(1, 0, 0)).a, 0.0f)
                  << "a node the map built nothing for sees nothing";
            }).size(),
            1u);
  EXPECT_TRUE(looked);
}

TEST_F(MapBuildingTest, ViewsAreHeldWhileTheRenderNeedsThemAndLetGoWhenItEnds) {
  // One cube map on two nodes and a mirror on the floor, over three frames: each frame's views replace the last
  // frame's (a node's views are what earlier-built maps of the next frame show of it), and none outlive the render.
  Load(kFloorScene);
  auto* cube = static_cast<StdCubicMap*>(NewDefaultStdCubic());
  cube->GetParamBlock(0)->SetValue(StdCubicMap::kSize, 0, 32);
  ShowMap("Cube", cube);
  ShowMap("Ball", cube);
  auto* mirror = new FlatMirrorMap;
  ShowMap("Floor", mirror);
  settings.lastFrame = 2;
  ASSERT_EQ(MapViewImages::HeldViews(), 0u);
  std::vector<std::size_t> held;
  std::size_t bytes = 0;
  const std::size_t frames = Render(2, [&] {
                               held.push_back(MapViewImages::HeldViews());
                               bytes = MapViewImages::HeldBytes();
                             }).size();
  ASSERT_EQ(frames, 3u);
  // The ball is not seen by the camera: only the cube's six views and the mirror's one.
  EXPECT_EQ(held, (std::vector<std::size_t>{7, 7, 7}));
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(MapViewImages::HeldViews(), 0u) << "the render has ended";
  EXPECT_EQ(MapViewImages::HeldBytes(), 0u);
  EXPECT_EQ(cube->Images(1), nullptr);
  EXPECT_EQ(mirror->Image(0), nullptr);
}

TEST_F(MapBuildingTest, AMapBuildsOncePerNodeAndWhatItWrapsIsLeftToIt) {
  Load(kFloorScene);
  auto* outer = new ProbeMap;
  auto* inner = new ProbeMap;
  outer->sub = inner;
  ShowMap("Floor", outer);
  ShowMap("Cube", outer);
  std::vector<int> nodes;
  outer->build = [&](TimeValue, RenderMapsContext& rmc) {
    nodes.push_back(rmc.NodeRenderID());
    return 1;
  };
  ASSERT_EQ(Render(1).size(), 1u);
  EXPECT_EQ(nodes, (std::vector<int>{0, 1}));
  EXPECT_EQ(inner->builds, 0);
  delete inner;
}

TEST_F(MapBuildingTest, AFailedBuildFailsTheFrameAndAnAbortStopsTheRoad) {
  Load(kFloorScene);
  auto* probe = new ProbeMap;
  probe->SetName("Probe");
  ShowMap("Floor", probe);
  probe->build = [](TimeValue, RenderMapsContext&) { return 0; };
  RoadOptions options;
  int delivered = 0;
  options.sink = [&](int, const Bitmap&, std::string*) { return ++delivered > 0; };
  std::string error;
  EXPECT_FALSE(road.Run(settings, options, &error));
  EXPECT_NE(error.find("node \"Floor\""), std::string::npos) << error;
  EXPECT_NE(error.find("Probe"), std::string::npos) << error;
  EXPECT_FALSE(road.Aborted());

  // An abort while a view renders: the view fails, and the road reports the abort, not a failure.
  probe->build = [&](TimeValue, RenderMapsContext& rmc) {
    GetCOREInterface()->AbortRender();
    ViewParams vp;
    rmc.GetCurrentViewParams(vp);
    SubRendParams srp;
    rmc.GetSubRendParams(srp);
    Bitmap bm;
    return rmc.Render(&bm, vp, srp);
  };
  EXPECT_FALSE(road.Run(settings, options, &error));
  EXPECT_TRUE(road.Aborted());
  EXPECT_EQ(delivered, 0);
}
}  // namespace
