#include "host/sdk/INode.h"

#include <algorithm>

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
