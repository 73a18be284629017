// The primitives' meshes: closed surfaces whose faces share vertices and all turn outwards, texture coordinates,
// and the box's and cylinder's per-side material ids and smoothing groups.

#include "host/app/MeshGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <utility>

#include "host/sdk/Mesh.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The volume a closed mesh encloses (positive when its faces turn outwards).
double Volume(const Mesh& m) {
  double v = 0.0;
  for (const Face& f : m.faces()) {
    const Point3 a = m.getVert(static_cast<int>(f.v[0]));
    const Point3 b = m.getVert(static_cast<int>(f.v[1]));
    const Point3 c = m.getVert(static_cast<int>(f.v[2]));
    v += DotProd(a, CrossProd(b, c)) / 6.0;
  }
  return v;
}

// Each directed edge a->b of every face, counted.
std::map<std::pair<DWORD, DWORD>, int> DirectedEdges(const Mesh& m) {
  std::map<std::pair<DWORD, DWORD>, int> edges;
  for (const Face& f : m.faces()) {
    for (int k = 0; k < 3; ++k) ++edges[{f.v[k], f.v[(k + 1) % 3]}];
  }
  return edges;
}

struct Case {
  const char* name;
  std::function<void(Mesh&)> build;
  bool closed;
  double volume;     // of the closed surface, or 0
  double tolerance;  // relative
  // The point a face's outward normal points away from, given the face's centre.
  std::function<Point3(const Point3&)> inside;
};

TEST(MeshGeneratorsTest, ClosedSurfacesShareVerticesAndFaceOutwards) {
  const Case cases[] = {
      {"plane", [](Mesh& m) { BuildPlaneMesh(m, 40, 20, 4, 3); }, false, 0, 0,
       [](const Point3& c) { return c - Point3(0, 0, 1); }},
      {"box", [](Mesh& m) { BuildBoxMesh(m, 2, 3, 4); }, true, 24, 1e-6, [](const Point3&) { return Point3(); }},
      {"sphere", [](Mesh& m) { BuildSphereMesh(m, 10, 64); }, true, 4.0 / 3.0 * kPi * 1000, 0.01,
       [](const Point3&) { return Point3(); }},
      {"torus", [](Mesh& m) { BuildTorusMesh(m, 10, 3, 64, 32); }, true, 2 * kPi * kPi * 10 * 9, 0.01,
       [](const Point3& c) { return Normalize(Point3(c.x, c.y, 0)) * 10.0f; }},
      {"cylinder", [](Mesh& m) { BuildCylinderMesh(m, 5, 8, 64, 3); }, true, kPi * 25 * 8, 0.01,
       [](const Point3&) { return Point3(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    c.build(m);
    std::string why;
    ASSERT_TRUE(m.Validate(&why)) << why;
    ASSERT_GT(m.getNumFaces(), 0);
    for (int f = 0; f < m.getNumFaces(); ++f) {
      const Face& face = m.faces()[static_cast<std::size_t>(f)];
      const Point3 centre = (m.getVert(static_cast<int>(face.v[0])) + m.getVert(static_cast<int>(face.v[1])) +
                             m.getVert(static_cast<int>(face.v[2]))) / 3.0f;
      ASSERT_GT(DotProd(m.getFaceNormal(f), centre - c.inside(centre)), 0.0f) << "face " << f << " turns inwards";
      // Texture coordinates in 0..1 on every corner.
      const TVFace tf = m.getMapFace(1, f);
      for (int k = 0; k < 3; ++k) {
        const Point3 uv = m.getMapVert(1, static_cast<int>(tf.t[k]));
        ASSERT_TRUE(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1) << "face " << f;
      }
    }
    if (c.closed) {
      // Closed and consistently wound: every edge is walked once each way, through shared vertex indices.
      const auto edges = DirectedEdges(m);
      for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << edge.first << "->" << edge.second;
        ASSERT_TRUE(edges.count({edge.second, edge.first})) << "edge " << edge.first << "-" << edge.second << " is open";
      }
      EXPECT_NEAR(Volume(m), c.volume, c.volume * c.tolerance);
    }
  }
}

TEST(MeshGeneratorsTest, BoxSidesCarryTheirIdsGroupsAndOneHiddenDiagonal) {
  Mesh m;
  BuildBoxMesh(m, 2, 2, 2);
  ASSERT_EQ(m.getNumVerts(), 8);
  ASSERT_EQ(m.getNumFaces(), 12);
  const Point3 outward[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  for (int f = 0; f < 12; ++f) {
    const Face& face = m.faces()[static_cast<std::size_t>(f)];
    const int side = face.getMatID();
    ASSERT_EQ(side, f / 2);
    EXPECT_EQ(face.getSmGroup(), 1u << side);
    EXPECT_TRUE(m.getFaceNormal(f).Equals(outward[side], 1e-6f)) << "face " << f;
    // The one invisible edge is the diagonal the side's other triangle shares.
    int hidden = -1;
    for (int k = 0; k < 3; ++k) {
      if (!face.getEdgeVis(k)) {
        ASSERT_EQ(hidden, -1) << "face " << f << " hides two edges";
        hidden = k;
      }
    }
    ASSERT_NE(hidden, -1);
    const Face& twin = m.faces()[static_cast<std::size_t>(f ^ 1)];
    const int k = twin.GetEdgeIndex(face.v[hidden], face.v[(hidden + 1) % 3]);
    ASSERT_NE(k, -1);
    EXPECT_FALSE(twin.getEdgeVis(k));
  }
}

TEST(MeshGeneratorsTest, SphereAndCylinderLayout) {
  Mesh sphere;
  BuildSphereMesh(sphere, 1, 8);
  EXPECT_EQ(sphere.getNumVerts(), 2 + 3 * 8);  // a vertex per pole, three rings of eight
  for (const Face& f : sphere.faces()) EXPECT_EQ(f.getSmGroup(), 1u);
  // u runs around from +x towards +y: the corner at +y has u 0.25, v 0.5 on the equator.
  bool found = false;
  for (int f = 0; f < sphere.getNumFaces(); ++f) {
    for (int k = 0; k < 3; ++k) {
      if (sphere.getVert(static_cast<int>(sphere.getFace(f).v[k])).Equals(Point3(0, 1, 0), 1e-6f)) {
        EXPECT_TRUE(sphere.getMapVert(1, static_cast<int>(sphere.getMapFace(1, f).t[k])).Equals(Point3(0.25f, 0.5f, 0), 1e-6f));
        found = true;
      }
    }
  }
  EXPECT_TRUE(found);

  Mesh cyl;
  BuildCylinderMesh(cyl, 1, 2, 6, 2);
  for (int f = 0; f < cyl.getNumFaces(); ++f) {
    const Point3 n = cyl.getFaceNormal(f);
    const Face face = cyl.getFace(f);
    const int expectedId = n.z > 0.5f ? 0 : n.z < -0.5f ? 1 : 2;
    const DWORD expectedGroup = n.z > 0.5f ? 4u : n.z < -0.5f ? 2u : 1u;
    EXPECT_EQ(face.getMatID(), expectedId) << "face " << f;
    EXPECT_EQ(face.getSmGroup(), expectedGroup) << "face " << f;
  }
}

TEST(MeshGeneratorsTest, CountsAreClampedToTheShapesRange) {
  Mesh m;
  BuildSphereMesh(m, 1, 0);  // at least 3 segments and 2 rings
  EXPECT_EQ(m.getNumFaces(), 6);
  BuildPlaneMesh(m, 1, 1, -5, 0);
  EXPECT_EQ(m.getNumFaces(), 2);
  EXPECT_TRUE(m.Validate());
}

}  // namespace
