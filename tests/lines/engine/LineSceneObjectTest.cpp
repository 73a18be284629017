// The line scene's objects: which instances take part, their screen boxes, face normals, face flags (dumped for a
// sphere and a cube in both projections), the near-clipped polygons of a plane that passes through the camera's
// plane, and face buckets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/app/MeshGenerators.h"
#include "host/sdk/MultiMtl.h"
#include "tests/lines/engine/LineSceneFixture.h"

namespace {

using scenetest::At;
using scenetest::FlagNames;
using scenetest::Frame;
using scenetest::Radians;
using scenetest::Shuffled;
using scenetest::Triangles;
using scenetest::TwoSidedMtl;

Mesh Sphere(float radius, int segments) {
  Mesh m;
  BuildSphereMesh(m, radius, segments);
  return m;
}

// Sets up scene for the frame and answers its object i.
LineSceneObject* SetUpScene(LineScene& scene, Frame& frame, int i = 0, int mapRender = 0) {
  EXPECT_TRUE(scene.Setup(frame.Finish(), 0, mapRender));
  return scene.GetObject(i);
}

TEST(LineSceneObject, InstancesThatTakeNoPartStayUnbound) {
  struct Case {
    const char* name;
    int mapRender;
    bool bound;
    void (*prepare)(Frame&, RenderInstance&);
  };
  const Case cases[] = {
      {"in view", 0, true, [](Frame&, RenderInstance&) {}},
      {"no node", 0, true, nullptr},
      {"no faces", 0, false, [](Frame&, RenderInstance& i) { i.mesh->setNumFaces(0); }},
      {"no mesh", 0, false, [](Frame&, RenderInstance& i) { i.mesh = nullptr; }},
      {"invisible to the camera", 0, false, [](Frame&, RenderInstance& i) { i.node->SetPrimaryVisibility(FALSE); }},
      {"invisible to the camera, map view", 1, true,
       [](Frame&, RenderInstance& i) { i.node->SetPrimaryVisibility(FALSE); }},
      {"invisible to reflections, map view", 1, false,
       [](Frame&, RenderInstance& i) { i.node->SetSecondaryVisibility(FALSE); }},
      {"invisible to reflections, frame", 0, true,
       [](Frame&, RenderInstance& i) { i.node->SetSecondaryVisibility(FALSE); }},
      {"hidden instance", 0, false, [](Frame&, RenderInstance& i) { i.SetFlag(RenderInstance::kHidden, true); }},
      {"clipping object", 0, false, [](Frame&, RenderInstance& i) { i.SetFlag(RenderInstance::kClipObject, true); }},
      {"beyond the far limit", 0, false, [](Frame& f, RenderInstance&) { f.Perspective(64, 64, 60.0f, 0.0f, 30.0f); }},
      {"behind the camera", 0, false, [](Frame&, RenderInstance& i) { i.objToWorld = At(0.0f, 0.0f, 50.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    ASSERT_TRUE(frame.Perspective(64, 64, 60.0f));
    RenderInstance& inst = frame.Add(Sphere(10.0f, 12), At(0.0f, 0.0f, -50.0f), nullptr, c.prepare != nullptr);
    if (c.prepare) c.prepare(frame, inst);
    LineScene scene;
    LineSceneObject* obj = SetUpScene(scene, frame, 0, c.mapRender);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->IsBound(), c.bound);
    EXPECT_EQ(obj->BuildFaceBuckets(), c.bound);
    EXPECT_EQ(obj->Buckets().empty(), !c.bound);
  }
}

TEST(LineSceneObject, ScreenBoxHoldsEveryVertexWithinTheLimits) {
  // One sphere in front, one reaching behind the camera (its box crosses the near limit).
  Frame frame;
  ASSERT_TRUE(frame.Perspective(320, 240, 70.0f));
  frame.Add(Sphere(10.0f, 16), At(-5.0f, 2.0f, -40.0f));
  frame.Add(Sphere(10.0f, 16), At(8.0f, 0.0f, -3.0f));
  LineScene scene;
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    LineSceneObject* obj = scene.GetObject(i);
    ASSERT_TRUE(obj->IsBound());
    const RenderInstance* inst = obj->Instance();
    int inside = 0;
    for (int v = 0; v < inst->NumVerts(); ++v) {
      const Point3 p = inst->GetCamVert(v);
      if (p.z > scene.NearZ()) continue;
      EXPECT_TRUE(obj->ScreenBox().Contains(scene.Project(p))) << v;
      ++inside;
    }
    EXPECT_GT(inside, 0);
    EXPECT_TRUE(obj->CamBox().Contains(inst->GetCamVert(0)));
  }
}

TEST(LineSceneObject, FaceNormalsAreUnitAndOutwardAlsoForAMirroredInstance) {
  Frame frame;
  ASSERT_TRUE(frame.Perspective(64, 64, 60.0f));
  frame.Add(Sphere(10.0f, 12), At(0.0f, 0.0f, -50.0f));
  Matrix3 mirror;
  mirror.Scale(Point3(-1.0f, 1.0f, 1.0f));
  mirror.Translate(Point3(20.0f, 0.0f, -50.0f));
  frame.Add(Sphere(10.0f, 12), mirror);
  LineScene scene;
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    LineSceneObject* obj = scene.GetObject(i);
    ASSERT_TRUE(obj->ComputeFaceNormals());
    EXPECT_EQ(obj->NegParity(), i == 1);
    const RenderInstance* inst = obj->Instance();
    const Point3 centre = inst->objToCam.GetTrans();
    const Mesh& mesh = *inst->mesh;
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
      const Point3 n = obj->FaceNormals()[static_cast<std::size_t>(f)];
      Point3 mid;
      for (int k = 0; k < 3; ++k) mid += inst->GetCamVert(static_cast<int>(mesh.getFace(f).v[k])) / 3.0f;
      EXPECT_NEAR(Length(n), 1.0f, 1e-5f) << f;
      EXPECT_GT(DotProd(n, mid - centre), 0.0f) << f;
    }
  }
}

// One view of a sphere of 8 segments (4 rings), its flags dumped per ring from the south pole: one character per
// face, "." culled, "F" a live face facing the camera, "B" a live back face.
std::vector<std::string> SphereDump(LineSceneObject& obj) {
  EXPECT_TRUE(obj.ClassifyFaces());
  std::vector<std::string> rows(4);
  const auto& flags = obj.FaceFlags();
  for (std::size_t f = 0; f < flags.size(); ++f) {
    const std::size_t row = f < 8 ? 0 : f < 24 ? 1 : f < 40 ? 2 : 3;
    rows[row] += IsCulledFace(flags[f]) ? '.' : (flags[f] & FF_BACK) ? 'B' : 'F';
  }
  return rows;
}

TEST(LineSceneObject, SphereFlagDumpsCullTheFarHalfInBothProjections) {
  // Pole towards the camera: the southern half looks away. On its side (poles up and down), the half of every
  // ring whose segments face away is culled; a two-sided material keeps it as back faces.
  Matrix3 side;
  side.RotateX(Radians(-90.0f));
  side.Translate(Point3(0.0f, 0.0f, -60.0f));
  struct Case {
    const char* name;
    bool parallel;
    Matrix3 placement;
    bool mirrored;
    bool twoSided;
    std::vector<std::string> dump;
  };
  const std::vector<std::string> poleOn = {"........", "................", "FFFFFFFFFFFFFFFF", "FFFFFFFF"};
  const std::vector<std::string> sideOn = {"....FFFF", "........FFFFFFFF", "........FFFFFFFF", "....FFFF"};
  // Mirrored across its own xz plane: the segments that faced away now face the camera, and the far half is still
  // the one culled.
  Matrix3 mirroredSide;
  mirroredSide.Scale(Point3(1.0f, -1.0f, 1.0f));
  mirroredSide = mirroredSide * side;
  const std::vector<std::string> mirroredSideOn = {"FFFF....", "FFFFFFFF........", "FFFFFFFF........", "FFFF...."};
  const Case cases[] = {
      {"perspective, pole on", false, At(0.0f, 0.0f, -60.0f), false, false, poleOn},
      {"parallel, pole on", true, At(0.0f, 0.0f, -60.0f), false, false, poleOn},
      {"perspective, side on", false, side, false, false, sideOn},
      {"parallel, side on", true, side, false, false, sideOn},
      {"perspective, side on, mirrored", false, mirroredSide, true, false, mirroredSideOn},
      {"parallel, side on, mirrored", true, mirroredSide, true, false, mirroredSideOn},
      {"perspective, side on, two sided",
       false,
       side,
       false,
       true,
       {"BBBBFFFF", "BBBBBBBBFFFFFFFF", "BBBBBBBBFFFFFFFF", "BBBBFFFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    ASSERT_TRUE(c.parallel ? frame.Parallel(200, 200, 0.2f) : frame.Perspective(200, 200, 40.0f));
    frame.Add(Sphere(10.0f, 8), c.placement, c.twoSided ? new TwoSidedMtl : nullptr);
    LineScene scene;
    LineSceneObject* obj = SetUpScene(scene, frame);
    ASSERT_TRUE(obj->IsBound());
    EXPECT_EQ(obj->NegParity(), c.mirrored);
    EXPECT_EQ(SphereDump(*obj), c.dump);
  }
}

TEST(LineSceneObject, ACubeShowsItsFrontFacesInBothProjections) {
  for (bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "parallel" : "perspective");
    Frame frame;
    ASSERT_TRUE(parallel ? frame.Parallel(200, 200, 0.3f) : frame.Perspective(200, 200, 50.0f));
    Mesh cube;
    BuildBoxMesh(cube, 20.0f, 20.0f, 20.0f);
    Matrix3 tm;
    tm.RotateX(Radians(-35.0f));
    tm.RotateY(Radians(30.0f));
    tm.Translate(Point3(0.0f, 0.0f, -80.0f));
    RenderInstance& inst = frame.Add(cube, tm);
    LineScene scene;
    LineSceneObject* obj = SetUpScene(scene, frame);
    ASSERT_TRUE(obj->ClassifyFaces());
    // The faces the camera sees, from the host's own camera-space normals.
    int live = 0;
    for (int f = 0; f < cube.getNumFaces(); ++f) {
      const Point3 n = inst.GetCamFaceNormal(f);
      Point3 toEye(0.0f, 0.0f, 1.0f);
      if (!parallel) toEye = -inst.GetCamVert(static_cast<int>(cube.getFace(f).v[0]));
      const bool facing = DotProd(n, toEye) > 0.0f;
      const std::uint8_t flags = obj->FaceFlags()[static_cast<std::size_t>(f)];
      EXPECT_EQ(!IsCulledFace(flags), facing) << "face " << f << ": " << FlagNames(flags);
      live += facing ? 1 : 0;
    }
    EXPECT_EQ(live, 6);  // three sides of two triangles each
  }
}

TEST(LineSceneObject, ClassifyFacesTable) {
  // Independent triangles in camera space (the camera is at the origin), material ID 0 one sided, 1 two sided.
  // Perspective, 200 x 200, xscale -100, yscale 100, limits -0.1 and -500.
  struct Row {
    const char* name;
    Point3 a, b, c;
    MtlID mtl;
    std::uint8_t flags;
  };
  const Point3 A(0.0f, 0.0f, -10.0f), B(1.0f, 0.0f, -10.0f), C(0.0f, 1.0f, -10.0f);
  const std::vector<Row> rows = {
      {"front", A, B, C, 0, 0},
      {"front, two sided", A, B, C, 1, FF_TWO_SIDED},
      {"back, one sided", A, C, B, 0, FF_CULLED},
      {"back, two sided", A, C, B, 1, FF_BACK | FF_TWO_SIDED},
      {"repeated vertex index", A, B, C, 0, FF_CULLED},  // its face gets indices (k, k, k + 2) below
      {"vertex index outside the mesh", A, B, C, 0, FF_CULLED},
      {"two vertices at one place", A, B, A, 1, FF_CULLED},
      {"sliver", A, Point3(2.0f, 0.0f, -10.0f), Point3(1.0f, 1e-6f, -10.0f), 1, FF_CULLED},
      {"all nearer than the near limit", Point3(0, 0, -0.05f), Point3(1, 0, -0.05f), Point3(0, 1, -0.05f), 0,
       FF_CULLED},
      {"all beyond the far limit", Point3(0, 0, -600), Point3(60, 0, -600), Point3(0, 60, -600), 0, FF_CULLED},
      // On screen all three lie on one line, but a vertex behind the near limit skips the sliver test.
      {"one vertex nearer, flat on screen", A, B, Point3(0.5f, 0.0f, 1.0f), 1, 1 | FF_BACK | FF_TWO_SIDED},
      {"two vertices nearer", Point3(0, 0, -0.05f), Point3(1, 0, -0.05f), C, 0, 2},
      // A and 2A project to the same screen point: the face gives edges but hides nothing.
      {"two screen points equal", Point3(1, 1, -10), Point3(2, 2, -20), Point3(0, 0, 1), 1,
       1 | FF_BACK | FF_TWO_SIDED | FF_NO_MASKING},
  };
  std::vector<Point3> corners;
  for (const Row& r : rows) corners.insert(corners.end(), {r.a, r.b, r.c});
  Mesh mesh = Triangles(corners);
  for (std::size_t f = 0; f < rows.size(); ++f) mesh.setFaceMtlIndex(static_cast<int>(f), rows[f].mtl);
  Face repeated = mesh.getFace(4);
  repeated.v[1] = repeated.v[0];
  mesh.setFace(4, repeated);
  Face outside = mesh.getFace(5);
  outside.v[2] = 9999;
  mesh.setFace(5, outside);

  auto* multi = new MultiMtl(2);
  multi->SetSubMtl(0, new Mtl);
  multi->SetSubMtl(1, new TwoSidedMtl);
  Frame frame;
  ASSERT_TRUE(frame.Perspective(200, 200, 90.0f, 0.0f, 500.0f));
  frame.Add(mesh, Matrix3(), multi);
  LineScene scene;
  LineSceneObject* obj = SetUpScene(scene, frame);
  ASSERT_TRUE(obj->IsBound());
  ASSERT_TRUE(obj->ClassifyFaces());
  for (std::size_t f = 0; f < rows.size(); ++f)
    EXPECT_EQ(FlagNames(obj->FaceFlags()[f]), FlagNames(rows[f].flags)) << rows[f].name;
}

TEST(LineSceneObject, APlaneThroughTheNearLimitGivesClippedPolygonsThatTurnOneWay) {
  // A floor below the camera, from behind it to far in front: faces wholly behind the near limit are culled,
  // those across it give four points (one vertex nearer) or three (two nearer).
  Frame frame;
  ASSERT_TRUE(frame.Perspective(200, 200, 90.0f, 0.05f));
  Mesh plane;
  BuildPlaneMesh(plane, 40.0f, 400.0f, 4, 21);
  Matrix3 tm;
  tm.RotateX(Radians(-90.0f));  // facing up, its length running along the view
  tm.Translate(Point3(0.0f, -5.0f, -150.0f));
  RenderInstance& inst = frame.Add(plane, tm);
  LineScene scene;
  LineSceneObject* obj = SetUpScene(scene, frame);
  EXPECT_EQ(scene.NearZ(), -0.1f);
  ASSERT_TRUE(obj->BuildFaceBuckets());
  const auto& flags = obj->FaceFlags();
  const auto& pts = obj->ClippedPolygons();

  int count[4] = {};
  std::set<bool> turns;
  std::size_t at = 0;
  for (int f = 0; f < plane.getNumFaces(); ++f) {
    const std::uint8_t fl = flags[static_cast<std::size_t>(f)];
    if (IsCulledFace(fl)) {
      ++count[3];
      continue;
    }
    const int near = fl & FF_NEAR_COUNT;
    ++count[near];
    const int n = ClippedPointCount(fl);
    ASSERT_EQ(n, near == 1 ? 4 : 3);
    // Every point is a projected vertex of the face or lies on the floor at the near limit.
    std::vector<Point2> own;
    for (int k = 0; k < 3; ++k) own.push_back(scene.Project(inst.GetCamVert(static_cast<int>(plane.getFace(f).v[k]))));
    int crossings = 0;
    double area = 0.0;
    for (int k = 0; k < n; ++k) {
      const Point2& p = pts[at + static_cast<std::size_t>(k)];
      const Point2& q = pts[at + static_cast<std::size_t>((k + 1) % n)];
      area += double(p.x) * q.y - double(q.x) * p.y;
      if (std::find(own.begin(), own.end(), p) != own.end()) continue;
      const Point3 onFloor = scene.Unproject(p, scene.NearZ());
      EXPECT_NEAR(onFloor.y, -5.0f, 1e-3f) << "face " << f;
      ++crossings;
    }
    EXPECT_EQ(crossings, near == 0 ? 0 : 2) << "face " << f;
    turns.insert(area > 0.0);
    at += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(at, pts.size());
  EXPECT_GT(count[0], 0);
  EXPECT_GT(count[1], 0);
  EXPECT_GT(count[2], 0);
  EXPECT_GT(count[3], 0);
  EXPECT_EQ(turns.size(), 1u);  // all the same way round
}

TEST(LineSceneObject, BucketsHoldThirtyTwoFacesAndEndWithALiveOne) {
  // A strip of small front-facing triangles; culled faces are made with a repeated vertex index.
  struct Bucket {
    int firstFace, faceCount, firstPoint;
  };
  struct Case {
    const char* name;
    int faces;
    std::vector<int> culled;
    std::vector<Bucket> buckets;
  };
  const Case cases[] = {
      {"70 live faces", 70, {}, {{0, 32, 0}, {32, 32, 96}, {64, 6, 192}}},
      {"culled at the start, inside and before a bucket's end",
       72,
       {0, 1, 10, 64, 65},
       {{2, 32, 0}, {34, 30, 93}, {66, 6, 183}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Point3> corners;
    for (int f = 0; f < c.faces; ++f) {
      const float x = static_cast<float>(f % 10) * 2.0f - 10.0f, y = static_cast<float>(f / 10) * 2.0f - 8.0f;
      corners.insert(corners.end(), {Point3(x, y, -50.0f), Point3(x + 1.5f, y, -50.0f), Point3(x, y + 1.5f, -50.0f)});
    }
    Mesh mesh = Triangles(corners);
    for (int f : c.culled) {
      Face face = mesh.getFace(f);
      face.v[2] = face.v[1];
      mesh.setFace(f, face);
    }
    Frame frame;
    ASSERT_TRUE(frame.Perspective(300, 300, 60.0f));
    frame.Add(mesh, Matrix3());
    LineScene scene;
    LineSceneObject* obj = SetUpScene(scene, frame);
    ASSERT_TRUE(obj->BuildFaceBuckets());
    ASSERT_EQ(obj->NumBuckets(), static_cast<int>(c.buckets.size()));
    for (std::size_t i = 0; i < c.buckets.size(); ++i) {
      SCOPED_TRACE(i);
      const FaceBucket& b = obj->Buckets()[i];
      EXPECT_EQ(b.owner, obj);
      EXPECT_EQ(b.firstFace, c.buckets[i].firstFace);
      EXPECT_EQ(b.faceCount, c.buckets[i].faceCount);
      EXPECT_EQ(b.firstPoint, c.buckets[i].firstPoint);
      // The boxes hold every live face of the bucket; its flags combine every face it scanned, up to 32 on from
      // its first, so trailing culled faces cut from its range still show in them.
      bool anyCulled = false;
      for (int f = b.firstFace; f < std::min(b.firstFace + 32, c.faces); ++f)
        anyCulled = anyCulled || IsCulledFace(obj->FaceFlags()[static_cast<std::size_t>(f)]);
      for (int f = b.firstFace; f < b.firstFace + b.faceCount; ++f) {
        const std::uint8_t fl = obj->FaceFlags()[static_cast<std::size_t>(f)];
        EXPECT_EQ(obj->FaceBoxes()[static_cast<std::size_t>(f)].IsEmpty(), IsCulledFace(fl));
        if (IsCulledFace(fl)) continue;
        for (int k = 0; k < 3; ++k) {
          const Point3 v = obj->Instance()->GetCamVert(static_cast<int>(mesh.getFace(f).v[k]));
          EXPECT_TRUE(b.camBox.Contains(v));
          EXPECT_TRUE(b.screenBox.Contains(obj->ProjectedVerts()[mesh.getFace(f).v[k]]));
        }
      }
      EXPECT_EQ(anyCulled, (b.orFlags & FF_CULLED) == FF_CULLED);
    }
  }
}

TEST(LineSceneObject, CachesAreBuiltOnlyForObjectsThatAreNotSkipped) {
  Frame frame;
  ASSERT_TRUE(frame.Perspective(64, 64, 60.0f));
  frame.Add(Sphere(10.0f, 12), At(0.0f, 0.0f, -50.0f));
  LineScene scene;
  LineSceneObject* obj = SetUpScene(scene, frame);
  obj->skip = true;
  EXPECT_FALSE(obj->ProjectVertices());
  EXPECT_FALSE(obj->BuildFaceBuckets());
  scene.EndPass();  // no object is skipped after a pass
  EXPECT_FALSE(obj->skip);
  EXPECT_TRUE(obj->BuildFaceBuckets());
  EXPECT_EQ(obj->ProjectedVerts().size(), static_cast<std::size_t>(obj->Instance()->NumVerts()));
  EXPECT_EQ(obj->FaceFlags().size(), static_cast<std::size_t>(obj->Instance()->NumFaces()));
  // The face normals share the back-face test's arithmetic and come with the flags.
  EXPECT_EQ(obj->FaceNormals().size(), static_cast<std::size_t>(obj->Instance()->NumFaces()));
  scene.Clear();
  EXPECT_EQ(scene.NumObjects(), 0);
}

}  // namespace

namespace {

// Two objects' buckets alike, bit for bit (boxes by their bytes).
void ExpectSameBuckets(const LineSceneObject& a, const LineSceneObject& b) {
  ASSERT_EQ(a.NumBuckets(), b.NumBuckets());
  for (int k = 0; k < a.NumBuckets(); ++k) {
    const FaceBucket& x = a.Buckets()[static_cast<std::size_t>(k)];
    const FaceBucket& y = b.Buckets()[static_cast<std::size_t>(k)];
    EXPECT_TRUE(std::memcmp(&x.camBox, &y.camBox, sizeof x.camBox) == 0 &&
                std::memcmp(&x.screenBox, &y.screenBox, sizeof x.screenBox) == 0 && x.firstFace == y.firstFace &&
                x.firstPoint == y.firstPoint && x.faceCount == y.faceCount && x.andFlags == y.andFlags &&
                x.orFlags == y.orFlags && x.maskingFaces == y.maskingFaces)
        << "bucket " << k;
  }
}

TEST(LineSceneObject, CachesAreTheSameForOneAndEightThreads) {
  // Large enough that every loop is shared: a fine sphere, and a floor through the near limit.
  auto build = [](Frame& frame) {
    EXPECT_TRUE(frame.Perspective(320, 240, 70.0f));
    frame.Add(Sphere(20.0f, 160), At(5.0f, 0.0f, -60.0f));
    Mesh plane;
    BuildPlaneMesh(plane, 200.0f, 400.0f, 60, 120);
    Matrix3 tm;
    tm.RotateX(Radians(-90.0f));
    tm.Translate(Point3(0.0f, -8.0f, -150.0f));
    frame.Add(plane, tm);
  };
  Frame oneFrame, eightFrame;
  build(oneFrame);
  build(eightFrame);
  Frame aloneFrame;
  build(aloneFrame);
  LineScene one, eight, alone;
  one.SetThreads(1);
  eight.SetThreads(8);
  alone.SetThreads(8);
  ASSERT_TRUE(one.Setup(oneFrame.Finish(), 0, 0));
  ASSERT_TRUE(eight.Setup(eightFrame.Finish(), 0, 0));
  ASSERT_TRUE(alone.Setup(aloneFrame.Finish(), 0, 0));
  auto same = [](auto a, auto b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    LineSceneObject& a = *one.GetObject(i);
    LineSceneObject& b = *eight.GetObject(i);
    ASSERT_TRUE(a.BuildFaceBuckets() && b.BuildFaceBuckets());
    EXPECT_GT(a.NumBuckets(), 256);
    EXPECT_TRUE(same(a.ProjectedVerts(), b.ProjectedVerts()));
    EXPECT_TRUE(same(a.FaceFlags(), b.FaceFlags()));
    EXPECT_TRUE(same(a.FaceNormals(), b.FaceNormals()));
    EXPECT_TRUE(same(a.FaceBoxes(), b.FaceBoxes()));
    EXPECT_TRUE(same(a.ClippedPolygons(), b.ClippedPolygons()));
    ExpectSameBuckets(a, b);
    // The normals found on their own equal those found with the flags.
    ASSERT_TRUE(alone.GetObject(i)->ComputeFaceNormals());
    EXPECT_TRUE(same(alone.GetObject(i)->FaceNormals(), a.FaceNormals()));
  }
}

// Meshes whose vertices and faces come in random order: once the scene keeps an order of their faces (from the set-up
// after one was asked for), their objects keep a copy of each live face's corners, and build from it the buckets,
// face boxes and clipped polygons, bit for bit, that they build from the vertices. A floor through the near limit
// gives faces with one and two corners nearer (polygons with points cut at the limit); a two-sided sphere in a
// mirroring instance, faces taken in the other order. Without an order kept, no copy.
TEST(LineSceneObject, AMeshInNoSpatialOrderBuildsTheSameBucketsFromACopyOfItsCorners) {
  auto build = [](Frame& frame) {
    EXPECT_TRUE(frame.Perspective(200, 200, 90.0f, 0.05f));
    Mesh plane;
    BuildPlaneMesh(plane, 40.0f, 400.0f, 8, 40);
    Matrix3 tm;
    tm.RotateX(Radians(-90.0f));
    tm.Translate(Point3(0.0f, -5.0f, -150.0f));
    frame.Add(Shuffled(plane, 3), tm);
    Matrix3 mirror;
    mirror.Scale(Point3(-1.0f, 1.0f, 1.0f));
    mirror.Translate(Point3(4.0f, 2.0f, -40.0f));
    frame.Add(Shuffled(Sphere(10.0f, 24), 5), mirror, new TwoSidedMtl);
  };
  Frame fromCopy, fromVerts;
  build(fromCopy);
  build(fromVerts);
  LineScene withCopy, without;
  ASSERT_TRUE(withCopy.Setup(fromCopy.Finish(), 0, 0));
  for (const auto& mesh : fromCopy.meshes) ASSERT_FALSE(withCopy.SpatialFaceOrder(*mesh).order.empty());
  ASSERT_TRUE(withCopy.Setup(fromCopy.Finish(), 0, 0));
  ASSERT_TRUE(without.Setup(fromVerts.Finish(), 0, 0));
  auto same = [](auto a, auto b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    LineSceneObject& a = *withCopy.GetObject(i);
    LineSceneObject& b = *without.GetObject(i);
    ASSERT_TRUE(a.BuildFaceBuckets() && b.BuildFaceBuckets());
    ASSERT_EQ(a.FaceCornersCopy().size(), a.FaceFlags().size());
    EXPECT_TRUE(b.FaceCornersCopy().empty());
    EXPECT_TRUE(same(a.FaceFlags(), b.FaceFlags()));
    EXPECT_TRUE(same(a.FaceBoxes(), b.FaceBoxes()));
    EXPECT_TRUE(same(a.ClippedPolygons(), b.ClippedPolygons()));
    ExpectSameBuckets(a, b);
    // Faces of every kind were built: culled, one and two corners nearer (the floor), facing away (the sphere).
    int near[3] = {}, back = 0, culled = 0;
    for (const std::uint8_t fl : a.FaceFlags()) {
      if (IsCulledFace(fl)) {
        ++culled;
        continue;
      }
      ++near[fl & FF_NEAR_COUNT];
      back += (fl & FF_BACK) != 0;
    }
    if (i == 0) {
      EXPECT_GT(culled, 0);
      EXPECT_GT(near[1], 0);
      EXPECT_GT(near[2], 0);
    } else {
      EXPECT_GT(back, 0);
    }
  }
}

}  // namespace
