#pragma once
// IParamBlock2: the values of one parameter block, described by a ParamBlockDesc2.
//
// Values are read and written by (parameter id, time, table index). A read narrows the caller's validity interval
// to the span over which the value stays as read: a constant leaves it alone; a keyed value (floats, colours and
// points carry linear keys) gives the span up to the first key before it, from the last key after it, the span
// between two equal neighbouring keys, and the instant itself between two keys that differ.
//
// A write records an undo step while the hold is open and tells the owner at once (REFMSG_CHANGE, with
// LastNotifyParamID set to the parameter); a change of a table's length is also sent as
// REFMSG_SUBANIM_STRUCTURE_CHANGED. Writes do not clamp to the parameter's range. A parameter's accessor hears a
// plain value before it is stored (PBAccessor). An entry of a table that loses its target to a deletion becomes
// empty and is reported as REFMSG_TAB_ELEMENT_EMPTIED; the table keeps its length.
//
// Node, material, map and reference-target parameters are references: of the block itself, or — for parameters
// flagged P_OWNERS_REF — of the owner, at the parameter's reference number plus the table index. A deleted target
// reads as none. A parameter flagged P_NO_REF is read and written through its accessor alone (none without one).
//
// Every call checks its id, table index and value type, and answers FALSE / 0 / null when they do not fit.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/sdk/Color.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/sdk/Point.h"
#include "host/sdk/Reference.h"

class INode;
class Mtl;
class Texmap;
class IParamMap2;

using MapID = int;

class IParamBlock2 : public ReferenceTarget {
 public:
  // Made by CreateParameterBlock2 (and Clone) alone: a block keeps its parameters' slots right after itself, in
  // the same allocation, as many as its descriptor has parameters.
  IParamBlock2(const IParamBlock2&) = delete;
  IParamBlock2& operator=(const IParamBlock2&) = delete;
  ~IParamBlock2() override;
  static void operator delete(void* p) { ::operator delete(p); }

  ParamBlockDesc2* GetDesc() { return desc_; }
  void ReleaseDesc() {}  // descriptors are static: nothing to release
  BlockID ID() const { return desc_->ID; }
  int NumParams() const { return desc_->Count(); }
  ParamID IndextoID(int i) const { return desc_->IndextoID(i); }
  int IDtoIndex(ParamID id) const { return desc_->IDtoIndex(id); }
  int GetParameterType(ParamID id) const;  // -1 for an unknown id

  // The maker the block belongs to: the one it was made for, else the first maker that references it.
  ReferenceMaker* GetOwner();
  void SetOwner(ReferenceMaker* owner) { owner_ = owner ? owner->GetHandle() : 0; }

  BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, const char*& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, INode*& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Mtl*& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& ivalid, int tabIndex = 0);

  BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const char* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, INode* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, Mtl* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex = 0);

  // Shorthands that ignore validity; a failed read gives the zero value.
  float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
  int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
  const char* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);
  INode* GetINode(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Mtl* GetMtl(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
  ReferenceTarget* GetReferenceTarget(ParamID id, TimeValue t = 0, int tabIndex = 0);

  // Keys of float, colour and point parameters. SetKey sets (or adds) the key at t; SetValue does the same while
  // the host animates (Animating()), and otherwise moves every key of a keyed value by the change at t.
  BOOL SetKey(ParamID id, TimeValue t, float v, int tabIndex = 0);
  BOOL SetKey(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
  BOOL SetKey(ParamID id, TimeValue t, const Color& v, int tabIndex = 0) { return SetKey(id, t, Point3(v.r, v.g, v.b), tabIndex); }
  int NumKeys(ParamID id, int tabIndex = 0) const;
  TimeValue GetKeyTime(ParamID id, int key, int tabIndex = 0) const;  // 0 outside the keys
  BOOL IsAnimated(ParamID id, int tabIndex = 0) const { return NumKeys(id, tabIndex) > 0; }

  // Tables. Count of a parameter that is not a table is 0. New entries are zero (none for references).
  int Count(ParamID id) const;
  BOOL SetCount(ParamID id, int n);
  // Inserts num entries at `at` (0 <= at <= Count); values may be null for zero entries. Returns the new count,
  // or -1 when refused.
  int Insert(ParamID id, int at, int num, const float* values);
  int Insert(ParamID id, int at, int num, const int* values);
  int Insert(ParamID id, int at, int num, const Point3* values);
  int Insert(ParamID id, int at, int num, ReferenceTarget* const* values);
  int Append(ParamID id, int num, const float* values) { return Insert(id, Count(id), num, values); }
  int Append(ParamID id, int num, const int* values) { return Insert(id, Count(id), num, values); }
  int Append(ParamID id, int num, const Point3* values) { return Insert(id, Count(id), num, values); }
  int Append(ParamID id, int num, ReferenceTarget* const* values) { return Insert(id, Count(id), num, values); }
  // Deletes up to num entries from `at`; returns the new count, or -1 when refused.
  int Delete(ParamID id, int at, int num);

  // Every parameter back to its descriptor default (tables to their initial length, keys dropped, the block's
  // own references cleared). Not recorded for undo.
  void ResetAll(BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);

  // Filling a block nobody can see yet (its owner just made, linked to nothing): between BeginQuiet and the matching
  // EndQuiet (they nest) changes are not told one at a time. The last EndQuiet tells the dependents once, when
  // anything changed: REFMSG_CHANGE with LastNotifyParamID and LastNotifyTabIndex -1 (every parameter), then
  // REFMSG_SUBANIM_STRUCTURE_CHANGED when a table's length changed; open rollouts show every value again. Undo
  // recording is not affected.
  void BeginQuiet() { ++quiet_; }
  void EndQuiet();

  ParamID LastNotifyParamID() const { return lastNotifyId_; }
  int LastNotifyTabIndex() const { return lastNotifyTab_; }

  // Parameter maps (rollouts) showing this block, by map id.
  IParamMap2* GetMap(MapID mapId = 0) const;
  void SetMap(IParamMap2* map, MapID mapId = 0);

  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override;
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  // A copy with the same values and keys; its references are the remap's clones of this block's, except nodes,
  // which are named, not copied (the copy names the node's own copy only when the remap holds one).
  RefTargetHandle Clone(RemapDir& remap) override;
  // A target of one of the block's own tables is being deleted: each entry holding it becomes empty (recorded while
  // the hold is open) and the owner hears REFMSG_TAB_ELEMENT_EMPTIED for it, with LastNotifyParamID and
  // LastNotifyTabIndex naming the entry. The target of a single reference being deleted reaches the owner as
  // REFMSG_CHANGE of its parameter; a target that changes (REFMSG_CHANGE) passes on with LastNotifyParamID and
  // LastNotifyTabIndex naming the parameter that holds it.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;

  // Values, keys and table lengths; references are saved by the scene as the block's references. Load skips
  // parameters the descriptor no longer has or whose type changed, clamps values to their range, and fails on a
  // short or corrupt chunk.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // One stored value of an entry and its keys; used by undo records and the scene file.
  struct Entry {
    PB2Value v;
    ReferenceTarget* ref = nullptr;
    std::vector<std::pair<TimeValue, PB2Value>> keys;
  };
  // Direct access for the scene file and undo records: no checks beyond the index, no notification. The entry is
  // the block's own (see Slot), ready to be changed.
  Entry* EntryAt(ParamID id, int tabIndex);
  void NotifyParamChanged(ParamID id, int tabIndex, bool structure);
  // Tells dependents and open rollouts of a change (id -1: of any parameter).
  void TellChange(ParamID id, int tabIndex, bool structure);

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class TableRestore;

  struct Slot {
    std::vector<Entry> entries;  // one entry for a plain parameter, one per element for a table
    int ownerCount = 0;          // table length of a P_OWNERS_REF table: its entries live with the owner
  };
  // A parameter's storage is shared, read-only, by every block that holds the same: a new block starts with the
  // descriptor's defaults, which all blocks of the descriptor share, and a clone shares its original's. A block
  // takes a copy of its own the first time it changes the parameter (OwnSlot). Most parameters of most blocks
  // never change, so a block costs little more than its table of pointers.
  using SharedSlot = std::shared_ptr<Slot>;
  // The room a block is made with for its slots.
  struct SlotRoom {
    std::size_t count;
  };
  friend IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
  IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
  static IParamBlock2* Make(ParamBlockDesc2* desc, ReferenceMaker* owner);
  static constexpr std::size_t SlotsAt() {
    return (sizeof(IParamBlock2) + alignof(SharedSlot) - 1) / alignof(SharedSlot) * alignof(SharedSlot);
  }
  static void* operator new(std::size_t size, SlotRoom room) {
    return ::operator new(std::max(size, SlotsAt()) + room.count * sizeof(SharedSlot));
  }
  static void operator delete(void* p, SlotRoom) { ::operator delete(p); }
  // The storage of the descriptor's current default of d, shared; made again when the default has changed.
  static SharedSlot DefaultSlot(const ParamDef& d);
  // The storage of a plain value equal to v that was written last to parameter d (of any block), to share; null
  // when there is none. RememberWritten makes slot the one to share next.
  static SharedSlot LastWrittenSlot(const ParamDef& d, const PB2Value& v);
  static void RememberWritten(const ParamDef& d, const SharedSlot& slot);

  const ParamDef* Def(ParamID id) const { return desc_->GetParamDef(id); }
  const Slot* SlotOf(ParamID id) const;
  // The parameter's storage, for a change: copied first while another block shares it. Any earlier pointer into
  // the slot is stale afterwards.
  Slot* OwnSlot(ParamID id);
  Slot& OwnSlotAt(size_t index);
  const Entry* ReadEntry(ParamID id, int tabIndex) const;
  bool OwnsRefs(const ParamDef& d) const { return IsRefType(d.type) && !(d.flags & (P_OWNERS_REF | P_NO_REF)); }
  int RefIndexOf(ParamID id, int tabIndex);  // the block's own reference index of an entry, or -1
  // The first entry of the block's own references that holds target; false when none does.
  bool FindRefEntry(ReferenceTarget* target, ParamID& id, int& tabIndex) const;
  PB2Value ValueAt(const Entry& e, int type, TimeValue t, Interval& ivalid) const;
  BOOL GetPlain(ParamID id, TimeValue t, PB2Value& v, Interval& ivalid, int tabIndex, bool (*kind)(int));
  BOOL SetPlain(ParamID id, TimeValue t, const PB2Value& v, int tabIndex, bool (*kind)(int), bool asKey);
  BOOL GetRef(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& valid, int tabIndex, SClass_ID sclass);
  BOOL SetRef(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex, SClass_ID sclass);
  int InsertEntries(ParamID id, int at, int num, const PB2Value* values, ReferenceTarget* const* refs,
                    bool (*kind)(int));

  ParamBlockDesc2* desc_;
  AnimHandle owner_;  // by handle: a block shared with another maker may outlive its owner
  SharedSlot* slots_;  // by descriptor index, numSlots_ of them after the block itself; never null
  std::uint32_t numSlots_ = 0;
  int lastNotifyTab_ = -1;
  int quiet_ = 0;                // BeginQuiet nesting
  ParamID lastNotifyId_ = -1;
  bool quietChanged_ = false;    // a change was held back while quiet
  bool quietStructure_ = false;  // ... and a table's length changed
  // The rollouts that show the block (made by the first: most blocks are never shown).
  std::unique_ptr<std::vector<std::pair<MapID, IParamMap2*>>> maps_;
};

// A new block of the descriptor for owner, with every parameter at its default.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
