#pragma once
// What the normal copy tests share: meshes of one structure in two shapes (a sphere and a box-like hull made from
// it), nodes that carry them as triangle or polygon objects in the host's scene, the modifier put on a node, and
// readers of what the copy left.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/app/HostCore.h"
#include "host/app/MeshGenerators.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/TriObject.h"
#include "modifiers/Kvo3NormcpyMod.h"
#include "modifiers/Kvo3NormcpyModDlgProc.h"

namespace normcpytest {

using M = Kvo3NormcpyMod;

inline HostCore& Core() {
  return *static_cast<HostCore*>(GetCOREInterface());
}

// A sphere of `segments` whose edges are all visible, so that it converts to a polygon mesh of the same triangles.
inline Mesh SphereMesh(int segments = 12, float radius = 40.0f) {
  Mesh m;
  BuildSphereMesh(m, radius, segments);
  for (Face& f : m.faces()) f.flags = kEdgeAll;
  return m;
}

// The sphere's vertices pushed out to a rounded box: the same faces, other normals.
inline Mesh HullMesh(int segments = 12) {
  Mesh m = SphereMesh(segments);
  for (int i = 0; i < m.getNumVerts(); ++i) {
    const Point3 p = m.getVert(i);
    const float e = 8.0f;
    const float s = std::pow(std::pow(std::fabs(p.x), e) + std::pow(std::fabs(p.y), e) + std::pow(std::fabs(p.z), e),
                             -1.0f / e);
    m.setVert(i, p * (36.0f * s));
  }
  return m;
}

enum class Kind { kTri, kPoly };

inline Object* MakeObject(const Mesh& mesh, Kind kind) {
  if (kind == Kind::kTri) {
    auto* tri = new TriObject;
    tri->mesh = mesh;
    return tri;
  }
  auto* poly = new PolyObject;
  poly->mm.SetFromTri(mesh);
  return poly;
}

// The normals of every face corner, in flat order, as the object's specified-normal set holds them (empty without one).
inline std::vector<Point3> CornerNormals(Object* obj) {
  std::vector<Point3> normals;
  const NormalSpec* spec = nullptr;
  if (auto* tri = dynamic_cast<TriObject*>(obj)) spec = tri->GetMesh().GetSpecifiedNormals();
  if (auto* poly = dynamic_cast<PolyObject*>(obj)) spec = poly->GetMesh().GetSpecifiedNormals();
  for (int f = 0; spec && f < spec->GetNumFaces(); ++f)
    for (int c = 0; c < spec->GetFaceDegree(f); ++c) normals.push_back(spec->GetCornerNormal(f, c));
  return normals;
}

// The normals the host builds for the mesh from its smoothing, per corner (3 f + k).
inline std::vector<Point3> BuiltNormals(const Mesh& mesh) {
  std::vector<Point3> normals;
  mesh.computeCornerNormals(normals);
  return normals;
}

inline ::testing::AssertionResult SameNormals(const std::vector<Point3>& a, const std::vector<Point3>& b,
                                              float tolerance = 1e-5f) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " corners against " << b.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (Length(a[i] - b[i]) > tolerance)
      return ::testing::AssertionFailure() << "corner " << i << ": (" << a[i].x << ", " << a[i].y << ", " << a[i].z
                                           << ") against (" << b[i].x << ", " << b[i].y << ", " << b[i].z << ")";
  return ::testing::AssertionSuccess();
}

class NormcpyFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    Core().SetCurEditObject(nullptr);
    Core().ClearSelection();
    Core().GetScene().Reset();
    theHold.Reset();
  }

  INode* AddNode(const char* name, Object* obj) {
    auto* node = new INode;
    Core().GetScene().RootNode()->AttachChild(node);
    node->SetName(name);
    if (obj) node->SetObjectRef(obj);
    return node;
  }

  // A new normal copy modifier on target, copying from source (none: null).
  M* AddCopy(INode* target, INode* source) {
    auto* mod = static_cast<M*>(static_cast<ReferenceTarget*>(theKvo3NormcpyModDesc->Create(FALSE)));
    EXPECT_TRUE(Core().AddModifier(*target, *mod));
    if (source) {
      EXPECT_TRUE(Block(mod)->SetValue(M::kNode, 0, source));
    }
    return mod;
  }

  static IParamBlock2* Block(M* mod) { return mod->GetParamBlock(M::kBasicBlock); }

  static ModContext* ContextOf(INode* node, Modifier* mod) {
    for (IDerivedObject* s : NodeStacks(node))
      for (int i = 0; i < s->NumModifiers(); ++i)
        if (s->GetModifier(i) == mod) return s->GetModContext(i);
    return nullptr;
  }

  // The node's record of the last copy (evaluating it first).
  static LocalDisplayData* Evaluated(INode* node, Modifier* mod) {
    node->EvalWorldState(0);
    ModContext* mc = ContextOf(node, mod);
    return mc ? dynamic_cast<LocalDisplayData*>(mc->localData) : nullptr;
  }

  static int CopyState(INode* node, Modifier* mod) {
    LocalDisplayData* data = Evaluated(node, mod);
    return data ? data->copyState : -1;
  }

  static Object* Result(INode* node) { return node->EvalWorldState(0).obj; }
};

}  // namespace normcpytest
