/*
 * Keeps the values of the parameters a descriptor defines, one slot per definition, in an array of
 * shared slot pointers placed after the object itself. Slots start as shares of a per-definition
 * default cache and may also share the storage another block last wrote on this thread; a block
 * copies a slot before changing it (OwnSlotAt). Every setter funnels into SetPlain, SetRef or the
 * table edits. These put EntryRestore or TableRestore records on theHold when holding, then notify
 * dependents and open maps; between BeginQuiet and EndQuiet that notice is deferred and merged
 * into one. References are numbered across the reference-owning parameters in descriptor order.
 * Save writes one chunk per non-transient parameter, and Load reads those chunks back into a fresh
 * block.
 */
#include "host/sdk/IParamBlock2.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "host/sdk/Animate.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/FileNameFolder.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Texmap.h"

namespace {

constexpr Class_ID kParamBlock2ClassID(0x00000082, 0x00000000);

// Kind filter that accepts every type, so SetCount can grow a table of any type.
bool AnyRefTarget(int) { return true; }

// Undo records keep a handle rather than a pointer; Apply in each record returns without effect
// when this lookup yields null.
IParamBlock2* BlockByHandle(AnimHandle h) { return static_cast<IParamBlock2*>(Animatable::GetAnimByHandle(h)); }

// Only f and p are interpolated; every other field comes from a. Example: a.f = 2, b.f = 6, u =
// 0.25 gives 3.
PB2Value Lerp(const PB2Value& a, const PB2Value& b, float u) {
  PB2Value r = a;
  r.f = a.f + (b.f - a.f) * u;
  r.p = a.p + (b.p - a.p) * u;
  return r;
}

// Compares with ==, so 0 and -0 count as equal here, unlike SameDefault. ValueAt uses this to find
// a span with a constant value.
bool SameValue(const PB2Value& a, const PB2Value& b) { return a.f == b.f && a.p == b.p; }

}  // namespace

// Undo record of one value (with its keys).
class EntryRestore : public RestoreObj {
 public:
  // Holds whole entries, keys included. Apply writes back only v and keys, never ref, and always
  // notifies with structure false.
  EntryRestore(IParamBlock2* block, ParamID id, int tabIndex, IParamBlock2::Entry before, IParamBlock2::Entry after)
      : block_(block->GetHandle()), id_(id), tab_(tabIndex), before_(std::move(before)), after_(std::move(after)) {}
  void Restore(int) override { Apply(before_); }
  void Redo() override { Apply(after_); }
  CStr Description() override { return CStr("Parameter change"); }

 private:
  // The entry is found again by id and table index through EntryAt, which copies a shared slot
  // first. Restoring therefore never changes another block that shares the storage. An index that
  // no longer exists leaves the record without effect.
  void Apply(const IParamBlock2::Entry& e) {
    IParamBlock2* b = BlockByHandle(block_);
    if (!b) return;
    IParamBlock2::Entry* target = b->EntryAt(id_, tab_);
    if (!target) return;
    target->v = e.v;
    target->keys = e.keys;
    b->NotifyParamChanged(id_, tab_, false);
  }

  AnimHandle block_;
  ParamID id_;
  int tab_;
  IParamBlock2::Entry before_;
  IParamBlock2::Entry after_;
};

// Undo record of a table insertion (or, inverted, a deletion). Entries go back without their references: those
// are restored by the reference records put around this one.
class TableRestore : public RestoreObj {
 public:
  TableRestore(IParamBlock2* block, ParamID id, int at, std::vector<IParamBlock2::Entry> entries, bool inserted)
      : block_(block->GetHandle()), id_(id), at_(at), entries_(std::move(entries)), inserted_(inserted) {
    for (auto& e : entries_) e.ref = nullptr;
  }
  void Restore(int) override { Apply(!inserted_); }
  void Redo() override { Apply(inserted_); }
  CStr Description() override { return CStr("Table change"); }

 private:
  // Restoring an insertion deletes and redoing it inserts; a deletion record is the reverse. For
  // owner-referenced tables only ownerCount moves, and it is held at zero or above. If the table
  // no longer fits, nothing changes: at_ = 2 and n = 3 on a table of 4 entries gives 5 > 4, and
  // the record returns without erasing.
  void Apply(bool insert) {
    IParamBlock2* b = BlockByHandle(block_);
    if (!b) return;
    const ParamDef* d = b->Def(id_);
    IParamBlock2::Slot* s = d ? b->OwnSlot(id_) : nullptr;
    if (!s) return;
    int n = static_cast<int>(entries_.size());
    if (d->flags & P_OWNERS_REF) {
      s->ownerCount = std::max(0, s->ownerCount + (insert ? n : -n));
    } else if (insert) {
      if (at_ > static_cast<int>(s->entries.size())) return;
      s->entries.insert(s->entries.begin() + at_, entries_.begin(), entries_.end());
    } else {
      if (at_ + n > static_cast<int>(s->entries.size())) return;
      s->entries.erase(s->entries.begin() + at_, s->entries.begin() + at_ + n);
    }
    b->NotifyParamChanged(id_, -1, true);
  }

  AnimHandle block_;
  ParamID id_;
  int at_;
  std::vector<IParamBlock2::Entry> entries_;
  bool inserted_;
};

// Returns null for a null descriptor instead of building a block.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
  return desc ? IParamBlock2::Make(desc, owner) : nullptr;
}

// desc->Count(), passed as SlotRoom, is the number of slots the constructor builds in place at
// SlotsAt() past the object.
IParamBlock2* IParamBlock2::Make(ParamBlockDesc2* desc, ReferenceMaker* owner) {
  return new (SlotRoom{static_cast<std::size_t>(desc->Count())}) IParamBlock2(desc, owner);
}

// owner_ stores the owner's handle, 0 for none. Each slot starts as a share of the cached default
// for its definition.
IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner)
    : desc_(desc),
      owner_(owner ? owner->GetHandle() : 0),
      slots_(reinterpret_cast<SharedSlot*>(reinterpret_cast<char*>(this) + SlotsAt())) {
  // Each slot is counted as it is made, so that the destructor ends exactly those made should one fail.
  for (int i = 0; i < desc_->Count(); ++i, ++numSlots_) new (&slots_[i]) SharedSlot(DefaultSlot(*desc_->GetParamDefByIndex(i)));
}

// Ends only the numSlots_ slots the constructor finished.
IParamBlock2::~IParamBlock2() {
  for (std::uint32_t i = 0; i < numSlots_; ++i) slots_[i].~SharedSlot();
}

SClass_ID IParamBlock2::SuperClassID() { return PARAMETER_BLOCK2_CLASS_ID; }
Class_ID IParamBlock2::ClassID() { return kParamBlock2ClassID; }
void IParamBlock2::GetClassName(CStr& s) { s = "ParamBlock2"; }

// Unknown ids give -1.
int IParamBlock2::GetParameterType(ParamID id) const {
  const ParamDef* d = Def(id);
  return d ? d->type : -1;
}

// The stored handle comes first. With no handle (as in a Clone) or a lookup that yields null,
// dependent 0 is taken as the owner.
ReferenceMaker* IParamBlock2::GetOwner() {
  if (owner_) {
    if (auto* owner = static_cast<ReferenceMaker*>(Animatable::GetAnimByHandle(owner_))) return owner;
  }
  return GetDependent(0);
}

namespace {

// Compares the bits, so -0 differs from 0 and NaNs compare by their bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Bit for bit: -0 and 0, or two NaNs of different bits, are different values.
bool SameDefault(const PB2Value& a, const PB2Value& b) {
  return SameBits(a.f, b.f) && a.i == b.i && SameBits(a.p.x, b.p.x) && SameBits(a.p.y, b.p.y) &&
         SameBits(a.p.z, b.p.z) && a.s == b.s && a.r == b.r;
}

// What a parameter's default storage was made from: made again when any of it differs (stored defaults replace a
// descriptor's defaults at run time, and a descriptor of a test may reuse another's address).
struct DefaultKey {
  int type = 0;
  DWORD flags = 0;
  int tabSize = 0;
  PB2Value def;
};

}  // namespace

// The cache has one entry per definition address, reused while type, flags, tabSize and the
// bitwise default all match. Otherwise a new slot is built. A non-table parameter gets one entry,
// or none if owner-referenced. An owner-referenced table gets only ownerCount = tabSize. Any other
// table gets tabSize copies of the default, with a negative size treated as 0; for example,
// tabSize 3 gives three entries holding d.def.
IParamBlock2::SharedSlot IParamBlock2::DefaultSlot(const ParamDef& d) {
  struct Cached {
    DefaultKey key;
    SharedSlot slot;
  };
  // Never destroyed: blocks may outlive static destruction, and each holds its own share anyway.
  static auto* lock = new std::mutex;
  static auto* cache = new std::unordered_map<const ParamDef*, Cached>;
  std::lock_guard<std::mutex> guard(*lock);
  // The first call for a definition creates an empty record whose null slot fails the test below,
  // so the slot is built.
  Cached& c = (*cache)[&d];
  if (c.slot && c.key.type == d.type && c.key.flags == d.flags && c.key.tabSize == d.tabSize &&
      SameDefault(c.key.def, d.def))
    return c.slot;
  auto s = std::make_shared<Slot>();
  Entry e;
  e.v = d.def;
  if (!IsTabType(d.type)) {
    if (!(d.flags & P_OWNERS_REF)) s->entries.push_back(e);
  } else if (d.flags & P_OWNERS_REF) {
    s->ownerCount = d.tabSize;
  } else {
    s->entries.assign(static_cast<size_t>(std::max(d.tabSize, 0)), e);
  }
  c.key = DefaultKey{d.type, d.flags, d.tabSize, d.def};
  c.slot = std::move(s);
  return c.slot;
}

namespace {

// The storage each parameter was last given a plain value in, on this thread, by any block: a scene file that sets
// the same sizes on thousands of objects then holds one copy of each value, not one per object. Every parameter
// written keeps its own entry, by the address of its definition, so that parameters of one class never put each
// other out (with a small table indexed by address, which parameters collided depended on where the heap happened
// to place their definitions, and a collision cost every object a copy). Another thread's writes keep their own.
using LastWrittenTable = std::unordered_map<const ParamDef*, std::shared_ptr<const void>>;

LastWrittenTable& LastWrittenOnThisThread() {
  thread_local LastWrittenTable table;
  return table;
}

}  // namespace

// Returns the stored slot only while it still holds one plain entry with no keys, no reference and
// no owner count, bitwise equal to v. Otherwise it returns null, and the caller writes into its
// own storage.
IParamBlock2::SharedSlot IParamBlock2::LastWrittenSlot(const ParamDef& d, const PB2Value& v) {
  const LastWrittenTable& table = LastWrittenOnThisThread();
  const auto last = table.find(&d);
  if (last == table.end() || !last->second) return nullptr;
  // The table stores type-erased const pointers; the slot is cast back to a mutable Slot. This
  // block changes it only after OwnSlotAt has copied it.
  auto slot = std::static_pointer_cast<Slot>(std::const_pointer_cast<void>(last->second));
  // Compared whole: the slot may be left from a descriptor that had this address before.
  if (slot->ownerCount != 0 || slot->entries.size() != 1) return nullptr;
  const Entry& e = slot->entries.front();
  if (e.ref || !e.keys.empty() || !SameDefault(e.v, v)) return nullptr;
  return slot;
}

// Replaces any earlier slot for this definition. The table's share raises the slot's use count, so
// the writing block's next change copies first.
void IParamBlock2::RememberWritten(const ParamDef& d, const SharedSlot& slot) { LastWrittenOnThisThread()[&d] = slot; }

// Null for an id the descriptor does not know, or an index beyond the slots built.
const IParamBlock2::Slot* IParamBlock2::SlotOf(ParamID id) const {
  int i = desc_->IDtoIndex(id);
  return i >= 0 && i < static_cast<int>(numSlots_) ? slots_[static_cast<size_t>(i)].get() : nullptr;
}

// Must be taken before any entry is written. The returned slot may be a new copy, so pointers got
// earlier from slots_[index] still point at the shared original.
IParamBlock2::Slot& IParamBlock2::OwnSlotAt(size_t index) {
  SharedSlot& s = slots_[index];
  // The defaults' cache holds a share of every default slot, so a slot used by this block alone is its own copy.
  if (s.use_count() != 1) s = std::make_shared<Slot>(*s);
  return *s;
}

IParamBlock2::Slot* IParamBlock2::OwnSlot(ParamID id) {
  int i = desc_->IDtoIndex(id);
  return i >= 0 && i < static_cast<int>(numSlots_) ? &OwnSlotAt(static_cast<size_t>(i)) : nullptr;
}

// Read path: never copies a slot, and returns null for a bad id or an index outside the entries.
const IParamBlock2::Entry* IParamBlock2::ReadEntry(ParamID id, int tabIndex) const {
  const Slot* s = SlotOf(id);
  if (!s || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size())) return nullptr;
  return &s->entries[static_cast<size_t>(tabIndex)];
}

// Checks readability first so an out-of-range index does not cause a needless copy; only then is
// the slot made the block's own.
IParamBlock2::Entry* IParamBlock2::EntryAt(ParamID id, int tabIndex) {
  if (!ReadEntry(id, tabIndex)) return nullptr;
  return &OwnSlot(id)->entries[static_cast<size_t>(tabIndex)];
}

// While quiet, only flags are set, and lastNotifyId_/lastNotifyTab_ keep the values of the last
// change actually told.
void IParamBlock2::NotifyParamChanged(ParamID id, int tabIndex, bool structure) {
  if (quiet_ > 0) {
    quietChanged_ = true;
    quietStructure_ = quietStructure_ || structure;
    return;
  }
  lastNotifyId_ = id;
  lastNotifyTab_ = tabIndex;
  TellChange(id, tabIndex, structure);
}

void IParamBlock2::TellChange(ParamID id, int tabIndex, bool structure) {
  // REFMSG_CHANGE always goes out; a structure change adds REFMSG_SUBANIM_STRUCTURE_CHANGED after
  // it.
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  if (structure) NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  // Open rollouts show the new value (all of them for id -1); a map may go while another one updates, so each is
  // looked up again.
  std::vector<MapID> ids;
  if (maps_)
    for (const auto& entry : *maps_) ids.push_back(entry.first);
  for (MapID mapId : ids) {
    if (IParamMap2* map = GetMap(mapId)) {
      if (structure) {
        map->SetParamBlock(this);  // the table's entries and their controls are bound again
      } else if (id < 0) {
        map->Invalidate();
      } else {
        map->Invalidate(id, tabIndex);
      }
    }
  }
}

// Only the outermost EndQuiet tells, and an EndQuiet with no quiet open does nothing. Example: two
// nested quiets with one structure change inside send a single TellChange(-1, -1, true) on the
// second EndQuiet, so every map invalidates wholly.
void IParamBlock2::EndQuiet() {
  if (quiet_ == 0 || --quiet_ > 0 || !quietChanged_) return;
  const bool structure = quietStructure_;
  quietChanged_ = quietStructure_ = false;
  lastNotifyId_ = -1;
  lastNotifyTab_ = -1;
  TellChange(-1, -1, structure);
}

// ---- values ----

PB2Value IParamBlock2::ValueAt(const Entry& e, int type, TimeValue t, Interval& ivalid) const {
  // Without keys, or for a type that cannot be keyed, the stored value holds at every time and
  // ivalid is left unchanged.
  if (e.keys.empty() || !IsKeyableType(type)) return e.v;
  const auto& k = e.keys;
  // Before the first key and after the last, that key's value holds, valid out to the matching
  // infinity.
  if (t <= k.front().first) {
    ivalid &= Interval(TIME_NegInfinity, k.front().first);
    return k.front().second;
  }
  if (t >= k.back().first) {
    ivalid &= Interval(k.back().first, TIME_PosInfinity);
    return k.back().second;
  }
  size_t i = 1;
  while (k[i].first <= t) ++i;  // k[i-1].first <= t < k[i].first
  const auto& a = k[i - 1];
  const auto& b = k[i];
  if (SameValue(a.second, b.second)) {
    ivalid &= Interval(a.first, b.first);
    return a.second;
  }
  // Between unequal keys the value is valid only at t. Example: keys f = 0 at 0 and f = 10 at 100,
  // t = 25 gives u = 0.25 and f = 2.5, with ivalid narrowed to [25,25].
  ivalid &= Interval(t, t);
  float u = static_cast<float>(static_cast<double>(t - a.first) / static_cast<double>(b.first - a.first));
  return Lerp(a.second, b.second, u);
}

// kind rejects parameters of another type. ivalid is only narrowed, through ValueAt, and only when
// the read succeeds.
BOOL IParamBlock2::GetPlain(ParamID id, TimeValue t, PB2Value& v, Interval& ivalid, int tabIndex,
                            bool (*kind)(int)) {
  const ParamDef* d = Def(id);
  if (!d || !kind(d->type)) return FALSE;
  const Entry* e = ReadEntry(id, tabIndex);
  if (!e) return FALSE;
  v = ValueAt(*e, d->type, t, ivalid);
  return TRUE;
}

BOOL IParamBlock2::SetPlain(ParamID id, TimeValue t, const PB2Value& given, int tabIndex, bool (*kind)(int),
                            bool asKey) {
  const ParamDef* d = Def(id);
  if (!d || !kind(d->type)) return FALSE;
  // The entry must exist before the accessor runs, so a bad index fails without calling it.
  if (!ReadEntry(id, tabIndex)) return FALSE;
  bool keyable = IsKeyableType(d->type);
  if (asKey && !keyable) return FALSE;
  PB2Value v = given;
  // The accessor may act on the value (even change the block), so the entry is looked up again afterwards.
  if (d->accessor) d->accessor->Set(v, GetOwner(), id, tabIndex, t);
  const Entry* current = ReadEntry(id, tabIndex);
  if (!current) return FALSE;
  // Nothing is recorded while undo or redo replays, so replay does not stack new records.
  const bool record = theHold.Holding() && !theHold.RestoreOrRedoing();
  // A key is written for SetKey, or in animate mode for a parameter flagged P_ANIMATABLE; only
  // keyable types qualify either way.
  const bool keyed = keyable && (asKey || (Animating() && (d->flags & P_ANIMATABLE)));
  if (!keyed && current->keys.empty() && SameDefault(current->v, v)) {
    // The entry holds this value already: it keeps sharing its storage (a reader sets every value of a file, most
    // of them to what a new object holds). Undo and dependents hear of it as of any write.
    if (record) theHold.Put(new EntryRestore(this, id, tabIndex, *current, *current));
    NotifyParamChanged(id, tabIndex, false);
    return TRUE;
  }
  // A plain value of a parameter that is no table: an equal value written last to the same parameter of another
  // block lends its storage, and this block's own goes.
  const bool single = !IsTabType(d->type) && !(d->flags & P_OWNERS_REF);
  // A valid index, since ReadEntry above found the entry.
  const auto index = static_cast<size_t>(desc_->IDtoIndex(id));
  // Only an unkeyed, reference-free single value can take over another block's storage, as that
  // storage holds nothing but a value.
  if (single && !keyed && current->keys.empty() && !current->ref) {
    if (SharedSlot same = LastWrittenSlot(*d, v)) {
      Entry before;
      if (record) before = *current;
      // This block drops its share of the old slot and takes the other's; later writes copy it
      // again through OwnSlotAt.
      slots_[index] = std::move(same);
      if (record) theHold.Put(new EntryRestore(this, id, tabIndex, std::move(before), slots_[index]->entries.front()));
      NotifyParamChanged(id, tabIndex, false);
      return TRUE;
    }
  }
  // From here the slot may be copied, so the entry is taken from this block's own storage.
  Entry* e = EntryAt(id, tabIndex);
  if (!e) return FALSE;
  Entry before;
  if (record) before = *e;
  if (keyed) {
    // Keys stay sorted by time: a key at the same time is overwritten, and any other is inserted
    // in order. Example: keys at 0 and 100, writing at 50, inserts between them.
    auto it = std::lower_bound(e->keys.begin(), e->keys.end(), t,
                               [](const std::pair<TimeValue, PB2Value>& k, TimeValue tt) { return k.first < tt; });
    if (it != e->keys.end() && it->first == t)
      it->second = v;
    else
      e->keys.insert(it, {t, v});
  } else if (keyable && !e->keys.empty()) {
    // Outside animate mode a keyed value moves as a whole: every key shifts by the change at t.
    Interval ignored = FOREVER;
    // Example: the value at t is 4 and the new value is 6, so every key's f rises by 2.
    PB2Value now = ValueAt(*e, d->type, t, ignored);
    for (auto& k : e->keys) {
      k.second.f += v.f - now.f;
      k.second.p += v.p - now.p;
    }
  } else {
    e->v = v;
    // The slot is remembered only after a plain write, so another block writing the same value
    // next can share it.
    if (single && !e->ref) RememberWritten(*d, slots_[index]);
  }
  if (record) theHold.Put(new EntryRestore(this, id, tabIndex, std::move(before), *e));
  NotifyParamChanged(id, tabIndex, false);
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int tabIndex) {
  PB2Value r;
  if (!GetPlain(id, t, r, ivalid, tabIndex, IsFloatType)) return FALSE;
  v = r.f;
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int tabIndex) {
  PB2Value r;
  if (!GetPlain(id, t, r, ivalid, tabIndex, IsIntType)) return FALSE;
  v = r.i;
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& ivalid, int tabIndex) {
  PB2Value r;
  if (!GetPlain(id, t, r, ivalid, tabIndex, IsPoint3Type)) return FALSE;
  v = r.p;
  return TRUE;
}

// A colour is read through the Point3 overload, so a colour parameter must pass IsPoint3Type.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& ivalid, int tabIndex) {
  Point3 p;
  if (!GetValue(id, t, p, ivalid, tabIndex)) return FALSE;
  v = Color(p.x, p.y, p.z);
  return TRUE;
}

// Strings are never keyed: time and ivalid are not used, and ivalid is left unchanged.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, const char*& v, Interval& ivalid, int tabIndex) {
  const Entry* e = ReadEntry(id, tabIndex);
  const ParamDef* d = Def(id);
  if (!e || !d || !IsStringType(d->type)) return FALSE;
  (void)t;
  (void)ivalid;
  v = e->v.s;
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float v, int tabIndex) {
  return SetPlain(id, t, PB2Value::Float(v), tabIndex, IsFloatType, false);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int v, int tabIndex) {
  return SetPlain(id, t, PB2Value::Int(v), tabIndex, IsIntType, false);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex) {
  return SetPlain(id, t, PB2Value::Pt(v), tabIndex, IsPoint3Type, false);
}
// Written through the Point3 overload, so the same type filter applies as for points.
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex) {
  return SetValue(id, t, Point3(v.r, v.g, v.b), tabIndex);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const char* v, int tabIndex) {
  return SetPlain(id, t, PB2Value::Str(v), tabIndex, IsStringType, false);
}
// Only float and Point3 keys can be set; SetPlain refuses asKey for a type that cannot be keyed.
BOOL IParamBlock2::SetKey(ParamID id, TimeValue t, float v, int tabIndex) {
  return SetPlain(id, t, PB2Value::Float(v), tabIndex, IsFloatType, true);
}
BOOL IParamBlock2::SetKey(ParamID id, TimeValue t, const Point3& v, int tabIndex) {
  return SetPlain(id, t, PB2Value::Pt(v), tabIndex, IsPoint3Type, true);
}

// 0 for a bad id or index, the same as an unkeyed entry.
int IParamBlock2::NumKeys(ParamID id, int tabIndex) const {
  const Slot* s = SlotOf(id);
  if (!s || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size())) return 0;
  return static_cast<int>(s->entries[static_cast<size_t>(tabIndex)].keys.size());
}

// 0 for a bad id, index or key number, which cannot be told apart from a key at time 0.
TimeValue IParamBlock2::GetKeyTime(ParamID id, int key, int tabIndex) const {
  const Slot* s = SlotOf(id);
  if (!s || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size())) return 0;
  const auto& keys = s->entries[static_cast<size_t>(tabIndex)].keys;
  return key >= 0 && key < static_cast<int>(keys.size()) ? keys[static_cast<size_t>(key)].first : 0;
}

// ---- references ----

int IParamBlock2::RefIndexOf(ParamID id, int tabIndex) {
  int index = 0;
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& d = *desc_->GetParamDefByIndex(i);
    if (!OwnsRefs(d)) continue;
    int n = static_cast<int>(slots_[static_cast<size_t>(i)]->entries.size());
    if (d.id == id) return tabIndex >= 0 && tabIndex < n ? index + tabIndex : -1;
    index += n;
  }
  return -1;
}

int IParamBlock2::NumRefs() {
  int n = 0;
  for (int i = 0; i < desc_->Count(); ++i) {
    if (OwnsRefs(*desc_->GetParamDefByIndex(i))) n += static_cast<int>(slots_[static_cast<size_t>(i)]->entries.size());
  }
  return n;
}

// Walks the same numbering as RefIndexOf, subtracting each parameter's entry count; out of range
// gives null.
RefTargetHandle IParamBlock2::GetReference(int ref) {
  if (ref < 0) return nullptr;
  for (int i = 0; i < desc_->Count(); ++i) {
    if (!OwnsRefs(*desc_->GetParamDefByIndex(i))) continue;
    const auto& entries = slots_[static_cast<size_t>(i)]->entries;
    if (ref < static_cast<int>(entries.size())) return entries[static_cast<size_t>(ref)].ref;
    ref -= static_cast<int>(entries.size());
  }
  return nullptr;
}

// The target is written through OwnSlotAt, so it lands in this block's own copy of the slot.
// Numbers out of range are ignored.
void IParamBlock2::SetReference(int ref, RefTargetHandle target) {
  if (ref < 0) return;
  for (int i = 0; i < desc_->Count(); ++i) {
    if (!OwnsRefs(*desc_->GetParamDefByIndex(i))) continue;
    const int n = static_cast<int>(slots_[static_cast<size_t>(i)]->entries.size());
    if (ref < n) {
      OwnSlotAt(static_cast<size_t>(i)).entries[static_cast<size_t>(ref)].ref = target;
      return;
    }
    ref -= n;
  }
}

BOOL IParamBlock2::GetRef(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& valid, int tabIndex,
                          SClass_ID sclass) {
  const ParamDef* d = Def(id);
  if (!d || !IsRefType(d->type)) return FALSE;
  // A nonzero super class must match the parameter's node, material or texmap type; a class of 0,
  // or a TYPE_REFTARG parameter, skips the check.
  if (sclass != 0 && BaseType(d->type) != TYPE_REFTARG) {
    static const std::pair<int, SClass_ID> kinds[] = {
        {TYPE_INODE, BASENODE_CLASS_ID}, {TYPE_MTL, MATERIAL_CLASS_ID}, {TYPE_TEXMAP, TEXMAP_CLASS_ID}};
    for (auto& [type, sc] : kinds) {
      if (BaseType(d->type) == type && sc != sclass) return FALSE;
    }
  }
  // Owner-referenced parameters live in the owner's references from refNo on. There is one per
  // table entry up to ownerCount, or a single one for a plain parameter.
  if (d->flags & P_OWNERS_REF) {
    const Slot* s = SlotOf(id);
    int count = IsTabType(d->type) ? s->ownerCount : 1;
    ReferenceMaker* owner = GetOwner();
    if (tabIndex < 0 || tabIndex >= count || !owner) return FALSE;
    v = owner->GetReference(d->refNo + tabIndex);
    return TRUE;
  }
  // Such a parameter holds no target of its own: the entry is only checked to exist, and the value
  // is whatever the accessor fills in.
  if (d->flags & P_NO_REF) {
    if (!ReadEntry(id, tabIndex)) return FALSE;
    PB2Value value;
    if (d->accessor) d->accessor->Get(value, GetOwner(), id, tabIndex, t, valid);
    v = value.r;
    return TRUE;
  }
  const Entry* e = ReadEntry(id, tabIndex);
  if (!e) return FALSE;
  v = e->ref;
  return TRUE;
}

BOOL IParamBlock2::SetRef(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex, SClass_ID sclass) {
  const ParamDef* d = Def(id);
  if (!d || !IsRefType(d->type)) return FALSE;
  // A null target passes the class check, so any kind of reference parameter can be cleared.
  if (v && BaseType(d->type) != TYPE_REFTARG && v->SuperClassID() != sclass) return FALSE;
  if (d->flags & P_OWNERS_REF) {
    const Slot* s = SlotOf(id);
    int count = IsTabType(d->type) ? s->ownerCount : 1;
    ReferenceMaker* owner = GetOwner();
    if (tabIndex < 0 || tabIndex >= count || !owner) return FALSE;
    if (owner->ReplaceReference(d->refNo + tabIndex, v) != REF_SUCCEED) return FALSE;
  } else if (d->flags & P_NO_REF) {
    if (!ReadEntry(id, tabIndex)) return FALSE;
    PB2Value value;
    value.r = v;
    if (d->accessor) d->accessor->Set(value, GetOwner(), id, tabIndex, t);
  } else {
    int ref = RefIndexOf(id, tabIndex);
    // The block's own references go through ReplaceReference, which in turn writes the entry
    // through SetReference.
    if (ref < 0 || ReplaceReference(ref, v) != REF_SUCCEED) return FALSE;
  }
  NotifyParamChanged(id, tabIndex, false);
  return TRUE;
}

namespace {
// 0 for types that are not nodes, materials or texmaps.
SClass_ID SClassOf(int type) {
  switch (BaseType(type)) {
    case TYPE_INODE:
      return BASENODE_CLASS_ID;
    case TYPE_MTL:
      return MATERIAL_CLASS_ID;
    case TYPE_TEXMAP:
      return TEXMAP_CLASS_ID;
    default:
      return 0;
  }
}
}  // namespace

namespace {
// A reference parameter read as T: null (with success) when the target is of another super class.
template <typename T>
BOOL AsTyped(BOOL ok, ReferenceTarget* r, SClass_ID sclass, T*& v) {
  if (!ok) return FALSE;
  v = r && r->SuperClassID() == sclass ? static_cast<T*>(r) : nullptr;
  return TRUE;
}
}  // namespace

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, INode*& v, Interval& ivalid, int tabIndex) {
  ReferenceTarget* r = nullptr;
  BOOL ok = GetRef(id, t, r, ivalid, tabIndex, BASENODE_CLASS_ID);
  return AsTyped(ok, r, BASENODE_CLASS_ID, v);
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Mtl*& v, Interval& ivalid, int tabIndex) {
  ReferenceTarget* r = nullptr;
  BOOL ok = GetRef(id, t, r, ivalid, tabIndex, MATERIAL_CLASS_ID);
  return AsTyped(ok, r, MATERIAL_CLASS_ID, v);
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& ivalid, int tabIndex) {
  ReferenceTarget* r = nullptr;
  BOOL ok = GetRef(id, t, r, ivalid, tabIndex, TEXMAP_CLASS_ID);
  return AsTyped(ok, r, TEXMAP_CLASS_ID, v);
}
// Passes 0, so no super class check is made on the target.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& ivalid, int tabIndex) {
  return GetRef(id, t, v, ivalid, tabIndex, 0);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, INode* v, int tabIndex) {
  return SetRef(id, t, v, tabIndex, BASENODE_CLASS_ID);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Mtl* v, int tabIndex) {
  return SetRef(id, t, v, tabIndex, MATERIAL_CLASS_ID);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex) {
  return SetRef(id, t, v, tabIndex, TEXMAP_CLASS_ID);
}
// Checks against the parameter's own super class; for TYPE_REFTARG that is 0, and SetRef does not
// compare it.
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex) {
  const ParamDef* d = Def(id);
  return d ? SetRef(id, t, v, tabIndex, SClassOf(d->type)) : FALSE;
}

// ---- shorthands ----

namespace {
// A failed read gives a zero-initialised T, which cannot be told apart from a stored zero; the
// validity interval is dropped.
template <typename T>
T ReadOrZero(IParamBlock2* block, ParamID id, TimeValue t, int tabIndex) {
  T v{};
  Interval iv = FOREVER;
  return block->GetValue(id, t, v, iv, tabIndex) ? v : T{};
}
}  // namespace

float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tab) { return ReadOrZero<float>(this, id, t, tab); }
int IParamBlock2::GetInt(ParamID id, TimeValue t, int tab) { return ReadOrZero<int>(this, id, t, tab); }
Color IParamBlock2::GetColor(ParamID id, TimeValue t, int tab) { return ReadOrZero<Color>(this, id, t, tab); }
Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tab) { return ReadOrZero<Point3>(this, id, t, tab); }
const char* IParamBlock2::GetStr(ParamID id, TimeValue t, int tab) { return ReadOrZero<const char*>(this, id, t, tab); }
INode* IParamBlock2::GetINode(ParamID id, TimeValue t, int tab) { return ReadOrZero<INode*>(this, id, t, tab); }
Mtl* IParamBlock2::GetMtl(ParamID id, TimeValue t, int tab) { return ReadOrZero<Mtl*>(this, id, t, tab); }
Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tab) { return ReadOrZero<Texmap*>(this, id, t, tab); }
ReferenceTarget* IParamBlock2::GetReferenceTarget(ParamID id, TimeValue t, int tab) {
  return ReadOrZero<ReferenceTarget*>(this, id, t, tab);
}

// ---- tables ----

int IParamBlock2::Count(ParamID id) const {
  const ParamDef* d = Def(id);
  const Slot* s = SlotOf(id);
  if (!d || !s || !IsTabType(d->type)) return 0;
  return (d->flags & P_OWNERS_REF) ? s->ownerCount : static_cast<int>(s->entries.size());
}

// Returns -1 for a bad id, a wrong type, negative arguments or a position past the end. A count of
// 0 returns the current count with no notice. New entries take the given values, or otherwise a
// default-constructed Entry rather than the descriptor's default. The table record goes on before
// any reference is set, so undo drops the references before removing the entries.
int IParamBlock2::InsertEntries(ParamID id, int at, int num, const PB2Value* values, ReferenceTarget* const* refs,
                                bool (*kind)(int)) {
  const ParamDef* d = Def(id);
  if (!d || !SlotOf(id) || !IsTabType(d->type) || !kind(d->type) || num < 0 || at < 0 || at > Count(id)) return -1;
  if (num == 0) return Count(id);
  Slot* s = OwnSlot(id);
  std::vector<Entry> added(static_cast<size_t>(num));
  if (values) {
    for (int i = 0; i < num; ++i) added[static_cast<size_t>(i)].v = values[i];
  }
  if (d->flags & P_OWNERS_REF) {
    s->ownerCount += num;
  } else {
    s->entries.insert(s->entries.begin() + at, added.begin(), added.end());
  }
  if (theHold.Holding() && !theHold.RestoreOrRedoing()) theHold.Put(new TableRestore(this, id, at, added, true));
  if (refs && OwnsRefs(*d)) {
    SClass_ID sclass = SClassOf(d->type);
    for (int i = 0; i < num; ++i) {
      ReferenceTarget* r = refs[i];
      // A target of the wrong super class is skipped silently, leaving that entry empty.
      if (r && (BaseType(d->type) == TYPE_REFTARG || r->SuperClassID() == sclass)) {
        ReplaceReference(RefIndexOf(id, at + i), r);
      }
    }
  }
  NotifyParamChanged(id, -1, true);
  return Count(id);
}

int IParamBlock2::Insert(ParamID id, int at, int num, const float* values) {
  // With null values the vector is empty and the entries stay default; a negative num is rejected
  // by InsertEntries.
  std::vector<PB2Value> v(values ? static_cast<size_t>(std::max(num, 0)) : 0);
  for (size_t i = 0; i < v.size(); ++i) v[i] = PB2Value::Float(values[i]);
  return InsertEntries(id, at, num, values ? v.data() : nullptr, nullptr, IsFloatType);
}
int IParamBlock2::Insert(ParamID id, int at, int num, const int* values) {
  std::vector<PB2Value> v(values ? static_cast<size_t>(std::max(num, 0)) : 0);
  for (size_t i = 0; i < v.size(); ++i) v[i] = PB2Value::Int(values[i]);
  return InsertEntries(id, at, num, values ? v.data() : nullptr, nullptr, IsIntType);
}
int IParamBlock2::Insert(ParamID id, int at, int num, const Point3* values) {
  std::vector<PB2Value> v(values ? static_cast<size_t>(std::max(num, 0)) : 0);
  for (size_t i = 0; i < v.size(); ++i) v[i] = PB2Value::Pt(values[i]);
  return InsertEntries(id, at, num, values ? v.data() : nullptr, nullptr, IsPoint3Type);
}
int IParamBlock2::Insert(ParamID id, int at, int num, ReferenceTarget* const* values) {
  return InsertEntries(id, at, num, nullptr, values, IsRefType);
}

int IParamBlock2::Delete(ParamID id, int at, int num) {
  const ParamDef* d = Def(id);
  int count = Count(id);
  // Fails with -1 for a bad id, a parameter that is not a table, negative arguments, or a start
  // past the end.
  if (!d || !SlotOf(id) || !IsTabType(d->type) || at < 0 || num < 0 || at > count) return -1;
  // Clamped to the tail: count 5, at 3 and num 10 delete 2.
  num = std::min(num, count - at);
  if (num == 0) return count;
  // References go first, each as its own undo record, so that undo re-inserts the entries before it puts the
  // references back.
  if (OwnsRefs(*d)) {
    for (int i = 0; i < num; ++i) {
      if (SlotOf(id)->entries[static_cast<size_t>(at + i)].ref) ReplaceReference(RefIndexOf(id, at + i), nullptr);
    }
  }
  Slot* s = OwnSlot(id);
  std::vector<Entry> removed;
  if (d->flags & P_OWNERS_REF) {
    // Owner-referenced tables hold no entries, so num empty entries stand in the record for the
    // count removed.
    removed.resize(static_cast<size_t>(num));
    s->ownerCount -= num;
  } else {
    removed.assign(s->entries.begin() + at, s->entries.begin() + at + num);
    s->entries.erase(s->entries.begin() + at, s->entries.begin() + at + num);
  }
  if (theHold.Holding() && !theHold.RestoreOrRedoing()) {
    theHold.Put(new TableRestore(this, id, at, std::move(removed), false));
  }
  NotifyParamChanged(id, -1, true);
  return Count(id);
}

// Grows by appending default entries and shrinks by deleting from the end; each path keeps its own
// undo and notice.
BOOL IParamBlock2::SetCount(ParamID id, int n) {
  const ParamDef* d = Def(id);
  if (!d || !IsTabType(d->type) || n < 0) return FALSE;
  int count = Count(id);
  if (n > count) return InsertEntries(id, count, n - count, nullptr, nullptr, AnyRefTarget) >= 0;
  if (n < count) return Delete(id, n, count - n) >= 0;
  return TRUE;
}

// Both flags are ignored.
void IParamBlock2::ResetAll(BOOL, BOOL) {
  // Not an undoable edit: table lengths change below without records, so reference records would not replay.
  theHold.Suspend();
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& d = *desc_->GetParamDefByIndex(i);
    if (OwnsRefs(d)) {
      // Letting a reference go changes the slot (and may replace its storage): it is looked up each time.
      for (size_t e = 0; e < slots_[static_cast<size_t>(i)]->entries.size(); ++e) {
        if (slots_[static_cast<size_t>(i)]->entries[e].ref)
          ReplaceReference(RefIndexOf(d.id, static_cast<int>(e)), nullptr);
      }
    }
    // Set only after the references above are let go, so the cache's default slot never carries a
    // target.
    slots_[static_cast<size_t>(i)] = DefaultSlot(d);
  }
  theHold.Resume();
  NotifyParamChanged(-1, -1, true);
}

// Gives the first match in descriptor and table order.
bool IParamBlock2::FindRefEntry(ReferenceTarget* target, ParamID& id, int& tabIndex) const {
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& d = *desc_->GetParamDefByIndex(i);
    if (!OwnsRefs(d)) continue;
    const auto& entries = slots_[static_cast<size_t>(i)]->entries;
    for (size_t e = 0; e < entries.size(); ++e) {
      if (entries[e].ref != target) continue;
      id = d.id;
      tabIndex = static_cast<int>(e);
      return true;
    }
  }
  return false;
}

// A null target is ignored. Any other message that is neither a change nor a deletion returns
// REF_SUCCEED untouched.
RefResult IParamBlock2::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  if (!hTarget) return REF_SUCCEED;
  if (message == REFMSG_CHANGE) {
    // The change travels on to the owner as a change of the parameter that holds the target.
    ParamID id = -1;
    int tab = 0;
    if (FindRefEntry(hTarget, id, tab)) {
      lastNotifyId_ = id;
      lastNotifyTab_ = tab;
    }
    return REF_SUCCEED;
  }
  if (message != REFMSG_TARGET_DELETED) return REF_SUCCEED;
  // The owner may edit the table while it is told (delete the empty entry): the search starts afresh each time.
  for (bool emptied = true; emptied;) {
    emptied = false;
    for (int i = 0; i < desc_->Count() && !emptied; ++i) {
      const ParamDef& d = *desc_->GetParamDefByIndex(i);
      if (!OwnsRefs(d) || !IsTabType(d.type)) continue;
      const auto& entries = slots_[static_cast<size_t>(i)]->entries;
      for (size_t e = 0; e < entries.size(); ++e) {
        if (entries[e].ref != hTarget) continue;
        const int tab = static_cast<int>(e);
        // If clearing fails, the rest of the scan is abandoned.
        if (ReplaceReference(RefIndexOf(d.id, tab), nullptr) != REF_SUCCEED) return REF_SUCCEED;
        lastNotifyId_ = d.id;
        lastNotifyTab_ = tab;
        // Sent with the parameter and index in lastNotifyId_/lastNotifyTab_, so the owner can tell
        // which entry was emptied.
        NotifyDependents(FOREVER, PART_ALL, REFMSG_TAB_ELEMENT_EMPTIED, NOTIFY_ALL, FALSE);
        emptied = true;
        break;
      }
    }
  }
  // A plain parameter reads as none once the deletion is done: its owner hears that as a change of the parameter.
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& d = *desc_->GetParamDefByIndex(i);
    // A non-table reference parameter is read at entry 0 and is not cleared here.
    if (OwnsRefs(d) && !IsTabType(d.type) && slots_[static_cast<size_t>(i)]->entries[0].ref == hTarget)
      NotifyParamChanged(d.id, 0, false);
  }
  return REF_SUCCEED;
}

// ---- maps and cloning ----

IParamMap2* IParamBlock2::GetMap(MapID mapId) const {
  if (!maps_) return nullptr;
  for (const auto& [id, map] : *maps_) {
    if (id == mapId) return map;
  }
  return nullptr;
}

// The list is made on first use. An existing ID has its map replaced, null included, rather than
// getting a second pair.
void IParamBlock2::SetMap(IParamMap2* map, MapID mapId) {
  if (!maps_) maps_ = std::make_unique<std::vector<std::pair<MapID, IParamMap2*>>>();
  for (auto& entry : *maps_) {
    if (entry.first == mapId) {
      entry.second = map;
      return;
    }
  }
  maps_->emplace_back(mapId, map);
}

// The copy has no owner handle, so its GetOwner falls back to its first dependent.
RefTargetHandle IParamBlock2::Clone(RemapDir& remap) {
  IParamBlock2* copy = Make(desc_, nullptr);
  for (std::uint32_t i = 0; i < numSlots_ && i < copy->numSlots_; ++i)
    copy->slots_[i] = slots_[i];  // shared until either block changes a parameter
  for (size_t i = 0; i < copy->numSlots_; ++i) {
    // Shared slots that hold targets are copied and emptied, so the copy holds no target until
    // ReplaceReference gives it one.
    const auto& entries = copy->slots_[i]->entries;
    if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.ref != nullptr; })) continue;
    for (auto& e : copy->OwnSlotAt(i).entries) e.ref = nullptr;
  }
  theHold.Suspend();
  // The copy's slots have the same entry counts, so reference numbers match between source and
  // copy.
  for (int i = 0; i < NumRefs(); ++i) {
    RefTargetHandle r = GetReference(i);
    if (!r) continue;
    // A node is not copied with the parameters that name it: the copy names the same node, or the node's own
    // copy when the node is being copied too.
    if (r->SuperClassID() == BASENODE_CLASS_ID) {
      RefTargetHandle mapped = remap.FindMapping(r);
      copy->ReplaceReference(i, mapped ? mapped : r);
    } else {
      copy->ReplaceReference(i, remap.CloneRef(r));
    }
  }
  theHold.Resume();
  BaseClone(this, copy, remap);
  return copy;
}

// ---- scene file ----

namespace {

constexpr USHORT kParamChunk = 0x0100;

// Integers are written as 32 bits and points as three floats. File names and bitmaps go through
// the folder when the saver is a FileNameFolder, and as plain strings otherwise.
IOResult WriteEntryValue(ISave* isave, int type, const PB2Value& v) {
  if (IsFloatType(type)) return WriteValue(isave, v.f);
  if (IsIntType(type)) return WriteValue(isave, static_cast<std::int32_t>(v.i));
  if (IsPoint3Type(type)) {
    for (int c = 0; c < 3; ++c) {
      if (WriteValue(isave, v.p[c]) != IO_OK) return IO_ERROR;
    }
    return IO_OK;
  }
  if (BaseType(type) == TYPE_FILENAME || BaseType(type) == TYPE_BITMAP) {
    if (const auto* folder = dynamic_cast<const FileNameFolder*>(isave))
      return isave->WriteCString(folder->ToWrite(v.s.data()).c_str());
  }
  if (IsStringType(type)) return isave->WriteCString(v.s);
  return IO_OK;  // references are the scene's business
}

// Mirrors WriteEntryValue: the same order and widths, with file names and bitmaps mapped back
// through a FileNameFolder loader.
IOResult ReadEntryValue(ILoad* iload, int type, PB2Value& v) {
  if (IsFloatType(type)) return ReadValue(iload, &v.f);
  if (IsIntType(type)) {
    std::int32_t i = 0;
    if (ReadValue(iload, &i) != IO_OK) return IO_ERROR;
    v.i = i;
    return IO_OK;
  }
  if (IsPoint3Type(type)) {
    for (int c = 0; c < 3; ++c) {
      if (ReadValue(iload, &v.p[c]) != IO_OK) return IO_ERROR;
    }
    return IO_OK;
  }
  if (IsStringType(type)) {
    if (iload->ReadCString(&v.s) != IO_OK) return IO_ERROR;
    if (BaseType(type) == TYPE_FILENAME || BaseType(type) == TYPE_BITMAP) {
      if (const auto* folder = dynamic_cast<const FileNameFolder*>(iload)) v.s = folder->FromRead(v.s.data()).c_str();
    }
    return IO_OK;
  }
  return IO_OK;
}

// Any keyed entry makes the lists differ, so keyed data always gets its own storage.
bool SameEntries(const std::vector<IParamBlock2::Entry>& a, const std::vector<IParamBlock2::Entry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!a[i].keys.empty() || !b[i].keys.empty() || a[i].ref != b[i].ref || !SameDefault(a[i].v, b[i].v)) return false;
  }
  return true;
}

// Example: with a range of 0 to 10, a float read as 12 becomes 10. Other types are not clamped.
void ClampToRange(const ParamDef& d, PB2Value& v) {
  if (!d.hasRange) return;
  if (IsFloatType(d.type)) v.f = std::clamp(v.f, d.rangeLow.f, d.rangeHigh.f);
  if (BaseType(d.type) == TYPE_INT) v.i = std::clamp(v.i, d.rangeLow.i, d.rangeHigh.i);
}

}  // namespace

// Each chunk holds id, type and count, then per entry its value, key count and keys as time/value
// pairs. An owner-referenced table writes only its count.
IOResult IParamBlock2::Save(ISave* isave) {
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& d = *desc_->GetParamDefByIndex(i);
    if (d.flags & P_TRANSIENT) continue;
    const Slot& s = *slots_[static_cast<size_t>(i)];
    isave->BeginChunk(kParamChunk);
    bool ok = WriteValue(isave, static_cast<std::int32_t>(d.id)) == IO_OK &&
              WriteValue(isave, static_cast<std::int32_t>(d.type)) == IO_OK;
    bool ownerTable = (d.flags & P_OWNERS_REF) && IsTabType(d.type);
    std::uint32_t count = ownerTable ? static_cast<std::uint32_t>(s.ownerCount)
                                     : static_cast<std::uint32_t>(s.entries.size());
    ok = ok && WriteValue(isave, count) == IO_OK;
    for (size_t e = 0; ok && !ownerTable && e < s.entries.size(); ++e) {
      const Entry& entry = s.entries[e];
      ok = WriteEntryValue(isave, d.type, entry.v) == IO_OK &&
           WriteValue(isave, static_cast<std::uint32_t>(entry.keys.size())) == IO_OK;
      for (const auto& [t, kv] : entry.keys) {
        ok = ok && WriteValue(isave, static_cast<std::int32_t>(t)) == IO_OK && WriteEntryValue(isave, d.type, kv) == IO_OK;
      }
    }
    // The chunk is closed even after a failed write, so chunks stay balanced before IO_ERROR
    // returns.
    isave->EndChunk();
    if (!ok) return IO_ERROR;
  }
  return IO_OK;
}

// Chunks of another ID, an id the descriptor lacks, or a mismatched type are skipped. Any bad
// count or value fails the whole load. Returns IO_OK only when the chunks end with IO_END.
IOResult IParamBlock2::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() != kParamChunk) {
      iload->CloseChunk();
      continue;
    }
    // Every entry takes at least four bytes (its key count), which bounds the counts a corrupt chunk can claim.
    const std::uint32_t maxCount = iload->CurChunkLength() / 4;
    std::int32_t id = 0, type = 0;
    std::uint32_t count = 0;
    if (ReadValue(iload, &id) != IO_OK || ReadValue(iload, &type) != IO_OK || ReadValue(iload, &count) != IO_OK)
      return IO_ERROR;
    const ParamDef* d = Def(static_cast<ParamID>(id));
    if (!d || !SlotOf(static_cast<ParamID>(id)) || d->type != type) {
      iload->CloseChunk();
      continue;
    }
    bool ownerTable = (d->flags & P_OWNERS_REF) && IsTabType(d->type);
    if (ownerTable) {
      // A larger count fails the load rather than being stored.
      if (count > 0xFFFF) return IO_ERROR;
      OwnSlot(static_cast<ParamID>(id))->ownerCount = static_cast<int>(count);
    } else {
      // A plain parameter must carry exactly one entry unless owner-referenced.
      if (count > maxCount || (!IsTabType(d->type) && count != 1 && !(d->flags & P_OWNERS_REF))) return IO_ERROR;
      std::vector<Entry> entries;
      entries.reserve(std::min<std::uint32_t>(count, 256));  // grown as entries are read, not from the claim
      for (std::uint32_t n = 0; n < count; ++n) {
        Entry& e = entries.emplace_back();
        std::uint32_t keys = 0;
        if (ReadEntryValue(iload, d->type, e.v) != IO_OK || ReadValue(iload, &keys) != IO_OK) return IO_ERROR;
        if (keys > maxCount || (keys > 0 && !IsKeyableType(d->type))) return IO_ERROR;
        ClampToRange(*d, e.v);
        for (std::uint32_t k = 0; k < keys; ++k) {
          std::int32_t kt = 0;
          PB2Value kv;
          if (ReadValue(iload, &kt) != IO_OK || ReadEntryValue(iload, d->type, kv) != IO_OK) return IO_ERROR;
          // Keys must rise strictly in time, the order ValueAt and SetPlain rely on.
          if (!e.keys.empty() && kt <= e.keys.back().first) return IO_ERROR;  // keys are strictly ordered
          ClampToRange(*d, kv);
          e.keys.emplace_back(kt, kv);
        }
      }
      // The block's own references at these entries are restored by the scene after every object is loaded.
      const std::vector<Entry>& current = SlotOf(static_cast<ParamID>(id))->entries;
      for (const Entry& e : current) {
        if (e.ref) return IO_ERROR;  // only a fresh block is loaded
      }
      // A loaded default keeps sharing the descriptor's storage: most parameters of a saved block were never set.
      if (!SameEntries(current, entries)) OwnSlot(static_cast<ParamID>(id))->entries = std::move(entries);
    }
    // A failed close ends the load with IO_ERROR.
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}
