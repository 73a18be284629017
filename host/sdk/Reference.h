#pragma once
// The host's reference system. A ReferenceMaker holds numbered references to ReferenceTargets; each target keeps
// the list of makers that depend on it (one entry per reference) and is told of their changes, and tells them of
// its own with NotifyDependents. A target that has been referenced is deleted when its last reference goes;
// a target that was never referenced belongs to whoever created it.
//
// References are only changed through ReplaceReference (or DeleteReference / DeleteAllRefs), which keeps both
// sides' bookkeeping and records an undo step while the hold is open. SetReference is the derived class's hook to
// store the pointer, nothing more.

#include <cstdint>
#include <vector>

#include "host/sdk/Animatable.h"
#include "host/sdk/IOResult.h"
#include "host/sdk/Interval.h"
#include "host/sdk/PtrList.h"

class ReferenceTarget;
class RemapDir;
class NotifiedPairs;
class ISave;
class ILoad;

using RefTargetHandle = ReferenceTarget*;
using RefMakerHandle = class ReferenceMaker*;
using RefMessage = unsigned int;
using PartID = DWORD;

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3, REF_INVALID = 4 };

// Reference messages, by the numbers the host sends.
constexpr RefMessage REFMSG_TARGET_DELETED = 0x20;
constexpr RefMessage REFMSG_CHANGE = 0x50;
constexpr RefMessage REFMSG_BEGIN_EDIT = 0x90;
constexpr RefMessage REFMSG_END_EDIT = 0xA0;
constexpr RefMessage REFMSG_DISPLAY_MATERIAL_CHANGE = 0xF1;
constexpr RefMessage REFMSG_MOD_DISPLAY_ON = 0xF2;
constexpr RefMessage REFMSG_MOD_DISPLAY_OFF = 0xF3;
// The sender's name changed (a material or map renamed); editors that show the name retitle themselves.
constexpr RefMessage REFMSG_NAME_CHANGED = 247;
constexpr RefMessage REFMSG_SUBANIM_STRUCTURE_CHANGED = 0x102;
// Sent by a parameter block to its owner: an entry of one of its tables became empty because the target it held was
// deleted (LastNotifyParamID and LastNotifyTabIndex name the entry). The owner decides whether empty entries stay.
constexpr RefMessage REFMSG_TAB_ELEMENT_EMPTIED = 0x232;

// Parts of an object a change concerns.
constexpr PartID PART_NONE = 0;
constexpr PartID PART_TM = 0x1000;  // the node transform
constexpr PartID PART_ALL = 0x800037FF;

// Super class filter of NotifyDependents meaning "every dependent".
constexpr SClass_ID NOTIFY_ALL = 0xFFFFFFF0;

class ReferenceMaker : public Animatable {
 public:
  ReferenceMaker() = default;
  ~ReferenceMaker() override;  // releases every reference this maker still holds

  virtual int NumRefs();
  virtual RefTargetHandle GetReference(int i);

  // Makes reference `which` point at newTarget (null clears it). Fails for an index outside 0..NumRefs()-1 and for
  // a target that would make a reference loop (one that depends on this maker, or the maker itself). With delOld,
  // the old target is deleted if that was its last reference.
  RefResult ReplaceReference(int which, RefTargetHandle newTarget, BOOL delOld = TRUE);
  RefResult DeleteReference(int which) { return ReplaceReference(which, nullptr); }
  RefResult DeleteAllRefs();

  // A target this maker references changed (or is being deleted). Answering REF_STOP keeps the message from
  // travelling on to this maker's own dependents.
  virtual RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                     RefMessage message, BOOL propagate);

  virtual IOResult Save(ISave* isave);
  virtual IOResult Load(ILoad* iload);

  virtual BOOL IsRefTarget();

 protected:
  // Stores the pointer of reference i. Called only by the reference system.
  virtual void SetReference(int i, RefTargetHandle target);

 private:
  friend class ReferenceTarget;
  PtrList<ReferenceTarget*> held_;  // one entry per reference held, as the targets' dependents lists count them
};

class ReferenceTarget : public ReferenceMaker {
 public:
  ReferenceTarget() = default;
  ~ReferenceTarget() override;  // clears the references dependents still hold to this target

  BOOL IsRefTarget() override;

  // Sends the message to each maker that depends on this target, once per maker even when it holds several
  // references here. A dependent that answers anything but REF_STOP passes the message on to its own dependents
  // when propagate is set; each maker hears a broadcast at most once from each sender. sclass limits the
  // receivers to one super class (NOTIFY_ALL: every dependent). Safe against dependents that drop their
  // references, or this target's last reference, while they are told.
  RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                             SClass_ID sclass = NOTIFY_ALL, BOOL propagate = TRUE);

  // Cloning: Clone makes a copy whose references are the remap directory's clones of this object's references;
  // BaseClone records the pair in the directory. The default Clone gives null (the class cannot be copied).
  virtual RefTargetHandle Clone(RemapDir& remap);
  virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);

  // A maker let go of one of its references to this target: RefDeleted for a change made now,
  // RefDeletedUndoRedo for one made by undoing or redoing a step. Nothing by default.
  virtual void RefDeleted();
  virtual void RefDeletedUndoRedo();

  int NumDependents() const { return static_cast<int>(dependents_.size()); }
  ReferenceMaker* GetDependent(int i) const;  // null outside 0..NumDependents()-1
  bool HasDependents() const { return !dependents_.empty(); }
  bool DependsOn(const ReferenceMaker* maker) const;  // maker holds a reference to this target

  // Deletes this target now: its dependents hear REFMSG_TARGET_DELETED and then lose their references to it,
  // and its own references are released. While the target is locked (a broadcast of its own is running, an undo
  // record holds it) the memory is freed when the last lock goes.
  RefResult DeleteMe();

  // Keeps the target alive while it has no dependents (undo records, a broadcast in progress). Unlocking the last
  // lock of a target whose references are all gone deletes it, unless mayDelete is false (its owner kept it).
  void LockAutoDelete() { ++autoDeleteLocks_; }
  void UnlockAutoDelete(bool mayDelete = true);

 protected:
  // True while something other than references keeps the target (a scene node its parent): losing its last
  // reference then does not delete it.
  virtual bool OwnedOutsideReferences() { return false; }
  // For the destructor of a target deleted directly while still referenced: its makers drop their references now,
  // while the whole object still exists (the base destructor would do it only after the derived parts are gone).
  void ReleaseDependents();

 private:
  friend class ReferenceMaker;
  void MaybeAutoDelete();
  void RemoveDependent(ReferenceMaker* maker);
  bool ReachesMaker(const ReferenceMaker* maker) const;
  RefResult Notify(const Interval& changeInt, PartID partID, RefMessage message, SClass_ID sclass, BOOL propagate,
                   NotifiedPairs& told);
  void DependentsChanged() { ++dependentsVersion_; }

  PtrList<ReferenceMaker*> dependents_;
  // Counts the changes of dependents_, so that a broadcast knows when the list it copied is still the list.
  std::uint64_t dependentsVersion_ = 0;
  int autoDeleteLocks_ = 0;
  bool everReferenced_ = false;
  bool deleting_ = false;
  bool deletePending_ = false;
};

// A remap directory maps originals to their copies during one clone operation, so that an object reachable along
// several references is cloned once and the copies share it as the originals did.
class RemapDir {
 public:
  virtual ~RemapDir();
  virtual RefTargetHandle FindMapping(RefTargetHandle from) = 0;
  virtual void AddEntry(RefTargetHandle from, RefTargetHandle to) = 0;
  // The copy of target in this directory, cloning it on first request; null for null or an uncloneable target.
  virtual RefTargetHandle CloneRef(RefTargetHandle target);
  virtual void DeleteThis() = 0;
};

class DefaultRemapDir : public RemapDir {
 public:
  ~DefaultRemapDir() override;
  RefTargetHandle FindMapping(RefTargetHandle from) override;
  void AddEntry(RefTargetHandle from, RefTargetHandle to) override;
  void DeleteThis() override;

 private:
  std::vector<std::pair<RefTargetHandle, RefTargetHandle>> map_;
};

// A new heap directory; free it with DeleteThis.
RemapDir& NewRemapDir();

// Clones target and everything it references through a fresh directory.
RefTargetHandle CloneRefHierarchy(RefTargetHandle target);
