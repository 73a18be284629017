// Meshes: vertices, faces, map channels, specified normals, bounds and normals by smoothing group.
#include "host/sdk/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/host/sdk/TestMeshes.h"

namespace {

constexpr float kRoot2 = 1.41421356f;
constexpr float kRoot3 = 1.73205081f;

void ExpectNear(const Point3& expected, const Point3& actual, float eps = 1e-5f) {
  EXPECT_TRUE(actual.Equals(expected, eps)) << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                            << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// The different normals that the corners at vertex v get (equal within eps counts as one).
std::vector<Point3> NormalsAtVertex(const Mesh& mesh, const std::vector<Point3>& corners, DWORD v, float eps = 1e-5f) {
  std::vector<Point3> distinct;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    for (int k = 0; k < 3; ++k) {
      if (mesh.getFace(f).v[k] != v) continue;
      const Point3 n = corners[static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(k)];
      bool known = false;
      for (const Point3& d : distinct) known = known || d.Equals(n, eps);
      if (!known) distinct.push_back(n);
    }
  }
  return distinct;
}

TEST(MeshTest, ResizingKeepsTheFirstVerticesAndAccessOutsideIsHarmless) {
  Mesh mesh;
  mesh.setNumVerts(3);
  for (int i = 0; i < 3; ++i) mesh.setVert(i, Point3(static_cast<float>(i), 1, 2));
  mesh.setNumVerts(5);
  EXPECT_EQ(mesh.getNumVerts(), 5);
  EXPECT_EQ(mesh.getVert(2), Point3(2, 1, 2));
  EXPECT_EQ(mesh.getVert(4), Point3());
  mesh.setNumVerts(2);
  EXPECT_EQ(mesh.getVert(1), Point3(1, 1, 2));
  mesh.setVert(2, Point3(9, 9, 9));  // outside: ignored
  mesh.setVert(-1, Point3(9, 9, 9));
  EXPECT_EQ(mesh.getNumVerts(), 2);
  EXPECT_EQ(mesh.getVert(2), Point3());
  EXPECT_EQ(mesh.getVert(-1), Point3());
  mesh.setNumVerts(-4);
  EXPECT_EQ(mesh.getNumVerts(), 0);
}

TEST(MeshTest, FacesCarryMaterialIdsAndEdgeVisibility) {
  Face face;
  face.setVerts(4, 7, 9);
  struct Case {
    DWORD a, b;
    int edge;
  };
  const Case cases[] = {{4, 7, 0}, {7, 4, 0}, {7, 9, 1}, {9, 4, 2}, {4, 9, 2}, {4, 4, -1}, {4, 5, -1}};
  for (const Case& c : cases) EXPECT_EQ(face.GetEdgeIndex(c.a, c.b), c.edge) << c.a << "-" << c.b;

  EXPECT_TRUE(face.getEdgeVis(0) && face.getEdgeVis(1) && face.getEdgeVis(2)) << "new faces show every edge";
  face.setEdgeVisFlags(1, 0, 1);
  EXPECT_TRUE(face.getEdgeVis(0));
  EXPECT_FALSE(face.getEdgeVis(1));
  EXPECT_TRUE(face.getEdgeVis(2));
  face.setEdgeVis(1, true);
  face.setEdgeVis(0, false);
  face.setEdgeVis(3, false);  // no such edge
  EXPECT_EQ(face.flags, kEdgeB | kEdgeC);
  EXPECT_FALSE(face.getEdgeVis(3));

  Mesh mesh;
  mesh.setNumFaces(2);
  mesh.setFace(1, face);
  mesh.setFaceMtlIndex(1, 12);
  mesh.setFaceMtlIndex(2, 5);  // outside: ignored
  EXPECT_EQ(mesh.getFaceMtlIndex(0), 0);
  EXPECT_EQ(mesh.getFaceMtlIndex(1), 12);
  EXPECT_EQ(mesh.getFaceMtlIndex(2), 0);
  EXPECT_EQ(mesh.getFace(1).v[2], 9u);
  EXPECT_EQ(mesh.getFace(-1).v[0], 0u);
}

TEST(MeshTest, MapChannelsFollowTheFaceCount) {
  Mesh mesh = testmeshes::Box(1.0f);
  EXPECT_FALSE(mesh.mapSupport(1));
  mesh.setNumMapVerts(1, 4);  // channel off: nothing happens
  EXPECT_EQ(mesh.getNumMapVerts(1), 0);

  for (int mp : {0, 1, 99}) {
    SCOPED_TRACE(mp);
    mesh.setMapSupport(mp);
    ASSERT_TRUE(mesh.mapSupport(mp));
    mesh.setNumMapVerts(mp, 3);
    mesh.setMapVert(mp, 2, Point3(0.25f, 0.5f, 0.0f));
    TVFace tf;
    tf.setTVerts(0, 1, 2);
    mesh.setMapFace(mp, 11, tf);
    EXPECT_EQ(mesh.getMapVert(mp, 2), Point3(0.25f, 0.5f, 0.0f));
    EXPECT_EQ(mesh.getMapFace(mp, 11).getTVert(2), 2u);
  }
  for (int mp : {-1, 100}) {
    mesh.setMapSupport(mp);
    EXPECT_FALSE(mesh.mapSupport(mp));
  }

  mesh.setNumFaces(14);  // new faces get map faces in every channel that is on
  EXPECT_EQ(mesh.getMapFace(1, 11).getTVert(2), 2u);
  mesh.setMapFace(1, 13, mesh.getMapFace(1, 11));
  EXPECT_EQ(mesh.getMapFace(1, 13).getTVert(1), 1u);
  mesh.setNumFaces(12);
  mesh.setNumFaces(14);
  EXPECT_EQ(mesh.getMapFace(1, 13).getTVert(1), 0u) << "a face dropped and added again starts fresh";

  mesh.setMapSupport(1, false);
  EXPECT_FALSE(mesh.mapSupport(1));
  EXPECT_EQ(mesh.getNumMapVerts(1), 0);
  EXPECT_EQ(mesh.getMapVert(1, 2), Point3());
  EXPECT_TRUE(mesh.mapSupport(99));
}

TEST(MeshTest, ValidateNamesTheFirstIndexOutOfRange) {
  Mesh mesh = testmeshes::Box(1.0f);
  std::string why = "stale";
  EXPECT_TRUE(mesh.Validate(&why));
  EXPECT_EQ(why, "");

  mesh.setMapSupport(3);
  mesh.setNumMapVerts(3, 2);  // every map face is (0, 0, 0): fine
  EXPECT_TRUE(mesh.Validate());
  TVFace tf;
  tf.setTVerts(0, 1, 2);
  mesh.setMapFace(3, 5, tf);
  EXPECT_FALSE(mesh.Validate(&why));
  EXPECT_NE(why.find("map channel 3"), std::string::npos) << why;

  Face face = mesh.getFace(4);
  face.v[1] = 8;
  mesh.setFace(4, face);
  EXPECT_FALSE(mesh.Validate(&why));
  EXPECT_NE(why.find("face 4"), std::string::npos) << why;
  EXPECT_EQ(mesh.getFaceNormal(4), Point3()) << "a face out of range has no normal";
  std::vector<Point3> normals;
  mesh.computeCornerNormals(normals);  // and must not read outside the vertices
  EXPECT_EQ(normals[12], Point3());
}

TEST(MeshTest, BoundsAndFaceNormals) {
  const Mesh mesh = testmeshes::Box(2.0f);
  EXPECT_EQ(mesh.getBoundingBox(), Box3(Point3(-2, -2, -2), Point3(2, 2, 2)));
  EXPECT_TRUE(Mesh().getBoundingBox().IsEmpty());

  const Point3 sideNormals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (int f = 0; f < mesh.getNumFaces(); ++f) ExpectNear(sideNormals[mesh.getFaceMtlIndex(f)], mesh.getFaceNormal(f));

  Mesh flat;
  flat.setNumVerts(3);
  flat.setVert(1, Point3(1, 0, 0));
  flat.setVert(2, Point3(2, 0, 0));  // collinear
  flat.setNumFaces(1);
  Face face;
  face.setVerts(0, 1, 2);
  flat.setFace(0, face);
  EXPECT_EQ(flat.getFaceNormal(0), Point3());
  EXPECT_EQ(flat.getFaceNormal(1), Point3());
}

// Corner normals of a cube whose sides carry the given smoothing groups, at vertex 1 (+x, -y, -z): for each side
// (by its material id) the normal its corners must get there. The -Y and -Z sides meet that vertex with one
// triangle, the +X side with two.
TEST(MeshTest, VertexNormalsAverageOnlyFacesSharingASmoothingGroup) {
  const Point3 nx(1, 0, 0), ny(0, -1, 0), nz(0, 0, -1);  // the sides that meet at vertex 1
  struct Case {
    const char* name;
    DWORD groups[6];
    Point3 expected[6];  // by side; only sides 1, 2, 4 touch vertex 1
    int distinct;
  };
  const Case cases[] = {
      {"a group per side: the corner keeps three normals", {1, 2, 4, 8, 16, 32}, {{}, nx, ny, {}, nz, {}}, 3},
      {"no groups: flat", {0, 0, 0, 0, 0, 0}, {{}, nx, ny, {}, nz, {}}, 3},
      // Each side meets the corner with a right angle, in one triangle or in two: weighting by angle keeps the
      // diagonal direction whatever the split.
      {"one group: one normal along the diagonal",
       {1, 1, 1, 1, 1, 1},
       {{}, Point3(1, -1, -1) / kRoot3, Point3(1, -1, -1) / kRoot3, {}, Point3(1, -1, -1) / kRoot3, {}},
       1},
      {"x and y share a group, z has its own",
       {1, 1, 1, 1, 2, 2},
       {{}, Point3(1, -1, 0) / kRoot2, Point3(1, -1, 0) / kRoot2, {}, nz, {}},
       2},
      // Sharing is decided face by face, not passed on: +X and -Z have no bit in common although both share one
      // with -Y.
      {"groups shared only through a third side",
       {1, 1, 3, 3, 2, 2},
       {{}, Point3(1, -1, 0) / kRoot2, Point3(1, -1, -1) / kRoot3, {}, Point3(0, -1, -1) / kRoot2, {}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh mesh = testmeshes::Box(1.0f, c.groups);
    std::vector<Point3> normals;
    mesh.computeCornerNormals(normals);
    ASSERT_EQ(normals.size(), 36u);
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
      for (int k = 0; k < 3; ++k) {
        if (mesh.getFace(f).v[k] != 1) continue;
        ExpectNear(c.expected[mesh.getFaceMtlIndex(f)], normals[static_cast<std::size_t>(f) * 3 + k]);
      }
    }
    EXPECT_EQ(NormalsAtVertex(mesh, normals, 1).size(), static_cast<std::size_t>(c.distinct));
  }
}

TEST(MeshTest, ASmoothSphereHasOneNormalPerVertexPointingOut) {
  const Mesh mesh = testmeshes::Sphere(3.0f, 12, 16);
  std::vector<Point3> normals;
  mesh.computeCornerNormals(normals);
  for (int v = 0; v < mesh.getNumVerts(); ++v) {
    SCOPED_TRACE(v);
    const std::vector<Point3> atVertex = NormalsAtVertex(mesh, normals, static_cast<DWORD>(v));
    ASSERT_EQ(atVertex.size(), 1u);
    // The rings above and below a vertex differ in size, so the average leans a little from the radius.
    EXPECT_GT(DotProd(atVertex[0], Normalize(mesh.getVert(v))), 0.999f);
  }
  // The poles are symmetric about the axis: exactly radial.
  ExpectNear(Point3(0, 0, 1), NormalsAtVertex(mesh, normals, static_cast<DWORD>(mesh.getNumVerts() - 2))[0]);
  ExpectNear(Point3(0, 0, -1), NormalsAtVertex(mesh, normals, static_cast<DWORD>(mesh.getNumVerts() - 1))[0]);
}

TEST(MeshTest, SpecifiedNormalsReplaceTheSmoothingGroupNormalPerCorner) {
  Mesh mesh = testmeshes::Box(1.0f);
  mesh.setSpecifiedNormal(0, 0, Point3(0, 1, 0));  // the mesh has none yet: ignored
  EXPECT_EQ(mesh.getSpecifiedNormal(0, 0), Point3());

  mesh.setSpecifiedNormals(true);
  EXPECT_TRUE(mesh.hasSpecifiedNormals());
  mesh.setSpecifiedNormal(0, 1, Point3(0, 3, 4));
  mesh.setSpecifiedNormal(0, 3, Point3(1, 0, 0));  // no corner 3
  ExpectNear(Point3(0, 0.6f, 0.8f), mesh.getSpecifiedNormal(0, 1));

  std::vector<Point3> normals;
  mesh.computeCornerNormals(normals);
  ExpectNear(Point3(0, 0.6f, 0.8f), normals[1]);
  ExpectNear(mesh.getFaceNormal(0), normals[0]);
  ExpectNear(mesh.getFaceNormal(0), normals[2]);

  mesh.setNumFaces(13);  // room follows the faces
  mesh.setSpecifiedNormal(12, 2, Point3(0, 0, 2));
  ExpectNear(Point3(0, 0, 1), mesh.getSpecifiedNormal(12, 2));
  mesh.setSpecifiedNormal(0, 1, Point3());  // unspecified again
  mesh.computeCornerNormals(normals);
  ExpectNear(mesh.getFaceNormal(0), normals[1]);

  mesh.setSpecifiedNormals(false);
  EXPECT_FALSE(mesh.hasSpecifiedNormals());
  EXPECT_EQ(mesh.getSpecifiedNormal(12, 2), Point3());
}

TEST(Box3Test, GrowContainAndIntersect) {
  Box3 box;
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_FALSE(box.Contains(Point3()));
  box += Point3(1, 2, 3);
  EXPECT_EQ(box, Box3(Point3(1, 2, 3), Point3(1, 2, 3)));
  box += Point3(-1, 5, 0);
  EXPECT_EQ(box, Box3(Point3(-1, 2, 0), Point3(1, 5, 3)));
  EXPECT_TRUE(box.Contains(Point3(1, 5, 3))) << "faces are inside";
  EXPECT_FALSE(box.Contains(Point3(1.001f, 5, 3)));
  EXPECT_EQ(box.Center(), Point3(0, 3.5f, 1.5f));
  EXPECT_EQ(box.Corner(6), Point3(-1, 5, 3));

  EXPECT_TRUE(box.Intersects(Box3(Point3(1, 5, 3), Point3(2, 6, 4)))) << "touching boxes intersect";
  EXPECT_FALSE(box.Intersects(Box3(Point3(1.5f, 0, 0), Point3(2, 6, 4))));
  EXPECT_FALSE(box.Intersects(Box3()));

  Matrix3 m;
  m.RotateZ(1.57079633f);
  const Box3 turned = TransformBox(Box3(Point3(0, 0, 0), Point3(2, 1, 1)), m);
  EXPECT_TRUE(turned.pmin.Equals(Point3(-1, 0, 0), 1e-5f));
  EXPECT_TRUE(turned.pmax.Equals(Point3(0, 2, 1), 1e-5f));
  EXPECT_TRUE(TransformBox(Box3(), m).IsEmpty());
}

}  // namespace
