/*
 * Implements the shared base of host texture maps: reference slots, a cache refreshed by Update,
 * lookups through the coordinate generator, cloning through the class descriptor, and name-only
 * chunk IO. SetReference and change notices set the cache's validity to NEVER. The next Update
 * then calls ReadParams again with the generator's validity folded in. The class descriptor wraps
 * a factory and turns its exceptions into null.
 */
#include "host/sdk/HostTexmap.h"

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"

namespace {

constexpr USHORT kNameChunk = 0x0100;

}  // namespace

HostTexmap::HostTexmap(ClassDesc2* desc, bool withCoordinates) : desc_(desc), withCoordinates_(withCoordinates) {
  desc_->MakeAutoParamBlocks(this);
  if (withCoordinates_) {
    theHold.Suspend();  // part of the new object, not an edit
    ReplaceReference(kUVGenRef, GetNewDefaultUVGen());
    theHold.Resume();
  }
}

HostTexmap::~HostTexmap() = default;

Class_ID HostTexmap::ClassID() {
  return desc_->ClassID();
}
void HostTexmap::GetClassName(CStr& s) {
  s = desc_->ClassName();
}

int HostTexmap::NumParamBlocks() {
  return 1;
}
IParamBlock2* HostTexmap::GetParamBlock(int i) {
  return i == 0 ? pblock_ : nullptr;
}
IParamBlock2* HostTexmap::GetParamBlockByID(BlockID id) {
  return pblock_ && pblock_->ID() == id ? pblock_ : nullptr;
}
UVGen* HostTexmap::GetTheUVGen() {
  return uvGen_;
}

int HostTexmap::NumRefs() {
  // Without coordinates, reference 1 does not exist, and GetReference and SetReference ignore it.
  return withCoordinates_ ? 2 : 1;
}

RefTargetHandle HostTexmap::GetReference(int i) {
  if (i == kPBlockRef) return pblock_;
  if (i == kUVGenRef && withCoordinates_) return uvGen_;
  return nullptr;
}

void HostTexmap::SetReference(int i, RefTargetHandle target) {
  if (i == kPBlockRef) {
    // A target of the wrong super class is stored as null.
    pblock_ =
        target && target->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID ? static_cast<IParamBlock2*>(target) : nullptr;
  } else if (i == kUVGenRef && withCoordinates_) {
    uvGen_ = target && target->SuperClassID() == UVGEN_CLASS_ID ? static_cast<UVGen*>(target) : nullptr;
  } else {
    // An unknown slot leaves the cache as it is.
    return;
  }
  ivalid_ = NEVER;
}

RefResult HostTexmap::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, BOOL) {
  if (message == REFMSG_CHANGE) ivalid_ = NEVER;
  return REF_SUCCEED;
}

void HostTexmap::Update(TimeValue t, Interval& valid) {
  if (!ivalid_.InInterval(t)) {
    // Validity starts at FOREVER and is narrowed by the generator's Update and then by ReadParams.
    Interval iv = FOREVER;
    if (uvGen_) uvGen_->Update(t, iv);
    ReadParams(t, iv);
    ivalid_ = iv;
  }
  // Sub-maps keep caches of their own, which their own changes invalidate.
  for (int i = 0; i < NumSubTexmaps(); ++i) {
    if (Texmap* m = GetSubTexmap(i)) m->Update(t, valid);
  }
  // The caller's interval is narrowed by the cache's, whether or not it was refreshed just now.
  valid &= ivalid_;
}

void HostTexmap::LocalMappingsRequired(int subMtlNum, BitArray& mapreq, BitArray& bumpreq) {
  if (uvGen_) uvGen_->LocalMappingsRequired(subMtlNum, mapreq, bumpreq);
}

AColor HostTexmap::ColorThrough(ShadeContext& sc, MapSampler& sampler) {
  return uvGen_ ? uvGen_->EvalUVMap(sc, &sampler, TRUE) : AColor(0.0f, 0.0f, 0.0f, 1.0f);
}

float HostTexmap::MonoThrough(ShadeContext& sc, MapSampler& sampler) {
  return uvGen_ ? uvGen_->EvalUVMapMono(sc, &sampler, TRUE) : 0.0f;
}

Point3 HostTexmap::BumpThrough(ShadeContext& sc, MapSampler& sampler) {
  if (!uvGen_) return Point3(0.0f, 0.0f, 0.0f);
  Point3 dPdu, dPdv;
  uvGen_->GetBumpDP(sc, dPdu, dPdv);
  const Point2 d = uvGen_->EvalDeriv(sc, &sampler, TRUE);
  // The generator's basis weighted by the slope: d = (0.5, 0) gives half of dPdu.
  return dPdu * d.x + dPdv * d.y;
}

RefTargetHandle HostTexmap::Clone(RemapDir& remap) {
  // Create(FALSE) makes a new object of this class, which is taken as a HostTexmap.
  auto* copy = static_cast<HostTexmap*>(static_cast<ReferenceTarget*>(desc_->Create(FALSE)));
  if (!copy) return nullptr;
  copy->SetName(GetName());
  // Filling in the copy's references is part of making it, so no undo records are put.
  theHold.Suspend();
  for (int i = 0; i < NumRefs(); ++i) {
    if (RefTargetHandle r = GetReference(i)) copy->ReplaceReference(i, remap.CloneRef(r));
  }
  theHold.Resume();
  BaseClone(this, copy, remap);
  return copy;
}

IOResult HostTexmap::Save(ISave* isave) {
  isave->BeginChunk(kNameChunk);
  const IOResult r = isave->WriteCString(GetName());
  isave->EndChunk();
  return r;
}

IOResult HostTexmap::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kNameChunk) {
      CStr name;
      if (iload->ReadCString(&name) != IO_OK) return IO_ERROR;
      SetName(name);
    }
    // Closing each chunk skips any part of it left unread, so chunks other than the name chunk are
    // passed over.
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  // IO_END is the normal end of the chunks; any other result of OpenChunk fails the load.
  return r == IO_END ? IO_OK : IO_ERROR;
}

HostTexmapClassDesc::~HostTexmapClassDesc() = default;

void* HostTexmapClassDesc::Create(BOOL) {
  // The host gets an object or null, never an exception.
  try {
    return static_cast<ReferenceTarget*>(factory_());
  } catch (...) {
    return nullptr;
  }
}
