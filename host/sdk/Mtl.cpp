#include "host/sdk/Mtl.h"

#include "host/sdk/Texmap.h"

MtlBase::~MtlBase() = default;

CStr MtlBase::GetFullName() {
  CStr className;
  GetClassName(className);
  return GetName() + CStr(" (") + className + CStr(")");
}

int MtlBase::NumSubTexmaps() { return 0; }
Texmap* MtlBase::GetSubTexmap(int) { return nullptr; }
void MtlBase::SetSubTexmap(int, Texmap*) {}
int MtlBase::SubTexmapOn(int) { return 1; }

Mtl::~Mtl() = default;
SClass_ID Mtl::SuperClassID() { return MATERIAL_CLASS_ID; }
int Mtl::NumSubMtls() { return 0; }
Mtl* Mtl::GetSubMtl(int) { return nullptr; }
void Mtl::SetSubMtl(int, Mtl*) {}
CStr Mtl::GetSubMtlSlotName(int) { return CStr(); }
BOOL Mtl::IsMultiMtl() { return FALSE; }

Texmap::~Texmap() = default;
SClass_ID Texmap::SuperClassID() { return TEXMAP_CLASS_ID; }
int Texmap::LoadMapFiles(TimeValue) { return 1; }
