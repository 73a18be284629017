// The node's geometry pipeline: base object, object-space stack, world-space stack, and the caches of both stages.

#include <algorithm>
#include <atomic>

#include "host/sdk/DerivedObject.h"
#include "host/sdk/INode.h"
#include "host/sdk/TriObject.h"

namespace {

// Frees an object the pipeline made once it is no longer the state's (objects that belong to someone else are
// locked and stay).
void Release(Object* obj, Object* keep) {
  if (obj && obj != keep && !obj->IsObjectLocked() && !obj->HasDependents()) obj->DeleteThis();
}

void Replace(ObjectState& os, Object* with) {
  Object* old = os.obj;
  os.obj = with;
  Release(old, with);
}

// Runs one modifier of a stack on os.
void ApplyModifier(TimeValue t, Modifier* mod, ModContext* mc, ObjectState& os, INode* node) {
  if (!mod || !mc || !os.obj || !mod->IsEnabled()) return;
  const Class_ID input = mod->InputType();
  if (!os.obj->IsSubClassOf(input)) {
    Object* converted = os.obj->CanConvertToType(input) ? os.obj->ConvertToType(t, input) : nullptr;
    if (!converted) return;
    Replace(os, converted);
  }
  const ChannelMask changes = mod->ChannelsChanged();
  if (os.obj->IsObjectLocked() && (changes & ~DISP_ATTRIB_CHANNEL)) {
    if (Object* copy = os.obj->CopyObject()) Replace(os, copy);
  }
  Object* before = os.obj;
  mod->ModifyObject(t, *mc, &os, node);
  if (os.obj != before) Release(before, os.obj);
  if (!os.obj) return;
  const Interval local = mod->LocalValidity(t);
  for (int chan = 0; chan < NUM_OBJ_CHANS; ++chan) {
    if (changes & (1u << chan)) os.obj->UpdateValidity(chan, local);
  }
}

// Moves a mesh object's vertices (and explicit normals) by tm; a mirroring tm turns its faces round, so that they
// still face out.
void MoveIntoWorld(Object* obj, const Matrix3& tm) {
  float det = 0.0f;
  const Matrix3 normalTm = NormalTransform(tm, &det);
  auto moveNormals = [&](NormalSpec* spec) {
    for (int i = 0; spec && i < spec->GetNumNormals(); ++i) {
      if (spec->GetNormalExplicit(i)) spec->SetNormal(i, normalTm.VectorTransform(spec->GetNormal(i)));
    }
  };
  if (auto* tri = dynamic_cast<TriObject*>(obj)) {
    Mesh& mesh = tri->GetMesh();
    for (int i = 0; i < mesh.getNumVerts(); ++i) mesh.setVert(i, tm.PointTransform(mesh.getVert(i)));
    moveNormals(mesh.GetSpecifiedNormals());
    if (det < 0.0f) mesh.FlipAllFaces();
  } else if (auto* poly = dynamic_cast<PolyObject*>(obj)) {
    MNMesh& mm = poly->GetMesh();
    for (int i = 0; i < mm.numv(); ++i) mm.V(i)->p = tm.PointTransform(mm.V(i)->p);
    moveNormals(mm.GetSpecifiedNormals());
    if (det < 0.0f) mm.FlipAllFaces();
  }
}

}  // namespace

std::uint64_t INode::NewPipelineVersion() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

Object* INode::GetObjectRef() { return dynamic_cast<Object*>(objectRef_); }

bool INode::SetObjectRef(Object* obj) { return ReplaceReference(kObjectRef, obj) == REF_SUCCEED; }

Object* INode::FindBaseObject() {
  Object* obj = GetObjectRef();
  // A stack's object may be another stack; the depth is bounded by the reference system's refusal of loops.
  while (auto* stack = dynamic_cast<IDerivedObject*>(obj)) obj = stack->GetObjRef();
  return obj;
}

IDerivedObject* INode::GetWSMDerivedObject() { return dynamic_cast<IDerivedObject*>(wsmRef_); }

Object* INode::GetObjOrWSMRef() {
  if (IDerivedObject* ws = GetWSMDerivedObject()) return ws;
  return GetObjectRef();
}

RefResult INode::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  if (message == REFMSG_CHANGE || message == REFMSG_TARGET_DELETED) {
    if (hTarget == objectRef_) ClearStage(osStage_);
    if (hTarget == objectRef_ || hTarget == wsmRef_) {
      ClearWorldStage();
      pipelineVersion_ = NewPipelineVersion();
    }
  }
  return REF_SUCCEED;
}

void INode::InvalidateTM() {
  ClearWorldStage();
  NotifyDependents(FOREVER, PART_TM, REFMSG_CHANGE);
  for (INode* child : children_) child->InvalidateTM();
}

void INode::ClearStage(Stage& stage) {
  Object* obj = stage.os.obj;
  bool owned;
  if (wsStage_ && &stage == wsStage_.get()) {
    owned = wsStage_->owned;
    *wsStage_ = WorldStage();
  } else {
    owned = osOwned_;
    stage = Stage();
    osOwned_ = false;
  }
  if (owned && obj) {
    obj->UnlockObject();
    Release(obj, nullptr);
  }
}

Matrix3 INode::GetObjTMAfterWSM(TimeValue t, Interval* valid) {
  IDerivedObject* ws = GetWSMDerivedObject();
  if (ws && ws->NumModifiers() > 0) {
    EvalWorldState(t);
    if (wsStage_ && wsStage_->inWorld) return Matrix3();
  }
  return GetObjectTM(t, valid);
}

const ObjectState& INode::EvalWorldState(TimeValue t, BOOL) {
  static const ObjectState kNone;
  if (evaluating_) return kNone;
  evaluating_ = true;
  if (!osStage_.valid.InInterval(t)) {
    ClearWorldStage();
    EvalObjectSpace(t);
  }
  IDerivedObject* ws = GetWSMDerivedObject();
  const bool hasWorldStage = ws && ws->NumModifiers() > 0;
  if (hasWorldStage) {
    Interval tmValid = FOREVER;
    const Matrix3 tm = GetObjectTM(t, &tmValid);
    if (!wsStage_ || !wsStage_->valid.InInterval(t) || !wsStage_->tm.Equals(tm, 0.0f)) EvalWorldSpace(t);
  }
  evaluating_ = false;
  return hasWorldStage ? wsStage_->os : osStage_.os;
}

void INode::EvalObjectSpace(TimeValue t) {
  ClearStage(osStage_);
  Object* base = FindBaseObject();
  if (!base) {
    osStage_.valid = Interval(t, t);
    return;
  }
  ObjectState os = base->Eval(t);
  if (!os.obj) os.obj = base;
  // The base object, and whatever its evaluation gives, belong to the base.
  base->LockObject();
  os.obj->LockObject();

  // Modifiers run from the bottom of the stack nearest the base up.
  for (IDerivedObject* s : NodeStacks(this)) {
    if (s->IsWorldSpace()) continue;
    for (int i = s->NumModifiers() - 1; i >= 0; --i) ApplyModifier(t, s->GetModifier(i), s->GetModContext(i), os, this);
  }
  osStage_.os = os;
  osOwned_ = os.obj && !os.obj->IsObjectLocked();
  osStage_.valid = os.obj ? os.obj->ObjectValidity(t) : Interval(t, t);
  if (!osStage_.valid.InInterval(t)) osStage_.valid = Interval(t, t);
  // Later stages must copy it before changing it.
  if (os.obj) os.obj->LockObject();
}

void INode::EvalWorldSpace(TimeValue t) {
  if (wsStage_)
    ClearStage(*wsStage_);
  else
    wsStage_ = std::make_unique<WorldStage>();
  IDerivedObject* ws = GetWSMDerivedObject();
  Interval tmValid = FOREVER;
  const Matrix3 tm = GetObjectTM(t, &tmValid);
  wsStage_->tm = tm;
  ObjectState os = osStage_.os;
  Object* start = os.obj;
  if (start) {
    // Geometry goes into world space as a mesh object of the stage's own; other objects pass as they are.
    Object* moved = nullptr;
    if (dynamic_cast<TriObject*>(start) || dynamic_cast<PolyObject*>(start)) {
      moved = start->CopyObject();
    } else if (start->CanConvertToType(triObjectClassID)) {
      moved = start->ConvertToType(t, triObjectClassID);
      if (moved == start) moved = nullptr;
    }
    if (moved) {
      MoveIntoWorld(moved, tm);
      os.obj = moved;
      wsStage_->inWorld = true;
    }
  }
  for (int i = ws->NumModifiers() - 1; i >= 0; --i) ApplyModifier(t, ws->GetModifier(i), ws->GetModContext(i), os, this);
  wsStage_->os = os;
  wsStage_->owned = os.obj && !os.obj->IsObjectLocked();
  wsStage_->valid = osStage_.valid & tmValid;
  if (os.obj) wsStage_->valid &= os.obj->ObjectValidity(t);
  if (!wsStage_->valid.InInterval(t)) wsStage_->valid = Interval(t, t);
  if (os.obj && wsStage_->owned) os.obj->LockObject();
}
