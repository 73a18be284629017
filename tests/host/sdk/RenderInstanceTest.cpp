// Render instances: transforms, parity, normals and bounds derived for a camera.
#include "host/sdk/RenderInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "host/sdk/Mesh.h"
#include "tests/host/sdk/TestMeshes.h"

namespace {

void ExpectNear(const Point3& expected, const Point3& actual, float eps = 1e-4f) {
  EXPECT_TRUE(actual.Equals(expected, eps)) << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                            << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// A camera at (0, 0, 20) in world space looking down -Z: world to camera is a shift by -20 in z.
Matrix3 WorldToCam() {
  Matrix3 m;
  m.SetTrans(Point3(0, 0, -20));
  return m;
}

Matrix3 Scaled(const Point3& s) {
  Matrix3 m;
  m.Scale(s);
  m.RotateY(0.4f);
  m.RotateX(-0.3f);
  m.Translate(Point3(1, -2, 3));
  return m;
}

TEST(RenderInstanceTest, UpdateDerivesTheCameraTransforms) {
  Mesh mesh = testmeshes::Box(1.0f);
  RenderInstance inst;
  inst.mesh = &mesh;
  inst.objToWorld = Scaled(Point3(2, 3, 0.5f));
  inst.Update(WorldToCam());

  for (int v = 0; v < mesh.getNumVerts(); ++v) {
    const Point3 world = inst.objToWorld.PointTransform(mesh.getVert(v));
    ExpectNear(world + Point3(0, 0, -20), inst.GetCamVert(v));
    ExpectNear(inst.GetCamVert(v), inst.objToCam.PointTransform(mesh.getVert(v)));
    ExpectNear(mesh.getVert(v), inst.camToObj.PointTransform(inst.GetCamVert(v)));
  }
  EXPECT_EQ(inst.normalObjToCam.GetTrans(), Point3()) << "normals do not move";
  EXPECT_EQ(inst.obBox, mesh.getBoundingBox());
  EXPECT_EQ(inst.NumVerts(), 8);
  EXPECT_EQ(inst.NumFaces(), 12);
  EXPECT_EQ(inst.GetCamVert(8), Point3());
  EXPECT_EQ(inst.GetFaceNormal(-1), Point3());
  EXPECT_EQ(inst.GetFaceVertNormal(0, 3), Point3());
  EXPECT_EQ(inst.GetFaceVertNormal(12, 0), Point3());
}

// Whatever the transform's scale and handedness: the parity flag says whether it mirrors, and every camera-space
// normal stays perpendicular to its face and points out of the solid.
TEST(RenderInstanceTest, NormalsPointOutUnderEveryTransformAndMirroringSetsParity) {
  struct Case {
    const char* name;
    Point3 scale;
    bool negParity;
  };
  const Case cases[] = {
      {"identity", {1, 1, 1}, false},         {"uniform", {3, 3, 3}, false},
      {"mirror x", {-1, 1, 1}, true},         {"mirror x and y (a half turn)", {-1, -1, 1}, false},
      {"mirror all", {-2, -2, -2}, true},     {"stretched and mirrored", {2, 0.5f, -3}, true},
      {"stretched", {0.25f, 4, 1.5f}, false},
  };
  const Mesh meshes[] = {testmeshes::Box(1.0f), testmeshes::Sphere(1.0f, 8, 12)};
  for (const Case& c : cases) {
    for (const Mesh& m : meshes) {
      SCOPED_TRACE(c.name);
      Mesh mesh = m;
      RenderInstance inst;
      inst.mesh = &mesh;
      inst.objToWorld = Scaled(c.scale);
      inst.Update(WorldToCam());
      EXPECT_EQ(inst.TestFlag(RenderInstance::kNegParity), c.negParity);

      const Point3 inside = inst.objToCam.GetTrans();  // the solid surrounds its pivot
      for (int f = 0; f < mesh.getNumFaces(); ++f) {
        const Face& face = mesh.faces()[static_cast<std::size_t>(f)];
        const Point3 a = inst.GetCamVert(static_cast<int>(face.v[0]));
        const Point3 b = inst.GetCamVert(static_cast<int>(face.v[1]));
        const Point3 cc = inst.GetCamVert(static_cast<int>(face.v[2]));
        const Point3 outward = (a + b + cc) / 3.0f - inside;
        const Point3 n = inst.GetCamFaceNormal(f);
        EXPECT_GT(DotProd(n, outward), 0.0f) << "face " << f;
        EXPECT_NEAR(DotProd(n, Normalize(b - a)), 0.0f, 1e-5f) << "face " << f;
        EXPECT_NEAR(DotProd(n, Normalize(cc - a)), 0.0f, 1e-5f) << "face " << f;
        ExpectNear(mesh.getFaceNormal(f), inst.GetFaceNormal(f), 0.0f);
        // The winding in camera space turns with the parity.
        EXPECT_EQ(DotProd(CrossProd(b - a, cc - a), outward) < 0.0f, c.negParity) << "face " << f;
        for (int k = 0; k < 3; ++k) {
          const Point3 vn = inst.GetFaceVertNormal(f, k);
          EXPECT_NEAR(Length(vn), 1.0f, 1e-5f);
          EXPECT_GT(DotProd(vn, inst.GetCamVert(static_cast<int>(face.v[k])) - inside), 0.0f) << "face " << f;
        }
      }
    }
  }
}

TEST(RenderInstanceTest, SmoothingGroupsCarryIntoCameraSpace) {
  Mesh mesh = testmeshes::Box(1.0f);  // a group per side
  RenderInstance inst;
  inst.mesh = &mesh;
  inst.objToWorld.RotateZ(1.57079633f);  // +X turns to +Y
  inst.Update(WorldToCam());
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    if (mesh.getFaceMtlIndex(f) != 1) continue;  // the +X side
    for (int k = 0; k < 3; ++k) ExpectNear(Point3(0, 1, 0), inst.GetFaceVertNormal(f, k));
  }
}

TEST(RenderInstanceTest, TheBoundingSphereHoldsEveryVertex) {
  struct Case {
    const char* name;
    Mesh mesh;
    Point3 scale;
    float radius;  // closed form, 0 when only containment is checked
  };
  const Case cases[] = {
      {"cube of half size 1 scaled by 2", testmeshes::Box(1.0f), {2, 2, 2}, 2.0f * 1.7320508f},
      {"stretched sphere", testmeshes::Sphere(2.0f, 9, 14), {1, 3, 0.5f}, 0.0f},
      {"mirrored cube", testmeshes::Box(0.5f), {-1, 1, 1}, 0.8660254f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = c.mesh;
    RenderInstance inst;
    inst.mesh = &mesh;
    inst.objToWorld = Scaled(c.scale);
    inst.Update(WorldToCam());
    EXPECT_FLOAT_EQ(inst.radsq, inst.radius * inst.radius);
    if (c.radius > 0.0f) {
      EXPECT_NEAR(inst.radius, c.radius, 1e-5f);
      ExpectNear(inst.objToCam.GetTrans(), inst.center);  // a symmetric solid about its pivot
    }
    for (int v = 0; v < inst.NumVerts(); ++v) {
      EXPECT_LE(LengthSquared(inst.GetCamVert(v) - inst.center), inst.radsq) << "vertex " << v;
    }
  }

  RenderInstance none;  // without a mesh: a point at the pivot
  none.objToWorld.SetTrans(Point3(4, 5, 6));
  none.Update(WorldToCam());
  EXPECT_EQ(none.center, Point3(4, 5, -14));
  EXPECT_EQ(none.radius, 0.0f);
  EXPECT_EQ(none.NumVerts(), 0);
  EXPECT_TRUE(none.obBox.IsEmpty());
}

TEST(RenderInstanceTest, AFlatteningTransformKeepsTheNormalsItCan) {
  Mesh mesh = testmeshes::Box(1.0f);
  RenderInstance inst;
  inst.mesh = &mesh;
  inst.objToWorld.Scale(Point3(1, 1, 0));  // squashed into the plane z = 0
  inst.Update(WorldToCam());
  EXPECT_FALSE(inst.TestFlag(RenderInstance::kNegParity));
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Point3 n = inst.GetCamFaceNormal(f);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    if (mesh.getFaceMtlIndex(f) == 5) ExpectNear(Point3(0, 0, 1), n);
    if (mesh.getFaceMtlIndex(f) == 4) ExpectNear(Point3(0, 0, -1), n);
  }
}

TEST(RenderInstanceTest, RenderableNeedsAMeshAndNoHidingFlag) {
  Mesh mesh;
  RenderInstance inst;
  EXPECT_FALSE(inst.IsRenderable());
  inst.mesh = &mesh;
  EXPECT_TRUE(inst.IsRenderable());
  for (ULONG bit : {RenderInstance::kHidden, RenderInstance::kClipObject}) {
    inst.SetFlag(bit, true);
    EXPECT_FALSE(inst.IsRenderable());
    inst.SetFlag(bit, false);
  }
  inst.SetFlag(RenderInstance::kNegParity, true);
  EXPECT_TRUE(inst.IsRenderable());
  inst.Update(Matrix3());  // parity is derived, not kept
  EXPECT_FALSE(inst.TestFlag(RenderInstance::kNegParity));
}

// An update given up at any of its checks leaves nothing derived, also where an earlier update had derived it all,
// and the next update derives everything as one never stopped.
TEST(RenderInstanceTest, AnUpdateStoppedAtAnyCheckLeavesNothingDerived) {
  Mesh mesh = testmeshes::Box(1.0f);
  RenderInstance whole;
  whole.mesh = &mesh;
  whole.objToWorld = Scaled(Point3(2, 3, 0.5f));
  int checks = 0;
  ASSERT_TRUE(whole.Update(WorldToCam(), [&] {
    ++checks;
    return false;
  }));
  // The corner-normal build is looked at between its own steps, not only before and after it.
  ASSERT_GT(checks, 3);
  for (int k = 1; k <= checks; ++k) {
    SCOPED_TRACE(k);
    RenderInstance inst;
    inst.mesh = &mesh;
    inst.objToWorld = whole.objToWorld;
    inst.Update(WorldToCam());
    int calls = 0;
    EXPECT_FALSE(inst.Update(WorldToCam(), [&] { return ++calls >= k; }));
    EXPECT_EQ(inst.NumFaces(), 0);
    EXPECT_EQ(inst.NumVerts(), 0);
    EXPECT_EQ(inst.GetFaceVertNormal(0, 0), Point3());
    EXPECT_TRUE(inst.obBox.IsEmpty());
    ASSERT_TRUE(inst.UpdateView(WorldToCam())) << "nothing derived: the view update derives it all";
    ASSERT_EQ(inst.NumFaces(), whole.NumFaces());
    ASSERT_EQ(inst.NumVerts(), whole.NumVerts());
    for (int v = 0; v < whole.NumVerts(); ++v) EXPECT_EQ(inst.GetCamVert(v), whole.GetCamVert(v));
    for (int f = 0; f < whole.NumFaces(); ++f) {
      EXPECT_EQ(inst.GetCamFaceNormal(f), whole.GetCamFaceNormal(f));
      for (int c = 0; c < 3; ++c) EXPECT_EQ(inst.GetFaceVertNormal(f, c), whole.GetFaceVertNormal(f, c));
    }
  }
}

// A frame keeps the vertices of all its instances in one buffer: an instance reads its own where they were moved,
// and a later derivation for another camera (a reflection's view) goes to its own storage and leaves the buffer as
// it was, for the ray scene that reads it.
TEST(RenderInstanceTest, PlacedVerticesAreReadWhereTheyWereMovedUntilTheNextDerivation) {
  Mesh mesh = testmeshes::Box(1.0f);
  RenderInstance inst;
  inst.mesh = &mesh;
  inst.objToWorld = Scaled(Point3(2, 3, 0.5f));
  inst.Update(WorldToCam());
  const std::vector<Point3> derived(inst.CamVerts().begin(), inst.CamVerts().end());
  ASSERT_EQ(derived.size(), 8u);

  std::vector<Point3> buffer(10, Point3(-1, -1, -1));
  EXPECT_FALSE(inst.PlaceCamVerts(std::span<Point3>(buffer).subspan(1, 7))) << "a place of another size";
  EXPECT_EQ(buffer[1], Point3(-1, -1, -1));
  ASSERT_TRUE(inst.PlaceCamVerts(std::span<Point3>(buffer).subspan(1, 8)));
  EXPECT_EQ(inst.CamVerts().data(), buffer.data() + 1);
  EXPECT_EQ(buffer[0], Point3(-1, -1, -1));
  EXPECT_EQ(buffer[9], Point3(-1, -1, -1));
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(buffer[static_cast<std::size_t>(v) + 1], derived[static_cast<std::size_t>(v)]);
    EXPECT_EQ(inst.GetCamVert(v), derived[static_cast<std::size_t>(v)]);
  }
  EXPECT_EQ(inst.NumVerts(), 8);
  EXPECT_FALSE(inst.UpdateView(WorldToCam())) << "the same view: nothing moves";
  EXPECT_EQ(inst.CamVerts().data(), buffer.data() + 1);

  Matrix3 other = WorldToCam();
  other.Translate(Point3(5, 0, 0));
  inst.Update(other);
  EXPECT_NE(inst.CamVerts().data(), buffer.data() + 1);
  ASSERT_EQ(inst.NumVerts(), 8);
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(buffer[static_cast<std::size_t>(v) + 1], derived[static_cast<std::size_t>(v)]) << "the buffer is kept";
    ExpectNear(derived[static_cast<std::size_t>(v)] + Point3(5, 0, 0), inst.GetCamVert(v));
  }
}

}  // namespace
