/*
 * A modifier stack object: reference 0 holds the base object and references 1 to n the modifiers,
 * each paired with a ModContext at the same index of a parallel vector. InsertEntry and
 * RemoveEntry keep both vectors in step and notify dependents. AddModifier and DeleteModifier wrap
 * them and, while the hold records, put ModStackRestore records whose undo and redo call them
 * again. Save writes the count and every context; Load rebuilds the contexts and leaves the
 * modifier slots null for reference loading to fill. A world-space stack takes no base object.
 */
#include "host/sdk/DerivedObject.h"

#include <algorithm>
#include <cstdint>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"

namespace {

// Undo record of one addition to or deletion from a stack. While the modifier is out of the stack the record
// keeps it alive and owns its context.
class ModStackRestore : public RestoreObj {
 public:
  // The modifier is locked here and unlocked in the destructor, so it stays alive for the record's
  // lifetime even while no stack references it. Stack and modifier are kept as handles and looked
  // up at each step, which is skipped when a lookup gives null.
  ModStackRestore(IDerivedObject* stack, Modifier* mod, int index, bool added, ModContext* outside)
      : stack_(stack->GetHandle()), mod_(mod->GetHandle()), index_(index), added_(added), outside_(outside) {
    mod->LockAutoDelete();
  }
  ~ModStackRestore() override {
    // outside_ is non-null only while the modifier is out of the stack, so this frees the context
    // the stack would otherwise own.
    delete outside_;
    if (auto* mod = static_cast<Modifier*>(Animatable::GetAnimByHandle(mod_))) mod->UnlockAutoDelete();
  }
  void Restore(int) override {
    if (added_) TakeOut(); else PutBack();
  }
  void Redo() override {
    if (added_) PutBack(); else TakeOut();
  }
  CStr Description() override { return CStr(added_ ? "Add modifier" : "Delete modifier"); }

 private:
  IDerivedObject* Stack() const { return static_cast<IDerivedObject*>(Animatable::GetAnimByHandle(stack_)); }
  Modifier* Mod() const { return static_cast<Modifier*>(Animatable::GetAnimByHandle(mod_)); }
  void TakeOut() {
    IDerivedObject* stack = Stack();
    // Removes only when that slot still holds this modifier and no context is held; otherwise the
    // step does nothing.
    if (!stack || outside_ || stack->GetModifier(index_) != Mod()) return;
    outside_ = stack->RemoveEntry(index_);
  }
  void PutBack() {
    IDerivedObject* stack = Stack();
    Modifier* mod = Mod();
    if (!stack || !mod || !outside_) return;
    stack->InsertEntry(index_, mod, outside_);
    // The stack took ownership of the context on insertion.
    outside_ = nullptr;
  }

  AnimHandle stack_;
  AnimHandle mod_;
  int index_;
  bool added_;
  ModContext* outside_;
};

// Save and Load share this layout: each context chunk holds 18 floats, the tm's four rows of
// three, then box pmin and pmax.
constexpr USHORT kStackChunk = 0x0200;    // uint32 modifier count
constexpr USHORT kContextChunk = 0x0210;  // per modifier: tm (12 floats), box (6 floats)

}  // namespace

IDerivedObject::IDerivedObject(bool worldSpace) : worldSpace_(worldSpace) {}

IDerivedObject::~IDerivedObject() { DeleteAllRefs(); }

void IDerivedObject::GetClassName(CStr& s) { s = worldSpace_ ? "WSM Modifier Stack" : "Modifier Stack"; }

// Null when reference 0 is not an Object.
Object* IDerivedObject::GetObjRef() { return dynamic_cast<Object*>(objRef_); }

bool IDerivedObject::ReferenceObject(Object* obj) {
  // A world-space stack refuses any base object but still accepts null.
  if (worldSpace_ && obj) return false;
  return ReplaceReference(0, obj) == REF_SUCCEED;
}

Modifier* IDerivedObject::GetModifier(int i) const {
  return i >= 0 && i < NumModifiers() ? dynamic_cast<Modifier*>(mods_[static_cast<std::size_t>(i)]) : nullptr;
}

ModContext* IDerivedObject::GetModContext(int i) const {
  return i >= 0 && i < NumModifiers() ? contexts_[static_cast<std::size_t>(i)].get() : nullptr;
}

int IDerivedObject::FindModifier(Modifier* mod) const {
  for (int i = 0; mod && i < NumModifiers(); ++i) {
    if (mods_[static_cast<std::size_t>(i)] == mod) return i;
  }
  return -1;
}

// Reference i above 0 maps to mods_[i - 1]; an index out of range gives null.
RefTargetHandle IDerivedObject::GetReference(int i) {
  if (i == 0) return objRef_;
  return i >= 1 && i <= NumModifiers() ? mods_[static_cast<std::size_t>(i - 1)] : nullptr;
}

void IDerivedObject::SetReference(int i, RefTargetHandle target) {
  if (i == 0) objRef_ = target;
  if (i >= 1 && i <= NumModifiers()) mods_[static_cast<std::size_t>(i - 1)] = target;
}

void IDerivedObject::TellChanged() {
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  // Two messages: the content changed, and the number of sub-animatables changed.
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
}

// The null slot gives ReplaceReference a place at at + 1; at is clamped, so -3 becomes 0. The hold
// is suspended so the reference change is not recorded on its own. On refusal both slots go and
// the context, whether passed in or made here, is freed with its unique_ptr.
void IDerivedObject::InsertEntry(int at, Modifier* mod, ModContext* mc) {
  at = std::clamp(at, 0, NumModifiers());
  mods_.insert(mods_.begin() + at, nullptr);
  contexts_.insert(contexts_.begin() + at, std::unique_ptr<ModContext>(mc ? mc : new ModContext));
  theHold.Suspend();
  const RefResult r = ReplaceReference(at + 1, mod);
  theHold.Resume();
  if (r != REF_SUCCEED) {
    mods_.erase(mods_.begin() + at);
    contexts_.erase(contexts_.begin() + at);
    return;
  }
  TellChanged();
}

ModContext* IDerivedObject::RemoveEntry(int at) {
  if (at < 0 || at >= NumModifiers()) return nullptr;
  // The context leaves first: the modifier may be freed with its last reference, and nothing may reach it here.
  ModContext* mc = contexts_[static_cast<std::size_t>(at)].release();
  contexts_.erase(contexts_.begin() + at);
  theHold.Suspend();
  ReplaceReference(at + 1, nullptr);
  theHold.Resume();
  mods_.erase(mods_.begin() + at);
  TellChanged();
  return mc;
}

bool IDerivedObject::AddModifier(Modifier* mod, ModContext* mc, int before) {
  if (!mod) {
    delete mc;
    return false;
  }
  before = std::clamp(before, 0, NumModifiers());
  // No record is made while undo or redo runs, so replaying does not add records.
  const bool record = theHold.Holding() && !theHold.RestoreOrRedoing();
  // The record locks the modifier before it is referenced, so a refused one is freed below as before.
  const int count = NumModifiers();
  mod->LockAutoDelete();
  InsertEntry(before, mod, mc);
  // Success is read from the count because InsertEntry reports no result; mc is owned here in
  // every case, freed on a null modifier or by InsertEntry on refusal.
  const bool added = NumModifiers() > count;
  if (added && record) theHold.Put(new ModStackRestore(this, mod, before, true, nullptr));
  mod->UnlockAutoDelete();
  return added;
}

bool IDerivedObject::DeleteModifier(int i) {
  Modifier* mod = GetModifier(i);
  // A slot not holding a Modifier gives mod null, and its removal is then not recorded.
  if (i < 0 || i >= NumModifiers()) return false;
  const bool record = mod && theHold.Holding() && !theHold.RestoreOrRedoing();
  if (!record) {
    // Without a record the context is freed at once.
    delete RemoveEntry(i);
    return true;
  }
  // Kept alive across the gap between losing its reference and the record taking it over.
  mod->LockAutoDelete();
  ModContext* mc = RemoveEntry(i);
  theHold.Put(new ModStackRestore(this, mod, i, false, mc));
  mod->UnlockAutoDelete();
  return true;
}

IOResult IDerivedObject::Save(ISave* isave) {
  // A count chunk is written first, then one context chunk per modifier; after the first error no
  // more values are written but each open chunk is still closed.
  isave->BeginChunk(kStackChunk);
  IOResult r = WriteValue(isave, static_cast<std::uint32_t>(NumModifiers()));
  isave->EndChunk();
  for (int i = 0; i < NumModifiers() && r == IO_OK; ++i) {
    const ModContext* mc = GetModContext(i);
    isave->BeginChunk(kContextChunk);
    for (int row = 0; row < 4 && r == IO_OK; ++row) {
      const Point3 p = mc->tm.GetRow(row);
      for (float v : {p.x, p.y, p.z})
        if (r == IO_OK) r = WriteValue(isave, v);
    }
    for (float v : {mc->box.pmin.x, mc->box.pmin.y, mc->box.pmin.z, mc->box.pmax.x, mc->box.pmax.y, mc->box.pmax.z})
      if (r == IO_OK) r = WriteValue(isave, v);
    isave->EndChunk();
  }
  return r;
}

// Fails on a count above 100000, a missing count chunk, a number of context chunks other than the
// count, or a stack that already holds modifiers; other chunk IDs are skipped. On every failure
// the stack's vectors are left as they were.
IOResult IDerivedObject::Load(ILoad* iload) {
  // A stack is loaded into a fresh object; its modifiers arrive as references once every object exists.
  std::vector<std::unique_ptr<ModContext>> contexts;
  std::uint32_t count = 0;
  bool sawCount = false;
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kStackChunk) {
      if (ReadValue(iload, &count) != IO_OK || count > 100000) return IO_ERROR;
      sawCount = true;
    } else if (iload->CurChunkID() == kContextChunk) {
      auto mc = std::make_unique<ModContext>();
      float v[18];
      for (float& f : v)
        if (ReadValue(iload, &f) != IO_OK) return IO_ERROR;
      // v[0] to v[11] are the tm's rows, v[12] to v[14] pmin and v[15] to v[17] pmax, the order
      // Save writes.
      for (int row = 0; row < 4; ++row) mc->tm.SetRow(row, Point3(v[3 * row], v[3 * row + 1], v[3 * row + 2]));
      mc->box = Box3(Point3(v[12], v[13], v[14]), Point3(v[15], v[16], v[17]));
      contexts.push_back(std::move(mc));
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  if (r != IO_END || !sawCount || contexts.size() != count) return IO_ERROR;
  if (NumModifiers() != 0) return IO_ERROR;
  // Each slot stays null until reference loading sets it through SetReference.
  mods_.assign(count, nullptr);
  contexts_ = std::move(contexts);
  return IO_OK;
}

IDerivedObject* CreateDerivedObject(Object* obj) {
  auto* d = new IDerivedObject(false);
  if (obj) d->ReferenceObject(obj);
  return d;
}

IDerivedObject* CreateWSDerivedObject() { return new IDerivedObject(true); }

std::vector<IDerivedObject*> NodeStacks(INode* node) {
  std::vector<IDerivedObject*> stacks;
  if (!node) return stacks;
  // Each stack whose base object is another stack is followed down; each is put in front, so node
  // to A to B to base gives B then A.
  for (auto* s = dynamic_cast<IDerivedObject*>(node->GetObjectRef()); s; s = dynamic_cast<IDerivedObject*>(s->GetObjRef()))
    stacks.insert(stacks.begin(), s);
  // A world-space stack goes last, after the node's own stacks.
  if (IDerivedObject* ws = node->GetWSMDerivedObject()) stacks.push_back(ws);
  return stacks;
}
