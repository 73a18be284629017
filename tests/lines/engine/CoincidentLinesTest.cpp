// Intersection lines that lie on one screen segment, as faces crossing on one axis give them by the thousand: the
// intersection pass looks at their samples once for all of them. Each line must keep the segments it gets when looked
// at alone, also where the lines of one segment differ in what may hide them (own faces, none-mask and hidden-mask
// targets by material ID, stacked copies), with 1 and 8 threads; and a fan of faces whose lines number about the square
// of its faces must cost about what its lines do, which a child process held to a CPU-time limit shows (looked at line
// by line, every sample of every line met every face of the fan).

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <tuple>
#include <vector>

#include "host/sdk/IParamBlock2.h"
#include "host/sdk/MultiMtl.h"
#include "lines/engine/LineScene.h"
#include "material/Kvo3MtlLine.h"
#include "tests/ChildChecks.h"
#include "tests/lines/engine/ObjectEdgesFixture.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace {

using edgetest::Seg;
using kvo3mtltest::NewMtlLine;
using kvo3mtltest::TabOfItems;
using scenetest::At;

// `triangles` triangles, each on vertices of its own, turned about the axis from (0, -h, 0) to (0, h, 0) in steps of
// pi / triangles from `turn`: triangle i has corners (-r c, -h, -r s), (r c, -h, r s) and (0, h, 0). Every two of
// them cross along the axis. Every third takes material ID 1, the others 0.
Mesh Fan(int triangles, float r, float h, float turn) {
  std::vector<Point3> corners;
  for (int i = 0; i < triangles; ++i) {
    const float a = turn + std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(triangles);
    const float c = r * std::cos(a), s = r * std::sin(a);
    corners.insert(corners.end(), {Point3(-c, -h, -s), Point3(c, -h, s), Point3(0.0f, h, 0.0f)});
  }
  Mesh m = scenetest::Triangles(corners);
  for (int f = 0; f < triangles; f += 3) m.setFaceMtlIndex(f, 1);
  return m;
}

// How many intersection segments share their ends with another one.
int CoincidingIntersections(const std::vector<Seg>& segs) {
  std::map<std::tuple<float, float, float, float>, int> count;
  for (const Seg& s : segs)
    if (s.kind == 3) ++count[{s.s.start.x, s.s.start.y, s.s.end.x, s.s.end.y}];
  int n = 0;
  for (const auto& [ends, k] : count) n += k > 1 ? k : 0;
  return n;
}

class CoincidentLinesTest : public edgetest::ObjectEdgesFixture {
 protected:
  void TearDown() override {
    TheLineScene().SetGroupCoincidentLines(true);
    edgetest::ObjectEdgesFixture::TearDown();
  }

  std::vector<Seg> ExtractWith(bool group, int threads, Kvo3Line* line, RenderGlobalContext* rgc) {
    TheLineScene().SetGroupCoincidentLines(group);
    TheLineScene().SetThreads(threads);
    EXPECT_TRUE(TheLineScene().Setup(rgc, 0, 0));
    EXPECT_EQ(renderer.Extract(line, 0, rgc, nullptr, nullptr), 1);
    return Segments();
  }

  static void ExpectSameSegments(const std::vector<Seg>& alone, const std::vector<Seg>& grouped) {
    ASSERT_EQ(alone.size(), grouped.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      ASSERT_EQ(alone[i].side, grouped[i].side) << "segment " << i;
      ASSERT_EQ(alone[i].record, grouped[i].record) << "segment " << i;
      ASSERT_EQ(std::memcmp(&alone[i].s, &grouped[i].s, sizeof(LineSegment)), 0) << "segment " << i;
    }
  }
};

TEST_F(CoincidentLinesTest, LinesOnOneSegmentGetTheSegmentsOfEachLookedAtAlone) {
  // Occluders 20 units in front of the fan's axis, each over a part of it: a plain face; a face whose none-mask list
  // names the fan's material of ID 1 (the lines with a face of that ID stay visible under it, the others are
  // hidden); a face whose hidden-mask list names it (those lines are dropped there, the others hidden).
  enum Occluder { kPlain, kNoneMask, kHiddenMask };
  struct Case {
    const char* name;
    int triangles;
    float turn;
    bool parallel;
    std::vector<std::pair<Occluder, float>> occluders;  // kind, and the lower y of a band 6 units high
    int stackedCopies;                                  // copies of the fan's first face, on its vertices
  };
  const Case cases[] = {
      {"a fan alone", 24, 0.1f, false, {}, 0},
      {"a fan behind faces that hide its lines alike or by material ID",
       21,
       0.3f,
       false,
       {{kPlain, -14.0f}, {kNoneMask, -6.0f}, {kHiddenMask, 2.0f}},
       2},
      {"a fan seen by a parallel camera", 18, 0.2f, true, {{kNoneMask, -8.0f}, {kPlain, 0.0f}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    if (c.parallel) {
      ViewParams vp;
      vp.projType = kProjParallel;
      vp.zoom = 0.1f;
      vp.distance = 100.0f;
      vp.nearClip = 1.0f;
      vp.farClip = 1000.0f;
      ASSERT_TRUE(f.rgc.SetView(640, 480, vp));
    } else {
      ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    }
    auto* m2 = new scenetest::TwoSidedMtl;
    auto* fanMtl = new MultiMtl(2);
    fanMtl->SetSubMtl(0, new scenetest::TwoSidedMtl);
    fanMtl->SetSubMtl(1, m2);
    Mesh fan = Fan(c.triangles, 12.0f, 16.0f, c.turn);
    if (c.stackedCopies > 0) {
      Mesh first = fan;
      first.setNumFaces(1);
      for (int k = 0; k < c.stackedCopies; ++k) fan = edgetest::Combined(fan, first);
    }
    f.Add(fan, At(0.0f, 0.0f, -60.0f), fanMtl, true, "fan");
    for (const auto& [kind, y] : c.occluders) {
      Mtl* mtl = nullptr;
      if (kind != kPlain) {
        Kvo3MtlLine* line = NewMtlLine();
        IParamBlock2* b = line->GetParamBlockByID(Kvo3MtlLine::kBasicBlock);
        b->SetValue(kind == kNoneMask ? Kvo3MtlLine::kNoneMaskTargetEnable : Kvo3MtlLine::kHiddenMaskTargetEnable, 0,
                    1);
        line->AddMaterials(TabOfItems<Mtl>({m2}), kind == kNoneMask ? 0 : 1);
        mtl = line;
      }
      f.Add(edgetest::Quad(-20.0f, y, 20.0f, y + 6.0f), At(0.0f, 0.0f, -40.0f), mtl);
    }
    Kvo3Lineset* set = NamedLineset("fan");
    set->AppendObjects(TabOfItems<INode>({f.instances[0]->node}));
    OnlyKinds(set, {3}, {3});
    Kvo3Line* line = NewLine({set});
    RenderGlobalContext* rgc = f.Finish();

    const std::vector<Seg> alone = ExtractWith(false, 1, line, rgc);
    const std::vector<Seg> grouped = ExtractWith(true, 8, line, rgc);
    if (&c == &cases[1]) Picture(f, "coincident-lines");
    EXPECT_GT(CoincidingIntersections(alone), 2 * c.triangles) << "the fan's lines must lie on few segments";
    EXPECT_GT(LengthOf(alone, 0), 0.0f);
    if (!c.occluders.empty()) {
      EXPECT_GT(LengthOf(alone, 1), 0.0f);
    }
    ExpectSameSegments(alone, grouped);
    ExpectSameSegments(alone, ExtractWith(true, 1, line, rgc));
    renderer.Clear();
  }
}

// A fan of 200 triangles (each on vertices of its own) with intersection lines on: some 20,000 lines on a few hundred
// screen segments, each sampled over some 300 points that lie under the whole fan. Line by line that is over 10^9
// face tests (minutes under the sanitizers); with the samples of one segment looked at once, a few per sample of a
// line. The child, on one thread, may spend 30 seconds of CPU time and grow by 400 MiB.
TEST_F(CoincidentLinesTest, AFanOfFacesCrossingOnOneAxisCostsAboutWhatItsLinesCost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [this] {
    TheLineScene().SetThreads(1);
    const rlimit cpu{30, 30};
    setrlimit(RLIMIT_CPU, &cpu);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    const int triangles = 200;
    EXPECT_TRUE(frame.Perspective(640, 480, 45.0f));
    frame.Add(Fan(triangles, 40.0f, 35.0f, 0.1f), At(0.0f, 0.0f, -200.0f), new scenetest::TwoSidedMtl);
    Kvo3Lineset* set = SetOf({0});
    OnlyKinds(set, {3}, {3});
    const std::vector<Seg> segs = Extract(NewLine({set}));
    EXPECT_GE(CountOf(segs, 0, 3) + CountOf(segs, 1, 3), triangles * (triangles - 1) / 4);
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - before, 400L * 1024L) << "KiB";
  };
  EXPECT_EXIT(
      {
        ChildChecks checks;
        body();
        std::exit(checks.Report());
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
