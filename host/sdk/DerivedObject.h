#pragma once
// IDerivedObject: a node's modifier stack. It holds the object it starts from (reference 0) and its modifiers
// (references 1..n); modifier index 0 is the top of the stack, the one applied last. Each modifier has its mod
// context here, so a modifier instanced on several nodes has one context per node.
//
// A node holds an object-space stack in place of its object (reference 0 is then the base object, or another
// stack) and may hold a world-space stack, whose reference 0 stays empty: its input is the node's object-space
// result, moved into world space.
//
// Adding and deleting modifiers tells the stack's dependents (REFMSG_CHANGE and REFMSG_SUBANIM_STRUCTURE_CHANGED),
// and while the hold is open records an undo step that puts the stack back exactly: the same modifier at the same
// index with the same mod context.

#include <memory>
#include <vector>

#include "host/sdk/Object.h"

constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x0002;
constexpr SClass_ID WSM_DERIVOB_CLASS_ID = 0x0003;
constexpr Class_ID derivObjClassID(0x4B480100, 0x20);
constexpr Class_ID WSMDerivObjClassID(0x4B480100, 0x21);

class IDerivedObject : public Object {
 public:
  explicit IDerivedObject(bool worldSpace = false);
  ~IDerivedObject() override;

  SClass_ID SuperClassID() override { return worldSpace_ ? WSM_DERIVOB_CLASS_ID : GEN_DERIVOB_CLASS_ID; }
  Class_ID ClassID() override { return worldSpace_ ? WSMDerivObjClassID : derivObjClassID; }
  void GetClassName(CStr& s) override;
  bool IsWorldSpace() const { return worldSpace_; }

  Object* GetObjRef();
  bool ReferenceObject(Object* obj);

  int NumModifiers() const { return static_cast<int>(mods_.size()); }
  Modifier* GetModifier(int i) const;        // null outside 0..NumModifiers()-1
  ModContext* GetModContext(int i) const;    // null outside
  int FindModifier(Modifier* mod) const;     // its index, -1 when not here
  // Puts mod at index `before` (clamped to 0..NumModifiers(); 0 is the top) with mc (taken over; null: a new
  // context). Refused (false, mc deleted) for null or a modifier that would make a reference loop.
  bool AddModifier(Modifier* mod, ModContext* mc = nullptr, int before = 0);
  // Takes the modifier at index i out of the stack; false for an index outside.
  bool DeleteModifier(int i);

  int NumRefs() override { return 1 + NumModifiers(); }
  RefTargetHandle GetReference(int i) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // Used by the stack's undo records: insert or take out without recording or checking.
  void InsertEntry(int at, Modifier* mod, ModContext* mc);
  ModContext* RemoveEntry(int at);

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  void TellChanged();

  bool worldSpace_;
  ReferenceTarget* objRef_ = nullptr;
  std::vector<ReferenceTarget*> mods_;
  std::vector<std::unique_ptr<ModContext>> contexts_;
};

class INode;

// The stacks of a node in the order they apply: its object-space stacks from the one nearest the base object up,
// then its world-space stack.
std::vector<IDerivedObject*> NodeStacks(INode* node);

IDerivedObject* CreateDerivedObject(Object* obj = nullptr);
IDerivedObject* CreateWSDerivedObject();
