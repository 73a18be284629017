#include "host/sdk/INode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Object.h"

namespace {

// The node's own chunk: G-buffer id (uint32), then a flags word (bit 0 group head, bit 1 group member, and the
// switches below, each set when the switch is off).
constexpr USHORT kNodeInfoChunk = 0x0100;
constexpr std::uint32_t kGroupHeadBit = 1;
constexpr std::uint32_t kGroupMemberBit = 2;
// Set when off, so that nodes saved before the flags existed load as rendered and taking the atmosphere.
constexpr std::uint32_t kNotRenderableBit = 4;
constexpr std::uint32_t kNoAtmosBit = 8;
constexpr std::uint32_t kNoPrimaryVisBit = 16;
constexpr std::uint32_t kNoSecondaryVisBit = 32;

// The transform: position, rotation and scale tracks, each its constant value, a key count and the keys
// (time, x, y, z).
constexpr USHORT kNodeTransformChunk = 0x0110;
constexpr std::uint32_t kMaxTrackKeys = 1u << 20;
// The target track of a node that has one; absent for the others.
constexpr USHORT kNodeTargetChunk = 0x0120;

IOResult WritePoint(ISave* isave, const Point3& p) {
  IOResult r = WriteValue(isave, p.x);
  if (r == IO_OK) r = WriteValue(isave, p.y);
  if (r == IO_OK) r = WriteValue(isave, p.z);
  return r;
}

IOResult ReadPoint(ILoad* iload, Point3& p) {
  if (ReadValue(iload, &p.x) != IO_OK || ReadValue(iload, &p.y) != IO_OK || ReadValue(iload, &p.z) != IO_OK)
    return IO_ERROR;
  return IO_OK;
}

IOResult WriteTrack(ISave* isave, const LinearTrack<Point3>& track) {
  Interval ignored = FOREVER;
  IOResult r = WritePoint(isave, track.NumKeys() ? Point3() : track.Eval(0, ignored));
  if (r == IO_OK) r = WriteValue(isave, static_cast<std::uint32_t>(track.NumKeys()));
  for (const auto& k : track.Keys()) {
    if (r == IO_OK) r = WriteValue(isave, static_cast<std::int32_t>(k.first));
    if (r == IO_OK) r = WritePoint(isave, k.second);
  }
  return r;
}

IOResult ReadTrack(ILoad* iload, LinearTrack<Point3>& track) {
  Point3 value;
  std::uint32_t count = 0;
  if (ReadPoint(iload, value) != IO_OK || ReadValue(iload, &count) != IO_OK || count > kMaxTrackKeys) return IO_ERROR;
  LinearTrack<Point3> read(value);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t t = 0;
    Point3 v;
    if (ReadValue(iload, &t) != IO_OK || ReadPoint(iload, v) != IO_OK) return IO_ERROR;
    read.SetKey(t, v);
  }
  track = read;
  return IO_OK;
}

// The axes of a node at `from` looking at `to`, as rows; false (the axes untouched) when the two points coincide.
bool LookAtAxes(const Point3& from, const Point3& to, Point3& x, Point3& y, Point3& z) {
  Point3 back = from - to;  // the node looks down -z
  const float len = std::sqrt(LengthSquared(back));
  if (!(len > 1e-6f) || !std::isfinite(len)) return false;
  z = back * (1.0f / len);
  x = CrossProd(Point3(0.0f, 0.0f, 1.0f), z);
  if (LengthSquared(x) < 1e-12f) x = CrossProd(Point3(0.0f, 1.0f, 0.0f), z);  // looking straight up or down
  x = x * (1.0f / std::sqrt(LengthSquared(x)));
  y = CrossProd(z, x);
  return true;
}

}  // namespace

INode::~INode() {
  if (parent_) parent_->DetachChild(this);
  std::vector<INode*> children;
  children.swap(children_);
  for (INode* c : children) {
    c->parent_ = nullptr;
    c->DeleteMe();
  }
}

SClass_ID INode::SuperClassID() {
  return BASENODE_CLASS_ID;
}
Class_ID INode::ClassID() {
  return NODE_CLASS_ID;
}
void INode::GetClassName(CStr& s) {
  s = "Node";
}
const char* INode::GetName() {
  return name_;
}
void INode::SetName(const char* name) {
  name_ = name;
}

INode* INode::GetChildNode(int i) {
  return i >= 0 && i < NumberOfChildren() ? children_[static_cast<size_t>(i)] : nullptr;
}

bool INode::AttachChild(INode* child) {
  if (!child) return false;
  for (INode* n = this; n; n = n->parent_) {
    if (n == child) return false;
  }
  if (child->parent_) child->parent_->DetachChild(child);
  child->parent_ = this;
  children_.push_back(child);
  return true;
}

bool INode::DetachChild(INode* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  children_.erase(it);
  child->parent_ = nullptr;
  return true;
}

Mtl* INode::GetMtl() {
  if (!mtlRef_ || mtlRef_->SuperClassID() != MATERIAL_CLASS_ID) return nullptr;
  return dynamic_cast<Mtl*>(mtlRef_);
}

bool INode::SetMtl(Mtl* m) {
  return ReplaceReference(kMtlRef, m) == REF_SUCCEED;
}

Object* INode::GetObjectRef() {
  return dynamic_cast<Object*>(objectRef_);
}
bool INode::SetObjectRef(Object* obj) {
  return ReplaceReference(kObjectRef, obj) == REF_SUCCEED;
}

Matrix3 INode::ComposeLocal(TimeValue t, Interval& valid) {
  const Point3 scale = scale_.Eval(t, valid);
  const Point3 rotation = rotation_.Eval(t, valid);
  const Point3 position = position_.Eval(t, valid);
  Matrix3 tm;
  tm.Scale(scale);
  tm.RotateX(rotation.x);
  tm.RotateY(rotation.y);
  tm.RotateZ(rotation.z);
  tm.Translate(position);
  return tm;
}

Matrix3 INode::AimedTM(TimeValue t, const Matrix3& parentTM, Interval& valid) {
  const Point3 scale = scale_.Eval(t, valid);
  const Point3 at = parentTM.PointTransform(position_.Eval(t, valid));
  Point3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
  LookAtAxes(at, target_.Eval(t, valid), x, y, z);
  return Matrix3(x * scale.x, y * scale.y, z * scale.z, at);
}

bool INode::CanAim(TimeValue t) {
  if (!hasTarget_) return true;
  Interval ignored = FOREVER;
  const Point3 at = GetNodeTM(t).GetTrans();
  Point3 x, y, z;
  return LookAtAxes(at, target_.Eval(t, ignored), x, y, z);
}

Matrix3 INode::GetLocalTM(TimeValue t, Interval* valid) {
  Interval iv = FOREVER;
  Matrix3 tm = ComposeLocal(t, iv);
  if (hasTarget_) {
    const Matrix3 parentTM = parent_ ? parent_->GetNodeTM(t, &iv) : Matrix3();
    tm = AimedTM(t, parentTM, iv) * Inverse(parentTM);
  }
  if (valid) *valid &= iv;
  return tm;
}

Matrix3 INode::GetNodeTM(TimeValue t, Interval* valid) {
  Interval iv = FOREVER;
  // Up the tree as long as no node aims; a node with a target needs its parent's world transform first, so a
  // chain that holds one is composed from the root down.
  bool aims = false;
  for (INode* n = this; n && !aims; n = n->parent_) aims = n->hasTarget_;
  Matrix3 tm;
  if (!aims) {
    tm = ComposeLocal(t, iv);
    for (INode* p = parent_; p; p = p->parent_) tm = tm * p->ComposeLocal(t, iv);
  } else {
    std::vector<INode*> chain;
    for (INode* n = this; n; n = n->parent_) chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      INode* n = *it;
      tm = n->hasTarget_ ? n->AimedTM(t, tm, iv) : n->ComposeLocal(t, iv) * tm;
    }
  }
  if (valid) *valid &= iv;
  return tm;
}

int INode::NumRefs() {
  return 2;
}
RefTargetHandle INode::GetReference(int i) {
  switch (i) {
    case kMtlRef:
      return mtlRef_;
    case kObjectRef:
      return objectRef_;
    default:
      return nullptr;
  }
}
void INode::SetReference(int i, RefTargetHandle target) {
  if (i == kMtlRef) mtlRef_ = target;
  if (i == kObjectRef) objectRef_ = target;
}

IOResult INode::Save(ISave* isave) {
  isave->BeginChunk(kNodeInfoChunk);
  std::uint32_t flags = (groupHead_ ? kGroupHeadBit : 0) | (groupMember_ ? kGroupMemberBit : 0) |
                        (renderable_ ? 0 : kNotRenderableBit) | (wantsAtmos_ ? 0 : kNoAtmosBit) |
                        (primaryVis_ ? 0 : kNoPrimaryVisBit) | (secondaryVis_ ? 0 : kNoSecondaryVisBit);
  IOResult r = WriteValue(isave, static_cast<std::uint32_t>(gbufID_));
  if (r == IO_OK) r = WriteValue(isave, flags);
  isave->EndChunk();
  if (r != IO_OK) return r;
  isave->BeginChunk(kNodeTransformChunk);
  for (LinearTrack<Point3>* track : {&position_, &rotation_, &scale_})
    if (r == IO_OK) r = WriteTrack(isave, *track);
  isave->EndChunk();
  if (r == IO_OK && hasTarget_) {
    isave->BeginChunk(kNodeTargetChunk);
    r = WriteTrack(isave, target_);
    isave->EndChunk();
  }
  return r;
}

IOResult INode::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kNodeInfoChunk) {
      std::uint32_t id = 0, flags = 0;
      if (ReadValue(iload, &id) != IO_OK || ReadValue(iload, &flags) != IO_OK) return IO_ERROR;
      gbufID_ = id;
      groupHead_ = (flags & kGroupHeadBit) != 0;
      groupMember_ = (flags & kGroupMemberBit) != 0;
      renderable_ = (flags & kNotRenderableBit) == 0;
      wantsAtmos_ = (flags & kNoAtmosBit) == 0;
      primaryVis_ = (flags & kNoPrimaryVisBit) == 0;
      secondaryVis_ = (flags & kNoSecondaryVisBit) == 0;
    } else if (iload->CurChunkID() == kNodeTransformChunk) {
      for (LinearTrack<Point3>* track : {&position_, &rotation_, &scale_})
        if (ReadTrack(iload, *track) != IO_OK) return IO_ERROR;
    } else if (iload->CurChunkID() == kNodeTargetChunk) {
      if (ReadTrack(iload, target_) != IO_OK) return IO_ERROR;
      hasTarget_ = true;
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}
