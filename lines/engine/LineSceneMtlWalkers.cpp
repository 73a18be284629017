/*
 * Implements the walkers declared in the header. BlockSwitch reads an on/off integer from a Line
 * Functions material's basic parameter block. CheckMtlLineCallback turns those switches into face
 * flags. FillSide expands the listed nodes and collects the listed materials, then marks each
 * bound, unskipped object. An object is marked whole when its node is listed. Otherwise each
 * material ID is marked when CompareMtlCallback finds a listed material in that ID's tree.
 */
#include "lines/engine/LineSceneMtlWalkers.h"

#include <vector>

#include "host/sdk/RenderInstance.h"
#include "host/sdk/Tab.h"
#include "lines/engine/LineSceneObject.h"
#include "material/Kvo3MtlLine.h"

namespace {

// A material without the basic block reads as switched off.
bool BlockSwitch(Mtl* lineMtl, ParamID id, TimeValue t) {
  IParamBlock2* block = lineMtl->GetParamBlockByID(Kvo3MtlLine::kBasicBlock);
  return block && block->GetInt(id, t) != 0;
}

// The listed nodes, and every node below a listed group head.
std::unordered_set<INode*> ExpandGroups(const Tab<INode*>& listed) {
  std::unordered_set<INode*> nodes;
  std::vector<INode*> below;
  for (int i = 0; i < listed.Count(); ++i) {
    INode* n = listed[i];
    if (!n) continue;
    nodes.insert(n);
    if (n->IsGroupHead()) below.push_back(n);
    // The stack is drained in full for each listed head. Every descendant is added, not only
    // direct children; the set absorbs duplicates.
    while (!below.empty()) {
      INode* b = below.back();
      below.pop_back();
      for (int c = 0; c < b->NumberOfChildren(); ++c) {
        INode* child = b->GetChildNode(c);
        if (!child) continue;
        nodes.insert(child);
        below.push_back(child);
      }
    }
  }
  return nodes;
}

}  // namespace

bool IsLineFunctionsMtl(Mtl* m) {
  // IsConstructed is tested before the descriptor is dereferenced.
  return m && theKvo3MtlLineDesc.IsConstructed() && m->SuperClassID() == theKvo3MtlLineDesc->SuperClassID() &&
         m->ClassID() == theKvo3MtlLineDesc->ClassID();
}

bool CheckMtlLineCallback::Proc(Mtl* m) {
  if (!IsLineFunctionsMtl(m)) return true;
  if (BlockSwitch(m, Kvo3MtlLine::kMaskingDisable, time_)) flags |= FF_NO_MASKING;
  if (BlockSwitch(m, Kvo3MtlLine::kIsectDisable, time_)) flags |= FF_NO_ISECT;
  return true;
}

bool CompareMtlCallback::Proc(Mtl* m) {
  // Returning false stops the walk once a match is found.
  if (found) return false;
  if (mtls_.count(m)) found = true;
  return !found;
}

bool CheckMtlLineTargetCallback::Proc(Mtl* m) {
  if (!IsLineFunctionsMtl(m)) return true;
  // List index 0 is the none-mask side and 1 is the hidden-mask side.
  if (BlockSwitch(m, Kvo3MtlLine::kNoneMaskTargetEnable, time_)) FillSide(m, 0, noneMask_);
  if (BlockSwitch(m, Kvo3MtlLine::kHiddenMaskTargetEnable, time_)) FillSide(m, 1, hiddenMask_);
  return true;
}

void CheckMtlLineTargetCallback::FillSide(Mtl* lineMtl, int which, MaskTargetList& list) {
  auto* line = static_cast<Kvo3MtlLine*>(lineMtl);
  Tab<INode*> listedNodes;
  line->GetObjectList(listedNodes, which);
  Tab<Mtl*> listedMtls;
  line->GetMaterialList(listedMtls, which);
  const std::unordered_set<INode*> nodes = ExpandGroups(listedNodes);
  std::unordered_set<Mtl*> mtls;
  for (int i = 0; i < listedMtls.Count(); ++i)
    if (listedMtls[i]) mtls.insert(listedMtls[i]);

  const int count = static_cast<int>(objects_.size());
  for (int i = 0; i < count; ++i) {
    LineSceneObject& obj = objects_[static_cast<std::size_t>(i)];
    RenderInstance* inst = obj.Instance();
    if (obj.skip || !inst) continue;
    if (inst->node && nodes.count(inst->node)) {
      // SizeTo only resizes an empty list. The list therefore stays empty until some object
      // matches, then covers every object index.
      list.SizeTo(count);
      list.Entry(i).wholeObject = 1;
      continue;
    }
    if (!inst->mtl || mtls.empty()) continue;
    const int ids = CountSubMtlIds(inst->mtl);
    for (int j = 0; j < ids; ++j) {
      CompareMtlCallback compare(mtls);
      EnumMtlTree(inst->mtl, &compare, j);
      if (!compare.found) continue;
      list.SizeTo(count);
      BitArray& bits = list.Entry(i).mtlIds;
      // On the first hit the bits take the object's ID count. With ids=3 and a match at j=1, the
      // result is size 3 with bit 1 set.
      if (bits.GetSize() != ids) bits.SetSize(ids, 1);
      bits.Set(j);
    }
  }
}
