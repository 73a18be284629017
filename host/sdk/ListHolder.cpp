#include "host/sdk/ListHolder.h"

#include <cstdint>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"

namespace {

constexpr USHORT kCountChunk = 0x0100;  // uint32 entry count

ReferenceTarget* TargetByHandle(AnimHandle h) {
  return h ? dynamic_cast<ReferenceTarget*>(Animatable::GetAnimByHandle(h)) : nullptr;
}

}  // namespace

// Undo record of one inserted or removed entry. It finds the list and the item by handle, so it does nothing once
// the list is gone; an item held by reference is kept alive while the record may still put it back.
class ListItemRestore : public RestoreObj {
 public:
  ListItemRestore(ListHolder* list, int index, ReferenceTarget* item, bool inserted)
      : list_(list->GetHandle()),
        index_(index),
        item_(item ? item->GetHandle() : 0),
        locked_(item && !ListHolder::IsNode(item)),
        inserted_(inserted) {
    if (locked_) item->LockAutoDelete();
  }
  ~ListItemRestore() override {
    if (!locked_) return;
    if (ReferenceTarget* t = TargetByHandle(item_)) t->UnlockAutoDelete(mayDelete_);
  }
  // The edit did not happen: letting go of the item must not delete what was there before.
  void Discard() { mayDelete_ = false; }

  void Restore(int) override { inserted_ ? Remove() : Insert(); }
  void Redo() override { inserted_ ? Insert() : Remove(); }
  CStr Description() override { return CStr("List change"); }

 private:
  ListHolder* List() { return dynamic_cast<ListHolder*>(Animatable::GetAnimByHandle(list_)); }
  void Insert() {
    ListHolder* list = List();
    if (!list || index_ > list->Count()) return;
    // An entry goes back even when its item is gone, so that the indices of later records still match.
    if (!list->InsertEntry(index_, TargetByHandle(item_))) list->InsertEntry(index_, nullptr);
    list->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
  void Remove() {
    ListHolder* list = List();
    if (!list || index_ >= list->Count()) return;
    list->RemoveEntry(index_);
    list->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }

  AnimHandle list_;
  int index_;
  AnimHandle item_;
  bool locked_;
  bool inserted_;
  bool mayDelete_ = true;
};

ListHolder::ListHolder() = default;
ListHolder::~ListHolder() = default;

SClass_ID ListHolder::SuperClassID() {
  return REF_TARGET_CLASS_ID;
}
Class_ID ListHolder::ClassID() {
  return LIST_HOLDER_CLASS_ID;
}
void ListHolder::GetClassName(CStr& s) {
  s = "ListHolder";
}

bool ListHolder::IsNode(ReferenceTarget* t) {
  return t && t->SuperClassID() == BASENODE_CLASS_ID;
}

int ListHolder::Count() {
  return static_cast<int>(items_.size());
}

ReferenceTarget* ListHolder::GetItem(int i) {
  if (i < 0 || i >= Count()) return nullptr;
  const Item& item = items_[static_cast<size_t>(i)];
  return item.ref ? item.ref : TargetByHandle(item.node);
}

int ListHolder::Append(ReferenceTarget* item) {
  return Insert(Count(), item);
}

int ListHolder::Insert(int at, ReferenceTarget* item) {
  if (at < 0 || at > Count() || Count() >= kMaxItems) return -1;
  ListItemRestore* record = nullptr;
  if (theHold.Holding()) record = new ListItemRestore(this, at, item, true);
  // The record covers the reference change too: one record per entry edit.
  theHold.Suspend();
  const bool inserted = InsertEntry(at, item);
  theHold.Resume();
  if (!inserted) {
    if (record) record->Discard();
    delete record;
    return -1;
  }
  if (record) theHold.Put(record);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return at;
}

bool ListHolder::Delete(int i) {
  if (i < 0 || i >= Count()) return false;
  ListItemRestore* record = nullptr;
  if (theHold.Holding()) record = new ListItemRestore(this, i, GetItem(i), false);
  theHold.Suspend();
  RemoveEntry(i);
  theHold.Resume();
  if (record) theHold.Put(record);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return true;
}

int ListHolder::FindItem(ReferenceTarget* item) {
  if (!item) return -1;
  for (int i = 0; i < Count(); ++i) {
    if (GetItem(i) == item) return i;
  }
  return -1;
}

bool ListHolder::InsertEntry(int at, ReferenceTarget* item) {
  items_.insert(items_.begin() + at, Item{});
  if (!item) return true;
  if (IsNode(item)) {
    items_[static_cast<size_t>(at)].node = item->GetHandle();
    return true;
  }
  if (ReplaceReference(at, item) == REF_SUCCEED) return true;
  items_.erase(items_.begin() + at);
  return false;
}

void ListHolder::RemoveEntry(int at) {
  // The reference goes first, while the indices still match the reference system's view of this list.
  if (items_[static_cast<size_t>(at)].ref) ReplaceReference(at, nullptr);
  items_.erase(items_.begin() + at);
}

int ListHolder::NumRefs() {
  return Count();
}

RefTargetHandle ListHolder::GetReference(int i) {
  return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)].ref : nullptr;
}

void ListHolder::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < Count()) items_[static_cast<size_t>(i)].ref = target;
}

int ListHolder::NumWeakRefs() {
  return Count();
}

ReferenceTarget* ListHolder::GetWeakRef(int i) {
  return i >= 0 && i < Count() ? TargetByHandle(items_[static_cast<size_t>(i)].node) : nullptr;
}

void ListHolder::SetWeakRef(int i, ReferenceTarget* target) {
  if (i < 0 || i >= Count() || (target && !IsNode(target))) return;
  items_[static_cast<size_t>(i)].node = target ? target->GetHandle() : 0;
}

RefResult ListHolder::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  return REF_STOP;
}

RefTargetHandle ListHolder::Clone(RemapDir& remap) {
  auto* copy = new ListHolder;
  theHold.Suspend();
  for (int i = 0; i < Count(); ++i) {
    // Nothing depends on the new list yet, so no item can make a loop with it.
    if (!copy->InsertEntry(i, GetItem(i))) copy->InsertEntry(i, nullptr);
  }
  theHold.Resume();
  BaseClone(this, copy, remap);
  return copy;
}

IOResult ListHolder::Save(ISave* isave) {
  isave->BeginChunk(kCountChunk);
  IOResult r = WriteValue(isave, static_cast<std::uint32_t>(items_.size()));
  isave->EndChunk();
  return r;
}

IOResult ListHolder::Load(ILoad* iload) {
  std::uint32_t count = 0;
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kCountChunk) {
      if (ReadValue(iload, &count) != IO_OK || count > static_cast<std::uint32_t>(kMaxItems)) return IO_ERROR;
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  if (r != IO_END) return IO_ERROR;
  theHold.Suspend();
  while (!items_.empty()) RemoveEntry(Count() - 1);
  theHold.Resume();
  items_.assign(count, Item{});
  return IO_OK;
}
