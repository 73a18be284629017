// The object-edge pass on the host's own primitives as they are built: which edges each kind finds, where the
// segments run, how they split at depth limits and at the window, and how they chain in a draw brush.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/util/WorkerPool.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Mesh.h"
#include "lines/engine/LineStages.h"
#include "lines/engine/ObjectEdges.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlLine.h"
#include "tests/lines/engine/ObjectEdgesFixture.h"

namespace {

using edgetest::Seg;
using scenetest::At;
using scenetest::Radians;

class ObjectEdgesTest : public edgetest::ObjectEdgesFixture {};

// Box turned so that one corner points at the camera: three sides seen, six silhouette edges.
Matrix3 CornerOn(float z) {
  Matrix3 m;
  m.RotateZ(Radians(45.0f));
  m.RotateX(Radians(54.7356f));
  m.SetTrans(Point3(0.0f, 0.0f, z));
  return m;
}

// Checks that consecutive runs of one edge in one draw brush chain up (outline to object line and back) and that
// nothing else does; answers how many chain links there are.
int CheckChains(LineRenderer& renderer) {
  int chained = 0;
  for (int r = 0; r < renderer.NumRecords(); ++r) {
    LinesetRecord* rec = renderer.GetRecord(r);
    for (int k = 0; k < rec->drawBrushCount; ++k) {
      Kvo3DrawBrush& db = rec->drawBrushes[static_cast<std::size_t>(k)];
      EXPECT_FALSE(db.NumSegments() > 0 && db.GetSegment(0)->ContinuesPrevious());
      for (std::uint32_t i = 1; i < db.NumSegments(); ++i) {
        const LineSegment& a = *db.GetSegment(i - 1);
        const LineSegment& b = *db.GetSegment(i);
        EXPECT_EQ(a.ContinuedByNext(), b.ContinuesPrevious());
        if (!b.ContinuesPrevious()) continue;
        ++chained;
        EXPECT_EQ(a.end, b.start);
        EXPECT_NE(a.LowestKind(), b.LowestKind());
      }
    }
  }
  return chained;
}

TEST(EdgeTableTest, PairsReversedEdgesInCreationOrderAndLeavesTheRestOpen) {
  struct Case {
    const char* name;
    std::vector<std::array<DWORD, 3>> faces;
    std::vector<std::uint8_t> flags;  // 0: live
    std::vector<MeshEdge> expected;
  };
  const std::uint8_t culled = FF_CULLED;
  const Case cases[] = {
      {"two faces sharing an edge",
       {{0, 1, 2}, {2, 1, 3}},
       {0, 0},
       {{0, 1, 0, -1}, {1, 2, 0, 1}, {2, 0, 0, -1}, {1, 3, 1, -1}, {3, 2, 1, -1}}},
      {"opposite winding pairs nothing",
       {{0, 1, 2}, {1, 2, 3}},
       {0, 0},
       {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}, {1, 2, 1, -1}, {2, 3, 1, -1}, {3, 1, 1, -1}}},
      {"a culled neighbour leaves the edge open",
       {{0, 1, 2}, {2, 1, 3}},
       {0, culled},
       {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}}},
      // Three faces on edge 1-2: the second closes the first's entry, the third opens its own.
      {"an edge of three faces",
       {{0, 1, 2}, {2, 1, 3}, {2, 1, 4}},
       {0, 0, 0},
       {{0, 1, 0, -1},
        {1, 2, 0, 1},
        {2, 0, 0, -1},
        {1, 3, 1, -1},
        {3, 2, 1, -1},
        {2, 1, 2, -1},
        {1, 4, 2, -1},
        {4, 2, 2, -1}}},
      // Two open entries 1-2 wait; the reverse edge closes the earlier one.
      {"the earliest open entry is closed first",
       {{0, 1, 2}, {1, 2, 3}, {2, 1, 4}},
       {0, 0, 0},
       {{0, 1, 0, -1},
        {1, 2, 0, 2},
        {2, 0, 0, -1},
        {1, 2, 1, -1},
        {2, 3, 1, -1},
        {3, 1, 1, -1},
        {1, 4, 2, -1},
        {4, 2, 2, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Face> faces;
    for (const auto& v : c.faces) {
      Face f;
      f.setVerts(v[0], v[1], v[2]);
      faces.push_back(f);
    }
    std::vector<MeshEdge> table;
    EdgeTableScratch scratch;
    BuildEdgeTable(faces, c.flags, 5, table, scratch);
    ASSERT_EQ(table.size(), c.expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(table[i].v0, c.expected[i].v0);
      EXPECT_EQ(table[i].v1, c.expected[i].v1);
      EXPECT_EQ(table[i].f0, c.expected[i].f0);
      EXPECT_EQ(table[i].f1, c.expected[i].f1);
    }
  }
}

// The table as the plain algorithm builds it: each edge closes the earliest open entry that runs the other way, or
// opens one (the open entries of each vertex pair kept in creation order).
std::vector<MeshEdge> ScanEdgeTable(std::span<const Face> faces, std::span<const std::uint8_t> flags) {
  std::vector<MeshEdge> table;
  std::map<std::pair<int, int>, std::deque<std::size_t>> open;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (IsCulledFace(flags[f])) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = static_cast<int>(faces[f].v[k]), b = static_cast<int>(faces[f].v[(k + 1) % 3]);
      std::deque<std::size_t>& reverse = open[{b, a}];
      if (!reverse.empty()) {
        table[reverse.front()].f1 = static_cast<int>(f);
        reverse.pop_front();
      } else {
        open[{a, b}].push_back(table.size());
        table.push_back(MeshEdge{a, b, static_cast<int>(f), -1});
      }
    }
  }
  return table;
}

TEST(EdgeTableTest, EqualsThePlainScanOnMeshesWithManyEdgesAtAVertex) {
  // A sphere (poles of 60 edges), a fan of 50 faces around one vertex with every fifth face repeated (three faces
  // on some edges) and every seventh culled.
  Mesh sphere;
  BuildSphereMesh(sphere, 1.0f, 60);
  Mesh fan;
  std::vector<Face> fanFaces;
  for (int i = 0; i < 50; ++i) {
    Face f;
    f.setVerts(0, static_cast<DWORD>(1 + i), static_cast<DWORD>(1 + (i + 1) % 50));
    fanFaces.push_back(f);
    if (i % 5 == 0) fanFaces.push_back(f);
  }
  // Copies of one triangle stacked in runs of either winding, so that a pair's open entries pile up, are closed
  // and pile up again.
  std::vector<Face> stacked;
  bool reversed = false;
  for (int run : {40, 25, 70, 90, 3, 1, 1, 60}) {
    reversed = !reversed;
    for (int i = 0; i < run; ++i) {
      Face f;
      f.setVerts(0, reversed ? 2 : 1, reversed ? 1 : 2);
      stacked.push_back(f);
    }
  }
  const Mesh& constSphere = sphere;
  for (std::span<const Face> faces :
       {constSphere.faces(), std::span<const Face>(fanFaces), std::span<const Face>(stacked)}) {
    std::vector<std::uint8_t> flags(faces.size(), 0);
    if (faces.data() == fanFaces.data())
      for (std::size_t f = 0; f < flags.size(); f += 7) flags[f] = FF_CULLED;
    std::vector<MeshEdge> table;
    EdgeTableScratch scratch;
    BuildEdgeTable(faces, flags, 2000, table, scratch);
    const std::vector<MeshEdge> expected = ScanEdgeTable(faces, flags);
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      ASSERT_EQ(std::memcmp(&table[i], &expected[i], sizeof(MeshEdge)), 0) << "entry " << i;
    }
  }
}

TEST(EdgeTableTest, IsThePlainScanForAnyNumberOfThreadsOnAMeshOfManyChunksAndBins) {
  // A sphere of 19 320 faces and 9 662 vertices numbered in a random order, so that every chunk of faces sends
  // half-edges to every bin of vertices; every seventh face culled, a run of faces repeated (three faces on an edge)
  // and one reversed (two faces of opposite winding).
  Mesh sphere;
  BuildSphereMesh(sphere, 1.0f, 140);
  std::vector<Face> faces(sphere.faces().begin(), sphere.faces().end());
  const int verts = sphere.getNumVerts();
  std::vector<DWORD> renumber(static_cast<std::size_t>(verts));
  for (int i = 0; i < verts; ++i) renumber[static_cast<std::size_t>(i)] = static_cast<DWORD>(i);
  std::uint32_t seed = 12345u;
  for (std::size_t i = renumber.size() - 1; i > 0; --i) {
    seed = seed * 1664525u + 1013904223u;
    std::swap(renumber[i], renumber[(seed >> 8) % (i + 1)]);
  }
  for (Face& f : faces)
    for (DWORD& v : f.v) v = renumber[v];
  for (std::size_t f = 5000; f < 5040; ++f) faces.push_back(faces[f]);
  Face reversed = faces[9000];
  std::swap(reversed.v[1], reversed.v[2]);
  faces.push_back(reversed);
  std::vector<std::uint8_t> flags(faces.size(), 0);
  for (std::size_t f = 0; f < flags.size(); f += 7) flags[f] = FF_CULLED;

  // A second set of flags with one more face culled: what the first table left in the scratch must not show.
  std::vector<std::uint8_t> moreCulled = flags;
  moreCulled[1] = FF_CULLED;
  const std::vector<std::uint8_t>* flagSets[2] = {&flags, &moreCulled};
  const std::vector<MeshEdge> expected[2] = {ScanEdgeTable(faces, flags), ScanEdgeTable(faces, moreCulled)};
  WorkerPool one(1), eight(8);
  for (WorkerPool* workers : {static_cast<WorkerPool*>(nullptr), &one, &eight}) {
    SCOPED_TRACE(workers ? workers->Threads() : 0);
    std::vector<MeshEdge> table;
    EdgeTableScratch scratch;
    for (int k = 0; k < 2; ++k) {
      BuildEdgeTable(faces, *flagSets[k], verts, table, scratch, workers);
      ASSERT_EQ(table.size(), expected[k].size());
      for (std::size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ(std::memcmp(&table[i], &expected[k][i], sizeof(MeshEdge)), 0) << "table " << k << " entry " << i;
    }
  }
}

TEST_F(ObjectEdgesTest, ASmoothSphereGivesOutlinesAlongItsSilhouetteOnly) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(edgetest::SphereMesh(10.0f, 48), At(0.0f, 0.0f, -60.0f));
  Kvo3Lineset* set = SetOf({0});
  SetKind(set, 1, 1, true);  // hidden outlines too: the back of the sphere is culled, so none may appear
  const std::vector<Seg> segs = Extract(NewLine({set}));
  Picture("sphere");
  ASSERT_FALSE(segs.empty());
  const Point2 centre = TheLineScene().Project(Point3(0.0f, 0.0f, -60.0f));
  const float f = std::fabs(TheLineScene().XScale());
  const float radius = f * 10.0f / std::sqrt(60.0f * 60.0f - 100.0f);
  for (const Seg& s : segs) {
    EXPECT_EQ(s.side, 0);
    EXPECT_EQ(s.kind, 1);
    EXPECT_NEAR(Length(s.Mid() - centre), radius, radius * 0.03f);
  }
  EXPECT_NEAR(LengthOf(segs, 0), 2.0f * std::numbers::pi_v<float> * radius, radius * 0.3f);
}

TEST_F(ObjectEdgesTest, ABoxSeenFromACornerGivesItsOutlineAndVisibleCreasesByKind) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(edgetest::BoxMesh(10.0f), CornerOn(-50.0f));
  struct Case {
    const char* name;
    bool smoothing, mtlId, normal;
    int creaseKind;  // of the three creases between the seen sides; 0: none
  };
  const Case cases[] = {
      {"smoothing before material ID", true, true, false, 4},
      {"material ID", false, true, false, 5},
      {"normal angle 90 degrees inside 45..180", false, false, true, 6},
      {"no crease kind", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kvo3Lineset* set = SetOf({0});
    SetKind(set, 0, 4, c.smoothing);
    SetKind(set, 0, 5, c.mtlId);
    SetKind(set, 0, 6, c.normal);
    SetKind(set, 1, 4, c.smoothing);  // hidden creases would be the back faces' edges: culled, so none
    const std::vector<Seg> segs = Extract(NewLine({set}));
    if (c.creaseKind == 4) Picture("box-corner");
    for (const Seg& s : segs) EXPECT_EQ(s.side, 0);
    // Seen along the diagonal through the corner (5, 5, 5), the box's outline is the hexagon of the six edges that
    // touch neither that corner nor the opposite one, and the three edges from that corner are the creases.
    // Straight edges stay straight in the picture: each projects to the segment between its ends' projections.
    const Point3 nearCorner(5, 5, 5), farCorner(-5, -5, -5);
    float hexagon = 0.0f, creases = 0.0f;
    for (int a = 0; a < 8; ++a)
      for (int bit = 1; bit < 8; bit <<= 1) {
        const int b = a | bit;
        if (b == a) continue;
        const Point3 pa((a & 1) ? 5 : -5, (a & 2) ? 5 : -5, (a & 4) ? 5 : -5);
        const Point3 pb((b & 1) ? 5 : -5, (b & 2) ? 5 : -5, (b & 4) ? 5 : -5);
        const float len = Length(TheLineScene().Project(CornerOn(-50.0f).PointTransform(pa)) -
                                 TheLineScene().Project(CornerOn(-50.0f).PointTransform(pb)));
        if (pa == nearCorner || pb == nearCorner)
          creases += len;
        else if (!(pa == farCorner || pb == farCorner))
          hexagon += len;
      }
    const float outline = LengthOf(segs, 0, 1);
    const float crease = LengthOf(segs, 0, c.creaseKind == 0 ? 7 : c.creaseKind);
    // Within 1 %: a missing edge takes a sixth of the outline or a third of the creases.
    EXPECT_NEAR(outline, hexagon, 0.01f * hexagon);
    EXPECT_EQ(LengthOf(segs, 0), outline + crease);
    if (c.creaseKind) {
      EXPECT_NEAR(crease, creases, 0.01f * creases);
      const Point2 corner = TheLineScene().Project(CornerOn(-50.0f).PointTransform(nearCorner));
      bool touchesCorner = false;
      for (const Seg& s : segs)
        if (s.kind == c.creaseKind)
          touchesCorner = touchesCorner || Length(s.s.start - corner) < 1.0f || Length(s.s.end - corner) < 1.0f;
      EXPECT_TRUE(touchesCorner);
    }
    renderer.Clear();
  }
}

TEST_F(ObjectEdgesTest, ATorusGivesObjectLinesOnItsInnerRimAndOutlinesOutside) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  Matrix3 tm;
  tm.RotateX(Radians(-75.0f));
  tm.SetTrans(Point3(0.0f, 0.0f, -70.0f));
  frame.Add(edgetest::TorusMesh(12.0f, 4.0f, 64, 24), tm);
  const std::vector<Seg> segs = Extract(NewLine({SetOf({0})}));
  Picture("torus");
  const Point2 centre = TheLineScene().Project(Point3(0.0f, 0.0f, -70.0f));
  const float f = std::fabs(TheLineScene().XScale());
  const float outer = f * 16.0f / 70.0f;
  EXPECT_GT(CountOf(segs, 0, 1), 0);
  EXPECT_GT(CountOf(segs, 0, 2), 0);
  CheckChains(renderer);
  for (const Seg& s : segs) {
    // Object lines lie inside the ring's outer edge, where the near side passes in front of the far side.
    if (s.kind == 2) {
      EXPECT_LT(Length(s.Mid() - centre), outer * 0.85f);
    }
  }
}

TEST_F(ObjectEdgesTest, DepthLimitsWindowExclusionAndSkippedKindsCutOrDropEdges) {
  // A strip 10 units wide tilted so that it runs from about 8 to 42 units in front of the camera, whose near clip
  // is at 10; and a plane far behind it, wider than the image.
  ASSERT_TRUE(frame.Perspective(640, 480, 90.0f, 10.0f));
  Matrix3 tm;
  tm.RotateX(Radians(-60.0f));
  tm.SetTrans(Point3(0.0f, 5.0f, -25.0f));
  frame.Add(edgetest::Quad(-5.0f, -20.0f, 5.0f, 20.0f), tm);
  frame.Add(edgetest::Quad(-300.0f, -20.0f, 300.0f, 20.0f), At(0.0f, 0.0f, -100.0f));
  const std::vector<Seg> segs = Extract(NewLine({SetOf({0})}));
  Picture("near-cut");
  ASSERT_FALSE(segs.empty());
  int atLimit = 0;
  for (const Seg& s : segs) {
    EXPECT_LE(s.s.startDepth, -10.0f + 1e-3f);
    EXPECT_LE(s.s.endDepth, -10.0f + 1e-3f);
    atLimit += std::fabs(s.s.startDepth + 10.0f) < 1e-3f || std::fabs(s.s.endDepth + 10.0f) < 1e-3f;
  }
  EXPECT_EQ(atLimit, 2);  // the two long sides; the near side lies wholly nearer than the limit
  renderer.Clear();

  // The wide plane leaves the image: its edges are cut at the window of OutsideLength around it.
  Kvo3Line* line = NewLine({SetOf({1})});
  Main(line)->SetValue(Kvo3Line::kOutsideLength, 0, 7.0f);
  const std::vector<Seg> wide = Extract(line);
  ASSERT_FALSE(wide.empty());
  bool reachesWindow = false;
  for (const Seg& s : wide) {
    for (const Point2& p : {s.s.start, s.s.end}) {
      EXPECT_GE(p.x, -7.0f - 1e-3f);
      EXPECT_LE(p.x, 647.0f + 1e-3f);
      reachesWindow = reachesWindow || std::fabs(p.x + 7.0f) < 1e-3f || std::fabs(p.x - 647.0f) < 1e-3f;
    }
  }
  EXPECT_TRUE(reachesWindow);
  renderer.Clear();

  LineRenderOptions options;
  options.excludedInstance = 0;
  EXPECT_TRUE(Extract(NewLine({SetOf({0})}), &options).empty());
  renderer.Clear();
  options = LineRenderOptions();
  options.skipExtractKind[1] = 1;
  options.skipExtractKind[2] = 1;
  EXPECT_TRUE(Extract(NewLine({SetOf({0})}), &options).empty());
}

// Aborts once the pass's title names the given object, and keeps the titles.
class AbortAtObject : public CheckAbortCallback {
 public:
  explicit AbortAtObject(std::string at) : at_(std::move(at)) {}
  BOOL Check() override { return aborted_; }
  BOOL Progress(int, int) override { return Check(); }
  void SetTitle(const char* title) override {
    titles.push_back(title);
    aborted_ = aborted_ || titles.back().find(at_) != std::string::npos;
  }
  std::vector<std::string> titles;

 private:
  std::string at_;
  bool aborted_ = false;
};

TEST_F(ObjectEdgesTest, AnAbortKeepsTheEdgesOfTheObjectsDoneAndTheTitleCountsTheObjects) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(edgetest::SphereMesh(8.0f, 24), At(-15.0f, 0.0f, -60.0f));
  frame.Add(edgetest::SphereMesh(8.0f, 24), At(15.0f, 0.0f, -60.0f));
  Kvo3Line* line = NewLine({SetOf({0, 1})});
  RenderGlobalContext* rgc = frame.Finish();
  ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
  AbortAtObject abort("(2/2)");
  ASSERT_EQ(renderer.Extract(line, 0, rgc, &abort, nullptr), 1);
  const std::vector<Seg> segs = Segments();
  ASSERT_FALSE(segs.empty());
  for (const Seg& s : segs) EXPECT_EQ(s.s.instance, 0);
  ASSERT_EQ(abort.titles.size(), 2u);
  EXPECT_EQ(abort.titles[0], "Detection of Object Edges (1/2)");

  // Without UVW instances the pass does nothing and says so.
  LineExtractionPass pass;
  pass.renderer = &renderer;
  EXPECT_FALSE(ExtractObjectEdges(pass));
}

TEST_F(ObjectEdgesTest, OutlinesRunWithTheObjectOnTheSameSideAlsoForAMirroredInstance) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(edgetest::Quad(-8.0f, -8.0f, 8.0f, 8.0f), At(-12.0f, 0.0f, -60.0f));
  Matrix3 mirrored;
  mirrored.Scale(Point3(-1.0f, 1.0f, 1.0f));
  mirrored.SetTrans(Point3(12.0f, 0.0f, -60.0f));
  // Mirrored, the quad still faces the camera, but its vertices turn the other way round on screen.
  frame.Add(edgetest::Quad(-8.0f, -8.0f, 8.0f, 8.0f), mirrored);
  const std::vector<Seg> segs = Extract(NewLine({SetOf({0, 1})}));
  int perObject[2] = {0, 0};
  for (const Seg& s : segs) {
    ASSERT_EQ(s.kind, 1);
    const Point2 centre = TheLineScene().Project(Point3(s.s.instance == 0 ? -12.0f : 12.0f, 0.0f, -60.0f));
    const Point2 d = s.s.end - s.s.start, c = centre - s.s.start;
    // y runs down the screen: a positive cross product puts the object to the left of the direction of travel.
    EXPECT_GT(d.x * c.y - d.y * c.x, 0.0f) << "instance " << s.s.instance;
    ++perObject[s.s.instance];
  }
  EXPECT_EQ(perObject[0], 4);
  EXPECT_EQ(perObject[1], 4);
}

TEST_F(ObjectEdgesTest, SegmentsAreTheSameForOneAndEightThreads) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(edgetest::TorusMesh(12.0f, 4.0f, 160, 80), CornerOn(-60.0f));
  frame.Add(edgetest::BoxMesh(14.0f), CornerOn(-55.0f));
  Kvo3Lineset* set = SetOf({0, 1});
  for (int kind : {1, 2, 4, 5}) SetKind(set, 1, kind, true);
  Kvo3Line* line = NewLine({set});
  TheLineScene().SetThreads(1);
  const std::vector<Seg> one = Extract(line);
  renderer.Clear();
  TheLineScene().SetThreads(8);
  const std::vector<Seg> eight = Extract(line);
  Picture("torus-and-box");
  EXPECT_GT(CheckChains(renderer), 0);
  ASSERT_GT(one.size(), 300u);
  ASSERT_EQ(one.size(), eight.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(std::memcmp(&one[i].s, &eight[i].s, sizeof(LineSegment)), 0) << "segment " << i;
    ASSERT_EQ(one[i].side, eight[i].side);
  }
}

// The torus and box above with their vertices and faces in random order: the first extraction asks for an order of
// their faces, and from the next set-up the torus keeps a copy of its live faces' corners, from which it builds its
// buckets and the hidden-line test takes its faces' planes. The segments, hidden ones among them, are the same bit
// for bit.
TEST_F(ObjectEdgesTest, AMeshInNoSpatialOrderGivesTheSameSegmentsFromTheCopyOfItsCorners) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(scenetest::Shuffled(edgetest::TorusMesh(12.0f, 4.0f, 160, 80), 1), CornerOn(-60.0f));
  frame.Add(scenetest::Shuffled(edgetest::BoxMesh(14.0f), 2), CornerOn(-55.0f));
  Kvo3Lineset* set = SetOf({0, 1});
  for (int kind : {1, 2, 4, 5}) SetKind(set, 1, kind, true);
  Kvo3Line* line = NewLine({set});
  const std::vector<Seg> fromVerts = Extract(line);
  EXPECT_TRUE(TheLineScene().GetObject(0)->FaceCornersCopy().empty());
  renderer.Clear();
  const std::vector<Seg> fromCopy = Extract(line);
  EXPECT_FALSE(TheLineScene().GetObject(0)->FaceCornersCopy().empty());
  ASSERT_GT(fromVerts.size(), 300u);
  EXPECT_GT(std::count_if(fromVerts.begin(), fromVerts.end(), [](const Seg& s) { return s.side == 1; }), 50);
  ASSERT_EQ(fromVerts.size(), fromCopy.size());
  for (std::size_t i = 0; i < fromVerts.size(); ++i) {
    ASSERT_EQ(std::memcmp(&fromVerts[i].s, &fromCopy[i].s, sizeof(LineSegment)), 0) << "segment " << i;
    ASSERT_EQ(fromVerts[i].side, fromCopy[i].side);
  }
}

// An n x n heightfield in the xy plane (40 x 30 across) whose faces come in random order, as scanned and converted
// meshes come, each in one of three smoothing groups; faces gets its faces in mesh order.
Mesh ShuffledHeightfield(int n, std::vector<Face>& faces) {
  Mesh m;
  m.setNumVerts(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      m.setVert(
          i * n + j,
          Point3(-20.0f + 40.0f * static_cast<float>(j) / (n - 1), -15.0f + 30.0f * static_cast<float>(i) / (n - 1),
                 0.8f * std::sin(0.7f * static_cast<float>(j)) * std::cos(0.5f * static_cast<float>(i))));
  faces.clear();
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j) {
      const DWORD a = static_cast<DWORD>(i * n + j), b = a + 1, c = a + n + 1, d = a + n;
      Face f, g;
      f.setVerts(a, b, c);
      g.setVerts(a, c, d);
      faces.push_back(f);
      faces.push_back(g);
    }
  std::mt19937 gen(7);
  for (std::size_t i = faces.size(); i > 1; --i) std::swap(faces[i - 1], faces[gen() % i]);
  m.setNumFaces(static_cast<int>(faces.size()));
  for (std::size_t f = 0; f < faces.size(); ++f) {
    faces[f].setSmGroup(1u << (gen() % 3));
    m.setFace(static_cast<int>(f), faces[f]);
  }
  return m;
}

// A heightfield seen from above whose faces come in random order, as scanned and converted meshes come, each in
// one of three smoothing groups: the pass samples the edges in the order of their places on screen, and still
// appends their segments in the order of the edge table, the same for one and eight threads.
TEST_F(ObjectEdgesTest, SegmentsComeInEdgeTableOrderWhateverOrderTheFacesComeIn) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  constexpr int n = 64;  // vertices per side
  std::vector<Face> faces;
  Mesh m = ShuffledHeightfield(n, faces);
  frame.Add(m, At(0.0f, 0.0f, -60.0f));
  Kvo3Lineset* set = SetOf({0});
  OnlyKinds(set, {4}, {});
  Kvo3Line* line = NewLine({set});
  TheLineScene().SetThreads(8);
  const std::vector<Seg> eight = Extract(line);
  renderer.Clear();
  TheLineScene().SetThreads(1);
  const std::vector<Seg> one = Extract(line);
  Picture("shuffled-heightfield");
  ASSERT_GT(one.size(), 1000u);
  ASSERT_EQ(one.size(), eight.size());
  for (std::size_t i = 0; i < one.size(); ++i)
    ASSERT_EQ(std::memcmp(&one[i].s, &eight[i].s, sizeof(LineSegment)), 0) << "segment " << i;

  // Every face faces the camera and none is culled: the pass's table is the one of every face.
  std::vector<MeshEdge> table;
  EdgeTableScratch scratch;
  const std::vector<std::uint8_t> live(faces.size(), 0);
  BuildEdgeTable(m.faces(), live, n * n, table, scratch);
  const RenderInstance& inst = *frame.instances[0];
  std::vector<Point2> ends(2 * table.size());
  for (std::size_t e = 0; e < table.size(); ++e) {
    ends[2 * e] = TheLineScene().Project(inst.CamVerts()[static_cast<std::size_t>(table[e].v0)]);
    ends[2 * e + 1] = TheLineScene().Project(inst.CamVerts()[static_cast<std::size_t>(table[e].v1)]);
  }
  // Each segment's entry: the one whose screen edge its midpoint lies on (looked for among the edges whose box
  // touches the midpoint's cell of a coarse grid).
  constexpr float kCell = 16.0f;
  auto cellOf = [](float v) { return std::clamp(static_cast<int>(v / kCell), 0, 63); };
  std::vector<std::vector<std::uint32_t>> cells(64 * 64);
  for (std::size_t e = 0; e < table.size(); ++e) {
    const Point2 a = ends[2 * e], b = ends[2 * e + 1];
    for (int y = cellOf(std::min(a.y, b.y)); y <= cellOf(std::max(a.y, b.y)); ++y)
      for (int x = cellOf(std::min(a.x, b.x)); x <= cellOf(std::max(a.x, b.x)); ++x)
        cells[static_cast<std::size_t>(y * 64 + x)].push_back(static_cast<std::uint32_t>(e));
  }
  int previous = -1, entries = 0;
  for (std::size_t i = 0; i < one.size(); ++i) {
    const Point2 mid = one[i].Mid();
    int found = -1;
    float nearest = 0.01f;
    for (const std::uint32_t e : cells[static_cast<std::size_t>(cellOf(mid.y) * 64 + cellOf(mid.x))]) {
      const Point2 a = ends[2 * e], b = ends[2 * e + 1];
      const Point2 ab = b - a;
      const float t = std::clamp(DotProd(mid - a, ab) / std::max(LengthSquared(ab), 1e-12f), 0.0f, 1.0f);
      const float d = Length(a + ab * t - mid);
      if (d < nearest) {
        nearest = d;
        found = static_cast<int>(e);
      }
    }
    ASSERT_GE(found, 0) << "segment " << i << " lies on no edge";
    ASSERT_GE(found, previous) << "segment " << i;
    entries += found != previous;
    previous = found;
  }
  EXPECT_GT(entries, 1000);
}

// Counts the object-edge pass's progress reports, and stops the pass after the given one (never when negative).
class AbortAtReport : public CheckAbortCallback {
 public:
  explicit AbortAtReport(int at) : at_(at) {}
  BOOL Check() override { return at_ >= 0 && reports > at_; }
  BOOL Progress(int, int) override {
    reports += edges_ ? 1 : 0;
    return Check();
  }
  void SetTitle(const char* title) override { edges_ = std::string(title).find("Object Edges") != std::string::npos; }
  int reports = 0;

 private:
  int at_;
  bool edges_ = false;
};

// Sampled out of table order and stopped before its last entries, the pass keeps the segments of the entries before
// the first one in table order that was not sampled: what it keeps is where the whole pass's segments begin, for one
// and eight threads.
TEST_F(ObjectEdgesTest, AnAbortPartWayThroughAMeshInNoSpatialOrderKeepsTheSegmentsOfATableOrderPrefix) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  std::vector<Face> faces;
  Mesh m = ShuffledHeightfield(128, faces);
  frame.Add(m, At(0.0f, 0.0f, -60.0f));
  Kvo3Lineset* set = SetOf({0});
  OnlyKinds(set, {4}, {});
  Kvo3Line* line = NewLine({set});
  RenderGlobalContext* rgc = frame.Finish();
  ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
  AbortAtReport count(-1);
  ASSERT_EQ(renderer.Extract(line, 0, rgc, &count, nullptr), 1);
  const std::vector<Seg> whole = Segments();
  ASSERT_GT(whole.size(), 10000u);
  ASSERT_GT(count.reports, 10);
  for (int threads : {1, 8}) {
    renderer.Clear();
    TheLineScene().SetThreads(threads);
    ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
    // Stopped at the check before the last report: the entries from there on are not sampled.
    AbortAtReport abort(count.reports - 2);
    ASSERT_EQ(renderer.Extract(line, 0, rgc, &abort, nullptr), 1);
    const std::vector<Seg> kept = Segments();
    ASSERT_FALSE(kept.empty()) << threads << " threads";
    ASSERT_LT(kept.size(), whole.size()) << threads << " threads";
    for (std::size_t i = 0; i < kept.size(); ++i)
      ASSERT_EQ(std::memcmp(&kept[i].s, &whole[i].s, sizeof(LineSegment)), 0) << threads << " threads, segment " << i;
  }
}

// ---- the rules that decide which crease and silhouette edges are drawn, on a fold of two triangles ----

// The screen line of the fold's shared edge (edgetest::Fold) with the fold placed on the camera's axis at depth z;
// a turn about the y axis leaves it where it is.
struct SharedEdge {
  explicit SharedEdge(float z)
      : a(TheLineScene().Project(Point3(0.0f, -5.0f, z))), b(TheLineScene().Project(Point3(0.0f, 5.0f, z))) {}
  float Len() const { return Length(b - a); }
  bool Holds(const Seg& s) const { return std::fabs(s.s.start.x - a.x) < 0.5f && std::fabs(s.s.end.x - a.x) < 0.5f; }
  Point2 a, b;
};

Matrix3 TurnedAt(float degrees, float z) {
  Matrix3 m;
  m.RotateY(Radians(degrees));
  m.SetTrans(Point3(0.0f, 0.0f, z));
  return m;
}

TEST_F(ObjectEdgesTest, OnlyFacesThatShareNoSmoothingGroupAndHaveOneGiveASmoothingEdge) {
  struct Case {
    DWORD a, b;  // the two faces' smoothing groups
    bool edge;
  };
  const Case cases[] = {{0, 0, false}, {1, 1, false}, {1, 3, false}, {1, 2, true}, {0, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    Mesh fold = edgetest::Fold(0.0f);  // one plane: no other rule could see an edge there
    fold.faces()[0].setSmGroup(c.a);
    fold.faces()[1].setSmGroup(c.b);
    f.Add(fold, At(0.0f, 0.0f, -40.0f));
    Kvo3Lineset* set = NamedLineset("fold");
    AddObjects(set, {f.instances[0]->node});
    OnlyKinds(set, {4}, {4});
    const std::vector<Seg> segs = Extract(f, NewLine({set}));
    const SharedEdge shared(-40.0f);
    if (!c.edge) {
      EXPECT_TRUE(segs.empty());
    } else {
      for (const Seg& s : segs) {
        EXPECT_EQ(s.side, 0);
        EXPECT_TRUE(shared.Holds(s));
      }
      EXPECT_NEAR(LengthOf(segs, 0, 4), shared.Len(), 0.01f);
    }
    renderer.Clear();
  }
}

TEST_F(ObjectEdgesTest, NormalAngleEdgesFollowEachSidesOwnWindowOrItsWireMode) {
  // The fold stands at depth 40 with a face in front of the upper half of its shared edge, so that the lower half
  // is seen and the upper half hidden. Only normal-angle edges are drawn.
  struct Side {
    bool on = false;
    bool wire = false;
    float min = 45.0f, max = 180.0f;  // degrees
  };
  struct Case {
    const char* name;
    float fold;  // degrees between the faces' normals
    Side visible, hidden;
    bool visibleInFace0, visibleInFace1;  // the shared edge's visibility bit in each face
    float visibleShare, hiddenShare;      // of the shared edge's length
  };
  // The wire side's own window holds none of the folds: only the wire test can give it an edge.
  const Side window45{true, false, 45.0f, 180.0f}, window20to40{true, false, 20.0f, 40.0f},
      wire{true, true, 90.0f, 180.0f};
  const Case cases[] = {
      {"60 degrees lies inside 45..180", 60.0f, window45, {}, true, true, 0.5f, 0.0f},
      {"30 degrees lies outside 45..180", 30.0f, window45, {}, true, true, 0.0f, 0.0f},
      {"30 degrees: only the hidden side's 20..40 holds it", 30.0f, window45, window20to40, true, true, 0.0f, 0.5f},
      {"80 degrees: only the visible side's 45..180 holds it", 80.0f, window45, window20to40, true, true, 0.5f, 0.0f},
      {"wire: an edge visible in both faces, faces in one plane", 0.0f, wire, {}, true, true, 0.5f, 0.0f},
      {"wire: visible in the first face only", 0.0f, wire, {}, true, false, 0.5f, 0.0f},
      {"wire: visible in the second face only", 0.0f, wire, {}, false, true, 0.5f, 0.0f},
      {"wire: an invisible edge", 0.0f, wire, {}, false, false, 0.0f, 0.0f},
      {"wire on the visible side fails, the hidden side's window holds", 30.0f, wire, window20to40, false, false, 0.0f,
       0.5f},
      {"wire on the hidden side holds, the visible side's window misses", 80.0f, window20to40, wire, true, true, 0.0f,
       0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    Mesh fold = edgetest::Fold(c.fold);
    fold.faces()[0].setEdgeVis(0, c.visibleInFace0);  // edge 0 of both faces is the shared one
    fold.faces()[1].setEdgeVis(0, c.visibleInFace1);
    f.Add(fold, At(0.0f, 0.0f, -40.0f));
    f.Add(edgetest::Quad(-20.0f, 0.0f, 20.0f, 20.0f), At(0.0f, 0.0f, -20.0f));
    Kvo3Lineset* set = NamedLineset("fold");
    AddObjects(set, {f.instances[0]->node});
    OnlyKinds(set, {}, {});
    const Side* sides[2] = {&c.visible, &c.hidden};
    for (int side = 0; side < 2; ++side) {
      SetKind(set, side, 6, sides[side]->on);
      Edge(set, side)->SetValue(Kvo3Lineset::kEdgeNormalWire, 0, sides[side]->wire ? 1 : 0);
      Edge(set, side)->SetValue(Kvo3Lineset::kEdgeNormalMin, 0, sides[side]->min);
      Edge(set, side)->SetValue(Kvo3Lineset::kEdgeNormalMax, 0, sides[side]->max);
    }
    const std::vector<Seg> segs = Extract(f, NewLine({set}));
    const SharedEdge shared(-40.0f);
    for (const Seg& s : segs) {
      EXPECT_EQ(s.kind, 6);
      EXPECT_TRUE(shared.Holds(s));
    }
    // The face in front ends at the shared edge's middle; the split falls within a sample of it.
    for (int side = 0; side < 2; ++side) {
      const float share = side == 0 ? c.visibleShare : c.hiddenShare;
      if (share == 0.0f)
        EXPECT_EQ(LengthOf(segs, side), 0.0f) << "side " << side;
      else
        EXPECT_NEAR(LengthOf(segs, side), share * shared.Len(), 1.5f) << "side " << side;
    }
    renderer.Clear();
  }
}

TEST_F(ObjectEdgesTest, BackFacesGiveEdgesWhereTheyAreTwoSidedAndOneSidedNeighboursLeaveTheirEdgesOpen) {
  // The fold seen from behind, its faces 60 degrees apart, so that both face away from the camera. Material ID 0
  // (and 2) is one sided, 1 (and 3) two sided. Outlines, object lines and material-ID edges are drawn.
  struct Case {
    const char* name;
    MtlID a, b;           // the faces' material IDs
    int sharedKind;       // what the shared edge gives; 0 nothing
    bool outer0, outer1;  // whether the outer edges of face 0 and of face 1 are outlines
  };
  const Case cases[] = {
      {"both two sided: a material-ID crease between two back faces", 1, 3, 5, true, true},
      {"only the first two sided: the shared edge is its open edge", 1, 0, 1, true, false},
      {"only the second two sided", 0, 1, 1, false, true},
      {"both one sided: nothing", 0, 2, 0, false, false},
  };
  const Matrix3 behind = TurnedAt(180.0f, -40.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    Mesh fold = edgetest::Fold(60.0f);
    fold.setFaceMtlIndex(0, c.a);
    fold.setFaceMtlIndex(1, c.b);
    auto* multi = new MultiMtl(2);
    multi->SetSubMtl(0, new Mtl);
    multi->SetSubMtl(1, new scenetest::TwoSidedMtl);
    f.Add(fold, behind, multi);
    Kvo3Lineset* set = NamedLineset("fold");
    AddObjects(set, {f.instances[0]->node});
    OnlyKinds(set, {1, 2, 5}, {});
    const std::vector<Seg> segs = Extract(f, NewLine({set}));
    const SharedEdge shared(-40.0f);
    auto edgeLength = [&](int v, int w) {
      return Length(TheLineScene().Project(behind.PointTransform(fold.getVert(v))) -
                    TheLineScene().Project(behind.PointTransform(fold.getVert(w))));
    };
    const float outer = (c.outer0 ? edgeLength(1, 2) + edgeLength(2, 0) : 0.0f) +
                        (c.outer1 ? edgeLength(0, 3) + edgeLength(3, 1) : 0.0f);
    float onShared = 0.0f, elsewhere = 0.0f;
    for (const Seg& s : segs) {
      EXPECT_EQ(s.side, 0);
      if (shared.Holds(s)) {
        EXPECT_EQ(s.kind, c.sharedKind);
        onShared += s.Len();
      } else {
        EXPECT_EQ(s.kind, 1);
        elsewhere += s.Len();
      }
    }
    EXPECT_NEAR(onShared, c.sharedKind ? shared.Len() : 0.0f, 0.01f);
    EXPECT_NEAR(elsewhere, outer, 0.01f);
    renderer.Clear();
  }
}

TEST_F(ObjectEdgesTest, AParallelViewWithoutDepthLimitsKeepsWhatLiesBehindTheCamerasPlane) {
  // A parallel view 40 units across, without depth limits (far clip exactly 1e30) or with its near limit at the
  // camera's plane. A square of 10 units is drawn, outlines on both sides; a square of 20 units that lies behind
  // the camera's plane may stand in front of it.
  struct Case {
    const char* name;
    bool limits;
    float squareZ;
    bool faceBehindCamera;
    float visible, hidden;  // shares of the square's outline
  };
  const Case cases[] = {
      {"no limits: a square behind the camera's plane is drawn", false, 20.0f, false, 1.0f, 0.0f},
      {"near limit: that square is left out", true, 20.0f, false, 0.0f, 0.0f},
      {"no limits: a face behind the camera's plane hides a square in front", false, -50.0f, true, 0.0f, 1.0f},
      {"near limit: that face is left out and hides nothing", true, -50.0f, true, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    ViewParams vp;
    vp.projType = kProjParallel;
    vp.zoom = 0.1f;
    vp.distance = 2000.0f;  // the camera's target lies far beyond everything
    vp.farClip = c.limits ? 1000.0f : 1.0e30f;
    ASSERT_TRUE(f.rgc.SetView(640, 480, vp));
    f.Add(edgetest::Quad(-5.0f, -5.0f, 5.0f, 5.0f), At(0.0f, 0.0f, c.squareZ));
    if (c.faceBehindCamera) f.Add(edgetest::Quad(-10.0f, -10.0f, 10.0f, 10.0f), At(0.0f, 0.0f, 20.0f));
    Kvo3Lineset* set = NamedLineset("square");
    AddObjects(set, {f.instances[0]->node});
    OnlyKinds(set, {1}, {1});
    const std::vector<Seg> segs = Extract(f, NewLine({set}));
    // 16 pixels a unit in this view.
    const float outline = 4.0f * 10.0f * 16.0f;
    EXPECT_NEAR(LengthOf(segs, 0, 1), c.visible * outline, 0.01f);
    EXPECT_NEAR(LengthOf(segs, 1, 1), c.hidden * outline, 0.01f);
    renderer.Clear();
  }
}

TEST_F(ObjectEdgesTest, AnEdgeCarriesTheLineFunctionsIndexOfTheFaceChosenForIt) {
  // Material IDs 0 and 1 are toon materials whose Line Functions turn outlines and material-ID edges fully red and
  // fully blue; ID 2 is a plain material. The node is in the second line set; the first lists one of the toon
  // materials in some cases. Both draw outlines and material-ID edges. What colour does the shared edge take?
  const Color red(1.0f, 0.0f, 0.0f), blue(0.0f, 0.0f, 1.0f), white(1.0f, 1.0f, 1.0f);
  Kvo3Mtl* toon[2] = {NewMtl(), NewMtl()};
  for (int i = 0; i < 2; ++i) {
    IParamBlock2* lf = toon[i]->GetSubMtl(2)->GetParamBlock(0);
    for (int kind : {1, 5}) {
      const auto k = static_cast<ParamID>(kind - 1);
      lf->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceEnableOutline + k), 0, 1);
      lf->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceColorOutline + k), 0, i == 0 ? red : blue);
      lf->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceAmountOutline + k), 0, 100.0f);
    }
  }
  struct Case {
    const char* name;
    float fold, turn;  // degrees; the turn about y of the whole fold
    MtlID a, b;        // the faces' material IDs
    int listedFirst;   // the material ID whose toon material the first line set lists; -1 none
    bool twoSided;     // the render shows both sides of every face
    int kind;
    Color colour;
    int record;
  };
  const Case cases[] = {
      // Face 0 faces the camera; face 1 is turned 60 degrees away, or the other way round.
      {"crease in one set: the face turned to the camera, the first", 60.0f, 0.0f, 0, 1, -1, false, 5, red, 1},
      {"crease in one set: the face turned to the camera, the second", 60.0f, -60.0f, 0, 1, -1, false, 5, blue, 1},
      {"crease across sets: the lower set's face though turned away", 60.0f, -60.0f, 0, 1, 0, false, 5, red, 0},
      {"crease across sets: the lower set's face, the second", 60.0f, 0.0f, 0, 1, 1, false, 5, blue, 0},
      // Folded 120 degrees: one face looks away.
      {"a front and a back face: the front one, the first", 120.0f, 0.0f, 0, 1, -1, true, 1, red, 1},
      {"a front and a back face: the front one, the second", 120.0f, -120.0f, 0, 1, -1, true, 1, blue, 1},
      {"the chosen face's material has no Line Functions", 60.0f, 0.0f, 2, 1, -1, false, 5, white, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    f.rgc.force2Side = c.twoSided;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    Mesh fold = edgetest::Fold(c.fold);
    fold.setFaceMtlIndex(0, c.a);
    fold.setFaceMtlIndex(1, c.b);
    auto* multi = new MultiMtl(3);
    multi->SetSubMtl(0, toon[0]);
    multi->SetSubMtl(1, toon[1]);
    multi->SetSubMtl(2, Material("plain"));
    f.Add(fold, TurnedAt(c.turn, -40.0f), multi);
    Kvo3Lineset* first = NamedLineset("first");
    Kvo3Lineset* second = NamedLineset("second");
    if (c.listedFirst >= 0) AddMaterials(first, {toon[c.listedFirst]});
    AddObjects(second, {f.instances[0]->node});
    OnlyKinds(first, {1, 5}, {});
    OnlyKinds(second, {1, 5}, {});
    const std::vector<Seg> segs = Extract(f, NewLine({first, second}));
    const SharedEdge shared(-40.0f);
    float onShared = 0.0f;
    for (const Seg& s : segs) {
      if (!shared.Holds(s)) continue;
      onShared += s.Len();
      EXPECT_EQ(s.kind, c.kind);
      EXPECT_EQ(s.record, c.record);
      EXPECT_EQ(s.s.mtlLineIndex, c.colour == white ? 0xFFFF : c.colour == red ? 0 : 1);
      PartialRenderParamInstance* overrides = renderer.GetOverrides(s.s.instance);
      ASSERT_NE(overrides, nullptr);
      overrides->Update(0);
      Color got = white;
      overrides->ApplyColorOverride(got, s.s.mtlLineIndex, s.kind);
      EXPECT_EQ(got, c.colour);
    }
    EXPECT_NEAR(onShared, shared.Len(), 0.01f);
    renderer.Clear();
  }
}

}  // namespace
