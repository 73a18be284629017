/*
 * Builds, per render instance, the line set of its node and of each sub-material id, plus which
 * edge kinds those line sets draw. BuildInstanceLinesetInfos sizes the table to the context's
 * instances. For each instance with a node, it takes the node's line set from the effect and runs
 * LinesetMaterialWalk once per sub-material id, starting from that line set. It then ORs the brush
 * kinds that KindsWithBrush found for those line sets into kindUsed. LinesetOfMtlId later maps a
 * face's material id back to a line set by taking it modulo the id count.
 */
#include "lines/engine/InstanceLinesetInfo.h"

#include <algorithm>
#include <array>
#include <new>

#include "core/util/MtlTreeWalk.h"
#include "host/sdk/ClassId.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/sdk/RenderInstance.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"

namespace {

// C++ % keeps the dividend's sign, so -1 % 4 is -1 and becomes 3; callers never pass a count of 0,
// having checked for an empty table or no slots.
int PositiveModulo(int value, int count) {
  const int r = value % count;
  return r < 0 ? r + count : r;
}

// Per line set of the effect: whether it has a brush for each kind on either side at t (the "enable" switch is not
// consulted: a disabled line set still claims its instances).
std::vector<std::array<bool, InstanceLinesetInfo::kKindCount>> KindsWithBrush(Kvo3Line* effect, TimeValue t) {
  std::vector<std::array<bool, InstanceLinesetInfo::kKindCount>> kinds(
      static_cast<std::size_t>(effect->getLinesetNum()));
  for (int i = 0; i < effect->getLinesetNum(); ++i) {
    Kvo3Lineset* set = effect->GetLineset(i);
    for (int k = 0; k < InstanceLinesetInfo::kKindCount; ++k)
      kinds[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
          set && (set->GetEdgeBrush(0, k, t) || set->GetEdgeBrush(1, k, t));
  }
  return kinds;
}

}  // namespace

int InstanceLinesetInfo::LinesetOfMtlId(int mtlId) const {
  if (subMtlLineset.empty()) return nodeLineset;
  // Example: with 3 ids, mtlId 7 gives 7 mod 3 = 1, so subMtlLineset[1].
  return subMtlLineset[static_cast<std::size_t>(PositiveModulo(mtlId, static_cast<int>(subMtlLineset.size())))];
}

void InstanceLinesetInfo::AppendLinesets(std::vector<int>& out) const {
  out.push_back(nodeLineset);
  out.insert(out.end(), subMtlLineset.begin(), subMtlLineset.end());
}

int InstanceLinesetInfos::LinesetOfFace(int i, int mtlId) const {
  const InstanceLinesetInfo* info = Get(i);
  return info ? info->LinesetOfMtlId(mtlId) : -1;
}

void InstanceLinesetInfos::Free() {
  infos_.clear();
  infos_.shrink_to_fit();
}

LinesetMaterialWalk::LinesetMaterialWalk(Kvo3Line* effect) {
  if (!effect) return;
  mtls_.resize(static_cast<std::size_t>(effect->getLinesetNum()));
  for (int i = 0; i < effect->getLinesetNum(); ++i) {
    Kvo3Lineset* set = effect->GetLineset(i);
    if (!set) continue;
    Tab<Mtl*> list;
    set->CollectMaterials(list);
    for (int j = 0; j < list.Count(); ++j) mtls_[static_cast<std::size_t>(i)].push_back(list[j]);
  }
}

int LinesetMaterialWalk::Walk(Mtl* m, int subId, int current) const {
  if (!m || m->SuperClassID() != MATERIAL_CLASS_ID) return -1;
  // Only line sets before current are searched, all of them when current is -1; e.g. current 2
  // scans 1, then 0.
  const int below = current < 0 ? static_cast<int>(mtls_.size()) : std::min(current, static_cast<int>(mtls_.size()));
  int result = current;
  // Scanning downward lets the lowest listing index win; result stays current when no line set
  // lists m.
  for (int i = below - 1; i >= 0; --i) {
    const std::vector<Mtl*>& list = mtls_[static_cast<std::size_t>(i)];
    if (std::find(list.begin(), list.end(), m) != list.end()) result = i;
  }
  if (m->IsMultiMtl()) {
    const int slots = m->NumSubMtls();
    if (slots <= 0) return result;
    // The same subId is passed down, so nested multi-materials pick their slot the same way.
    return Walk(m->GetSubMtl(PositiveModulo(subId, slots)), subId, result);
  }
  // Result threads through the slots; a null slot returns -1, after which later slots search every
  // line set again.
  for (int j = 0; j < m->NumSubMtls(); ++j) result = Walk(m->GetSubMtl(j), subId, result);
  return result;
}

int BuildInstanceLinesetInfos(InstanceLinesetInfos& table, Kvo3Line* effect, RenderGlobalContext* context,
                              TimeValue t) {
  table.Free();
  const int n = context ? context->NumRenderInstances() : 0;
  // No context or no instances still counts as success, with an empty table.
  if (n <= 0) return 1;
  try {
    table.infos_.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    table.Free();
    return 0;
  }
  // Without an effect, the records keep their defaults: line set -1 and no kinds.
  if (!effect) return 1;

  const LinesetMaterialWalk walk(effect);
  const auto kinds = KindsWithBrush(effect, t);
  for (int i = 0; i < n; ++i) {
    InstanceLinesetInfo& info = table.infos_[static_cast<std::size_t>(i)];
    RenderInstance* inst = context->GetRenderInstance(i);
    // Instances without a node keep their default record.
    if (!inst || !inst->node) continue;
    info.nodeLineset = effect->IndexOfLineset(effect->FindLinesetOfNode(inst));
    const int ids = inst->mtl ? CountSubMtlIds(inst->mtl) : 0;
    info.subMtlLineset.resize(static_cast<std::size_t>(ids));
    for (int s = 0; s < ids; ++s) info.subMtlLineset[static_cast<std::size_t>(s)] = walk.Walk(inst->mtl, s, info.nodeLineset);

    // The line sets whose brushes count: the node's alone without ids, else each id's.
    auto countKinds = [&](int set) {
      if (set < 0 || set >= static_cast<int>(kinds.size())) return;
      for (int k = 0; k < InstanceLinesetInfo::kKindCount; ++k)
        if (kinds[static_cast<std::size_t>(set)][static_cast<std::size_t>(k)]) info.kindUsed[k] = 1;
    };
    if (info.subMtlLineset.empty()) countKinds(info.nodeLineset);
    for (int set : info.subMtlLineset) countKinds(set);
    // Kind 3 is the intersection kind, kept apart so the intersection pass and the other passes
    // can skip instances separately.
    info.isectUsed = info.kindUsed[3];
    for (int k = 0; k < InstanceLinesetInfo::kKindCount; ++k)
      if (k != 3 && info.kindUsed[k]) info.anyNonIsect = 1;
  }
  return 1;
}
