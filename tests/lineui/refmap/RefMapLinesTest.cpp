// Lines in reflections, through the host's render road and the line engine's own extraction: a mirror floor under a
// cube gets the cube's outlines in its view, where the mirror's image shows the cube's silhouette, and none of its
// own; each face of a Reflect/Refract cube gets the outlines of what that face shows; the map's size scale reaches
// the drawing, with the output resolution's factor for the mirror and without it for the cube.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/FlatMirrorMap.h"
#include "host/sdk/StdCubicMap.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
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
    if (setup.options && setup.options->mapRender) {
      drawScales.push_back(setup.options->sizeScale);
      if (setup.bitmap) beforeLines.push_back(*setup.bitmap);
    }
    return LineStages::BeginDraw(setup);
  }

  std::vector<View> views;
  std::vector<float> drawScales;
  std::vector<Bitmap> beforeLines;  // each map view's image before its lines were drawn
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

// How much of each pixel the lines drawn between `before` and `after` cover: from the alpha they added over what
// was transparent, else from how much they darkened the colour (the lines are black).
std::vector<float> LineCover(const Bitmap& before, const Bitmap& after) {
  std::vector<float> cover;
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x) {
      const AColor b = before.GetColor(x, y), a = after.GetColor(x, y);
      float c = 0.0f;
      if (b.a < 0.5f) {
        c = (a.a - b.a) / (1.0f - b.a);
      } else {
        const float lb = b.r + b.g + b.b, la = a.r + a.g + a.b;
        c = lb > 0.05f ? (lb - la) / lb : 0.0f;
      }
      cover.push_back(std::clamp(c, 0.0f, 1.0f));
    }
  return cover;
}

struct Ink {
  double inside = 0.0;     // line cover on pixels the image covers
  double outside = 0.0;    // and on the others
  double farthest = 0.0;   // pixels from a pixel the lines cover (above 0.1) to the nearest silhouette pixel
  // Cover per row, averaged over the middle half of the silhouette's rows: where the outline runs up both sides of
  // the silhouette, twice the lines' width (over the cosine of their slant).
  double acrossRow = 0.0;
};

// The lines drawn into a map view's image, measured against the silhouette of the image before them.
Ink MeasureInk(const Bitmap& before, const Bitmap& after) {
  const std::vector<Point2> border = SilhouettePixels(before);
  const std::vector<float> cover = LineCover(before, after);
  Ink ink;
  int top = before.Height(), bottom = -1;
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x)
      if (before.GetPixel(x, y).a >= 32768) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  const int from = top + (bottom - top) / 4, to = bottom - (bottom - top) / 4;
  for (int y = from; y <= to; ++y)
    for (int x = 0; x < before.Width(); ++x) ink.acrossRow += cover[static_cast<size_t>(y * before.Width() + x)];
  if (to >= from) ink.acrossRow /= to - from + 1;
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x) {
      const float c = cover[static_cast<size_t>(y * before.Width() + x)];
      (before.GetPixel(x, y).a >= 32768 ? ink.inside : ink.outside) += c;
      if (c <= 0.1f) continue;
      const Point2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      double nearest = 1e9;
      for (const Point2& b : border) nearest = std::min(nearest, static_cast<double>(Length(p - b)));
      ink.farthest = std::max(ink.farthest, nearest);
    }
  return ink;
}

class RefMapLinesTest : public RefMapFixture {
 protected:
  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(LoadSceneDescriptionText(text, "refmap.json", "", TestClassDirectory(), Core().GetScene(), settings,
                                         &error))
        << error;
  }
  // atFrame runs as the frame is delivered, while the maps still hold their views (the road lets go of them when
  // the render ends).
  void Render(const std::function<void()>& atFrame = {}) {
    RoadOptions options;
    options.threads = 2;
    options.sink = [&](int, const Bitmap&, std::string*) {
      if (atFrame) atFrame();
      return true;
    };
    RenderRoad road(Core());
    std::string error;
    ASSERT_TRUE(road.Run(settings, options, &error)) << error;
  }
  // The views a map built for render ID 0, as bitmaps.
  template <class T>
  static std::vector<Bitmap> ViewsOf(const T* map) {
    std::vector<Bitmap> views;
    if constexpr (std::is_same_v<T, FlatMirrorMap>) {
      if (map && map->Image(0)) views.push_back(map->Image(0)->ToBitmap());
    } else {
      if (const std::vector<ViewImage>* faces = map ? map->Images(0) : nullptr)
        for (const ViewImage& face : *faces) views.push_back(face.ToBitmap());
    }
    return views;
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

// A mirror floor (instance 0) under a cube (instance 1, two-sided: its base lies exactly in the mirror's plane, which
// cuts it, and the mirror shows its inside through the cut), 160 x 120; refmap: more parameters of the floor's
// reflection map, effect: of the line effect.
std::string MirrorScene(const std::string& refmap, const std::string& effect) {
  return std::string(R"({"render": {"width": 160, "height": 120, "samples": 2},
    "maps": [{"name": "Mirror", "class": "FlatMirror"}],
    "materials": [{"name": "Floor", "class": "Korvo3_Material", "params": {"reflecEnable": true, "reflecAmount": 50,
                   "reflecMap": {"class": "Korvo3_RefMap", "params": {"baseMap": "Mirror", )") +
         kOutlinesOnly + ", " + refmap + R"(}}}}],
    "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}},
               "position": [0, -220, 90], "target": [0, 0, 20]},
              {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-150, -200, 200]},
              {"name": "Floor", "object": {"class": "Plane", "params": {"width": 300, "length": 300}},
               "material": "Floor"},
              {"name": "Cube", "object": {"class": "Box", "params": {"width": 40, "length": 40, "height": 40}},
               "material": {"class": "Korvo3_Material", "params": {"basicMaterial.twoSided": true}},
               "position": [0, 0, 20], "rotation": [0, 0, 30]}],
    "effects": [{"class": "Korvo3_Line", "params": {)" + effect + R"(}, "calls": [{"interface": "Kvo3Line",
      "function": "setLineset", "args": [[{"class": "Korvo3_LineSet",
        "params": {"objects": ["Floor", "Cube"], "sub[10].size": 6}}]]}]}]})";
}

TEST_F(RefMapLinesTest, AMirrorFloorGetsTheCubesReflectedOutlineAndNoneOfItsOwn) {
  Load(MirrorScene(R"("sizeScaling": 50)", ""));
  std::vector<Bitmap> views;
  Render([&] { views = ViewsOf(ReflectionSubMap<FlatMirrorMap>("Floor")); });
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
  ASSERT_EQ(views.size(), 1u);
  const Fit fit = FitToSilhouette(view.segments, views[0]);
  EXPECT_GT(fit.length, 90.0) << "the outline goes round the reflected cube";
  EXPECT_LE(fit.farthest, 1.0) << "the lines lie on the reflected silhouette";

  // Relative line sizes: the mirror's image has the frame's size, so its lines take the resolution factor too.
  ASSERT_EQ(stages.drawScales.size(), 1u);
  EXPECT_FLOAT_EQ(stages.drawScales[0], 0.5f * ResolutionSizeFactor(160, 120));
}

TEST_F(RefMapLinesTest, TheMirrorsLinesAreDrawnCentredOnTheReflectedSilhouetteAndSizeScalingHalvesThem) {
  // Absolute line sizes: the brush's 6 pixels are the lines' width in the mirror.
  Load(MirrorScene(R"("sizeScaling": 100)", R"("lineSizeType": 0)"));
  Texmap* refmap = Core().GetINodeByName("Floor")->GetMtl()->GetSubTexmap(4);
  const FlatMirrorMap* mirror = ReflectionSubMap<FlatMirrorMap>("Floor");
  Kvo3Line* effect = nullptr;
  for (int i = 0; i < Core().NumEffects() && !effect; ++i) effect = dynamic_cast<Kvo3Line*>(Core().GetEffect(i));
  ASSERT_NE(effect, nullptr);
  IParamBlock2* brush = effect->GetLineset(0)->GetReference(Kvo3Lineset::kBrushRef)->GetParamBlock(0);

  // The map's lines: the image before them and after them.
  auto draw = [&](float brushSize, float scaling) {
    brush->SetValue(Kvo3Brush::kSize, 0, brushSize);
    refmap->GetParamBlock(Kvo3RefMap::kBasicBlock)->SetValue(Kvo3RefMap::kSizeScaling, 0, scaling);
    stages.beforeLines.clear();
    std::vector<Bitmap> views;
    Render([&] { views = ViewsOf(mirror); });
    EXPECT_EQ(stages.beforeLines.size(), 1u);
    EXPECT_EQ(views.size(), 1u);
    return std::pair<Bitmap, Bitmap>(stages.beforeLines.empty() ? Bitmap() : stages.beforeLines[0],
                                     views.empty() ? Bitmap() : views[0]);
  };
  const auto [before, full] = draw(6.0f, 100.0f);
  const Ink ink = MeasureInk(before, full);
  EXPECT_NEAR(ink.acrossRow / 2.0, 6.0, 0.5) << "6 pixels up each side";
  EXPECT_LT(std::fabs(ink.inside - ink.outside) / (ink.inside + ink.outside), 0.2)
      << "as much line inside the silhouette as outside: the lines are centred on it";
  // Pixel centres: half the width, half a pixel of antialiasing, a pixel centre's half-diagonal off the border.
  EXPECT_LE(ink.farthest, 3.0 + 1.5) << "nothing drawn away from the reflected silhouette";

  // At 50 % the map draws a 6-pixel brush exactly as a 3-pixel one at 100 %, and thinner than at 100 %.
  const Bitmap half = draw(6.0f, 50.0f).second;
  const Bitmap thinBrush = draw(3.0f, 100.0f).second;
  int differing = 0, thinner = 0;
  for (int y = 0; y < half.Height(); ++y)
    for (int x = 0; x < half.Width(); ++x) {
      if (half.GetPixel(x, y) != thinBrush.GetPixel(x, y)) ++differing;
      if (half.GetPixel(x, y) != full.GetPixel(x, y)) ++thinner;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(thinner, 200);
  EXPECT_LT(MeasureInk(before, half).acrossRow, 0.6 * ink.acrossRow);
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
      "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Ball", "A", "B", "C", "D", "E", "F"],
                                                         "sub[10].size": 2}}]]}]}]})");
  StdCubicMap* cube = ReflectionSubMap<StdCubicMap>("Ball");
  ASSERT_NE(cube, nullptr);
  std::vector<Bitmap> faces;
  Render([&] { faces = ViewsOf(cube); });
  ASSERT_EQ(faces.size(), 6u);
  ASSERT_EQ(stages.views.size(), 6u) << "one view per face";
  ASSERT_EQ(stages.beforeLines.size(), 6u);
  int facesWithLines = 0;
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("face " + std::to_string(k));
    const MapViewStages::View& view = stages.views[static_cast<size_t>(k)];
    EXPECT_EQ(view.options.mirror, 0);
    for (const LineSegment& s : view.segments) EXPECT_NE(s.instance, 0) << "the ball gives no lines in its map";
    const Fit fit = FitToSilhouette(view.segments, stages.beforeLines[static_cast<size_t>(k)]);
    if (fit.length > 20.0) ++facesWithLines;
    EXPECT_LE(fit.farthest, 1.0);
    // What was drawn: 1-pixel lines (the brush's 2 at 50 %), nowhere away from the face's silhouettes.
    const Ink ink = MeasureInk(stages.beforeLines[static_cast<size_t>(k)], faces[static_cast<size_t>(k)]);
    EXPECT_LE(ink.farthest, 0.5 + 1.5);
    if (fit.length > 20.0) {
      EXPECT_GT(ink.inside + ink.outside, 0.25 * fit.length) << "the lines were drawn";
    }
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
