#include "host/sdk/MultiMtl.h"

#include <algorithm>
#include <cstdint>

#include "host/sdk/ChunkIO.h"

namespace {

// Name (C string), slot count (uint32), then one int32 id per slot.
constexpr USHORT kMultiChunk = 0x0100;

}  // namespace

MultiMtl::MultiMtl(int numSlots) { SetNumSubMtls(numSlots); }

MultiMtl::~MultiMtl() = default;

Class_ID MultiMtl::ClassID() { return MULTI_MTL_CLASS_ID; }
void MultiMtl::GetClassName(CStr& s) { s = "Multi Material"; }
BOOL MultiMtl::IsMultiMtl() { return TRUE; }

int MultiMtl::NumSubMtls() { return static_cast<int>(slots_.size()); }

Mtl* MultiMtl::GetSubMtl(int i) {
  ReferenceTarget* t = GetReference(i);
  if (!t || t->SuperClassID() != MATERIAL_CLASS_ID) return nullptr;
  return dynamic_cast<Mtl*>(t);
}

void MultiMtl::SetSubMtl(int i, Mtl* m) { ReplaceReference(i, m); }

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

int MultiMtl::NumRefs() { return NumSubMtls(); }

RefTargetHandle MultiMtl::GetReference(int i) {
  return i >= 0 && i < NumSubMtls() ? slots_[static_cast<size_t>(i)].ref : nullptr;
}

void MultiMtl::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < NumSubMtls()) slots_[static_cast<size_t>(i)].ref = target;
}

RefTargetHandle MultiMtl::Clone(RemapDir& remap) {
  auto* copy = new MultiMtl(NumSubMtls());
  copy->SetName(GetName());
  for (int i = 0; i < NumSubMtls(); ++i) {
    copy->slots_[static_cast<size_t>(i)].id = slots_[static_cast<size_t>(i)].id;
    copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
  }
  BaseClone(this, copy, remap);
  return copy;
}

IOResult MultiMtl::Save(ISave* isave) {
  isave->BeginChunk(kMultiChunk);
  IOResult r = isave->WriteCString(GetName());
  if (r == IO_OK) r = WriteValue(isave, static_cast<std::uint32_t>(slots_.size()));
  for (size_t i = 0; i < slots_.size() && r == IO_OK; ++i) {
    r = WriteValue(isave, static_cast<std::int32_t>(slots_[i].id));
  }
  isave->EndChunk();
  return r;
}

IOResult MultiMtl::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kMultiChunk) {
      CStr name;
      std::uint32_t count = 0;
      if (iload->ReadCString(&name) != IO_OK || ReadValue(iload, &count) != IO_OK ||
          count > static_cast<std::uint32_t>(kMaxSlots)) {
        return IO_ERROR;
      }
      std::vector<int> ids(count);
      for (int& id : ids) {
        std::int32_t v = 0;
        if (ReadValue(iload, &v) != IO_OK || v < 0 || v > kMaxMtlID) return IO_ERROR;
        id = v;
      }
      SetName(name);
      SetNumSubMtls(static_cast<int>(count));
      for (size_t i = 0; i < ids.size(); ++i) slots_[i].id = ids[i];
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}
