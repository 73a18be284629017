#include "host/sdk/INode.h"

#include <algorithm>
#include <cstdint>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Mtl.h"

namespace {

// The node's own chunk: G-buffer id (uint32), then a flags word (bit 0 group head, bit 1 group member).
constexpr USHORT kNodeInfoChunk = 0x0100;
constexpr std::uint32_t kGroupHeadBit = 1;
constexpr std::uint32_t kGroupMemberBit = 2;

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

SClass_ID INode::SuperClassID() { return BASENODE_CLASS_ID; }
Class_ID INode::ClassID() { return NODE_CLASS_ID; }
void INode::GetClassName(CStr& s) { s = "Node"; }
const char* INode::GetName() { return name_; }
void INode::SetName(const char* name) { name_ = name; }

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

bool INode::SetMtl(Mtl* m) { return ReplaceReference(kMtlRef, m) == REF_SUCCEED; }

int INode::NumRefs() { return 1; }
RefTargetHandle INode::GetReference(int i) { return i == kMtlRef ? mtlRef_ : nullptr; }
void INode::SetReference(int i, RefTargetHandle target) {
  if (i == kMtlRef) mtlRef_ = target;
}

IOResult INode::Save(ISave* isave) {
  isave->BeginChunk(kNodeInfoChunk);
  std::uint32_t flags = (groupHead_ ? kGroupHeadBit : 0) | (groupMember_ ? kGroupMemberBit : 0);
  IOResult r = WriteValue(isave, static_cast<std::uint32_t>(gbufID_));
  if (r == IO_OK) r = WriteValue(isave, flags);
  isave->EndChunk();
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
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}
