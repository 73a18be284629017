// The demo scenes through the real Korvo3.dlt: every scene of scenes/ (whatever the folder holds when the test
// runs, so a new scene is covered the day it lands) loads, asks for a picture a user looks at (at least 640 x 480,
// antialiased), and renders its first frame; here at a small size and one sample, to keep the test quick.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/app/RenderFrame.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Mesh.h"
#include "tests/plugin/FreshHost.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> DemoScenes() {
  std::vector<fs::path> scenes;
  for (const auto& entry : fs::directory_iterator(fs::path(KORVO3_SOURCE_DIR) / "scenes"))
    if (entry.is_regular_file() && entry.path().extension() == ".json") scenes.push_back(entry.path());
  std::sort(scenes.begin(), scenes.end());
  return scenes;
}

// Loads each scene in turn into one fresh host and hands it on with the settings it asks for; a scene that does
// not load is a failure and is passed by.
template <typename Visit>
void ForEachDemoScene(const std::vector<fs::path>& scenes, Visit visit) {
  freshhost::InFreshHost([&](HostCore& core, ClassDirectory& directory) {
    for (const fs::path& path : scenes) {
      SCOPED_TRACE(path.filename().string());
      RenderSettings settings;
      std::string error;
      core.GetScene().Reset();
      if (!LoadSceneDescription(path.string(), directory, core.GetScene(), settings, &error)) {
        ADD_FAILURE() << error;
        continue;
      }
      visit(core, settings);
    }
  });
}

TEST(DemoScenesDeathTest, EverySceneLoadsAsksForADemoPictureAndRenders) {
  const std::vector<fs::path> scenes = DemoScenes();
  ASSERT_FALSE(scenes.empty());
  char pattern[] = "/tmp/korvo3-demo-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path scratch = pattern;
  ForEachDemoScene(scenes, [&](HostCore& core, RenderSettings& settings) {
    std::string error;
    EXPECT_GE(settings.width, 640) << "the demo renders the scene's own size";
    EXPECT_GE(settings.height, 480);
    EXPECT_GE(settings.samples, 2) << "toon silhouettes need antialiasing";

    settings.height = std::max(1, 96 * settings.height / settings.width);
    settings.width = 96;
    settings.samples = 1;
    settings.lastFrame = settings.firstFrame;
    std::vector<freshhost::Picture> frames;
    RoadOptions options;
    options.threads = 2;
    options.outputFolder = scratch.string();  // files that scenes' effects write go there
    options.sink = [&](int, const Bitmap& bm, std::string*) {
      frames.push_back(freshhost::ToPicture(bm));
      return true;
    };
    options.elementSink = [](int, IRenderElement*, int, const Bitmap&, std::string*) { return true; };
    RenderRoad road(core);
    EXPECT_TRUE(road.Run(settings, options, &error)) << error;
    ASSERT_EQ(frames.size(), 1u);

    // Something is in the picture, and not in one flat colour.
    const freshhost::Picture& p = frames[0];
    const auto covered = std::count(p.covered.begin(), p.covered.end(), true);
    EXPECT_GT(covered, static_cast<long>(p.covered.size() / 20));
    std::set<std::tuple<int, int, int>> colours;
    for (size_t i = 0; i < p.covered.size(); ++i)
      if (p.covered[i]) colours.emplace(p.rgb[i * 3], p.rgb[i * 3 + 1], p.rgb[i * 3 + 2]);
    EXPECT_GT(colours.size(), 2u);
  });
  fs::remove_all(scratch);
}

// A world-space triangle of a frame's instance.
struct Triangle {
  int instance;
  std::array<Point3, 3> p;
};

// Whether two triangles that lie in one plane of normal n share an area (not only an edge or a corner): no edge
// direction of either separates them, once both are seen along n's largest axis.
bool OverlapInPlane(const Triangle& a, const Triangle& b, const Point3& n, float tolerance) {
  const int drop = std::fabs(n.x) > std::fabs(n.y) ? (std::fabs(n.x) > std::fabs(n.z) ? 0 : 2)
                                                   : (std::fabs(n.y) > std::fabs(n.z) ? 1 : 2);
  auto flat = [drop](const Point3& q) {
    return drop == 0   ? std::array<float, 2>{q.y, q.z}
           : drop == 1 ? std::array<float, 2>{q.x, q.z}
                       : std::array<float, 2>{q.x, q.y};
  };
  std::array<std::array<float, 2>, 3> ta, tb;
  for (int k = 0; k < 3; ++k) ta[k] = flat(a.p[k]), tb[k] = flat(b.p[k]);
  for (const auto* t : {&ta, &tb})
    for (int k = 0; k < 3; ++k) {
      const auto& e0 = (*t)[k];
      const auto& e1 = (*t)[(k + 1) % 3];
      const float ax = e0[1] - e1[1], ay = e1[0] - e0[0];
      const float len = std::hypot(ax, ay);
      if (!(len > 0.0f)) return false;
      float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
      for (int j = 0; j < 3; ++j) {
        const float pa = (ta[j][0] * ax + ta[j][1] * ay) / len, pb = (tb[j][0] * ax + tb[j][1] * ay) / len;
        minA = std::min(minA, pa), maxA = std::max(maxA, pa), minB = std::min(minB, pb), maxB = std::max(maxB, pb);
      }
      if (maxA <= minB + tolerance || maxB <= minA + tolerance) return false;
    }
  return true;
}

// Surfaces of two objects that lie in one another (a box standing exactly on the ground, its base in the ground's
// plane) fight over every sample that sees them, through a transparent material or in a reflection, and give the
// line renderer intersection lines along the contact: a demo scene sinks such an object a little, or lifts it.
TEST(DemoScenesDeathTest, NoTwoObjectsShareASurface) {
  const std::vector<fs::path> scenes = DemoScenes();
  ForEachDemoScene(scenes, [&](HostCore& core, RenderSettings& settings) {
    std::string error;
    FrameSetup setup;
    setup.time = settings.firstFrame * GetTicksPerFrame();
    setup.width = settings.width;
    setup.height = settings.height;
    setup.camera = settings.camera;
    RenderFrame frame;
    ASSERT_TRUE(frame.Build(core.GetScene().RootNode(), setup, &error)) << error;

    // Triangles by their plane: the unit normal with its first non-zero component positive, and the plane's
    // distance from the origin, both rounded; a plane near a rounding step is looked up on both sides of it.
    constexpr float kNormalStep = 1e-4f, kDistanceStep = 1e-2f;
    std::map<std::array<long, 4>, std::vector<Triangle>> planes;
    std::vector<std::pair<Triangle, Point3>> all;
    for (int i = 0; i < frame.NumInstances(); ++i) {
      const RenderInstance* inst = frame.Instance(i);
      if (!inst || !inst->mesh) continue;
      const Mesh& mesh = *inst->mesh;
      for (int f = 0; f < mesh.getNumFaces(); ++f) {
        Triangle t{i, {}};
        for (int k = 0; k < 3; ++k)
          t.p[k] = inst->objToWorld.PointTransform(mesh.getVert(static_cast<int>(mesh.getFace(f).getVert(k))));
        const Point3 c = CrossProd(t.p[1] - t.p[0], t.p[2] - t.p[0]);
        if (!(Length(c) > 1e-6f)) continue;
        Point3 n = c / Length(c);
        if (n.x < 0.0f || (n.x == 0.0f && (n.y < 0.0f || (n.y == 0.0f && n.z < 0.0f)))) n = -n;
        const float d = DotProd(n, t.p[0]);
        const std::array<long, 4> key{std::lround(n.x / kNormalStep), std::lround(n.y / kNormalStep),
                                      std::lround(n.z / kNormalStep), std::lround(d / kDistanceStep)};
        planes[key].push_back(t);
        all.emplace_back(t, n);
      }
    }
    int shared = 0;
    std::string example;
    for (const auto& [t, n] : all) {
      const float d = DotProd(n, t.p[0]);
      for (long step : {-1L, 0L, 1L}) {
        const std::array<long, 4> key{std::lround(n.x / kNormalStep), std::lround(n.y / kNormalStep),
                                      std::lround(n.z / kNormalStep), std::lround(d / kDistanceStep) + step};
        const auto it = planes.find(key);
        if (it == planes.end()) continue;
        for (const Triangle& u : it->second) {
          if (u.instance <= t.instance || std::fabs(DotProd(n, u.p[0]) - d) > kDistanceStep) continue;
          if (!OverlapInPlane(t, u, n, 1e-3f)) continue;
          if (shared++ == 0)
            example = frame.Instance(t.instance)->node->GetName() + std::string(" and ") +
                      frame.Instance(u.instance)->node->GetName();
        }
      }
    }
    EXPECT_EQ(shared, 0) << "triangles of two objects lie in one another, first of " << example;
  });
}

}  // namespace
