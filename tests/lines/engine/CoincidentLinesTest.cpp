// Intersection lines that lie on one screen segment, as faces crossing on one axis give them by the thousand: the
// intersection pass looks at their samples once for all of them. Each line must keep the segments it gets when looked
// at alone, also where the lines of one segment differ in what may hide them (own faces, none-mask and hidden-mask
// targets by material ID, copies of a face), with 1 and 8 threads; and a fan of faces whose lines number about the
// square of its faces must cost about what its lines do, which a child process held to a CPU-time limit shows (looked
// at line by line, every sample of every line met every face of the fan). Those compare every copy of a line. The
// pass makes a line that copies another only once: the fan's copies then come to a few lines, the same with 1 and 8
// threads, while lines a little farther apart than the reach on screen or in depth, or of other material IDs under
// mask targets, stay apart, and lines that copy none are all kept. A kept line is hidden by no face of the copies
// dropped for it; with map coordinates stored, a line is kept per owner face, with that face's coordinates.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <set>
#include <tuple>
#include <vector>

#include "host/sdk/IParamBlock2.h"
#include "host/sdk/MultiMtl.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineSceneObject.h"
#include "lines/engine/LineVisibility.h"
#include "lines/engine/UVWInstance.h"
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

// The faces [first, last) of mesh appended once more, on the same vertices and with the same material IDs.
void AppendCopiesOf(Mesh& mesh, int first, int last) {
  const int before = mesh.getNumFaces();
  mesh.setNumFaces(before + last - first);
  for (int f = first; f < last; ++f) mesh.setFace(before + f - first, mesh.getFace(f));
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
    TheLineScene().SetDropCopiedLines(true);
    edgetest::ObjectEdgesFixture::TearDown();
  }

  // Every line of the pass, copies too, unless drop is set.
  std::vector<Seg> ExtractWith(bool group, int threads, Kvo3Line* line, RenderGlobalContext* rgc, bool drop = false) {
    TheLineScene().SetGroupCoincidentLines(group);
    TheLineScene().SetDropCopiedLines(drop);
    TheLineScene().SetThreads(threads);
    EXPECT_TRUE(TheLineScene().Setup(rgc, 0, 0));
    EXPECT_EQ(renderer.Extract(line, 0, rgc, nullptr, nullptr), 1);
    return Segments();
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
    int copies;                                         // copies of the fan's first face (lines on its lines)
    int stacked = 0;  // copies of a triangle over the axis, each followed by a tiny triangle elsewhere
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
      {"a fan behind copies of a triangle folded across their buckets", 20, 0.15f, false, {{kPlain, -14.0f}}, 0, 600},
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
    if (c.copies > 0) {
      Mesh first = fan;
      first.setNumFaces(1);
      for (int k = 0; k < c.copies; ++k) fan = edgetest::Combined(fan, first);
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
    if (c.stacked > 0) f.Add(edgetest::InterleavedTriangle(c.stacked, 5.0f, 1, 14.0f), At(0.0f, 6.0f, -40.0f));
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
    if (c.stacked > 0) {
      const LineSceneObject* stack = TheLineScene().GetObject(1 + static_cast<int>(c.occluders.size()));
      EXPECT_FALSE(stack->StackBuckets().empty()) << "the copies must fold across their buckets";
    }
    edgetest::ExpectSameSegments(alone, grouped);
    edgetest::ExpectSameSegments(alone, ExtractWith(true, 1, line, rgc));
    renderer.Clear();
  }
}

TEST_F(CoincidentLinesTest, EveryEdgeOnASegmentGetsFromTheSharedOccludersWhatItGetsAlone) {
  // A segment across the image at depth 80 and, in front of it, overlapping bands of faces: three plain quads of
  // object 0 at three depths (its faces of material ID 1 take the listed material's slot), one of them copied
  // on its vertices; three quads of object 1 whose none-mask list names that material; one quad of object 2 whose
  // hidden-mask list names it. The segment is then looked at as an edge of every pair of object 0's faces, alone and
  // through the occluders found once: an edge exempts its own faces (never a copy of one), and the none-mask and
  // hidden-mask faces by the material ID of its faces.
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  auto* m2 = new scenetest::TwoSidedMtl;
  auto* ownMtl = new MultiMtl(2);
  ownMtl->SetSubMtl(0, new scenetest::TwoSidedMtl);
  ownMtl->SetSubMtl(1, m2);
  Mesh own = edgetest::Quad(-30.0f, -8.0f, 10.0f, 8.0f, 0.0f);
  own = edgetest::Combined(own, edgetest::Quad(-20.0f, -8.0f, 20.0f, 8.0f, -4.0f));
  own = edgetest::Combined(own, edgetest::Quad(-10.0f, -8.0f, 30.0f, 8.0f, -8.0f));
  for (int f : {1, 2, 5}) own.setFaceMtlIndex(f, 1);
  AppendCopiesOf(own, 2, 4);
  frame.Add(own, At(0.0f, 0.0f, -40.0f), ownMtl);
  auto maskMtl = [&](bool none) {
    Kvo3MtlLine* line = NewMtlLine();
    line->GetParamBlockByID(Kvo3MtlLine::kBasicBlock)
        ->SetValue(none ? Kvo3MtlLine::kNoneMaskTargetEnable : Kvo3MtlLine::kHiddenMaskTargetEnable, 0, 1);
    line->AddMaterials(TabOfItems<Mtl>({m2}), none ? 0 : 1);
    return line;
  };
  Mesh none = edgetest::Quad(-25.0f, -8.0f, 5.0f, 8.0f, 0.0f);
  none = edgetest::Combined(none, edgetest::Quad(-15.0f, -8.0f, 15.0f, 8.0f, -4.0f));
  none = edgetest::Combined(none, edgetest::Quad(-5.0f, -8.0f, 25.0f, 8.0f, -8.0f));
  frame.Add(none, At(0.0f, 0.0f, -45.0f), maskMtl(true));
  frame.Add(edgetest::Quad(0.0f, -8.0f, 40.0f, 8.0f), At(0.0f, 0.0f, -30.0f), maskMtl(false));
  RenderGlobalContext* rgc = frame.Finish();
  LineScene& scene = TheLineScene();
  ASSERT_TRUE(scene.Setup(rgc, 0, 0));
  const LineScenePass pass(scene, 0.0f, nullptr);
  for (LineSceneObject& obj : scene.Objects()) ASSERT_TRUE(obj.BuildFaceBuckets() && obj.ComputeFaceNormals());
  const SightRaySetup rays = MakeSightRaySetup(scene);
  const Point3 p(-40.0f, 1.0f, -80.0f), q(40.0f, -1.0f, -80.0f);
  const Point2 s = scene.Project(p), e = scene.Project(q);
  SegmentCandidates candidates;
  CollectCandidateBuckets(scene, s, e, candidates, nullptr);
  SampleOccluders occluders;
  const int n = FindSampleOccluders(scene, rays, s, e, p, q, candidates, occluders);
  ASSERT_GT(n, 300);
  const LineSceneObject* o = scene.GetObject(0);
  const int faces = o->Instance()->mesh->getNumFaces();
  // How many edges get other answers than the first (which exempts one face of its own), and how many lose samples
  // to the hidden-mask face.
  int differing = 0, dropping = 0;
  BitArray occluded, kept, sharedOccluded, sharedKept, firstOccluded, firstKept;
  for (int f1 = 0; f1 < faces; ++f1) {
    for (int f2 = -1; f2 < faces; ++f2) {
      const EdgeOwners owners{f1, f2, o, f2 < 0 ? nullptr : o};
      ASSERT_EQ(SampleVisibility(scene, rays, s, e, p, q, candidates, occluded, kept, owners, nullptr, nullptr), n);
      EdgeSampleVisibility(occluders, owners, sharedOccluded, sharedKept);
      EXPECT_EQ(occluded, sharedOccluded) << "faces " << f1 << ", " << f2;
      EXPECT_EQ(kept, sharedKept) << "faces " << f1 << ", " << f2;
      if (f1 == 0 && f2 < 0) {
        firstOccluded = occluded;
        firstKept = kept;
      }
      differing += !(occluded == firstOccluded) || !(kept == firstKept);
      dropping += kept.NumberSet() < n;
    }
  }
  EXPECT_GT(firstOccluded.NumberSet(), n / 2);
  EXPECT_GT(dropping, 0);
  EXPECT_GT(differing, faces);
}

// A fan of 200 triangles (each on vertices of its own) with intersection lines on, every copy of a line made: some
// 20,000 lines on a few hundred screen segments, each sampled over some 300 points that lie under the whole fan. Line
// by line that is over 10^9 face tests (minutes under the sanitizers); with the samples of one segment looked at once,
// a few per sample of a line. The child, on one thread, may spend 60 seconds of CPU time (it takes about 6 under the
// sanitizers on a quiet machine, several times that on a loaded one) and grow by 400 MiB.
TEST_F(CoincidentLinesTest, AFanOfFacesCrossingOnOneAxisCostsAboutWhatItsLinesCost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [this] {
    TheLineScene().SetThreads(1);
    TheLineScene().SetDropCopiedLines(false);
    const int triangles = 200;
    EXPECT_TRUE(frame.Perspective(640, 480, 45.0f));
    frame.Add(Fan(triangles, 40.0f, 35.0f, 0.1f), At(0.0f, 0.0f, -200.0f), new scenetest::TwoSidedMtl);
    Kvo3Lineset* set = SetOf({0});
    OnlyKinds(set, {3}, {3});
    const std::vector<Seg> segs = Extract(NewLine({set}));
    EXPECT_GE(CountOf(segs, 0, 3) + CountOf(segs, 1, 3), triangles * (triangles - 1) / 4);
  };
  ExpectWithinLimitsInChild(60, 400L * 1024L, body);
}

// Whether two segments carry what a line carries, whichever side their runs fell on: line set, kind, instances,
// material-line index and map coordinates.
bool SameLineAttributes(const Seg& a, const Seg& b) {
  return a.record == b.record && a.kind == b.kind && a.s.instance == b.s.instance &&
         a.s.otherInstance == b.s.otherInstance && a.s.mtlLineIndex == b.s.mtlLineIndex && a.s.uvwIndex == b.s.uvwIndex;
}

TEST_F(CoincidentLinesTest, LinesThatCopyOneAnotherAreMadeOnceWhateverTheThreads) {
  // A fan of 64 triangles crossing on one axis, part of it behind a face: every pair of its faces gives a line on the
  // axis, the far ends apart by the rounding of their crossings. Its faces make three clusters, one chunk of the
  // search, which finds some 2000 lines: more than a chunk keeps before it drops copies among its own.
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(Fan(64, 12.0f, 16.0f, 0.1f), At(0.0f, 0.0f, -60.0f), new scenetest::TwoSidedMtl, true, "fan");
  frame.Add(edgetest::Quad(-20.0f, -8.0f, 20.0f, -2.0f), At(0.0f, 0.0f, -40.0f));
  Kvo3Lineset* set = SetOf({0});
  OnlyKinds(set, {3}, {3});
  Kvo3Line* line = NewLine({set});
  RenderGlobalContext* rgc = frame.Finish();

  const std::vector<Seg> every = ExtractWith(true, 1, line, rgc, false);
  const std::vector<Seg> once = ExtractWith(true, 1, line, rgc, true);
  edgetest::ExpectSameSegments(once, ExtractWith(true, 8, line, rgc, true));
  edgetest::ExpectSameSegments(once, ExtractWith(false, 8, line, rgc, true));
  EXPECT_GT(CoincidingIntersections(every), 64 * 63 / 4) << "the fan's lines must copy one another";
  EXPECT_GT(LengthOf(once, 0, 3), 0.0f);
  EXPECT_GT(LengthOf(once, 1, 3), 0.0f);
  EXPECT_LT(once.size() * 20, every.size());
  // A kept line gets the runs it gets among its copies. A copy's runs may split elsewhere (the fan's other faces pass
  // through its samples, and hide some of them by rounding, as they do any copy's that they do not belong to), but
  // each of them lies on a kept line of the same direction and attributes, within twice the reach of it.
  for (const Seg& k : once) {
    const bool among = std::any_of(every.begin(), every.end(), [&](const Seg& e) {
      return std::memcmp(&e.s, &k.s, sizeof(LineSegment)) == 0 && e.side == k.side && e.record == k.record;
    });
    EXPECT_TRUE(among) << "kept " << k.s.start.x << "," << k.s.start.y << " - " << k.s.end.x << "," << k.s.end.y;
  }
  const float reach = 2.0f / 128.0f;
  auto onLine = [&](const Point2& m, const Seg& k) {
    const Point2 d = k.s.end - k.s.start;
    const float t = DotProd(m - k.s.start, d) / DotProd(d, d);
    const Point2 foot = k.s.start + d * t;
    return std::fabs(m.x - foot.x) <= reach && std::fabs(m.y - foot.y) <= reach;
  };
  for (const Seg& e : every) {
    const bool near = std::any_of(once.begin(), once.end(), [&](const Seg& k) {
      return SameLineAttributes(e, k) && DotProd(e.s.end - e.s.start, k.s.end - k.s.start) > 0.0f &&
             onLine(e.s.start, k) && onLine(e.s.end, k);
    });
    EXPECT_TRUE(near) << "dropped " << e.s.start.x << "," << e.s.start.y << " - " << e.s.end.x << "," << e.s.end.y;
  }
}

TEST_F(CoincidentLinesTest, LinesThatCopyNoneAreAllKeptAlsoWhereAChunkFindsMany) {
  // A lattice of 40 triangles in the planes x = x_i + z / 2 and 40 in the planes y = y_j: every pair of one from
  // each crosses along a line of its own, 1600 lines from 80 faces, one chunk of the search, which looks for copies
  // among its own lines once it has found more than a thousand.
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  std::vector<Point3> corners;
  for (int i = 0; i < 40; ++i) {
    const float x = -15.0f + 0.75f * static_cast<float>(i);
    corners.insert(corners.end(),
                   {Point3(x - 5.0f, -22.0f, -10.0f), Point3(x + 5.0f, -22.0f, 10.0f), Point3(x, 22.0f, 0.0f)});
  }
  for (int j = 0; j < 40; ++j) {
    const float y = -15.0f + 0.75f * static_cast<float>(j);
    corners.insert(corners.end(), {Point3(-22.0f, y, -10.0f), Point3(22.0f, y, -10.0f), Point3(0.0f, y, 10.0f)});
  }
  frame.Add(scenetest::Triangles(corners), At(0.0f, 0.0f, -60.0f), new scenetest::TwoSidedMtl, true, "lattice");
  Kvo3Lineset* set = SetOf({0});
  OnlyKinds(set, {3}, {3});
  Kvo3Line* line = NewLine({set});
  RenderGlobalContext* rgc = frame.Finish();

  const std::vector<Seg> every = ExtractWith(true, 1, line, rgc, false);
  EXPECT_GT(every.size(), 1500u);
  edgetest::ExpectSameSegments(every, ExtractWith(true, 1, line, rgc, true));
  edgetest::ExpectSameSegments(every, ExtractWith(true, 8, line, rgc, true));
}

TEST_F(CoincidentLinesTest, LinesApartBeyondTheReachOrOfOtherMaterialsUnderMaskTargetsAreBothKept) {
  // Face P, in the plane x = z / 2, crosses face Q, in z = 0, along x = 0 from y = -8 to about 7.4. A second P or Q,
  // moved or not, and of material ID 1, adds lines beside it. The object lies 60 units in front of the camera, so
  // the reach of its lines' camera coordinates is 1.2e-3 units; a camera of 10 degrees shows a unit there as some
  // 60 pixels, one of zoom 0.1 as 16 pixels (and moves along z none).
  struct Case {
    const char* name;
    bool parallel;
    bool secondP, secondQ;
    Point3 move;  // of the second faces
    bool masks;   // a face of the scene has none-mask targets naming material ID 1
    int lines;    // how many lines are made
    int every;    // how many there are
  };
  const Case cases[] = {
      // The first line lies on the middle of the picture, x = 320, a border of the cells that copies are filed by.
      {"apart on screen by a third of the reach", false, true, false, {4.0e-5f, 0.0f, 0.0f}, false, 1, 2},
      {"apart on screen by a third of the reach, the other way",
       false,
       true,
       false,
       {-4.0e-5f, 0.0f, 0.0f},
       false,
       1,
       2},
      {"apart on screen by four times the reach, in camera space within it",
       false,
       true,
       false,
       {5.0e-4f, 0.0f, 0.0f},
       false,
       2,
       2},
      // Both moved: two lines on the same screen points, and two beside them by half the move.
      {"apart in depth within the reach", true, true, true, {0.0f, 0.0f, -2.0e-4f}, false, 1, 4},
      {"apart in depth beyond the reach", true, true, true, {0.0f, 0.0f, -0.02f}, false, 4, 4},
      {"the same line from a face of another material ID", false, false, true, {}, false, 1, 2},
      {"the same line from a face of another material ID under none-mask targets", false, false, true, {}, true, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    if (c.parallel)
      ASSERT_TRUE(f.Parallel(640, 480, 0.1f));
    else
      ASSERT_TRUE(f.Perspective(640, 480, 10.0f));
    const Point3 p[3] = {{-10.0f, -30.0f, -20.0f}, {10.0f, -30.0f, 20.0f}, {0.0f, 30.0f, 0.0f}};
    const Point3 q[3] = {{-10.0f, -8.0f, 0.0f}, {10.0f, -8.0f, 0.0f}, {3.0f, 12.0f, 0.0f}};
    std::vector<Point3> corners(p, p + 3);
    corners.insert(corners.end(), q, q + 3);
    for (const auto& [second, face] : {std::make_pair(c.secondP, p), std::make_pair(c.secondQ, q)})
      if (second)
        for (int k = 0; k < 3; ++k) corners.push_back(face[k] + c.move);
    Mesh mesh = scenetest::Triangles(corners);
    for (int face = 2; face < mesh.getNumFaces(); ++face) mesh.setFaceMtlIndex(face, 1);
    auto* m2 = new scenetest::TwoSidedMtl;
    auto* mtl = new MultiMtl(2);
    mtl->SetSubMtl(0, new scenetest::TwoSidedMtl);
    mtl->SetSubMtl(1, m2);
    f.Add(mesh, At(0.0f, 0.0f, -60.0f), mtl, true, "crossing");
    // In view beside the lines, hiding none of them.
    Mtl* besideMtl = nullptr;
    if (c.masks) {
      Kvo3MtlLine* none = NewMtlLine();
      none->GetParamBlockByID(Kvo3MtlLine::kBasicBlock)->SetValue(Kvo3MtlLine::kNoneMaskTargetEnable, 0, 1);
      none->AddMaterials(TabOfItems<Mtl>({m2}), 0);
      besideMtl = none;
    }
    f.Add(edgetest::Quad(2.0f, -3.0f, 4.0f, 3.0f), At(0.0f, 0.0f, -50.0f), besideMtl);
    Kvo3Lineset* set = NamedLineset("crossing");
    set->AppendObjects(TabOfItems<INode>({f.instances[0]->node}));
    OnlyKinds(set, {3}, {3});
    Kvo3Line* line = NewLine({set});
    RenderGlobalContext* rgc = f.Finish();

    const std::vector<Seg> every = ExtractWith(true, 1, line, rgc, false);
    const std::vector<Seg> made = ExtractWith(true, 1, line, rgc, true);
    const float all = LengthOf(every, 0, 3) + LengthOf(every, 1, 3);
    ASSERT_GT(all, 50.0f * static_cast<float>(c.every)) << "lines over 50 pixels long";
    EXPECT_NEAR(LengthOf(made, 0, 3) + LengthOf(made, 1, 3), all * static_cast<float>(c.lines) / c.every, all * 0.01f);
    edgetest::ExpectSameSegments(made, ExtractWith(true, 8, line, rgc, true));
    renderer.Clear();
  }
}

}  // namespace

TEST_F(CoincidentLinesTest, AKeptLineIsHiddenOnlyByAFaceThatHoldsNoneOfItsCopies) {
  // The other faces of a fan pass through each of its lines' samples. Taken as crossing wherever rounding puts the
  // sample beyond them, they hid parts of these fans' lines: of copies, made each with only its two faces exempt, and
  // of a kept line, which exempts the faces of every copy dropped for it and of the line kept the other way round
  // (the fan gives the axis both ways), with its own two faces exempt in the first three fans, and with only the
  // faces of its own copies in the second and third. Every line, copies too, is hidden by the face in front of the
  // fan alone. The last fan's faces meet too many others for its search to be kept: each pass after the first
  // searches anew, to the same lines.
  struct Case {
    int triangles;
    float turn;
  };
  const Case cases[] = {{24, 0.512f}, {48, 0.724f}, {64, 1.032f}, {128, 1.914f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.triangles << " triangles from " << c.turn);
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    f.Add(Fan(c.triangles, 12.0f, 16.0f, c.turn), At(0.0f, 0.0f, -60.0f), new scenetest::TwoSidedMtl, true, "fan");
    f.Add(edgetest::Quad(-20.0f, -8.0f, 20.0f, -2.0f), At(0.0f, 0.0f, -40.0f));
    Kvo3Lineset* set = NamedLineset("fan");
    set->AppendObjects(TabOfItems<INode>({f.instances[0]->node}));
    OnlyKinds(set, {3}, {3});
    Kvo3Line* line = NewLine({set});
    RenderGlobalContext* rgc = f.Finish();

    const std::vector<Seg> every = ExtractWith(true, 1, line, rgc, false);
    // The quad hides the axis from y = -12 to -3 at the fan's depth; a pixel is left for the samples at its border.
    const float ya = TheLineScene().Project(Point3(0.0f, -12.0f, -60.0f)).y;
    const float yb = TheLineScene().Project(Point3(0.0f, -3.0f, -60.0f)).y;
    const float lo = std::min(ya, yb) - 1.0f, hi = std::max(ya, yb) + 1.0f;
    auto wrong = [&](const Seg& s) {
      const float y0 = std::min(s.s.start.y, s.s.end.y), y1 = std::max(s.s.start.y, s.s.end.y);
      return s.side == 1 ? (y0 < lo || y1 > hi) : (y1 > lo + 2.0f && y0 < hi - 2.0f);
    };
    for (const Seg& s : every)
      EXPECT_FALSE(wrong(s)) << "copy " << (s.side == 1 ? "hidden " : "visible ") << s.s.start.x << "," << s.s.start.y
                             << " - " << s.s.end.x << "," << s.s.end.y;

    const std::vector<Seg> once = ExtractWith(true, 1, line, rgc, true);
    EXPECT_LT(once.size() * 20, every.size());
    EXPECT_GT(LengthOf(once, 1, 3), 0.0f);
    for (const Seg& s : once)
      EXPECT_FALSE(wrong(s)) << (s.side == 1 ? "hidden " : "visible ") << s.s.start.x << "," << s.s.start.y << " - "
                             << s.s.end.x << "," << s.s.end.y;
    edgetest::ExpectSameSegments(once, ExtractWith(true, 8, line, rgc, true));
    edgetest::ExpectSameSegments(once, ExtractWith(false, 8, line, rgc, true));
    renderer.Clear();
  }
}

TEST_F(CoincidentLinesTest, WithMapCoordinatesAFanKeepsALinePerOwnerFaceWithThatFacesCoordinates) {
  // Map coordinates are made from the owner's face at a line's ends. The fan's faces each have coordinates of their
  // own (channel 1: a tenth of the position, moved by the face's number along u), which differ on the one axis where
  // they cross: a line is kept for each face that owns copies, and records that face's coordinates.
  constexpr int kTriangles = 16;
  Mesh fan = Fan(kTriangles, 12.0f, 16.0f, 0.1f);
  fan.setMapSupport(1);
  fan.setNumMapVerts(1, 3 * kTriangles);
  for (int face = 0; face < kTriangles; ++face) {
    for (int k = 0; k < 3; ++k)
      fan.setMapVert(1, 3 * face + k, fan.getVert(3 * face + k) * 0.1f + Point3(static_cast<float>(face), 0.0f, 0.0f));
    TVFace tf;
    tf.setTVerts(static_cast<DWORD>(3 * face), static_cast<DWORD>(3 * face + 1), static_cast<DWORD>(3 * face + 2));
    fan.setMapFace(1, face, tf);
  }
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(fan, At(0.0f, 0.0f, -60.0f), new scenetest::TwoSidedMtl, true, "fan");
  Kvo3Lineset* set = SetOf({0});
  OnlyKinds(set, {3}, {});
  Kvo3Line* line = NewLine({set});
  RenderGlobalContext* rgc = frame.Finish();

  const std::vector<Seg> plain = ExtractWith(true, 1, line, rgc, true);
  set->GetBrush(0, 0)->SetSubTexmap(1, new edgetest::Channel1Map);
  // The owner face of a line, from the u it records at both ends, which must be that face's at the line's ends.
  auto ownerOf = [&](const Seg& s) {
    UVWInstance* uvw = renderer.GetUVWInstance(0);
    const Point3* rec = uvw ? uvw->Record(s.s.uvwIndex) : nullptr;
    const int slot = uvw ? uvw->SlotOfChannel(1) : -1;
    if (!rec || slot < 0) {
      ADD_FAILURE() << "no map coordinates of channel 1 in record " << s.s.uvwIndex;
      return -1;
    }
    const int face = static_cast<int>(std::lround(rec[slot].x));
    const Point3 ends[2] = {TheLineScene().Unproject(s.s.start, s.s.startDepth),
                            TheLineScene().Unproject(s.s.end, s.s.endDepth)};
    for (int e = 0; e < 2; ++e) {
      const Point3 expected =
          frame.instances[0]->camToObj.PointTransform(ends[e]) * 0.1f + Point3(static_cast<float>(face), 0.0f, 0.0f);
      const Point3& got = rec[e * uvw->ChannelCount() + slot];
      EXPECT_NEAR(got.x, expected.x, 1e-3f);
      EXPECT_NEAR(got.y, expected.y, 1e-3f);
    }
    return face;
  };
  std::set<int> ownersOfCopies;
  for (const Seg& s : ExtractWith(true, 1, line, rgc, false)) ownersOfCopies.insert(ownerOf(s));
  const std::vector<Seg> once = ExtractWith(true, 1, line, rgc, true);
  std::map<int, int> keptPerOwner;
  for (const Seg& s : once) ++keptPerOwner[ownerOf(s)];
  EXPECT_GT(ownersOfCopies.size(), 2u);
  EXPECT_EQ(keptPerOwner.size(), ownersOfCopies.size());
  for (const auto& [face, kept] : keptPerOwner) {
    EXPECT_TRUE(ownersOfCopies.count(face)) << face;
    EXPECT_EQ(kept, 1) << "lines kept with face " << face;
  }
  // Without map coordinates, copies of other owner faces are dropped as well.
  EXPECT_LT(plain.size(), once.size());
  edgetest::ExpectSameSegments(once, ExtractWith(true, 8, line, rgc, true));
}

namespace {

// A quad of object space about the y axis, from y0 to y1, turned about it by `turn` from the x axis (its corners at
// +-w along (cos turn, 0, sin turn)) and moved by `away` along its normal, towards +z (towards a camera on the +z
// side of it) for away > 0.
Mesh QuadAboutAxis(float w, float y0, float y1, float turn, float away) {
  const float c = std::cos(turn), s = std::sin(turn);
  const Point3 normal = Point3(-s, 0.0f, c) * (c < 0.0f ? -1.0f : 1.0f);
  const Point3 u(w * c, 0.0f, w * s), at = normal * away;
  return scenetest::Triangles({at - u + Point3(0.0f, y0, 0.0f), at + u + Point3(0.0f, y0, 0.0f),
                               at + u + Point3(0.0f, y1, 0.0f), at - u + Point3(0.0f, y0, 0.0f),
                               at + u + Point3(0.0f, y1, 0.0f), at - u + Point3(0.0f, y1, 0.0f)});
}

}  // namespace

TEST_F(CoincidentLinesTest, AFaceOfAnotherObjectThroughTheFansAxisHidesNoneOfItsLines) {
  // A fan's axis, where its lines lie, lies in the faces of a second object too: a quad seen nearly edge-on, or a
  // second fan. Those faces hold none of the lines' copies; taken as crossing wherever rounding puts a sample beyond
  // them, they hid parts of the lines of these fans. A quad in front of the fan hides the axis from y = -12 to -3;
  // in the last case a quad nearly edge-on does, from the axis's own depth, through which it passes at a distance of
  // a few times the rounding allowed for (and far above the rounding itself): it hides what it covers.
  const float edgeOn = std::numbers::pi_v<float> / 2.0f;
  struct Case {
    const char* name;
    float turn;         // of the fan of 24 triangles
    float otherTurn;    // of the quad through the axis, or of the second fan
    bool otherIsFan;    // a second fan of 48 triangles
    float away = 0.0f;  // the quad that hides the axis from y = -12 to -3 at its depth, moved by this towards the eye
  };
  const Case cases[] = {
      {"a quad through the axis", 0.729f, edgeOn + 0.006f, false},
      {"a quad through the axis, turned a little less", 0.655f, edgeOn + 0.002f, false},
      {"a quad through the axis, turned the other way", 0.988f, edgeOn - 0.004f, false},
      {"a second fan", 0.322f, 0.639f, true},
      {"a second fan, turned otherwise", 0.359f, 0.526f, true},
      {"a quad beside the axis, nearer than it", 0.729f, edgeOn + 0.006f, false, 8.0e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    f.Add(Fan(24, 12.0f, 16.0f, c.turn), At(0.0f, 0.0f, -60.0f), new scenetest::TwoSidedMtl, true, "fan");
    if (c.otherIsFan)
      f.Add(Fan(48, 11.0f, 16.0f, c.otherTurn), At(0.0f, 0.0f, -60.0f), new scenetest::TwoSidedMtl, true, "other");
    else if (c.away == 0.0f)
      f.Add(QuadAboutAxis(11.0f, -16.0f, 16.0f, c.otherTurn, 0.0f), At(0.0f, 0.0f, -60.0f), new scenetest::TwoSidedMtl);
    if (c.away == 0.0f)
      f.Add(edgetest::Quad(-20.0f, -8.0f, 20.0f, -2.0f), At(0.0f, 0.0f, -40.0f));
    else
      f.Add(QuadAboutAxis(11.0f, -12.0f, -3.0f, c.otherTurn, c.away), At(0.0f, 0.0f, -60.0f),
            new scenetest::TwoSidedMtl);
    Kvo3Lineset* set = NamedLineset("fan");
    set->AppendObjects(TabOfItems<INode>({f.instances[0]->node}));
    OnlyKinds(set, {3}, {3});
    Kvo3Line* line = NewLine({set});
    RenderGlobalContext* rgc = f.Finish();

    ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
    const float ya = TheLineScene().Project(Point3(0.0f, -12.0f, -60.0f)).y;
    const float yb = TheLineScene().Project(Point3(0.0f, -3.0f, -60.0f)).y;
    const float lo = std::min(ya, yb) - 1.0f, hi = std::max(ya, yb) + 1.0f;
    // The fan's own lines (those with the other object lie on the axis too, but are another matter: see the README).
    auto wrong = [&](const Seg& s) {
      if (s.s.instance != s.s.otherInstance) return false;
      const float y0 = std::min(s.s.start.y, s.s.end.y), y1 = std::max(s.s.start.y, s.s.end.y);
      return s.side == 1 ? (y0 < lo || y1 > hi) : (y1 > lo + 2.0f && y0 < hi - 2.0f);
    };
    const std::vector<Seg> once = ExtractWith(true, 1, line, rgc, true);
    const std::vector<Seg> every = ExtractWith(true, 1, line, rgc, false);
    float hidden = 0.0f;
    for (const std::vector<Seg>* segs : {&once, &every}) {
      for (const Seg& s : *segs) {
        hidden += s.side == 1 && s.s.instance == s.s.otherInstance ? s.Len() : 0.0f;
        EXPECT_FALSE(wrong(s)) << (segs == &once ? "kept " : "copy ") << (s.side == 1 ? "hidden " : "visible ")
                               << s.s.start.x << "," << s.s.start.y << " - " << s.s.end.x << "," << s.s.end.y;
      }
    }
    EXPECT_GT(hidden, 0.0f);
    edgetest::ExpectSameSegments(once, ExtractWith(true, 8, line, rgc, true));
    edgetest::ExpectSameSegments(once, ExtractWith(false, 8, line, rgc, true));
    edgetest::ExpectSameSegments(every, ExtractWith(true, 8, line, rgc, false));
    renderer.Clear();
  }
}
