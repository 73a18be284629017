/*
 * Finds, for each sub-material ID of an instance's material, the Line Functions material a walk of
 * its material tree meets, keeps references to them, and turns their settings at a time into
 * per-ID colour override records. Initialize sizes the records and references to the sub-ID count
 * and must run before Update. Update fills records only while both counts agree and the material
 * still resolves by its saved handle. GetMtlLineIndex maps a material ID to a record slot, and
 * ApplyColorOverride blends a colour toward that slot's replacement colour.
 */
#include "lines/engine/PartialRenderParamInstance.h"

#include "core/ClassIdentities.h"
#include "core/util/MtlTreeWalk.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/LineSegment.h"
#include "material/Kvo3MtlLine.h"

namespace {

// Super class and class ID are checked before the dynamic_cast, so only Line Functions materials
// pass; null gives null.
Kvo3MtlLine* AsLineFunctions(Mtl* m) {
  if (!m || m->SuperClassID() != MATERIAL_CLASS_ID || m->ClassID() != kKvo3MtlLineClassID) return nullptr;
  return dynamic_cast<Kvo3MtlLine*>(m);
}

// Remembers the last Line Functions material the walk meets and does not descend into it; every other material is
// entered.
class EnumMtlLineCallback final : public ForAllMtlsCallback {
 public:
  bool Proc(Mtl* m) override {
    if (Kvo3MtlLine* line = AsLineFunctions(m)) {
      found = line;
      return false;
    }
    return true;
  }
  Kvo3MtlLine* found = nullptr;
};

}  // namespace

// Null when the walk meets no Line Functions material.
Kvo3MtlLine* FindLineFunctions(Mtl* m, int subId) {
  EnumMtlLineCallback callback;
  EnumMtlTree(m, &callback, subId);
  return callback.found;
}

int PartialRenderParamInstance::Initialize(RenderInstance* inst) {
  overrides.ZeroCount();
  lineMaterials.SetNumRefs(0);
  material_ = inst ? inst->mtl : nullptr;
  materialHandle_ = material_ ? material_->GetHandle() : 0;
  // With no material the records stay empty, so Update, GetMtlLineIndex and ApplyColorOverride do
  // nothing; the answer is still 1.
  if (!material_) return 1;

  const int n = CountSubMtlIds(material_);
  Tab<ReferenceTarget*> found;
  found.SetCount(n);
  overrides.SetCount(n);
  for (int s = 0; s < n; ++s) {
    overrides[s] = MtlLineOverride{};
    found[s] = FindLineFunctions(material_, s);
  }
  lineMaterials.SetFromTab(found);
  return 1;
}

Kvo3MtlLine* PartialRenderParamInstance::GetLineMaterial(int i) {
  return AsLineFunctions(dynamic_cast<Mtl*>(lineMaterials.GetReference(i)));
}

void PartialRenderParamInstance::Update(TimeValue t) {
  const int n = overrides.Count();
  if (n < 1 || n != lineMaterials.NumRefs()) return;
  // The material the records were found in may have been deleted since; then none of them overrides any more.
  const bool materialAlive = material_ && Animatable::GetAnimByHandle(materialHandle_);
  for (int s = 0; s < n; ++s) {
    MtlLineOverride& o = overrides[s];
    o = MtlLineOverride{};
    Kvo3MtlLine* line = GetLineMaterial(s);
    // A slot stays cleared when the walk now finds another material, or none, so a reassigned
    // sub-material stops overriding.
    if (!line || !materialAlive || FindLineFunctions(material_, s) != line) continue;
    for (int k = 0; k < MtlLineOverride::kKindCount; ++k) {
      o.enable[k] = line->GetReplaceEnable(t, k);
      const Color c = line->GetReplaceColor(t, k);
      o.replaceColor[k][0] = c.r;
      o.replaceColor[k][1] = c.g;
      o.replaceColor[k][2] = c.b;
      // The amount is a percentage scaled to a fraction, e.g. 50 becomes 0.5.
      o.amount[k] = line->GetReplaceAmount(t, k) * 0.01f;
    }
  }
}

std::uint16_t PartialRenderParamInstance::GetMtlLineIndex(int mtlId) const {
  const int n = overrides.Count();
  if (mtlId < 0 || n == 0) return kNoMtlLineIndex;
  // IDs past the count wrap: with 3 slots, ID 7 maps to slot 1.
  const int slot = mtlId < n ? mtlId : mtlId % n;
  // An index that would read as "none" is none (only a material of 65536 ids reaches it).
  if (slot >= kNoMtlLineIndex || !const_cast<PartialRenderParamInstance*>(this)->GetLineMaterial(slot))
    return kNoMtlLineIndex;
  return static_cast<std::uint16_t>(slot);
}

void PartialRenderParamInstance::ApplyColorOverride(Color& c, int index, int kind) const {
  if (index < 0 || index >= overrides.Count() || kind < 0 || kind >= MtlLineOverride::kKindCount) return;
  const MtlLineOverride& o = overrides[index];
  const float a = o.amount[kind];
  if (!o.enable[kind] || a == 0.0f) return;
  // The colour moves the fraction a toward the replacement: c.r 0.2, replacement 1.0, a 0.5 gives
  // 0.6.
  c.r += (o.replaceColor[kind][0] - c.r) * a;
  c.g += (o.replaceColor[kind][1] - c.g) * a;
  c.b += (o.replaceColor[kind][2] - c.b) * a;
}
