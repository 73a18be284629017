// The line effect's look-ups over its line sets: which line set an instance belongs to, and relinking materials that
// left the scene by name.

#include <algorithm>

#include "core/util/MtlTreeWalk.h"
#include "core/util/ReferenceHolder.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/MtlList.h"
#include "host/sdk/RenderInstance.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"

Kvo3Lineset* Kvo3Line::FindLinesetOfNode(RenderInstance* inst) {
  INode* node = inst ? inst->node : nullptr;
  if (!node) return nullptr;
  // Grouped objects belong to a line set through their outermost group head. A member whose parents hold no such
  // head (a flag left by an edit) stands for itself.
  if (node->IsGroupMember()) {
    for (INode* p = node->GetParentNode(); p; p = p->GetParentNode()) {
      if (!p->IsGroupMember() && p->IsGroupHead()) {
        node = p;
        break;
      }
    }
  }
  for (int i = 0; i < linesets.Count(); ++i) {
    Kvo3Lineset* s = linesets[i];
    IParamBlock2* basic = s ? s->GetParamBlock(Kvo3Lineset::kBasicBlock) : nullptr;
    for (int k = 0; basic && k < basic->Count(Kvo3Lineset::kObjects); ++k) {
      if (basic->GetINode(Kvo3Lineset::kObjects, 0, k) == node) return s;
    }
  }
  return nullptr;
}

int Kvo3Line::RelinkMaterialsByName() {
  Interface* ip = GetCOREInterface();
  MtlList scene;
  if (ip) CollectNodeMtls(ip->GetRootNode(), scene);
  auto inScene = [&](Mtl* m) { return scene.FindMtl(m) >= 0; };

  int linked = 0;
  for (int i = 0; i < linesets.Count(); ++i) {
    Kvo3Lineset* s = linesets[i];
    if (!s) continue;
    Tab<Mtl*> listed;
    s->CollectMaterials(listed);
    Tab<Mtl*> removal, addition;
    for (Mtl* m : listed) {
      // An empty entry has no name to relink by.
      if (!m || inScene(m)) continue;
      removal.Append(1, &m);
      for (Mtl* candidate : scene) {
        if (candidate->GetName() == m->GetName()) {
          removal.Append(1, &candidate);
          addition.Append(1, &candidate);
        }
      }
    }
    // Every line set lets go of the missing materials and of their namesakes, which only line set i takes back: a
    // namesake another line set listed ends up listed here alone. The missing materials stay alive until every
    // line set has let go (they may have no other user).
    ReferenceHolder keep;
    Tab<ReferenceTarget*> kept;
    for (Mtl* m : removal) {
      ReferenceTarget* r = m;
      kept.Append(1, &r);
    }
    keep.SetFromTab(kept);
    for (int j = 0; j < linesets.Count() && removal.Count() > 0; ++j) {
      if (linesets[j]) linesets[j]->RemoveMaterials(removal);
    }
    linked += addition.Count();
    if (addition.Count() > 0) s->AppendMaterials(addition);
  }
  return linked;
}
