// Lines in reflections, through the host's render road and the line engine's own extraction: a mirror floor under a
// cube gets the cube's outlines in its view, where the mirror's image shows the cube's silhouette, and none of its
// own; each face of a Reflect/Refract cube gets the outlines of what that face shows; the map's size scale reaches
// the drawing, with the output resolution's factor for the mirror and without it for the cube.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/FlatMirrorMap.h"
#include "host/sdk/StdCubicMap.h"
#include "lines/engine/LinePasses.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineSegment.h"
#include "lines/engine/LineStages.h"
#include "tests/core/TestEnvironment.h"
#include "tests/lineui/refmap/RefMapFixture.h"

namespace refmaptest {
namespace {

// The engine's own stages; what every map view's extraction found and how every map view is drawn is written down.
class MapViewStages : public LineStages {
 public:
  MapViewStages() { LineStages::Install(this); }
  ~MapViewStages() override { LineStages::Install(nullptr); }
  MapViewStages(const MapViewStages&) = delete;
  MapViewStages& operator=(const MapViewStages&) = delete;

  struct View {
    std::vector<LineSegment> segments;
    LineRenderOptions options;
  };

  void ExtractObjectEdges(const LineExtractionPass& pass) override {
    LineStages::ExtractObjectEdges(pass);
    if (!pass.options || !pass.options->mapRender) return;
    View v;
    v.options = *pass.options;
    for (int i = 0; i < pass.renderer->NumRecords(); ++i) {
      LinesetRecord* r = pass.renderer->GetRecord(i);
      for (int k = 0; k < r->drawBrushCount; ++k) {
        Kvo3DrawBrush& db = r->drawBrushes[static_cast<std::size_t>(k)];
        for (std::uint32_t s = 0; s < db.NumSegments(); ++s) v.segments.push_back(*db.GetSegment(s));
      }
    }
    views.push_back(std::move(v));
  }
  std::unique_ptr<LineDrawPass> BeginDraw(const LineDrawSetup& setup) override {
    if (setup.options && setup.options->mapRender) drawScales.push_back(setup.options->sizeScale);
    return LineStages::BeginDraw(setup);
  }

  std::vector<View> views;
  std::vector<float> drawScales;
};

// Pixel centres along the border of an image's covered area (alpha at least one half): covered pixels with an
// uncovered neighbour and uncovered pixels with a covered one.
std::vector<Point2> SilhouettePixels(const Bitmap& bm) {
  auto covered = [&](int x, int y) { return bm.GetPixel(x, y).a >= 32768; };
  std::vector<Point2> border;
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x) {
      const bool c = covered(x, y);
      bool differs = false;
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < bm.Width() && ny < bm.Height() && covered(nx, ny) != c) differs = true;
      }
      if (differs) border.push_back(Point2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
    }
  return border;
}

struct Fit {
  double farthest = 0.0;  // pixels from a point of the segments to the nearest silhouette pixel
  double length = 0.0;    // of the segments inside the image
};

// Every quarter pixel along the segments, inside the image, measured against the image's silhouette.
Fit FitToSilhouette(const std::vector<LineSegment>& segments, const Bitmap& bm) {
  const std::vector<Point2> border = SilhouettePixels(bm);
  Fit fit;
  for (const LineSegment& s : segments) {
    const float len = Length(s.end - s.start);
    const int steps = std::max(1, static_cast<int>(len * 4.0f));
    for (int k = 0; k <= steps; ++k) {
      const Point2 p = s.start + (s.end - s.start) * (static_cast<float>(k) / static_cast<float>(steps));
      if (p.x < 0.0f || p.y < 0.0f || p.x > static_cast<float>(bm.Width()) || p.y > static_cast<float>(bm.Height()))
        continue;
      double nearest = 1e9;
      for (const Point2& b : border) nearest = std::min(nearest, static_cast<double>(Length(p - b)));
      fit.farthest = std::max(fit.farthest, nearest);
      if (k > 0) fit.length += len / static_cast<float>(steps);
    }
  }
  return fit;
}

class RefMapLinesTest : public RefMapFixture {
 protected:
  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(LoadSceneDescriptionText(text, "refmap.json", "", TestClassDirectory(), Core().GetScene(), settings,
                                         &error))
        << error;
  }
  void Render() {
    RoadOptions options;
    options.threads = 2;
    options.sink = [](int, const Bitmap&, std::string*) { return true; };
    RenderRoad road(Core());
    std::string error;
    ASSERT_TRUE(road.Run(settings, options, &error)) << error;
  }
  // The sub-map of the reflection map of the node's toon material.
  template <class T>
  static T* ReflectionSubMap(const char* node) {
    Mtl* mtl = Core().GetINodeByName(node)->GetMtl();
    Texmap* refmap = mtl ? mtl->GetSubTexmap(4) : nullptr;
    return dynamic_cast<T*>(refmap ? refmap->GetSubTexmap(0) : nullptr);
  }

  RenderSettings settings;
  MapViewStages stages;
};

// Only outlines go into the maps of these scenes, so that every line must lie on a silhouette of the map's image.
const char* kOutlinesOnly = R"("edgeObjectEnable": false, "edgeSmoothEnable": false, "edgeMatidEnable": false,
                                "edgeISectEnable": false, "edgeNormalEnable": false)";

TEST_F(RefMapLinesTest, AMirrorFloorGetsTheCubesReflectedOutlineAndNoneOfItsOwn) {
  Load(std::string(R"({"render": {"width": 160, "height": 120, "samples": 2},
    "maps": [{"name": "Mirror", "class": "FlatMirror"}],
    "materials": [{"name": "Floor", "class": "Korvo3_Material", "params": {"reflecEnable": true, "reflecAmount": 50,
                   "reflecMap": {"class": "Korvo3_RefMap", "params": {"baseMap": "Mirror", "sizeScaling": 50, )") +
       kOutlinesOnly + R"(}}}}],
    "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}},
               "position": [0, -220, 90], "target": [0, 0, 20]},
              {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-150, -200, 200]},
              {"name": "Floor", "object": {"class": "Plane", "params": {"width": 300, "length": 300}},
               "material": "Floor"},
              {"name": "Cube", "object": {"class": "Box", "params": {"width": 40, "length": 40, "height": 40}},
               "position": [0, 0, 20], "rotation": [0, 0, 30]}],
    "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
      "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Floor", "Cube"]}}]]}]}]})");
  Render();
  ASSERT_EQ(stages.views.size(), 1u) << "one mirror view";
  const MapViewStages::View& view = stages.views[0];
  EXPECT_EQ(view.options.excludedInstance, 0);
  EXPECT_EQ(view.options.mirror, 1);
  EXPECT_EQ(view.options.clipPlaneCount, 1);
  ASSERT_FALSE(view.segments.empty());
  for (const LineSegment& s : view.segments) {
    EXPECT_EQ(s.instance, 1) << "the floor gives no lines in its own map";
    EXPECT_EQ(s.kind & kSegmentKindMask, KindBit(1)) << "only outlines";
  }
  const Bitmap* image = ReflectionSubMap<FlatMirrorMap>("Floor")->Image(0);
  ASSERT_NE(image, nullptr);
  const Fit fit = FitToSilhouette(view.segments, *image);
  EXPECT_GT(fit.length, 90.0) << "the outline goes round the reflected cube";
  EXPECT_LE(fit.farthest, 1.0) << "the lines lie on the reflected silhouette";

  // Relative line sizes: the mirror's image has the frame's size, so its lines take the resolution factor too.
  ASSERT_EQ(stages.drawScales.size(), 1u);
  EXPECT_FLOAT_EQ(stages.drawScales[0], 0.5f * ResolutionSizeFactor(160, 120));
}

TEST_F(RefMapLinesTest, EachFaceOfACubeMapGetsTheOutlinesOfWhatItShows) {
  // A ball with a cube map at the origin, and boxes around it: one in front of each of four faces, one across the
  // border of two faces (which the camera does not see), one across three.
  Load(std::string(R"({"render": {"width": 64, "height": 48},
    "materials": [{"name": "Chrome", "class": "Korvo3_Material", "params": {"reflecEnable": true, "reflecAmount": 50,
                   "reflecMap": {"class": "Korvo3_RefMap", "params": {"sizeScaling": 50, "baseMap.size": 64, )") +
       kOutlinesOnly + R"(}}}}],
    "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -200, 30], "target": [0, 0, 0]},
              {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 10}}, "material": "Chrome"},
              {"name": "A", "object": {"class": "Box", "params": {"width": 20, "length": 20, "height": 20}},
               "position": [70, 10, 5], "rotation": [10, 20, 30]},
              {"name": "B", "object": {"class": "Box", "params": {"width": 30, "length": 10, "height": 20}},
               "position": [-5, 80, -10], "rotation": [0, 0, 45]},
              {"name": "C", "object": {"class": "Sphere", "params": {"radius": 15}}, "position": [0, 0, 90]},
              {"name": "D", "object": {"class": "Box", "params": {"width": 20, "length": 20, "height": 20}},
               "position": [0, -60, -70]},
              {"name": "E", "object": {"class": "Box", "params": {"width": 25, "length": 25, "height": 25}},
               "position": [-60, -60, 0], "cameraVisible": false},
              {"name": "F", "object": {"class": "Box", "params": {"width": 30, "length": 30, "height": 30}},
               "position": [-50, 50, 50]}],
    "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
      "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Ball", "A", "B", "C", "D", "E", "F"]}}]]}]}]})");
  Render();
  StdCubicMap* cube = ReflectionSubMap<StdCubicMap>("Ball");
  ASSERT_NE(cube, nullptr);
  const std::vector<Bitmap>* faces = cube->Images(0);
  ASSERT_NE(faces, nullptr);
  ASSERT_EQ(stages.views.size(), 6u) << "one view per face";
  int facesWithLines = 0;
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("face " + std::to_string(k));
    const MapViewStages::View& view = stages.views[static_cast<size_t>(k)];
    EXPECT_EQ(view.options.mirror, 0);
    for (const LineSegment& s : view.segments) EXPECT_NE(s.instance, 0) << "the ball gives no lines in its map";
    const Fit fit = FitToSilhouette(view.segments, (*faces)[static_cast<size_t>(k)]);
    if (fit.length > 20.0) ++facesWithLines;
    EXPECT_LE(fit.farthest, 1.0);
  }
  EXPECT_GE(facesWithLines, 5);
  bool unseenHasLines = false;
  for (const MapViewStages::View& view : stages.views)
    for (const LineSegment& s : view.segments) unseenHasLines = unseenHasLines || s.instance == 5;
  EXPECT_TRUE(unseenHasLines) << "a node the camera does not see has lines in reflections";
  // The cube's images are not the frame's size: its lines keep their size scale alone.
  ASSERT_EQ(stages.drawScales.size(), 6u);
  for (float s : stages.drawScales) EXPECT_FLOAT_EQ(s, 0.5f);
}

}  // namespace
}  // namespace refmaptest
