#pragma once
// A frame for line-scene tests: a render context with a camera at the origin looking down -z (unless a test moves
// it), and render instances made from meshes placed in the world, each optionally with a node and a material.
// Nodes hang below one root that the frame deletes; materials live as long as the nodes that use them.

#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "host/sdk/INode.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/LineScene.h"

namespace scenetest {

inline float Radians(float degrees) {
  return degrees * std::numbers::pi_v<float> / 180.0f;
}

// A material whose faces of the listed material ids (all when none are listed) are two sided.
class TwoSidedMtl : public Mtl {
 public:
  explicit TwoSidedMtl(std::vector<int> ids = {}) : ids_(std::move(ids)) {}
  ULONG Requirements(int subMtlNum) override {
    if (ids_.empty()) return MTLREQ_2SIDE;
    for (int id : ids_)
      if (id == subMtlNum) return MTLREQ_2SIDE;
    return 0;
  }

 private:
  std::vector<int> ids_;
};

struct Frame {
  Frame() : root(new INode) {}
  ~Frame() { root->DeleteMe(); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // The view. width x height pixels; fov in degrees; zoom as the host's (the width spans 400 x zoom units).
  bool Perspective(int width, int height, float fovDegrees, float nearClip = 0.0f, float farClip = 1.0e30f) {
    ViewParams vp;
    vp.projType = kProjPerspective;
    vp.fov = Radians(fovDegrees);
    vp.nearClip = nearClip;
    vp.farClip = farClip;
    vp.camToWorld = camToWorld;
    return rgc.SetView(width, height, vp);
  }
  bool Parallel(int width, int height, float zoom, float nearClip = 0.0f, float farClip = 1.0e30f) {
    ViewParams vp;
    vp.projType = kProjParallel;
    vp.zoom = zoom;
    vp.nearClip = nearClip;
    vp.farClip = farClip;
    vp.camToWorld = camToWorld;
    return rgc.SetView(width, height, vp);
  }

  // An instance of mesh placed by objToWorld; a node of the given name is made for it unless withNode is false.
  RenderInstance& Add(const Mesh& mesh, const Matrix3& objToWorld, Mtl* mtl = nullptr, bool withNode = true,
                      const char* name = "") {
    meshes.push_back(std::make_unique<Mesh>(mesh));
    auto inst = std::make_unique<RenderInstance>();
    inst->mesh = meshes.back().get();
    inst->objToWorld = objToWorld;
    if (withNode) {
      auto* node = new INode;
      node->SetName(name);
      root->AttachChild(node);
      if (mtl) node->SetMtl(mtl);
      inst->node = node;
    } else if (mtl) {
      looseMtls.push_back(std::make_unique<MtlKeeper>(mtl));
    }
    inst->mtl = mtl;
    inst->nodeID = static_cast<int>(instances.size());
    instances.push_back(std::move(inst));
    return *instances.back();
  }

  // Derives every instance for the camera and hands the list to the context.
  RenderGlobalContext* Finish() {
    list.clear();
    for (auto& inst : instances) {
      inst->Update(rgc.worldToCam);
      list.push_back(inst.get());
    }
    rgc.SetRenderInstances(list);
    return &rgc;
  }

  // Keeps a material alive for an instance without a node.
  struct MtlKeeper : ReferenceMaker {
    explicit MtlKeeper(Mtl* m) { ReplaceReference(0, m); }
    ~MtlKeeper() override { DeleteAllRefs(); }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return held; }
    void SetReference(int, RefTargetHandle t) override { held = t; }
    ReferenceTarget* held = nullptr;
  };

  Matrix3 camToWorld;  // identity: at the origin, looking down -z
  RenderGlobalContext rgc;
  INode* root;
  std::vector<std::unique_ptr<Mesh>> meshes;
  std::vector<std::unique_ptr<RenderInstance>> instances;
  std::vector<RenderInstance*> list;
  std::vector<std::unique_ptr<MtlKeeper>> looseMtls;
};

inline Matrix3 At(float x, float y, float z) {
  Matrix3 m;
  m.SetTrans(Point3(x, y, z));
  return m;
}

// A mesh of independent triangles: each face has three vertices of its own.
inline Mesh Triangles(const std::vector<Point3>& corners) {
  Mesh mesh;
  const int faces = static_cast<int>(corners.size()) / 3;
  mesh.setNumVerts(faces * 3);
  mesh.setNumFaces(faces);
  for (int i = 0; i < faces * 3; ++i) mesh.setVert(i, corners[static_cast<std::size_t>(i)]);
  for (int f = 0; f < faces; ++f) {
    Face face;
    face.setVerts(static_cast<DWORD>(3 * f), static_cast<DWORD>(3 * f + 1), static_cast<DWORD>(3 * f + 2));
    mesh.setFace(f, face);
  }
  return mesh;
}

// The flags as a string a failed check can show: "culled", or the names of the bits set.
inline std::string FlagNames(std::uint8_t f) {
  if (IsCulledFace(f)) return "culled";
  std::string s = "near" + std::to_string(f & FF_NEAR_COUNT);
  if (f & FF_BACK) s += " back";
  if (f & FF_TWO_SIDED) s += " twoSided";
  if (f & FF_NO_ISECT) s += " noIsect";
  if (f & FF_NO_MASKING) s += " noMasking";
  if (f & FF_NONE_MASK_TARGETS) s += " noneMask";
  if (f & FF_HIDDEN_MASK_TARGETS) s += " hiddenMask";
  return s;
}

// The mesh with its faces and vertices in a fixed random order, as scanned and converted meshes come.
inline Mesh Shuffled(const Mesh& mesh, unsigned seed) {
  std::mt19937 gen(seed);
  auto order = [&gen](int n) {
    std::vector<int> o(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) o[static_cast<std::size_t>(i)] = i;
    for (int i = n - 1; i > 0; --i) std::swap(o[static_cast<std::size_t>(i)], o[gen() % static_cast<unsigned>(i + 1)]);
    return o;
  };
  const std::vector<int> verts = order(mesh.getNumVerts()), faces = order(mesh.getNumFaces());
  std::vector<DWORD> moved(verts.size());
  Mesh out;
  out.setNumVerts(mesh.getNumVerts());
  out.setNumFaces(mesh.getNumFaces());
  for (std::size_t i = 0; i < verts.size(); ++i) {
    out.setVert(static_cast<int>(i), mesh.getVert(verts[i]));
    moved[static_cast<std::size_t>(verts[i])] = static_cast<DWORD>(i);
  }
  for (std::size_t f = 0; f < faces.size(); ++f) {
    Face face = mesh.getFace(faces[f]);
    for (DWORD& v : face.v) v = moved[v];
    out.setFace(static_cast<int>(f), face);
  }
  return out;
}

}  // namespace scenetest
