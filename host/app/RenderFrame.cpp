#include "host/app/RenderFrame.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

#include "host/app/SampleContext.h"
#include "host/sdk/Atmospheric.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Object.h"
#include "host/sdk/StdMat.h"
#include "host/sdk/Texmap.h"

namespace {

struct SceneNodes {
  std::vector<INode*> geometry;
  std::vector<INode*> cameras;
  std::vector<INode*> lights;
};

void Collect(INode* node, SceneNodes& out) {
  for (int i = 0; i < node->NumberOfChildren(); ++i) {
    INode* child = node->GetChildNode(i);
    if (!child) continue;
    // Sorted by what the node is; what its modifiers make of it is asked at render time.
    Object* obj = child->FindBaseObject();
    if (dynamic_cast<GeomObject*>(obj)) {
      if (child->Renderable()) out.geometry.push_back(child);
    } else if (dynamic_cast<CameraObject*>(obj)) {
      out.cameras.push_back(child);
    } else if (dynamic_cast<LightObject*>(obj)) {
      out.lights.push_back(child);
    }
    Collect(child, out);
  }
}

// The camera a camera node shows at t: its world state (modifiers on a camera leave it a camera), or its base
// object when something made that no camera.
CameraObject* CameraObjectOf(INode* node, TimeValue t) {
  if (auto* camera = dynamic_cast<CameraObject*>(node->EvalWorldState(t).obj)) return camera;
  return static_cast<CameraObject*>(node->FindBaseObject());
}

std::string NodeName(INode* node) {
  const char* name = node->GetName();
  return std::string("node \"") + (name ? name : "") + "\"";
}

// Bit for bit, so that meshes taken for equal give the same floating-point results everywhere.
template <class T>
bool SameBits(std::span<const T> a, std::span<const T> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

bool SameFace(const Face& a, const Face& b) {
  return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.smGroup == b.smGroup && a.flags == b.flags &&
         a.matID == b.matID;
}

// Whether a mesh may share: one with specified normals keeps its own.
bool Shareable(const Mesh& m) {
  return !m.hasSpecifiedNormals();
}

// Everything a mesh holds, compared (both shareable).
bool SameMesh(const Mesh& a, const Mesh& b) {
  if (!SameBits(a.verts(), b.verts()) || a.getNumFaces() != b.getNumFaces() || a.getNumMaps() != b.getNumMaps() ||
      a.selLevel != b.selLevel || !(a.vertSel == b.vertSel) || !(a.faceSel == b.faceSel) || !(a.edgeSel == b.edgeSel))
    return false;
  const std::span<const Face> fa = a.faces(), fb = b.faces();
  for (std::size_t f = 0; f < fa.size(); ++f) {
    if (!SameFace(fa[f], fb[f])) return false;
  }
  for (int mp = 0; mp < kNumMapChannels; ++mp) {
    if (a.mapSupport(mp) != b.mapSupport(mp)) return false;
    if (!a.mapSupport(mp)) continue;
    const int nv = a.getNumMapVerts(mp), nf = a.getNumMapFaces(mp);
    if (nv != b.getNumMapVerts(mp) || nf != b.getNumMapFaces(mp)) return false;
    for (int i = 0; i < nv; ++i) {
      const Point3 pa = a.getMapVert(mp, i), pb = b.getMapVert(mp, i);
      if (std::memcmp(&pa, &pb, sizeof pa) != 0) return false;
    }
    for (int f = 0; f < nf; ++f) {
      const TVFace ta = a.getMapFace(mp, f), tb = b.getMapFace(mp, f);
      if (ta.t[0] != tb.t[0] || ta.t[1] != tb.t[1] || ta.t[2] != tb.t[2]) return false;
    }
  }
  for (int vd = 0; vd < kNumVertexData; ++vd) {
    if (a.vDataSupport(vd) != b.vDataSupport(vd)) return false;
    if (a.vDataSupport(vd) &&
        !SameBits(std::span<const float>(a.vertexFloat(vd), a.verts().size()),
                  std::span<const float>(b.vertexFloat(vd), b.verts().size())))
      return false;
  }
  return true;
}

// A key of a mesh's counts and of a few dozen of its vertices and faces, spread evenly over it. Equal meshes get
// equal keys; meshes that differ only where the key does not look share one and are told apart by SameMesh, so no
// result depends on the key. Reading every vertex and face instead put a serial pass over each mesh (tens of millions
// of instructions at a million faces) into every first frame, which sharing cannot win back where no mesh is equal.
std::uint64_t MeshKey(const Mesh& m) {
  constexpr std::size_t kSamples = 64;
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  };
  const std::span<const Point3> verts = m.verts();
  const std::span<const Face> faces = m.faces();
  const std::size_t counts[2] = {verts.size(), faces.size()};
  mix(counts, sizeof counts);
  // Every step-th element from the first, and the last.
  auto sample = [](std::size_t n, auto&& take) {
    if (n == 0) return;
    const std::size_t step = std::max<std::size_t>(1, n / kSamples);
    for (std::size_t i = 0; i < n; i += step) take(i);
    take(n - 1);
  };
  sample(verts.size(), [&](std::size_t i) { mix(&verts[i], sizeof(Point3)); });
  sample(faces.size(), [&](std::size_t i) {
    const Face& f = faces[i];
    const DWORD fields[5] = {f.v[0], f.v[1], f.v[2], f.smGroup, static_cast<DWORD>(f.matID)};
    mix(fields, sizeof fields);
  });
  return h;
}

// How many vertices an instance of the mesh adds to the ray scene, as it counts them: none without faces.
std::size_t VertsAdded(const Mesh* mesh) {
  return mesh && mesh->getNumFaces() > 0 ? static_cast<std::size_t>(std::max(0, mesh->getNumVerts())) : 0;
}

// How many held meshes of one key a new mesh is compared with at most: meshes that differ only where the key does
// not look would otherwise make every new one compare with all before it. A mesh past the bound keeps its own.
constexpr int kMaxComparedPerKey = 8;

}  // namespace

RenderFrame::RenderFrame() : defaultMtl_(NewDefaultStdMat()) {}

RenderFrame::~RenderFrame() {
  Clear();
  defaultMtl_->DeleteThis();
}

void RenderFrame::ClearFrame() {
  shadowView_.reset();
  cameraView_ = RenderView();
  instancePtrs_.clear();
  lights_.clear();
  materials_.clear();
  meshesEvaluated_ = 0;
}

void RenderFrame::Clear() {
  ClearFrame();
  rays_.Clear();
  rayInstances_.clear();
  nodeMeshes_.clear();
  heldMeshes_.clear();
  rayVerts_.clear();
}

int RenderFrame::ShareMesh(std::unique_ptr<Mesh> mesh, NodeMesh& entry, int index,
                           std::vector<std::shared_ptr<RenderInstance>>& earlier) {
  if (!Shareable(*mesh)) {
    entry.mesh = std::move(mesh);
    return kDerivesItself;
  }
  const std::uint64_t key = MeshKey(*mesh);
  const auto [first, last] = heldMeshes_.equal_range(key);
  int compared = 0;
  for (auto it = first; it != last && compared < kMaxComparedPerKey; ++it) {
    std::shared_ptr<Mesh> held = it->second.mesh.lock();
    if (!held) continue;
    ++compared;
    if (!SameMesh(*held, *mesh)) continue;
    entry.mesh = std::move(held);
    if (std::shared_ptr<RenderInstance> from = it->second.derivedBy.lock()) {
      if (earlier.empty() || earlier.back() != from) earlier.push_back(std::move(from));
      return -2 - static_cast<int>(earlier.size() - 1);
    }
    if (it->second.pending >= 0) return it->second.pending;
    it->second.pending = index;  // this one derives it now
    return kDerivesItself;
  }
  entry.mesh = std::move(mesh);
  heldMeshes_.emplace(key, HeldMesh{entry.mesh, {}, index});
  return kDerivesItself;
}

bool RenderFrame::NodeInstance(INode* node, GeomObject* geom, NodeMesh& entry, int index,
                               std::vector<std::shared_ptr<RenderInstance>>& earlier, int& sharesWith,
                               std::string* error) {
  const TimeValue t = setup_.time;
  IDerivedObject* ws = node->GetWSMDerivedObject();
  const bool inWorld = ws && ws->NumModifiers() > 0;
  const Matrix3 objectTM = inWorld ? node->GetObjectTM(t) : Matrix3();
  if (entry.mesh && entry.version == node->PipelineVersion() && entry.valid.InInterval(t) &&
      (entry.worldTM != nullptr) == inWorld && (!inWorld || entry.worldTM->Equals(objectTM, 0.0f)))
    return true;
  // The old mesh goes before the new one is made, so that a frame never holds both.
  entry = NodeMesh();
  auto mesh = std::make_unique<Mesh>();
  Interval valid = FOREVER;
  if (!geom->EvalMesh(t, *mesh, valid, error)) return false;
  if (!mesh->Validate(error)) return false;
  sharesWith = ShareMesh(std::move(mesh), entry, index, earlier);
  entry.version = node->PipelineVersion();
  entry.valid = valid.InInterval(t) ? valid : Interval(t, t);
  if (inWorld) entry.worldTM = std::make_unique<Matrix3>(objectTM);
  ++meshesEvaluated_;
  return true;
}

void RenderFrame::SetUp(RenderInstance& inst, INode* node, int index) const {
  inst.objToWorld = node->GetObjTMAfterWSM(setup_.time);
  inst.node = node;
  inst.mtl = node->GetMtl();
  inst.nodeID = index;
  inst.flags &= RenderInstance::kNegParity;  // derived by UpdateView; the others are this frame's to set
  inst.SetFlag(RenderInstance::kHidden, !node->GetPrimaryVisibility());
}

bool RenderFrame::Build(INode* root, const FrameSetup& setup, std::string* error) {
  ClearFrame();
  setup_ = setup;
  auto fail = [&](const std::string& why) {
    Clear();
    if (error) *error = why;
    return false;
  };
  if (!root) return fail("there is no scene");
  const TimeValue t = setup.time;
  SceneNodes nodes;
  Collect(root, nodes);
  // A node that stands on its target has no direction to look in: a camera would show an arbitrary view.
  for (const std::vector<INode*>* list : {&nodes.cameras, &nodes.lights, &nodes.geometry}) {
    for (INode* node : *list) {
      if (!node->CanAim(t)) return fail(NodeName(node) + ": stands on its target, so it cannot aim at it");
    }
  }

  // The camera and the view.
  INode* cameraNode = nullptr;
  if (setup.camera.empty()) {
    if (nodes.cameras.empty()) return fail("the scene has no camera");
    cameraNode = nodes.cameras.front();
  } else {
    for (INode* n : nodes.cameras) {
      if (n->GetName() && setup.camera == n->GetName()) {
        cameraNode = n;
        break;
      }
    }
    if (!cameraNode) return fail("the camera \"" + setup.camera + "\" is not a camera node of the scene");
  }
  CameraState cs;
  Interval valid = FOREVER;
  if (CameraObjectOf(cameraNode, t)->EvalCameraState(t, valid, cs) != REF_SUCCEED)
    return fail(NodeName(cameraNode) + ": the camera cannot report its view");
  RenderGlobalContext& rgc = cameraView_.context;
  if (cs.isOrtho && (!(cs.width > 0.0f) || !std::isfinite(cs.width)))
    return fail(NodeName(cameraNode) + ": the view width must be above 0");
  if (!cs.isOrtho && !(cs.fov > 0.0f && cs.fov < std::numbers::pi_v<float>))
    return fail(NodeName(cameraNode) + ": the field of view must lie between 0 and 180 degrees");
  if (!(cs.nearClip >= 0.0f) || !(cs.farClip > cs.nearClip))
    return fail(NodeName(cameraNode) + ": the far clip must lie beyond the near clip, and the near clip not behind 0");
  if (!(cs.targetDist >= 0.0f) || !std::isfinite(cs.targetDist))
    return fail(NodeName(cameraNode) + ": the target distance must be 0 or more");
  ViewParams vp;
  vp.camToWorld = cameraNode->GetNodeTM(t);
  vp.projType = cs.isOrtho ? kProjParallel : kProjPerspective;
  vp.nearClip = cs.nearClip;
  vp.farClip = cs.farClip;
  vp.distance = cs.targetDist;
  vp.zoom = cs.width / 400.0f;
  vp.fov = cs.fov;
  if (!rgc.SetView(setup.width, setup.height, vp)) return fail(NodeName(cameraNode) + ": the view cannot be set up");
  cameraView_.nearClip = cs.nearClip;
  cameraView_.farClip = cs.farClip;
  rgc.time = t;
  rgc.envMap = setup.envMap;
  rgc.atmos = setup.atmosphere;
  rgc.inMtlEditor = setup.inMtlEditor;
  rgc.force2Side = setup.forceTwoSided;

  // The instances: each node's pipeline evaluated at t into its own mesh, or the mesh it gave before while that
  // holds. Nodes that give no instance this frame let theirs go.
  //
  // An instance kept from the last frame is at hand at once; a new one is made only after the ray scene is built.
  // The ray scene needs no more of the frame than each instance's faces and camera-space vertices, which come from
  // its mesh and transform alone: they are written straight into one buffer of the frame, which the ray scene reads
  // as it is, and the instances are made and derived afterwards (their vertices placed where the buffer already has
  // them). So the instances and the ray tracer's build, which needs the most memory of the frame while it runs, are
  // not held at the same time.
  std::vector<std::pair<INode*, NodeMesh>> kept;
  kept.swap(nodeMeshes_);
  nodeMeshes_.reserve(nodes.geometry.size());
  auto aborted = [&] { return setup.checkAbort && setup.checkAbort(); };
  // Per instance: what a new one derives its mesh's data from (ShareMesh's answer; kDerivesItself for a kept one).
  std::vector<int> sharesWith;
  sharesWith.reserve(nodes.geometry.size());
  std::vector<std::shared_ptr<RenderInstance>> earlier;  // instances of earlier frames that new ones share with
  std::size_t numVerts = 0;
  for (INode* node : nodes.geometry) {
    if (aborted()) return fail("the render was aborted");
    auto* geom = dynamic_cast<GeomObject*>(node->EvalWorldState(t).obj);
    if (!geom) continue;  // its modifiers left nothing to render
    NodeMesh entry;
    // (Each node comes once: what is taken from kept is not asked for again.)
    if (auto found = std::lower_bound(kept.begin(), kept.end(), node, NodeBefore);
        found != kept.end() && found->first == node)
      entry = std::move(found->second);
    std::string why;
    const int index = static_cast<int>(instancePtrs_.size());
    int shares = kDerivesItself;
    if (!NodeInstance(node, geom, entry, index, earlier, shares, &why)) return fail(NodeName(node) + ": " + why);
    RenderInstance* inst = entry.inst.get();  // null: made below
    if (inst) SetUp(*inst, node, index);
    sharesWith.push_back(shares);
    numVerts += VertsAdded(entry.mesh.get());
    Mtl* m = node->GetMtl();
    if (!m) m = defaultMtl_;
    if (std::find(materials_.begin(), materials_.end(), m) == materials_.end()) materials_.push_back(m);
    instancePtrs_.push_back(inst);
    nodeMeshes_.emplace_back(node, std::move(entry));
  }
  std::vector<std::pair<INode*, NodeMesh>>().swap(kept);
  std::vector<INode*>().swap(nodes.geometry);  // (the entries have them now)
  std::erase_if(heldMeshes_, [](const auto& held) { return held.second.mesh.expired(); });

  for (INode* node : nodes.lights) {
    LightState ls;
    Interval lightValid = FOREVER;
    auto* light = dynamic_cast<LightObject*>(node->EvalWorldState(t).obj);
    if (!light) light = static_cast<LightObject*>(node->FindBaseObject());
    light->EvalLightState(t, lightValid, ls);
    if (!ls.on) continue;
    lights_.push_back(std::make_unique<RenderLight>(ls, node->GetNodeTM(t) * rgc.worldToCam, node, this));
  }

  // The ray scene holds the instances' camera-space triangles: it is built again only when one of them changes (a
  // new instance, or a kept one whose camera-space values are derived again).
  bool raysHold = rays_.Built() && instancePtrs_ == rayInstances_;  // (a new instance is null here)
  for (std::size_t i = 0; raysHold && i < instancePtrs_.size(); ++i)
    raysHold = !instancePtrs_[i]->ViewChanges(rgc.worldToCam);
  std::vector<Point3> verts;
  if (!raysHold) {
    if (aborted()) return fail("the render was aborted");
    verts.resize(numVerts + 1);  // one more: the ray tracer reads past the last vertex
    for (std::size_t i = 0, first = 0; i < instancePtrs_.size(); ++i) {
      const Mesh* mesh = nodeMeshes_[i].second.mesh.get();
      const std::size_t n = VertsAdded(mesh);
      if (n == 0) continue;
      Point3* to = verts.data() + first;
      first += n;
      const RenderInstance* inst = instancePtrs_[i];
      if (inst && !inst->ViewChanges(rgc.worldToCam) && inst->CamVerts().size() == n) {
        std::copy(inst->CamVerts().begin(), inst->CamVerts().end(), to);  // as the instance keeps them
        continue;
      }
      // As the instance's derivation will give them.
      const Matrix3 objToCam = (inst ? inst->objToWorld : nodeMeshes_[i].first->GetObjTMAfterWSM(t)) * rgc.worldToCam;
      const std::span<const Point3> objVerts = mesh->verts();
      for (std::size_t v = 0; v < n; ++v) to[v] = objToCam.PointTransform(objVerts[v]);
    }
    rayInstances_.clear();
    const auto meshOf = [&](std::size_t i) {
      const Mesh* mesh = nodeMeshes_[i].second.mesh.get();
      const std::size_t n = VertsAdded(mesh);
      return n > 0 ? RayMesh{mesh->faces(), n, nullptr} : RayMesh();
    };
    std::string why;
    if (aborted() || !rays_.Build(instancePtrs_.size(), meshOf, &why, setup.checkAbort, verts))
      return fail(aborted() ? "the render was aborted" : why);
  }

  // The new instances are made, and every instance derived, in the frame's order.
  // The first instance of each mesh this frame, whose camera-space normals a kept instance of the mesh may share.
  std::unordered_map<const Mesh*, const RenderInstance*> firstOfMesh;
  for (std::size_t i = 0, first = 0; i < instancePtrs_.size(); ++i) {
    if (aborted()) return fail("the render was aborted");
    auto& [node, entry] = nodeMeshes_[i];
    RenderInstance* inst = instancePtrs_[i];
    if (!inst) {
      entry.inst = std::make_shared<RenderInstance>();
      inst = instancePtrs_[i] = entry.inst.get();
      inst->mesh = entry.mesh.get();
      SetUp(*inst, node, static_cast<int>(i));
      const int shares = sharesWith[i];
      if (shares >= 0) {
        inst->UpdateSharing(rgc.worldToCam, *instancePtrs_[static_cast<std::size_t>(shares)]);
      } else if (shares <= -2) {
        inst->UpdateSharing(rgc.worldToCam, *earlier[static_cast<std::size_t>(-2 - shares)]);
      } else if (!inst->Update(rgc.worldToCam, setup.checkAbort)) {
        return fail("the render was aborted");
      }
    } else {
      const auto firstOf = firstOfMesh.find(inst->mesh);
      inst->UpdateView(rgc.worldToCam, firstOf != firstOfMesh.end() ? firstOf->second : nullptr);
    }
    firstOfMesh.try_emplace(inst->mesh, inst);
    // The instance reads its vertices where the ray scene does (they are there already: it derived the same).
    const std::size_t n = VertsAdded(inst->mesh);
    if (!raysHold && n > 0) {
      assert(inst->CamVerts().size() == n &&
             std::memcmp(inst->CamVerts().data(), verts.data() + first, n * sizeof(Point3)) == 0);
      inst->PlaceCamVerts(std::span<Point3>(verts).subspan(first, n));
    }
    first += n;
  }
  std::vector<int>().swap(sharesWith);
  std::vector<std::shared_ptr<RenderInstance>>().swap(earlier);
  for (auto& [key, held] : heldMeshes_) {
    if (held.pending < 0) continue;
    held.derivedBy = nodeMeshes_[static_cast<std::size_t>(held.pending)].second.inst;
    held.pending = -1;
  }
  std::sort(nodeMeshes_.begin(), nodeMeshes_.end(),
            [](const auto& a, const auto& b) { return std::less<const INode*>()(a.first, b.first); });
  rgc.SetRenderInstances(instancePtrs_);
  rgc.SetRenderElements(setup_.elements);
  if (raysHold) {
    rays_.SetFlags(instancePtrs_);
  } else {
    rays_.SetInstances(instancePtrs_);
    rayVerts_ = std::move(verts);
    rayInstances_ = instancePtrs_;
  }
  shadowView_ = std::make_unique<SampleView>(*this, cameraView_);
  return true;
}

void RenderFrame::UpdateMaterials() {
  for (Mtl* m : materials_) {
    Interval valid = FOREVER;
    m->Update(setup_.time, valid);
  }
  if (setup_.envMap) {
    Interval valid = FOREVER;
    setup_.envMap->Update(setup_.time, valid);
  }
  if (setup_.atmosphere) {
    Interval valid = FOREVER;
    setup_.atmosphere->Update(setup_.time, valid);
  }
  // Requirements answer from what Update prepared, so the sides are read now. They are kept per face of the ray
  // scene, which holds the instances' faces in order.
  std::vector<unsigned char> oneSided;
  if (!setup_.forceTwoSided) {
    // One question per material id of a material, not per face, nor per instance while instances in a row share
    // their material.
    std::unordered_map<MtlID, bool> sidesOfId;
    Mtl* asked = nullptr;
    for (std::size_t i = 0; i < instancePtrs_.size(); ++i) {
      const RenderInstance* inst = instancePtrs_[i];
      const std::size_t start = rays_.FaceStart(i);
      const std::size_t count = rays_.FaceStart(i + 1) - start;
      if (!inst->mesh || count == 0) continue;
      Mtl* mtl = inst->mtl ? inst->mtl : defaultMtl_;
      if (mtl != asked) {
        sidesOfId.clear();
        asked = mtl;
      }
      const std::span<const Face> faces = inst->mesh->faces();
      for (std::size_t f = 0; f < faces.size() && f < count; ++f) {
        auto [it, added] = sidesOfId.try_emplace(faces[f].matID, false);
        if (added) it->second = !(mtl->Requirements(static_cast<int>(faces[f].matID)) & MTLREQ_2SIDE);
        if (!it->second) continue;
        if (oneSided.empty()) oneSided.assign(rays_.FaceStart(instancePtrs_.size()), 0);
        oneSided[start + f] = 1;
      }
    }
  }
  rays_.SetOneSided(std::move(oneSided));
}
