#include "host/sdk/INode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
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
// The wire colour (uint32, 0x00BBGGRR) of a node whose colour is not the default; absent for the others, so that
// files of nodes with the default colour stay as they were.
constexpr USHORT kNodeWireColorChunk = 0x0130;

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

// A track read that holds no keys and, bit for bit (a zero's sign included), the value of a node's default track.
bool Unset(const LinearTrack<Point3>& read, const LinearTrack<Point3>& none) {
  Interval ignored = FOREVER;
  const Point3 a = read.Eval(0, ignored), b = none.Eval(0, ignored);
  return read.NumKeys() == 0 && std::memcmp(&a, &b, sizeof(Point3)) == 0;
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
  ClearWorldStage();
  ClearStage(osStage_);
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

bool INode::AttachChild(INode* child, int at) {
  if (!child) return false;
  for (INode* n = this; n; n = n->parent_) {
    if (n == child) return false;
  }
  if (child->parent_) child->parent_->DetachChild(child);
  child->parent_ = this;
  const bool append = at < 0 || at >= NumberOfChildren();
  children_.insert(append ? children_.end() : children_.begin() + at, child);
  return true;
}

namespace {

int ChildIndex(INode* parent, INode* child) {
  for (int i = 0; parent && i < parent->NumberOfChildren(); ++i) {
    if (parent->GetChildNode(i) == child) return i;
  }
  return -1;
}

// Undo record of one move of a node in the tree (a null parent: out of the tree). It keeps the node alive while it
// is out of the tree, and frees it when the record goes with the node still out: the deletion then stands.
class NodeParentRestore : public RestoreObj {
 public:
  NodeParentRestore(INode* node, INode* before, int beforeIndex, INode* after, int afterIndex)
      : node_(node->GetHandle()),
        before_(before ? before->GetHandle() : 0),
        beforeIndex_(beforeIndex),
        after_(after ? after->GetHandle() : 0),
        afterIndex_(afterIndex) {
    node->LockAutoDelete();
  }
  ~NodeParentRestore() override {
    INode* node = Node(node_);
    if (!node) return;
    node->UnlockAutoDelete(false);
    node = Node(node_);  // a deletion pending on the lock has run
    if (node && !node->GetParentNode()) node->DeleteMe();
  }
  void Restore(int) override { Move(before_, beforeIndex_); }
  void Redo() override { Move(after_, afterIndex_); }
  CStr Description() override { return CStr("Node move"); }

 private:
  static INode* Node(AnimHandle h) { return h ? static_cast<INode*>(Animatable::GetAnimByHandle(h)) : nullptr; }
  void Move(AnimHandle parent, int index) {
    INode* node = Node(node_);
    if (!node) return;
    if (INode* p = Node(parent)) {
      p->AttachChild(node, index);
    } else if (INode* old = node->GetParentNode()) {
      old->DetachChild(node);
    }
  }

  AnimHandle node_;
  AnimHandle before_;
  int beforeIndex_;
  AnimHandle after_;
  int afterIndex_;
};

}  // namespace

void INode::Delete() {
  INode* parent = parent_;
  if (!parent) return;
  const bool recorded = theHold.Holding() && !theHold.RestoreOrRedoing();
  const int index = ChildIndex(parent, this);

  // The children take the node's place among its parent's children, in their order.
  std::vector<INode*> children = children_;
  for (size_t k = 0; k < children.size(); ++k) {
    INode* c = children[k];
    const int from = ChildIndex(this, c);
    const int to = index + static_cast<int>(k) + 1;
    if (recorded) theHold.Put(new NodeParentRestore(c, this, from, parent, to));
    parent->AttachChild(c, to);
  }

  if (!recorded) {
    parent->DetachChild(this);
    DeleteMe();
    return;
  }

  // Dependents react first (a block empties its table entry and tells its owner), then every reference still
  // held goes, each recorded, and the node leaves the tree last: undo runs backwards, so the node is back in the
  // tree before its references are.
  LockAutoDelete();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_TARGET_DELETED, NOTIFY_ALL, FALSE);
  while (HasDependents()) {
    ReferenceMaker* d = GetDependent(0);
    bool dropped = false;
    for (int i = 0; i < d->NumRefs(); ++i) {
      if (d->GetReference(i) == this && d->ReplaceReference(i, nullptr) == REF_SUCCEED) dropped = true;
    }
    if (!dropped) break;  // a maker whose slots do not show the reference: the record below still frees the node
  }
  theHold.Put(new NodeParentRestore(this, parent, index, nullptr, -1));
  parent->DetachChild(this);
  UnlockAutoDelete(false);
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


const INode::MoreTracks& INode::Tracks() const {
  static const MoreTracks kNone;
  return tracks_ ? *tracks_ : kNone;
}

INode::MoreTracks& INode::OwnTracks() {
  if (!tracks_) tracks_ = std::make_unique<MoreTracks>();
  return *tracks_;
}

Matrix3 INode::ComposeLocal(TimeValue t, Interval& valid) {
  const Point3 scale = Tracks().scale.Eval(t, valid);
  const Point3 rotation = Tracks().rotation.Eval(t, valid);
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
  const Point3 scale = Tracks().scale.Eval(t, valid);
  const Point3 at = parentTM.PointTransform(position_.Eval(t, valid));
  Point3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
  LookAtAxes(at, Tracks().target.Eval(t, valid), x, y, z);
  return Matrix3(x * scale.x, y * scale.y, z * scale.z, at);
}

bool INode::CanAim(TimeValue t) {
  if (!hasTarget_) return true;
  Interval ignored = FOREVER;
  const Point3 at = GetNodeTM(t).GetTrans();
  Point3 x, y, z;
  return LookAtAxes(at, Tracks().target.Eval(t, ignored), x, y, z);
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
  return 3;
}
RefTargetHandle INode::GetReference(int i) {
  switch (i) {
    case kMtlRef:
      return mtlRef_;
    case kObjectRef:
      return objectRef_;
    case kWSMRef:
      return wsmRef_;
    default:
      return nullptr;
  }
}
void INode::SetReference(int i, RefTargetHandle target) {
  if (i == kMtlRef) mtlRef_ = target;
  if (i == kObjectRef || i == kWSMRef) {
    (i == kObjectRef ? objectRef_ : wsmRef_) = target;
    // A cached state may hold the old object: it goes before anything reads it.
    ClearWorldStage();
    ClearStage(osStage_);
    pipelineVersion_ = NewPipelineVersion();
  }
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
  for (const LinearTrack<Point3>* track : {&std::as_const(position_), &Tracks().rotation, &Tracks().scale})
    if (r == IO_OK) r = WriteTrack(isave, *track);
  isave->EndChunk();
  if (r == IO_OK && hasTarget_) {
    isave->BeginChunk(kNodeTargetChunk);
    r = WriteTrack(isave, Tracks().target);
    isave->EndChunk();
  }
  if (r == IO_OK && wireColor_ != kDefaultWireColor) {
    isave->BeginChunk(kNodeWireColorChunk);
    r = WriteValue(isave, static_cast<std::uint32_t>(wireColor_));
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
      // A rotation and scale as they read without tracks of their own make none.
      LinearTrack<Point3> rotation, scale;
      if (ReadTrack(iload, position_) != IO_OK || ReadTrack(iload, rotation) != IO_OK ||
          ReadTrack(iload, scale) != IO_OK)
        return IO_ERROR;
      if (tracks_ || !Unset(rotation, Tracks().rotation) || !Unset(scale, Tracks().scale)) {
        OwnTracks().rotation = std::move(rotation);
        OwnTracks().scale = std::move(scale);
      }
    } else if (iload->CurChunkID() == kNodeTargetChunk) {
      if (ReadTrack(iload, OwnTracks().target) != IO_OK) return IO_ERROR;
      hasTarget_ = true;
    } else if (iload->CurChunkID() == kNodeWireColorChunk) {
      std::uint32_t rgb = 0;
      if (ReadValue(iload, &rgb) != IO_OK) return IO_ERROR;
      SetWireColor(rgb);
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}
