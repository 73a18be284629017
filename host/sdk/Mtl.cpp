#include "host/sdk/Mtl.h"

#include "host/sdk/Texmap.h"
#include "host/sdk/UVGen.h"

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
void MtlBase::Update(TimeValue, Interval&) {}
void MtlBase::LocalMappingsRequired(int, BitArray&, BitArray&) {}

void MtlBase::MappingsRequired(int subMtlNum, BitArray& mapreq, BitArray& bumpreq) {
  LocalMappingsRequired(subMtlNum, mapreq, bumpreq);
  for (int i = 0; i < NumSubTexmaps(); ++i) {
    Texmap* m = GetSubTexmap(i);
    if (m && SubTexmapOn(i)) m->MappingsRequired(subMtlNum, mapreq, bumpreq);
  }
}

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
AColor Texmap::EvalColor(ShadeContext&) { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }
float Texmap::EvalMono(ShadeContext&) { return 0.0f; }
Point3 Texmap::EvalNormalPerturb(ShadeContext&) { return Point3(0.0f, 0.0f, 0.0f); }
UVGen* Texmap::GetTheUVGen() { return nullptr; }
