#pragma once
// INode: a node of the scene graph. The stand-in host extends it with transforms, objects and materials; here it
// is what parameter blocks and the core interface need — a named reference target in a tree. A node owns its
// children: deleting a node deletes its subtree.

#include <vector>

#include "host/sdk/Reference.h"

class INode : public ReferenceTarget {
 public:
  INode() = default;
  ~INode() override;

  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override;

  virtual const char* GetName();
  virtual void SetName(const char* name);

  INode* GetParentNode() { return parent_; }
  int NumberOfChildren() const { return static_cast<int>(children_.size()); }
  INode* GetChildNode(int i);  // null outside 0..NumberOfChildren()-1
  // Makes child the last child of this node, taking it from its former parent. Refused (false) for null, for
  // this node itself and for one of its ancestors.
  bool AttachChild(INode* child);
  // Takes child out of this node's children (it then belongs to the caller); false when it is not a child.
  bool DetachChild(INode* child);
  bool IsRootNode() { return parent_ == nullptr; }

 private:
  CStr name_;
  INode* parent_ = nullptr;
  std::vector<INode*> children_;
};

constexpr Class_ID NODE_CLASS_ID(0x00000001, 0x00000000);
