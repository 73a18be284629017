// Stacked copies of a face, as exported meshes carry them: the line scene looks at a stack as one masking face.
// The segments must be those found when every copy is looked at alone, on meshes where stacks lie beside lone faces,
// differ in material ID or winding, are made of copied vertices, cross other objects and hide parts of them; and a
// stack of thousands of copies must cost about what one face costs, which a child process held to a CPU-time limit
// shows (the copies looked at one by one took minutes there).

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/sdk/Mesh.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineSceneObject.h"
#include "tests/ChildChecks.h"
#include "tests/lines/engine/ObjectEdgesFixture.h"

namespace {

using edgetest::Seg;
using scenetest::At;

// The faces [first, last) of mesh appended `copies` times, on the same vertices, with material ID mtl (or each its
// own when mtl is negative), turned the other way when reversed.
void AppendCopies(Mesh& mesh, int first, int last, int copies, int mtl = -1, bool reversed = false) {
  const int before = mesh.getNumFaces();
  std::vector<Face> faces;
  for (int f = 0; f < before; ++f) faces.push_back(mesh.getFace(f));
  for (int c = 0; c < copies; ++c) {
    for (int f = first; f < last; ++f) {
      Face face = faces[static_cast<std::size_t>(f)];
      if (mtl >= 0) face.setMatID(static_cast<MtlID>(mtl));
      if (reversed) std::swap(face.v[1], face.v[2]);
      faces.push_back(face);
    }
  }
  mesh.setNumFaces(static_cast<int>(faces.size()));
  for (std::size_t f = 0; f < faces.size(); ++f) mesh.setFace(static_cast<int>(f), faces[f]);
}

// copies of one triangle facing the camera, all on vertices 0, 1 and 2.
Mesh StackedTriangle(int copies, float size) {
  Mesh m = scenetest::Triangles(
      {Point3(-size, -0.8f * size, 0.0f), Point3(size, -0.8f * size, 0.0f), Point3(0.0f, 0.9f * size, 0.0f)});
  AppendCopies(m, 0, 1, copies - 1);
  return m;
}

class StackedFacesTest : public edgetest::ObjectEdgesFixture {
 protected:
  void TearDown() override {
    TheLineScene().SetFoldStacks(true);
    edgetest::ObjectEdgesFixture::TearDown();
  }

  // The segments of line over the finished frame, with stacks folded or every copy looked at alone.
  std::vector<Seg> ExtractWith(bool fold, Kvo3Line* line, RenderGlobalContext* rgc) {
    TheLineScene().SetFoldStacks(fold);
    EXPECT_TRUE(TheLineScene().Setup(rgc, 0, 0));
    EXPECT_EQ(renderer.Extract(line, 0, rgc, nullptr, nullptr), 1);
    return Segments();
  }
};

TEST_F(StackedFacesTest, StacksGiveTheSegmentsOfEveryCopyLookedAtAlone) {
  // A two-sided sphere (so that no face is culled and its buckets are runs of 32 faces from its first) with stacks
  // of its own faces: fifty more copies of one face, then, from a multiple of 32 on (so that their buckets have
  // the boxes of the sphere's first ones), three more copies of its first 64 faces, a copy of the next 32 with
  // another material ID and one of the 32 after turned the other way.
  Mesh sphere = edgetest::SphereMesh(10.0f, 16);
  AppendCopies(sphere, 100, 101, 50);
  AppendCopies(sphere, 0, 1, (32 - sphere.getNumFaces() % 32) % 32);
  AppendCopies(sphere, 0, 64, 3);
  AppendCopies(sphere, 64, 96, 1, 1);
  AppendCopies(sphere, 96, 128, 1, -1, true);
  // A stack of quads over part of the sphere, each copy on vertices of its own, with a box standing through it.
  Mesh quads = edgetest::Quad(-3.0f, -12.0f, 12.0f, 3.0f);
  for (int i = 0; i < 5; ++i) quads = edgetest::Combined(quads, quads);  // 32 copies
  // Triangles whose edges run inside the sphere's outline: 40 copies of one in front of it, and behind it a stack
  // of two, in two buckets whose other faces are 31 copies of another triangle each.
  const Mesh front = StackedTriangle(40, 4.0f);
  Mesh behind = scenetest::Triangles({Point3(-6.0f, -5.0f, 0.0f), Point3(6.0f, -5.0f, 0.0f), Point3(0.0f, 5.0f, 0.0f),
                                      Point3(-2.0f, 0.0f, 1.0f), Point3(5.0f, 0.0f, 1.0f), Point3(0.0f, 6.0f, 1.0f)});
  AppendCopies(behind, 1, 2, 30);
  AppendCopies(behind, 0, 32, 1);

  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(sphere, At(0.0f, 0.0f, -60.0f), new scenetest::TwoSidedMtl);
  frame.Add(quads, At(0.0f, 0.0f, -46.0f), new scenetest::TwoSidedMtl);
  frame.Add(edgetest::BoxMesh(6.0f), At(4.0f, -4.0f, -47.0f));
  frame.Add(front, At(-5.0f, 5.0f, -50.0f));
  frame.Add(behind, At(-3.0f, 1.0f, -72.0f));
  Kvo3Lineset* set = SetOf({0, 1, 2, 3, 4});
  OnlyKinds(set, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5});
  Kvo3Line* line = NewLine({set});
  RenderGlobalContext* rgc = frame.Finish();

  const std::vector<Seg> alone = ExtractWith(false, line, rgc);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(TheLineScene().GetObject(i)->HasStacks()) << "object " << i;
  const std::vector<Seg> folded = ExtractWith(true, line, rgc);
  Picture("stacked-faces");
  for (int i : {0, 1, 3, 4}) EXPECT_TRUE(TheLineScene().GetObject(i)->HasStacks()) << "object " << i;
  EXPECT_FALSE(TheLineScene().GetObject(2)->HasStacks());
  const LineSceneObject& sphereObject = *TheLineScene().GetObject(0);
  const int firstCopy = sphereObject.Instance()->mesh->getNumFaces() - 8 * 32;
  EXPECT_EQ(sphereObject.StackOf(firstCopy + 5), 5);
  EXPECT_EQ(sphereObject.StackSize(5), 3);
  EXPECT_EQ(sphereObject.StackOf(firstCopy + 3 * 64 + 5), firstCopy + 3 * 64 + 5) << "another material ID";
  const LineSceneObject& behindObject = *TheLineScene().GetObject(4);
  EXPECT_EQ(behindObject.StackOf(32), 0);
  EXPECT_EQ(behindObject.StackSize(0), 2);

  // Lines on both sides, intersections with the stack of quads among them.
  EXPECT_GT(LengthOf(folded, 0), 0.0f);
  EXPECT_GT(LengthOf(folded, 1), 0.0f);
  EXPECT_GT(CountOf(folded, 0, 3) + CountOf(folded, 1, 3), 0);
  edgetest::ExpectSameSegments(alone, folded);
}

TEST_F(StackedFacesTest, CopiesBetweenOtherFacesGiveTheSegmentsOfEveryCopyLookedAtAlone) {
  // 600 copies of a triangle, each followed by a tiny triangle elsewhere, so that the copies lie in buckets with
  // boxes of their own; every fifth copy is turned the other way (a stack of its own). A triangle of the same object
  // stands through the stack (intersection lines) and a box stands beside it (edges hidden by the stack and hiding it),
  // a sphere lies behind it, and a second stack of 300 copies, each followed by three others, lies half over the
  // sphere's outline, in front of it.
  const Mesh stack = edgetest::InterleavedTriangle(600, 5.0f, 1, 14.0f, 5);
  const Mesh front = edgetest::InterleavedTriangle(300, 3.0f, 3, 9.0f);
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  const Mesh crossing =
      scenetest::Triangles({Point3(-2.0f, -1.0f, -3.0f), Point3(3.0f, -1.0f, -3.0f), Point3(0.5f, 2.0f, 3.0f)});
  frame.Add(edgetest::Combined(stack, crossing), At(0.0f, 0.0f, -50.0f), new scenetest::TwoSidedMtl);
  frame.Add(edgetest::BoxMesh(4.0f), At(2.0f, -1.0f, -51.0f));
  frame.Add(edgetest::SphereMesh(8.0f, 16), At(-3.0f, 2.0f, -70.0f));
  frame.Add(front, At(4.0f, 5.0f, -46.0f));
  Kvo3Lineset* set = SetOf({0, 1, 2, 3});
  OnlyKinds(set, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5});
  Kvo3Line* line = NewLine({set});
  RenderGlobalContext* rgc = frame.Finish();

  const std::vector<Seg> alone = ExtractWith(false, line, rgc);
  const std::vector<Seg> folded = ExtractWith(true, line, rgc);
  Picture("interleaved-stacks");
  for (int i : {0, 3}) {
    const LineSceneObject& obj = *TheLineScene().GetObject(i);
    EXPECT_TRUE(obj.HasStacks()) << "object " << i;
    EXPECT_EQ(obj.StackBuckets().size(), i == 0 ? 2u : 1u) << "object " << i;
  }
  const LineSceneObject& stackObject = *TheLineScene().GetObject(0);
  EXPECT_EQ(stackObject.StackOf(2 * 598), 0);
  EXPECT_EQ(stackObject.StackOf(2 * 599), 8) << "turned the other way";
  EXPECT_EQ(stackObject.StackSize(8), 3);
  EXPECT_TRUE(stackObject.StackBuckets()[0].screenBox.Contains(stackObject.Buckets().back().screenBox.pmax));
  EXPECT_TRUE(TheLineScene().GetObject(1)->StackBuckets().empty());

  EXPECT_GT(LengthOf(folded, 0), 0.0f);
  EXPECT_GT(LengthOf(folded, 1), 0.0f);
  EXPECT_GT(CountOf(folded, 0, 3) + CountOf(folded, 1, 3), 0);
  edgetest::ExpectSameSegments(alone, folded);
}

TEST_F(StackedFacesTest, TwoCrossingStacksGiveTheLineOfEveryPairOfCopies) {
  // Copies of one face give no line with each other, and every copy of one stack crosses every copy of the other:
  // the lines of one pair of faces (left), 40 x 30 times over (right, copies of the two in turn, then the rest of
  // the first), when every copy of a line is made; else once.
  const Point3 a[3] = {Point3(-3.0f, -2.0f, 0.0f), Point3(3.0f, -2.0f, 0.0f), Point3(0.0f, 3.0f, 0.0f)};
  const Point3 b[3] = {Point3(-2.0f, -1.0f, -2.0f), Point3(2.0f, -1.0f, -2.0f), Point3(0.0f, 1.5f, 2.0f)};
  auto stacks = [&](int copiesOfA, int copiesOfB) {
    std::vector<Point3> corners;
    for (int c = 0; c < std::max(copiesOfA, copiesOfB); ++c) {
      if (c < copiesOfA) corners.insert(corners.end(), a, a + 3);
      if (c < copiesOfB) corners.insert(corners.end(), b, b + 3);
    }
    return scenetest::Triangles(corners);
  };
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(stacks(1, 1), At(-6.0f, 0.0f, -40.0f), new scenetest::TwoSidedMtl);
  frame.Add(stacks(40, 30), At(6.0f, 0.0f, -40.0f), new scenetest::TwoSidedMtl);
  Kvo3Lineset* set = SetOf({0, 1});
  OnlyKinds(set, {3}, {3});
  Kvo3Line* line = NewLine({set});
  RenderGlobalContext* rgc = frame.Finish();
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "copies made once" : "every copy made");
    TheLineScene().SetDropCopiedLines(drop);
    ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
    ASSERT_EQ(renderer.Extract(line, 0, rgc, nullptr, nullptr), 1);
    int left = 0, right = 0;
    float leftLength = 0.0f, rightLength = 0.0f;
    for (const Seg& s : Segments()) {
      ASSERT_EQ(s.kind, 3);
      (s.Mid().x < 320.0f ? left : right) += 1;
      (s.Mid().x < 320.0f ? leftLength : rightLength) += s.Len();
    }
    ASSERT_GT(left, 0);
    const int times = drop ? 1 : 40 * 30;
    EXPECT_EQ(right, times * left);
    EXPECT_NEAR(rightLength, static_cast<float>(times) * leftLength, 1e-3f * rightLength);
  }
}

// 4,000 copies of one triangle some 80 pixels wide, in a row or each followed by a tiny triangle elsewhere, with a
// second triangle standing through the stack: 12,000 open edges (and the tiny triangles') and 4,000 intersection
// lines, every sample of which lies under the whole stack. Looked at copy by copy, that is some 10^10 face tests
// (over a minute in a release build for the interleaved copies); folded, about one per sample. The child, on one
// thread, may spend 60 seconds of CPU time and grow by 400 MiB.
class StackedCopiesCost : public StackedFacesTest, public testing::WithParamInterface<bool> {};

TEST_P(StackedCopiesCost, ThousandsOfCopiesCostAboutWhatOneFaceCosts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bool interleaved = GetParam();
  auto body = [this, interleaved] {
    // One thread, so that the limit counts the work and not the waiting of idle workers. Every copy's line is made
    // (they copy one another), so that each is looked at.
    TheLineScene().SetThreads(1);
    TheLineScene().SetDropCopiedLines(false);
    const int copies = 4000;
    const Mesh crossing =
        scenetest::Triangles({Point3(-0.8f, -0.4f, -1.2f), Point3(0.8f, -0.4f, -1.2f), Point3(0.0f, 0.6f, 1.2f)});
    EXPECT_TRUE(frame.Perspective(640, 480, 45.0f));
    // Interleaved: each copy followed by a tiny triangle of its own elsewhere, so that no two buckets have the
    // same boxes.
    const Mesh stack =
        interleaved ? edgetest::InterleavedTriangle(copies, 2.0f, 1, 6.0f) : StackedTriangle(copies, 2.0f);
    frame.Add(edgetest::Combined(stack, crossing), At(0.0f, 0.0f, -40.0f), new scenetest::TwoSidedMtl);
    Kvo3Lineset* set = SetOf({0});
    OnlyKinds(set, {1, 2, 3}, {1, 2, 3});
    const std::vector<Seg> segs = Extract(NewLine({set}));
    EXPECT_TRUE(TheLineScene().GetObject(0)->HasStacks());
    // Each copy's three edges and its line through the crossing triangle, each drawn once at least.
    int stackEdges = 0, intersections = 0;
    for (const Seg& s : segs) {
      stackEdges += s.kind == 1 || s.kind == 2;
      intersections += s.kind == 3;
    }
    EXPECT_GE(stackEdges, 3 * copies);
    EXPECT_GE(intersections, copies);
  };
  ExpectWithinLimitsInChild(60, 400L * 1024L, body);
}

INSTANTIATE_TEST_SUITE_P(StackedFacesTest, StackedCopiesCost, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Interleaved" : "InARow"; });

}  // namespace
