#pragma once
// ListHolder: the host's container of an ordered list of reference targets, for plug-ins that keep lists of
// scene objects (nodes, materials, maps) without a parameter block. Plug-ins create it through the core
// interface's CreateInstance(REF_TARGET_CLASS_ID, LIST_HOLDER_CLASS_ID); the scene file saves it with its items.
//
// Items are held two ways:
// - scene nodes by handle, as weak references (WeakRefMaker): a node belongs to the scene, and a node's material
//   is a reference of the node, so a list inside a material that named the very node the material is assigned to
//   would otherwise be a reference loop, which the host refuses. A deleted node reads as an empty entry.
// - every other target by reference: the list keeps it alive, and a target that would make a reference loop (one
//   that depends on the list) is refused. A deleted target reads as an empty entry.
// Entry i is reference i (null for a node entry) and weak reference i (null for any other entry).
//
// Every edit is one undo record while the hold is open, and tells the list's dependents REFMSG_CHANGE. Changes
// of the items themselves are not changes of the list and go no further than the list.

#include <vector>

#include "host/sdk/Reference.h"
#include "host/sdk/WeakRefMaker.h"

constexpr Class_ID LIST_HOLDER_CLASS_ID(0x28de7aca, 0x78236a6f);

class ListHolder : public ReferenceTarget, public WeakRefMaker {
 public:
  // The most entries a list may have; a saved list claiming more is damaged.
  static constexpr int kMaxItems = 1 << 20;

  ListHolder();
  ~ListHolder() override;

  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override;

  virtual int Count();
  // The item of entry i; null for an empty entry and for i outside 0..Count()-1.
  virtual ReferenceTarget* GetItem(int i);
  // Adds item (null adds an empty entry) at the end, or before entry `at` (0 <= at <= Count()). Gives the new
  // entry's index, or -1 when refused: `at` outside the list, the list full, or a target that would make a
  // reference loop or is being deleted. A refused call changes nothing.
  virtual int Append(ReferenceTarget* item);
  virtual int Insert(int at, ReferenceTarget* item);
  // Removes entry i; false (nothing changed) for i outside the list. A target whose last reference was this entry
  // is deleted, once no undo step needs it any more.
  virtual bool Delete(int i);
  // The index of the first entry holding item; -1 when no entry does (and for null).
  virtual int FindItem(ReferenceTarget* item);

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // The copy lists the same items (nodes and targets are not cloned).
  RefTargetHandle Clone(RemapDir& remap) override;
  // The entry count; the items are the references and weak references the scene file saves.
  IOResult Save(ISave* isave) override;
  // Drops the entries and makes Count() empty entries for the scene file to fill.
  IOResult Load(ILoad* iload) override;

  int NumWeakRefs() override;
  ReferenceTarget* GetWeakRef(int i) override;
  // Only scene nodes are held weakly: any other target is ignored.
  void SetWeakRef(int i, ReferenceTarget* target) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class ListItemRestore;

  struct Item {
    ReferenceTarget* ref = nullptr;  // a target held by reference
    AnimHandle node = 0;             // a node held by handle
  };

  static bool IsNode(ReferenceTarget* t);
  // The edits themselves, without undo records or messages.
  bool InsertEntry(int at, ReferenceTarget* item);
  void RemoveEntry(int at);

  std::vector<Item> items_;
};
