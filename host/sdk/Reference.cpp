#include "host/sdk/Reference.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/sdk/Hold.h"

namespace {

// Undo record of one ReplaceReference. It keeps both targets alive (the one given up may be needed by undo, the
// new one by redo) and finds the maker by handle, so that it does nothing once the maker is gone.
class RefChangeRestore : public RestoreObj {
 public:
  RefChangeRestore(ReferenceMaker* maker, int which, ReferenceTarget* oldTarget, ReferenceTarget* newTarget,
                   bool delOld)
      : maker_(maker->GetHandle()),
        which_(which),
        old_(oldTarget ? oldTarget->GetHandle() : 0),
        new_(newTarget ? newTarget->GetHandle() : 0),
        delOld_(delOld) {
    if (oldTarget) oldTarget->LockAutoDelete();
    if (newTarget) newTarget->LockAutoDelete();
  }
  ~RefChangeRestore() override {
    // A target its caller chose to keep (delOld false) is not deleted when the record lets go of it.
    Unlock(old_, delOld_);
    Unlock(new_, true);
  }
  void Restore(int) override { Apply(old_, true); }
  void Redo() override { Apply(new_, delOld_); }
  CStr Description() override { return CStr("Reference change"); }

 private:
  static ReferenceTarget* Target(AnimHandle h) {
    return h ? static_cast<ReferenceTarget*>(Animatable::GetAnimByHandle(h)) : nullptr;
  }
  static void Unlock(AnimHandle h, bool mayDelete) {
    if (ReferenceTarget* t = Target(h)) t->UnlockAutoDelete(mayDelete);
  }
  void Apply(AnimHandle target, bool delOld) {
    auto* maker = static_cast<ReferenceMaker*>(Animatable::GetAnimByHandle(maker_));
    ReferenceTarget* t = Target(target);
    if (!maker || (target && !t)) return;
    maker->ReplaceReference(which_, t, delOld ? TRUE : FALSE);
  }

  AnimHandle maker_;
  int which_;
  AnimHandle old_;
  AnimHandle new_;
  bool delOld_;
};

// A set kept as a short list while it is short, searched from the front, and hashed once it is long: most sets of a
// broadcast hold one or two entries, but a target of thousands of dependents (a map or material shared by
// thousands of objects) must not search a list for each of them.
template <typename T, typename Hash = std::hash<T>>
class SmallSet {
 public:
  // False when value is in the set already.
  bool Insert(const T& value) {
    if (hashed_) return set_.insert(value).second;
    if (std::find(list_, list_ + listed_, value) != list_ + listed_) return false;
    if (listed_ < kListed) {
      list_[listed_++] = value;
      return true;
    }
    set_.insert(list_, list_ + listed_);
    hashed_ = true;
    return set_.insert(value).second;
  }

 private:
  static constexpr std::size_t kListed = 32;
  // The short list lives in the set itself: a broadcast makes one set per target it passes, for every value set.
  T list_[kListed];
  std::size_t listed_ = 0;
  std::unordered_set<T, Hash> set_;
  bool hashed_ = false;
};

struct PairHash {
  std::size_t operator()(const std::pair<ReferenceMaker*, ReferenceTarget*>& p) const {
    const std::size_t a = std::hash<const void*>()(p.first);
    return a ^ (std::hash<const void*>()(p.second) + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
  }
};

}  // namespace

// The (dependent, sender) pairs one broadcast has told.
class NotifiedPairs : public SmallSet<std::pair<ReferenceMaker*, ReferenceTarget*>, PairHash> {};

namespace {

template <typename T>
void EraseOne(PtrList<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---- ReferenceMaker ----

ReferenceMaker::~ReferenceMaker() {
  // The derived part is gone, so SetReference cannot be called; only the targets' side is released. Releasing one
  // target may delete others this maker holds (a node takes its children with it), and their deletion takes them
  // out of held_: the list is read afresh for every target.
  while (!held_.empty()) {
    ReferenceTarget* t = held_.back();
    held_.pop_back();
    EraseOne(t->dependents_, static_cast<ReferenceMaker*>(this));
    t->DependentsChanged();
    t->MaybeAutoDelete();
  }
}

int ReferenceMaker::NumRefs() { return 0; }
RefTargetHandle ReferenceMaker::GetReference(int) { return nullptr; }
void ReferenceMaker::SetReference(int, RefTargetHandle) {}
BOOL ReferenceMaker::IsRefTarget() { return FALSE; }
IOResult ReferenceMaker::Save(ISave*) { return IO_OK; }
IOResult ReferenceMaker::Load(ILoad*) { return IO_OK; }

RefResult ReferenceMaker::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  return REF_SUCCEED;
}

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle newTarget, BOOL delOld) {
  if (which < 0 || which >= NumRefs()) return REF_FAIL;
  ReferenceTarget* oldTarget = GetReference(which);
  if (oldTarget == newTarget) return REF_SUCCEED;
  if (newTarget) {
    if (newTarget->deleting_) return REF_FAIL;
    // Only a target can close a loop: nothing holds a maker that is no target, so the walk (through everything
    // the new target holds, a whole effect with its line sets for an undo record) is needed only for targets.
    if (static_cast<ReferenceMaker*>(newTarget) == this) return REF_FAIL;
    if (dynamic_cast<ReferenceTarget*>(this) && newTarget->ReachesMaker(this)) return REF_FAIL;
  }
  if (theHold.Holding() && !theHold.RestoreOrRedoing()) {
    theHold.Put(new RefChangeRestore(this, which, oldTarget, newTarget, delOld != FALSE));
  }
  // The new target is bound before the old one is let go, so a new target that was only kept alive through the
  // old one survives.
  if (newTarget) {
    newTarget->dependents_.push_back(this);
    newTarget->DependentsChanged();
    newTarget->everReferenced_ = true;
    held_.push_back(newTarget);
  }
  SetReference(which, newTarget);
  if (oldTarget) {
    // Searched from the end: a maker letting go of what it holds, last first, then erases the list's last entry
    // and not its first, which would move every other entry.
    auto it = std::find(held_.rbegin(), held_.rend(), oldTarget);
    if (it != held_.rend()) {
      held_.erase(std::next(it).base());
      oldTarget->RemoveDependent(this);
      // Told before it may go with its last reference.
      if (theHold.RestoreOrRedoing())
        oldTarget->RefDeletedUndoRedo();
      else
        oldTarget->RefDeleted();
      if (delOld) oldTarget->MaybeAutoDelete();
    }
  }
  return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteAllRefs() {
  RefResult result = REF_SUCCEED;
  for (int i = 0; i < NumRefs(); ++i) {
    if (GetReference(i) && ReplaceReference(i, nullptr) != REF_SUCCEED) result = REF_FAIL;
  }
  return result;
}

// ---- ReferenceTarget ----

ReferenceTarget::~ReferenceTarget() {
  // Deleted directly while still referenced: the makers keep no pointer to freed memory.
  ReleaseDependents();
}

void ReferenceTarget::ReleaseDependents() {
  deleting_ = true;
  const std::vector<ReferenceMaker*> deps = dependents_.TakeAll();
  DependentsChanged();
  for (ReferenceMaker* d : deps) {
    for (int i = 0; i < d->NumRefs(); ++i) {
      if (d->GetReference(i) == this) d->SetReference(i, nullptr);
    }
    EraseOne(d->held_, static_cast<ReferenceTarget*>(this));
  }
}

BOOL ReferenceTarget::IsRefTarget() { return TRUE; }
void ReferenceTarget::RefDeleted() {}
void ReferenceTarget::RefDeletedUndoRedo() {}

RefTargetHandle ReferenceTarget::Clone(RemapDir&) { return nullptr; }

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
  if (from && to) remap.AddEntry(from, to);
}

ReferenceMaker* ReferenceTarget::GetDependent(int i) const {
  return i >= 0 && i < NumDependents() ? dependents_[static_cast<size_t>(i)] : nullptr;
}

bool ReferenceTarget::DependsOn(const ReferenceMaker* maker) const {
  return std::find(dependents_.begin(), dependents_.end(), maker) != dependents_.end();
}

void ReferenceTarget::RemoveDependent(ReferenceMaker* maker) {
  EraseOne(dependents_, maker);
  DependentsChanged();
}

bool ReferenceTarget::ReachesMaker(const ReferenceMaker* maker) const {
  // Along the references this target holds, each target once: maps that share what they hold (a map whose two
  // slots hold the same map, level upon level) would otherwise be walked once per path, twice as often per level,
  // and a long chain would cost a stack frame per link.
  if (held_.empty()) return false;
  std::vector<const ReferenceTarget*> next{this};
  std::unordered_set<const ReferenceTarget*> seen{this};
  while (!next.empty()) {
    const ReferenceTarget* at = next.back();
    next.pop_back();
    for (ReferenceTarget* t : at->held_) {
      if (static_cast<const ReferenceMaker*>(t) == maker) return true;
      if (!t->held_.empty() && seen.insert(t).second) next.push_back(t);
    }
  }
  return false;
}

void ReferenceTarget::UnlockAutoDelete(bool mayDelete) {
  if (autoDeleteLocks_ > 0) --autoDeleteLocks_;
  if (autoDeleteLocks_ > 0) return;
  if (deletePending_) {
    DeleteThis();
    return;
  }
  if (mayDelete) MaybeAutoDelete();
}

void ReferenceTarget::MaybeAutoDelete() {
  if (everReferenced_ && dependents_.empty() && autoDeleteLocks_ == 0 && !deleting_ && !OwnedOutsideReferences())
    DeleteMe();
}

RefResult ReferenceTarget::DeleteMe() {
  if (deleting_) return REF_FAIL;
  deleting_ = true;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_TARGET_DELETED, NOTIFY_ALL, FALSE);
  const std::vector<ReferenceMaker*> deps = dependents_.TakeAll();
  DependentsChanged();
  for (ReferenceMaker* d : deps) {
    if (std::find(d->held_.begin(), d->held_.end(), this) == d->held_.end()) continue;  // already cleared
    for (int i = 0; i < d->NumRefs(); ++i) {
      if (d->GetReference(i) == this) d->SetReference(i, nullptr);
    }
    EraseOne(d->held_, static_cast<ReferenceTarget*>(this));
  }
  DeleteAllRefs();
  // Deleted while a broadcast of its own or an undo record holds it: freed when the last lock goes.
  if (autoDeleteLocks_ > 0) {
    deletePending_ = true;
    return REF_SUCCEED;
  }
  DeleteThis();
  return REF_SUCCEED;
}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                                            SClass_ID sclass, BOOL propagate) {
  NotifiedPairs told;
  return Notify(changeInt, partID, message, sclass, propagate, told);
}

RefResult ReferenceTarget::Notify(const Interval& changeInt, PartID partID, RefMessage message, SClass_ID sclass,
                                  BOOL propagate, NotifiedPairs& told) {
  // A dependent may drop its reference, or delete this target's last owner, while it is told: the target stays
  // alive until the broadcast is over, and once the list has changed each maker is looked up again before it is
  // told.
  LockAutoDelete();
  // The list as it was when the broadcast began; the few dependents of most targets are copied to the stack, as a
  // broadcast goes out for every value set.
  constexpr std::size_t kOnStack = 8;
  ReferenceMaker* onStack[kOnStack];
  std::vector<ReferenceMaker*> onHeap;
  ReferenceMaker* const* first = onStack;
  const std::size_t count = dependents_.size();
  if (count <= kOnStack) {
    std::copy(dependents_.begin(), dependents_.end(), onStack);
  } else {
    onHeap.assign(dependents_.begin(), dependents_.end());
    first = onHeap.data();
  }
  ReferenceMaker* const* const last = first + count;
  const std::uint64_t version = dependentsVersion_;
  // A maker holding several references here is told once. The few dependents of most targets are searched as
  // they stand; only a long list is hashed (a set that stays empty otherwise: this frame repeats at every level of
  // a broadcast, so it keeps little on the stack).
  const bool many = count > 32;
  std::unordered_set<ReferenceMaker*> met;
  for (auto at = first; at != last; ++at) {
    ReferenceMaker* d = *at;
    if (many ? !met.insert(d).second : std::find(first, at, d) != at) continue;
    if (dependentsVersion_ != version && !DependsOn(d)) continue;
    if (!told.Insert({d, this})) continue;
    if (sclass != NOTIFY_ALL && d->SuperClassID() != sclass) continue;
    // The dependent, too, may lose its last reference while it is told or passes the message on.
    ReferenceTarget* dt = d->IsRefTarget() ? static_cast<ReferenceTarget*>(d) : nullptr;
    if (dt) dt->LockAutoDelete();
    PartID part = partID;
    RefResult r = d->NotifyRefChanged(changeInt, this, part, message, propagate);
    if (propagate && r != REF_STOP && dt && !dt->deleting_) dt->Notify(changeInt, part, message, sclass, propagate, told);
    if (dt) dt->UnlockAutoDelete();
  }
  UnlockAutoDelete();
  return REF_SUCCEED;
}

// ---- Remap directories ----

RemapDir::~RemapDir() = default;

RefTargetHandle RemapDir::CloneRef(RefTargetHandle target) {
  if (!target) return nullptr;
  if (RefTargetHandle mapped = FindMapping(target)) return mapped;
  RefTargetHandle copy = target->Clone(*this);
  if (copy && !FindMapping(target)) AddEntry(target, copy);
  return copy;
}

DefaultRemapDir::~DefaultRemapDir() = default;

RefTargetHandle DefaultRemapDir::FindMapping(RefTargetHandle from) {
  for (auto& [f, t] : map_) {
    if (f == from) return t;
  }
  return nullptr;
}

void DefaultRemapDir::AddEntry(RefTargetHandle from, RefTargetHandle to) {
  for (auto& entry : map_) {
    if (entry.first == from) {
      entry.second = to;
      return;
    }
  }
  map_.emplace_back(from, to);
}

void DefaultRemapDir::DeleteThis() { delete this; }

RemapDir& NewRemapDir() { return *new DefaultRemapDir; }

RefTargetHandle CloneRefHierarchy(RefTargetHandle target) {
  DefaultRemapDir remap;
  return remap.CloneRef(target);
}
