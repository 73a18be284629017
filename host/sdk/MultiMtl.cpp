/*
 * Keeps the multi-material's slots in one vector whose index is both the sub-material slot and the
 * reference index, each entry holding the referenced target and the slot's material id. Shade,
 * Requirements for one face id and the colour getters all reach a slot through SlotForMtlNum, so
 * for a given face id they agree on which material is used. The slot count changes only through
 * SetNumSubMtls, which lets go of references before shrinking the vector. Save writes the base
 * chunk and then a chunk of the slot count and ids; Load gathers both before applying anything.
 */
#include "host/sdk/MultiMtl.h"

#include <algorithm>
#include <cstdint>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/ShadeContext.h"

namespace {

// Slot count (uint32), then one int32 id per slot. Name and effects channel are in the base chunk.
constexpr USHORT kMultiChunk = 0x0101;

}  // namespace

MultiMtl::MultiMtl(int numSlots) { SetNumSubMtls(numSlots); }

MultiMtl::~MultiMtl() = default;

Class_ID MultiMtl::ClassID() { return MULTI_MTL_CLASS_ID; }
void MultiMtl::GetClassName(CStr& s) { s = "Multi Material"; }
BOOL MultiMtl::IsMultiMtl() { return TRUE; }

int MultiMtl::NumSubMtls() { return static_cast<int>(slots_.size()); }

// A slot holding a target of another superclass reads as empty, so callers get either a material
// or null.
Mtl* MultiMtl::GetSubMtl(int i) {
  ReferenceTarget* t = GetReference(i);
  if (!t || t->SuperClassID() != MATERIAL_CLASS_ID) return nullptr;
  return dynamic_cast<Mtl*>(t);
}

void MultiMtl::SetSubMtl(int i, Mtl* m) { ReplaceReference(i, m); }

// Slots from n upward drop their references highest first while they still exist, and only then is
// the vector shrunk; added slots hold nothing and get their index as id (growing 3 to 5 gives ids
// 3 and 4), while existing slots keep their ids.
void MultiMtl::SetNumSubMtls(int n) {
  n = std::clamp(n, 0, kMaxSlots);
  for (int i = NumSubMtls() - 1; i >= n; --i) DeleteReference(i);
  const int old = NumSubMtls();
  slots_.resize(static_cast<size_t>(n));
  for (int i = old; i < n; ++i) slots_[static_cast<size_t>(i)].id = i;
}

int MultiMtl::GetSubMtlID(int i) const {
  return i >= 0 && i < static_cast<int>(slots_.size()) ? slots_[static_cast<size_t>(i)].id : -1;
}

// Only the id changes and the slot's material stays; duplicate ids are accepted, and FindSlotOfID
// then picks the lowest slot.
bool MultiMtl::SetSubMtlID(int i, int id) {
  if (i < 0 || i >= NumSubMtls() || id < 0 || id > kMaxMtlID) return false;
  slots_[static_cast<size_t>(i)].id = id;
  return true;
}

int MultiMtl::FindSlotOfID(int id) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// A direct id match wins; otherwise the id is wrapped into 0..n-1 with the sign corrected: mtlNum
// -1 with 3 slots gives -1 % 3 = -1, plus 3, slot 2. Stored ids are never negative, so a negative
// mtlNum always takes the wrap.
int MultiMtl::SlotForMtlNum(int mtlNum) const {
  const int n = static_cast<int>(slots_.size());
  if (n == 0) return -1;
  const int slot = FindSlotOfID(mtlNum);
  if (slot >= 0) return slot;
  const int r = mtlNum % n;
  return r < 0 ? r + n : r;
}

Mtl* MultiMtl::SubMtlForMtlNum(int mtlNum) {
  const int slot = SlotForMtlNum(mtlNum);
  return slot >= 0 ? GetSubMtl(slot) : nullptr;
}

// The channel is written before delegating so that a sub-material setting its own overrides it;
// with an empty slot only this channel, if any, is written.
void MultiMtl::Shade(ShadeContext& sc) {
  if (gbufID != 0) sc.SetGBufferID(static_cast<int>(gbufID));
  if (Mtl* m = SubMtlForMtlNum(sc.mtlNum)) m->Shade(sc);
}

// A face id goes through the same slot choice as Shade and is passed on to that sub-material; -1
// ORs the bits of every filled slot, so a two-sided one and a transparent one give MTLREQ_2SIDE |
// MTLREQ_TRANSP.
ULONG MultiMtl::Requirements(int subMtlNum) {
  if (subMtlNum >= 0) {
    Mtl* m = SubMtlForMtlNum(subMtlNum);
    return m ? m->Requirements(subMtlNum) : 0;
  }
  ULONG req = 0;
  for (int i = 0; i < NumSubMtls(); ++i) {
    if (Mtl* m = GetSubMtl(i)) req |= m->Requirements(subMtlNum);
  }
  return req;
}

// Every filled slot narrows the same interval, so valid ends as the overlap of all sub-materials'
// spans.
void MultiMtl::Update(TimeValue t, Interval& valid) {
  for (int i = 0; i < NumSubMtls(); ++i) {
    if (Mtl* m = GetSubMtl(i)) m->Update(t, valid);
  }
}

// An empty slot falls back to Mtl's default rather than to another slot.
Color MultiMtl::GetAmbient(int mtlNum, BOOL backFace) {
  Mtl* m = SubMtlForMtlNum(mtlNum);
  return m ? m->GetAmbient(mtlNum, backFace) : Mtl::GetAmbient(mtlNum, backFace);
}

Color MultiMtl::GetDiffuse(int mtlNum, BOOL backFace) {
  Mtl* m = SubMtlForMtlNum(mtlNum);
  return m ? m->GetDiffuse(mtlNum, backFace) : Mtl::GetDiffuse(mtlNum, backFace);
}

Color MultiMtl::GetSpecular(int mtlNum, BOOL backFace) {
  Mtl* m = SubMtlForMtlNum(mtlNum);
  return m ? m->GetSpecular(mtlNum, backFace) : Mtl::GetSpecular(mtlNum, backFace);
}

float MultiMtl::GetXParency(int mtlNum, BOOL backFace) {
  Mtl* m = SubMtlForMtlNum(mtlNum);
  return m ? m->GetXParency(mtlNum, backFace) : Mtl::GetXParency(mtlNum, backFace);
}

// References and slots are one list, so the reference count follows SetNumSubMtls.
int MultiMtl::NumRefs() { return NumSubMtls(); }

RefTargetHandle MultiMtl::GetReference(int i) {
  return i >= 0 && i < NumSubMtls() ? slots_[static_cast<size_t>(i)].ref : nullptr;
}

void MultiMtl::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < NumSubMtls()) slots_[static_cast<size_t>(i)].ref = target;
}

// The copy starts with index ids, which are then overwritten with this material's, and each slot's
// target is cloned through remap.
RefTargetHandle MultiMtl::Clone(RemapDir& remap) {
  auto* copy = new MultiMtl(NumSubMtls());
  copy->SetName(GetName());
  copy->gbufID = gbufID;
  for (int i = 0; i < NumSubMtls(); ++i) {
    copy->slots_[static_cast<size_t>(i)].id = slots_[static_cast<size_t>(i)].id;
    copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
  }
  BaseClone(this, copy, remap);
  return copy;
}

// The id loop stops at the first failed write, and the chunk is closed either way so chunk nesting
// stays balanced.
IOResult MultiMtl::Save(ISave* isave) {
  IOResult r = SaveMtlBase(isave);
  if (r != IO_OK) return r;
  isave->BeginChunk(kMultiChunk);
  r = WriteValue(isave, static_cast<std::uint32_t>(slots_.size()));
  for (size_t i = 0; i < slots_.size() && r == IO_OK; ++i) {
    r = WriteValue(isave, static_cast<std::int32_t>(slots_[i].id));
  }
  isave->EndChunk();
  return r;
}

IOResult MultiMtl::Load(ILoad* iload) {
  // Everything is read before anything changes, so damage leaves the material as it was.
  const CStr oldName = GetName();
  const ULONG oldGbufID = gbufID;
  // Restores what a base chunk read earlier may already have changed when a later read fails.
  auto fail = [&] {
    SetName(oldName);
    gbufID = oldGbufID;
    return IO_ERROR;
  };
  bool haveSlots = false;
  std::vector<int> ids;
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == MTLBASE_CHUNK) {
      if (LoadMtlBase(iload) != IO_OK) return fail();
    } else if (iload->CurChunkID() == kMultiChunk) {
      std::uint32_t count = 0;
      // The count is checked before ids is sized, so a damaged count cannot ask for a huge
      // allocation. Unknown chunks are closed unread.
      if (ReadValue(iload, &count) != IO_OK || count > static_cast<std::uint32_t>(kMaxSlots)) return fail();
      ids.assign(count, 0);
      for (int& id : ids) {
        std::int32_t v = 0;
        if (ReadValue(iload, &v) != IO_OK || v < 0 || v > kMaxMtlID) return fail();
        id = v;
      }
      haveSlots = true;
    }
    if (iload->CloseChunk() != IO_OK) return fail();
  }
  if (r != IO_END) return fail();
  // Without an id chunk the slots stay as they were; with one, SetNumSubMtls drops references
  // beyond the loaded count and every id is then replaced.
  if (haveSlots) {
    SetNumSubMtls(static_cast<int>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) slots_[i].id = ids[i];
  }
  return IO_OK;
}
