#include "core/util/MtlTreeWalk.h"

namespace {

// m as a material, or null when it is none (a map, a null pointer).
Mtl* AsMtl(MtlBase* m) {
  if (!m || m->SuperClassID() != MATERIAL_CLASS_ID) return nullptr;
  return dynamic_cast<Mtl*>(m);
}

}  // namespace

ForAllMtlsCallback::~ForAllMtlsCallback() = default;

void CollectMtlTree(Mtl* m, MtlList& list) {
  if (!m) return;
  list.AddMtl(m, TRUE);
  // The count is read again for every slot: a visit must not step past slots that changed meanwhile.
  for (int i = 0; i < m->NumSubMtls(); ++i) CollectMtlTree(m->GetSubMtl(i), list);
}

void CollectNodeMtls(INode* node, MtlList& list) {
  if (!node) return;
  CollectMtlTree(node->GetMtl(), list);
  for (int i = 0; i < node->NumberOfChildren(); ++i) CollectNodeMtls(node->GetChildNode(i), list);
}

void EnumMtlTree(MtlBase* m, ForAllMtlsCallback* cb, int mtlId) {
  Mtl* mtl = AsMtl(m);
  if (!mtl || !cb) return;
  if (!cb->Proc(mtl)) return;
  const bool multi = mtl->IsMultiMtl() != FALSE;
  const int n = mtl->NumSubMtls();
  for (int i = 0; i < n; ++i) {
    if (multi && mtlId >= 0 && mtlId != i) continue;
    if (Mtl* sub = mtl->GetSubMtl(i)) EnumMtlTree(sub, cb, mtlId);
  }
}

int CountSubMtlIds(MtlBase* m) {
  Mtl* mtl = AsMtl(m);
  if (!mtl) return 0;
  int count = 1;
  const int n = mtl->NumSubMtls();
  for (int i = 0; i < n; ++i) {
    const int sub = CountSubMtlIds(mtl->GetSubMtl(i));
    if (sub > count) count = sub;
  }
  if (mtl->IsMultiMtl() && n > count) count = n;
  return count;
}

bool LoadMapFilesTree(Texmap* map, TimeValue t) {
  if (!map) return true;
  if (!map->LoadMapFiles(t)) return false;
  const int n = map->NumSubTexmaps();
  for (int i = 0; i < n; ++i) {
    Texmap* sub = map->GetSubTexmap(i);
    if (sub && map->SubTexmapOn(i) && !LoadMapFilesTree(sub, t)) return false;
  }
  return true;
}
