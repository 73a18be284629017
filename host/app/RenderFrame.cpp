#include "host/app/RenderFrame.h"

#include <algorithm>
#include <cmath>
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
}

bool RenderFrame::NodeInstance(INode* node, GeomObject* geom, NodeMesh& entry, std::string* error) {
  const TimeValue t = setup_.time;
  IDerivedObject* ws = node->GetWSMDerivedObject();
  const bool inWorld = ws && ws->NumModifiers() > 0;
  const Matrix3 objectTM = inWorld ? node->GetObjectTM(t) : Matrix3();
  if (entry.mesh && entry.version == node->PipelineVersion() && entry.valid.InInterval(t) &&
      entry.inWorld == inWorld && (!inWorld || entry.objectTM.Equals(objectTM, 0.0f)))
    return true;
  // The old mesh goes before the new one is made, so that a frame never holds both.
  entry = NodeMesh();
  auto mesh = std::make_unique<Mesh>();
  Interval valid = FOREVER;
  if (!geom->EvalMesh(t, *mesh, valid, error)) return false;
  if (!mesh->Validate(error)) return false;
  entry.mesh = std::move(mesh);
  entry.inst = std::make_unique<RenderInstance>();
  entry.inst->mesh = entry.mesh.get();
  entry.version = node->PipelineVersion();
  entry.valid = valid.InInterval(t) ? valid : Interval(t, t);
  entry.inWorld = inWorld;
  entry.objectTM = objectTM;
  ++meshesEvaluated_;
  return true;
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
  std::unordered_map<INode*, NodeMesh> kept;
  kept.swap(nodeMeshes_);
  bool raysHold = true;  // every instance is as the ray scene has it
  auto aborted = [&] { return setup.checkAbort && setup.checkAbort(); };
  for (INode* node : nodes.geometry) {
    if (aborted()) return fail("the render was aborted");
    auto* geom = dynamic_cast<GeomObject*>(node->EvalWorldState(t).obj);
    if (!geom) continue;  // its modifiers left nothing to render
    NodeMesh entry;
    if (auto found = kept.find(node); found != kept.end()) {
      entry = std::move(found->second);
      kept.erase(found);
    }
    std::string why;
    const int evaluated = meshesEvaluated_;
    if (!NodeInstance(node, geom, entry, &why)) return fail(NodeName(node) + ": " + why);
    RenderInstance* inst = entry.inst.get();
    inst->objToWorld = node->GetObjTMAfterWSM(t);
    inst->node = node;
    inst->mtl = node->GetMtl();
    inst->nodeID = static_cast<int>(instancePtrs_.size());
    inst->flags &= RenderInstance::kNegParity;  // derived by UpdateView; the others are this frame's to set
    inst->SetFlag(RenderInstance::kHidden, !node->GetPrimaryVisibility());
    if (meshesEvaluated_ != evaluated) {
      if (!inst->Update(rgc.worldToCam, setup.checkAbort)) return fail("the render was aborted");
      raysHold = false;
    } else if (inst->UpdateView(rgc.worldToCam)) {
      raysHold = false;
    }
    Mtl* m = inst->mtl ? inst->mtl : defaultMtl_;
    if (std::find(materials_.begin(), materials_.end(), m) == materials_.end()) materials_.push_back(m);
    instancePtrs_.push_back(inst);
    nodeMeshes_.emplace(node, std::move(entry));
  }
  kept.clear();
  rgc.SetRenderInstances(instancePtrs_);
  rgc.SetRenderElements(setup_.elements);

  for (INode* node : nodes.lights) {
    LightState ls;
    Interval lightValid = FOREVER;
    auto* light = dynamic_cast<LightObject*>(node->EvalWorldState(t).obj);
    if (!light) light = static_cast<LightObject*>(node->FindBaseObject());
    light->EvalLightState(t, lightValid, ls);
    if (!ls.on) continue;
    lights_.push_back(std::make_unique<RenderLight>(ls, node->GetNodeTM(t) * rgc.worldToCam, node, this));
  }

  // The ray scene holds the instances' camera-space triangles: it is built again only when one of them changed.
  if (raysHold && rays_.Built() && instancePtrs_ == rayInstances_) {
    rays_.SetFlags(instancePtrs_);
  } else {
    rayInstances_.clear();
    std::string why;
    if (aborted() || !rays_.Build(instancePtrs_, &why, setup.checkAbort))
      return fail(aborted() ? "the render was aborted" : why);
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
  // Requirements answer from what Update prepared, so the sides are read now.
  std::vector<std::vector<unsigned char>> oneSided(instancePtrs_.size());
  if (!setup_.forceTwoSided) {
    for (std::size_t i = 0; i < instancePtrs_.size(); ++i) {
      const RenderInstance* inst = instancePtrs_[i];
      if (!inst->mesh) continue;
      Mtl* mtl = inst->mtl ? inst->mtl : defaultMtl_;
      std::unordered_map<MtlID, bool> sidesOfId;  // one question per material id, not per face
      const std::span<const Face> faces = inst->mesh->faces();
      std::vector<unsigned char> sides(faces.size(), 0);
      bool any = false;
      for (std::size_t f = 0; f < faces.size(); ++f) {
        auto [it, added] = sidesOfId.try_emplace(faces[f].matID, false);
        if (added) it->second = !(mtl->Requirements(static_cast<int>(faces[f].matID)) & MTLREQ_2SIDE);
        sides[f] = it->second ? 1 : 0;
        any = any || it->second;
      }
      if (any) oneSided[i] = std::move(sides);
    }
  }
  rays_.SetOneSided(std::move(oneSided));
}
