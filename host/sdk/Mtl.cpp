/*
 * Gives the material and texture-map base classes their default behaviour, so a subclass overrides
 * only what it uses. The defaults report no sub-texmaps and no sub-materials, return black or grey
 * colours and zero amounts, and offer no dialog. Requirements and MappingsRequired walk into
 * sub-materials and sub-texmaps and gather their needs into the caller's values. The name and
 * gbufID are saved in one MTLBASE_CHUNK. Load walks every chunk to the end and reads only that
 * one.
 */
#include "host/sdk/Mtl.h"

#include <cstdint>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Texmap.h"
#include "host/sdk/UVGen.h"

MtlBase::~MtlBase() = default;

CStr MtlBase::GetFullName() {
  CStr className;
  GetClassName(className);
  // For a material named Floor whose class is Tile, this gives "Floor (Tile)".
  return GetName() + CStr(" (") + className + CStr(")");
}

void MtlBase::SetName(const char* name) {
  // A null name counts as empty. Setting the same name again sends no notification.
  const CStr next(name ? name : "");
  if (next == name_) return;
  name_ = next;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_NAME_CHANGED);
}

int MtlBase::NumSubTexmaps() { return 0; }
Texmap* MtlBase::GetSubTexmap(int) { return nullptr; }
void MtlBase::SetSubTexmap(int, Texmap*) {}
// By default every slot counts as on, so any existing sub-texmap adds its mappings.
int MtlBase::SubTexmapOn(int) { return 1; }

ULONG MtlBase::Requirements(int) { return 0; }
void MtlBase::LocalMappingsRequired(int, BitArray&, BitArray&) {}

void MtlBase::MappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq) {
  // The material's own needs come first. Then each sub-texmap that exists and is on writes its
  // needs into the same arrays.
  LocalMappingsRequired(subMtlNum, mapReq, bumpReq);
  for (int i = 0; i < NumSubTexmaps(); ++i) {
    Texmap* m = GetSubTexmap(i);
    if (m && SubTexmapOn(i)) m->MappingsRequired(subMtlNum, mapReq, bumpReq);
  }
}

void MtlBase::Update(TimeValue, Interval&) {}
void MtlBase::Reset() {}
ParamDlg* MtlBase::CreateParamDlg(HWND, IMtlParams*) { return nullptr; }
BOOL MtlBase::SetDlgThing(ParamDlg*) { return FALSE; }

Interval MtlBase::Validity(TimeValue t) {
  Interval valid = FOREVER;
  // Starts from FOREVER and lets Update narrow it. With the base no-op Update, the result stays
  // FOREVER.
  Update(t, valid);
  return valid;
}

IOResult MtlBase::SaveMtlBase(ISave* isave) {
  isave->BeginChunk(MTLBASE_CHUNK);
  // gbufID is written only when the name write succeeded. EndChunk is called either way to close
  // the chunk that was begun.
  IOResult r = isave->WriteCString(name_);
  if (r == IO_OK) r = WriteValue(isave, static_cast<std::uint32_t>(gbufID));
  isave->EndChunk();
  return r;
}

IOResult MtlBase::LoadMtlBase(ILoad* iload) {
  CStr name;
  std::uint32_t id = 0;
  // Both reads must succeed before either field changes, so a failed load leaves the name and
  // gbufID as they were.
  if (iload->ReadCString(&name) != IO_OK || ReadValue(iload, &id) != IO_OK) return IO_ERROR;
  name_ = name;
  gbufID = id;
  return IO_OK;
}

IOResult MtlBase::Save(ISave* isave) { return SaveMtlBase(isave); }

IOResult MtlBase::Load(ILoad* iload) {
  IOResult r;
  // Chunks with other IDs are just closed and skipped. The loop ends with IO_END on success; any
  // other result is an error.
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == MTLBASE_CHUNK && LoadMtlBase(iload) != IO_OK) return IO_ERROR;
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}

Mtl::~Mtl() = default;
SClass_ID Mtl::SuperClassID() { return MATERIAL_CLASS_ID; }
int Mtl::NumSubMtls() { return 0; }
Mtl* Mtl::GetSubMtl(int) { return nullptr; }
void Mtl::SetSubMtl(int, Mtl*) {}
CStr Mtl::GetSubMtlSlotName(int) { return CStr(); }
BOOL Mtl::IsMultiMtl() { return FALSE; }

ULONG Mtl::Requirements(int subMtlNum) {
  // The material's own flags ORed with those of every sub-material that exists.
  ULONG req = MtlBase::Requirements(subMtlNum);
  for (int i = 0; i < NumSubMtls(); ++i) {
    if (Mtl* m = GetSubMtl(i)) req |= m->Requirements(subMtlNum);
  }
  return req;
}

void Mtl::MappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq) {
  MtlBase::MappingsRequired(subMtlNum, mapReq, bumpReq);
  for (int i = 0; i < NumSubMtls(); ++i) {
    if (Mtl* m = GetSubMtl(i)) m->MappingsRequired(subMtlNum, mapReq, bumpReq);
  }
}

void Mtl::Shade(ShadeContext&) {}

Color Mtl::GetAmbient(int, BOOL) { return Color(0.0f, 0.0f, 0.0f); }
// Mid-grey, unlike the black defaults of the other colours.
Color Mtl::GetDiffuse(int, BOOL) { return Color(0.5f, 0.5f, 0.5f); }
Color Mtl::GetSpecular(int, BOOL) { return Color(0.0f, 0.0f, 0.0f); }
float Mtl::GetShininess(int, BOOL) { return 0.0f; }
float Mtl::GetShinStr(int, BOOL) { return 0.0f; }
float Mtl::GetXParency(int, BOOL) { return 0.0f; }
float Mtl::GetSelfIllum(int, BOOL) { return 0.0f; }
BOOL Mtl::GetSelfIllumColorOn(int, BOOL) { return FALSE; }
Color Mtl::GetSelfIllumColor(int, BOOL) { return Color(0.0f, 0.0f, 0.0f); }
float Mtl::WireSize(int, BOOL) { return 1.0f; }

Texmap::~Texmap() = default;
SClass_ID Texmap::SuperClassID() { return TEXMAP_CLASS_ID; }
int Texmap::LoadMapFiles(TimeValue) { return 1; }
// Opaque black: alpha 1.
AColor Texmap::EvalColor(ShadeContext&) { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }
// The mono value is the intensity of EvalColor, so a map that overrides EvalColor also gets a
// matching EvalMono.
float Texmap::EvalMono(ShadeContext& sc) { return EvalColor(sc).Intens(); }
Point3 Texmap::EvalNormalPerturb(ShadeContext&) { return Point3(0.0f, 0.0f, 0.0f); }
BOOL Texmap::HandleOwnViewPerturb() { return FALSE; }

CStr MtlBase::GetSubTexmapSlotName(int) { return CStr(); }
UVGen* Texmap::GetTheUVGen() { return nullptr; }
int Texmap::BuildMaps(TimeValue, RenderMapsContext&) { return 1; }
