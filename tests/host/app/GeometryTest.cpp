// The host's meshes as modifiers see them: specified-normal sets of the primitives, conversions between triangle
// and polygon meshes, and soft selection.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "host/app/MeshGenerators.h"
#include "tests/host/app/RenderFixture.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/MNMesh.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/TriObject.h"

namespace {

void ExpectNear(const Point3& want, const Point3& got, float eps = 1e-5f) {
  EXPECT_NEAR(want.x, got.x, eps);
  EXPECT_NEAR(want.y, got.y, eps);
  EXPECT_NEAR(want.z, got.z, eps);
}

// Checks a built specified-normal set against its mesh: every corner has a normal, ids run 0..n-1 in the order corners
// first use them, nothing is specified or explicit, and corners share an id exactly when they share a vertex and
// a smoothing group.
template <class Spec>
void ExpectBuiltFromSmoothing(const Spec& spec, const NormalSourceMesh& source) {
  EXPECT_TRUE(spec.GetFlag(MESH_NORMAL_NORMALS_BUILT));
  EXPECT_TRUE(spec.GetFlag(MESH_NORMAL_NORMALS_COMPUTED));
  EXPECT_FALSE(spec.GetFlag(MESH_NORMAL_MODIFIER_SUPPORT));
  int next = 0;
  std::map<std::pair<int, DWORD>, int> idOf;
  for (int f = 0; f < spec.GetNumFaces(); ++f) {
    for (int k = 0; k < spec.GetFaceDegree(f); ++k) {
      const int id = spec.GetNormalID(f, k);
      EXPECT_FALSE(spec.GetSpecified(f, k));
      if (id == next) ++next;
      EXPECT_LT(id, next) << "ids are numbered in the order corners first use them";
      const int v = source.corners[static_cast<std::size_t>(source.faceStart[static_cast<std::size_t>(f)] + k)];
      auto [it, added] = idOf.try_emplace({v, source.smGroup[static_cast<std::size_t>(f)]}, id);
      EXPECT_EQ(it->second, id) << "face " << f << " corner " << k;
      EXPECT_NEAR(Length(spec.GetNormal(id)), 1.0f, 1e-5f);
    }
  }
  EXPECT_EQ(next, spec.GetNumNormals());
  EXPECT_EQ(static_cast<int>(idOf.size()), spec.GetNumNormals()) << "one normal per vertex and smoothing group";
  for (int i = 0; i < spec.GetNumNormals(); ++i) EXPECT_FALSE(spec.GetNormalExplicit(i));
}

TEST(GeometryTest, BoxAndCylinderNormalsInBothNormalSets) {
  struct Case {
    const char* name;
    Mesh mesh;
    int normals;       // a normal per vertex and smoothing group
    int polyFaces;     // after joining triangles across invisible edges
  };
  Mesh box, cylinder;
  BuildBoxMesh(box, 10, 20, 30);
  BuildCylinderMesh(cylinder, 5, 10, 18, 1);
  // Box: 8 corners x 3 sides. Cylinder: 2 rings of 18 on the side, 18 + 1 per cap; each cap's fan joins into one
  // face but for its last triangle, which would bring the centre in twice.
  const Case cases[] = {{"box", box, 24, 6}, {"cylinder", cylinder, 4 * 18 + 2, 18 + 2 * 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = c.mesh;
    mesh.SpecifyNormals();
    MeshNormalSpec* spec = static_cast<MeshNormalSpec*>(mesh.GetInterface(MESH_NORMAL_SPEC_INTERFACE));
    ASSERT_EQ(spec, mesh.GetSpecifiedNormals());
    EXPECT_FALSE(spec->CheckNormals()) << "no parent mesh yet";
    spec->SetParent(&mesh);
    ASSERT_TRUE(spec->CheckNormals());
    spec->SetParent(nullptr);
    EXPECT_EQ(spec->GetNumNormals(), c.normals);
    ExpectBuiltFromSmoothing(*spec, mesh.NormalSource());

    MNMesh poly;
    poly.SetFromTri(c.mesh);
    EXPECT_EQ(poly.numf(), c.polyFaces);
    poly.SpecifyNormals();
    poly.GetSpecifiedNormals()->SetParent(&poly);
    ASSERT_TRUE(poly.GetSpecifiedNormals()->CheckNormals());
    EXPECT_EQ(poly.GetSpecifiedNormals()->GetNumNormals(), c.normals) << "the same structure in both kinds";
    ExpectBuiltFromSmoothing(*poly.GetSpecifiedNormals(), poly.NormalSource());
  }

  // The box's normals are its sides' directions; the cylinder's side normals are radial.
  Mesh mesh = box;
  std::vector<Point3> corners;
  mesh.computeCornerNormals(corners);
  for (int f = 0; f < mesh.getNumFaces(); ++f)
    for (int k = 0; k < 3; ++k) ExpectNear(mesh.getFaceNormal(f), corners[static_cast<std::size_t>(3 * f + k)]);
  cylinder.computeCornerNormals(corners);
  for (int f = 0; f < cylinder.getNumFaces(); ++f) {
    if (cylinder.getFace(f).getSmGroup() != 1) continue;  // side faces
    for (int k = 0; k < 3; ++k) {
      Point3 p = cylinder.getVert(static_cast<int>(cylinder.getFace(f).v[k]));
      p.z = 0;
      ExpectNear(Normalize(p), corners[static_cast<std::size_t>(3 * f + k)]);
    }
  }
}

TEST(GeometryTest, SpecifiedAndExplicitNormalsSurviveChecksOthersFollowTheMesh) {
  Mesh mesh;
  BuildBoxMesh(mesh, 2, 2, 2);
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  spec->SetParent(&mesh);
  spec->CheckNormals();
  // Corner 0 of face 0 gets an explicit normal of its own; the normal of face 2's corners is made specified but
  // not explicit.
  const int own = spec->NewNormal(Point3(1, 1, 0), true);
  spec->SetNormalID(0, 0, own);
  spec->SetSpecified(0, 0);
  const int shared = spec->GetNormalID(2, 0);
  spec->SetSpecified(2, 0);
  spec->SetNormal(shared, Point3(0, 0, 1));  // a value the check must replace
  ASSERT_TRUE(spec->CheckNormals());
  ExpectNear(Normalize(Point3(1, 1, 0)), spec->GetCornerNormal(0, 0));
  EXPECT_TRUE(spec->GetNormalExplicit(spec->GetNormalID(0, 0)));
  EXPECT_TRUE(spec->GetSpecified(2, 0));
  ExpectNear(mesh.getFaceNormal(2), spec->GetCornerNormal(2, 0));
  // The 24 of the sides (the other triangle of each of those quads still needs its smoothing normal at that
  // vertex), the explicit one and the specified one.
  EXPECT_EQ(spec->GetNumNormals(), 26);

  // The renderer reads the same normals; a copy of the mesh carries them without its parent.
  std::vector<Point3> corners;
  mesh.computeCornerNormals(corners);
  ExpectNear(Normalize(Point3(1, 1, 0)), corners[0]);
  const Mesh copy = mesh;
  EXPECT_EQ(copy.GetSpecifiedNormals()->GetParent(), nullptr);
  EXPECT_EQ(copy.GetSpecifiedNormals()->GetNumNormals(), 26);
}

// Every triangle corner as (vertex, map vertex in channels 1 and 3, smoothing, material).
using CornerKey = std::tuple<DWORD, DWORD, DWORD, DWORD, MtlID>;
std::multiset<CornerKey> CornerKeys(const Mesh& m) {
  std::multiset<CornerKey> keys;
  for (int f = 0; f < m.getNumFaces(); ++f)
    for (int k = 0; k < 3; ++k)
      keys.insert({m.getFace(f).v[k], m.getMapFace(1, f).getTVert(k), m.getMapFace(3, f).getTVert(k),
                   m.getFace(f).getSmGroup(), m.getFace(f).getMatID()});
  return keys;
}

TEST(GeometryTest, TrianglePolygonConversionKeepsSelectionsMapsAndSmoothing) {
  Mesh mesh;
  BuildBoxMesh(mesh, 2, 2, 2);
  mesh.selLevel = MESH_FACE;
  mesh.vertSel.Set(0);
  mesh.vertSel.Set(7);
  mesh.faceSel.Set(2);  // both triangles of the top
  mesh.faceSel.Set(3);
  mesh.faceSel.Set(4);  // one triangle of the front: its quad is not wholly selected
  mesh.edgeSel.Set(3 * 2 + 0);  // the top's first edge
  mesh.setVDataSupport(VDATA_SELECT);
  for (int i = 0; i < 8; ++i) mesh.vertexFloat(VDATA_SELECT)[i] = 0.125f * static_cast<float>(i);
  mesh.setMapSupport(3);
  mesh.setNumMapVerts(3, 8);
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    TVFace tf;
    tf.setTVerts(mesh.getFace(f).v[0], mesh.getFace(f).v[1], mesh.getFace(f).v[2]);
    mesh.setMapFace(3, f, tf);
  }
  for (int i = 0; i < 8; ++i) mesh.setMapVert(3, i, Point3(static_cast<float>(i), 0, 0));

  MNMesh poly;
  poly.SetFromTri(mesh);
  ASSERT_EQ(poly.numf(), 6);
  EXPECT_EQ(poly.selLevel, MNM_SL_FACE);
  EXPECT_EQ(poly.nume(), 12) << "a box's edges, the diagonals gone";
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(poly.F(f)->deg, 4);
    EXPECT_EQ(poly.F(f)->smGroup, 1u << f);
    EXPECT_EQ(poly.F(f)->material, f);
    EXPECT_EQ(poly.F(f)->GetFlag(MN_SEL), f == 1);
    ASSERT_EQ(poly.M(3)->F(f)->deg, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(poly.M(3)->F(f)->tv[static_cast<std::size_t>(k)], poly.F(f)->vtx[static_cast<std::size_t>(k)]);
  }
  BitArray verts, edges;
  poly.getVerticesByFlag(verts, MN_SEL);
  poly.getEdgesByFlag(edges, MN_SEL);
  EXPECT_EQ(verts.NumberSet(), 2);
  EXPECT_TRUE(verts[0] && verts[7]);
  ASSERT_EQ(edges.NumberSet(), 1);
  ASSERT_NE(poly.vertexFloat(VDATA_SELECT), nullptr);
  EXPECT_EQ(poly.vertexFloat(VDATA_SELECT)[7], 0.875f);

  Mesh back;
  poly.OutToTri(back);
  ASSERT_EQ(back.getNumFaces(), 12);
  EXPECT_EQ(back.selLevel, MESH_FACE);
  EXPECT_EQ(CornerKeys(back), CornerKeys(mesh)) << "every corner keeps its vertex, map corners, smoothing, material";
  EXPECT_EQ(back.vertSel, mesh.vertSel);
  int selectedFaces = 0, visibleEdges = 0;
  for (int f = 0; f < 12; ++f) {
    selectedFaces += back.faceSel[f];
    for (int k = 0; k < 3; ++k) visibleEdges += back.getFace(f).getEdgeVis(k);
  }
  EXPECT_EQ(selectedFaces, 2);
  EXPECT_EQ(visibleEdges, 24) << "each quad's four sides, not its diagonal";
  EXPECT_EQ(back.edgeSel.NumberSet(), 2) << "the selected edge, on both faces beside it";
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back.vertexFloat(VDATA_SELECT)[i], mesh.vertexFloat(VDATA_SELECT)[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back.getMapVert(3, i), mesh.getMapVert(3, i));

  // The objects convert the same way, and a converted copy is the caller's.
  TriObject tri;
  tri.mesh = mesh;
  Object* asPoly = tri.ConvertToType(0, polyObjectClassID);
  ASSERT_NE(asPoly, nullptr);
  EXPECT_NE(asPoly, &tri);
  EXPECT_EQ(static_cast<PolyObject*>(asPoly)->GetMesh().numf(), 6);
  EXPECT_EQ(tri.ConvertToType(0, triObjectClassID), &tri);
  EXPECT_EQ(tri.ConvertToType(0, patchObjectClassID), nullptr);
  asPoly->DeleteThis();
}

TEST(GeometryTest, MirroringTurnsFacesRoundWithTheirCorners) {
  Mesh mesh;
  BuildBoxMesh(mesh, 2, 2, 2);
  mesh.SpecifyNormals();
  mesh.setSpecifiedNormal(0, 1, Point3(0, 0, -1));
  Mesh flipped = mesh;
  flipped.FlipAllFaces();
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    ExpectNear(-mesh.getFaceNormal(f), flipped.getFaceNormal(f));
    EXPECT_EQ(flipped.getFace(f).v[1], mesh.getFace(f).v[2]);
    EXPECT_EQ(flipped.getMapFace(1, f).t[1], mesh.getMapFace(1, f).t[2]);
    EXPECT_EQ(flipped.getFace(f).getEdgeVis(1), mesh.getFace(f).getEdgeVis(1));
    EXPECT_EQ(flipped.getFace(f).getEdgeVis(0), mesh.getFace(f).getEdgeVis(2));
  }
  ExpectNear(Point3(0, 0, -1), flipped.getSpecifiedNormal(0, 2));
}

// A twist of 90 degrees over the box's height, with soft-selection weights: each vertex turns by its weight times
// the angle its height gives it.
class SoftSelectionTest : public RenderFixture {};

TEST_F(SoftSelectionTest, WeightsScaleHowFarEachVertexMoves) {
  Load(R"({"nodes": [{"name": "Post", "object": {"class": "Box", "params": {"width": 2, "length": 2, "height": 2}},
                      "modifiers": [{"class": "Twist", "params": {"angle": 90}}]}]})");
  INode* post = Node("Post");
  Mesh mesh;
  BuildBoxMesh(mesh, 2, 2, 2);
  struct Case {
    float weight;
    float turn;  // of the top corners (the bottom ones do not turn), in degrees
  };
  const Case cases[] = {{0.0f, 0.0f}, {0.5f, 45.0f}, {1.0f, 90.0f}, {2.0f, 180.0f}, {-1.0f, -90.0f}};
  // The twist works on what its input gives: a mesh object with soft selection.
  auto* base = new TriObject;
  base->mesh = mesh;
  base->mesh.setVDataSupport(VDATA_SELECT);
  ASSERT_TRUE(post->GetObjectRef() != nullptr);
  auto* stack = dynamic_cast<IDerivedObject*>(post->GetObjectRef());
  ASSERT_NE(stack, nullptr);
  ASSERT_TRUE(stack->ReferenceObject(base));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    for (int i = 0; i < 8; ++i) base->mesh.vertexFloat(VDATA_SELECT)[i] = c.weight;
    base->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    auto* result = dynamic_cast<TriObject*>(post->EvalWorldState(0).obj);
    ASSERT_NE(result, nullptr);
    for (int i = 0; i < 8; ++i) {
      const Point3 p = mesh.getVert(i);
      const float a = (p.z > 0 ? c.turn : 0.0f) * 0.017453292f;
      ExpectNear(Point3(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z),
                 result->GetMesh().getVert(i), 1e-4f);
    }
  }
}

}  // namespace
