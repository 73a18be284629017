/*
 * Capture fills the record while undo is suspended. Redo and Restore differ only in the holder,
 * the selection and the bounds they hand to Apply. Apply rebuilds the material's table slot by
 * slot and writes the bounds to the new zones last.
 */
#include "material/ZoneRestore.h"

#include <algorithm>

#include "core/util/SuspendScopes.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3Zone.h"

ZoneRestore::~ZoneRestore() = default;

Kvo3Mtl* ZoneRestore::Material() const {
  return dynamic_cast<Kvo3Mtl*>(Animatable::GetAnimByHandle(material));
}

void ZoneRestore::Capture(bool holding, Kvo3Mtl* mtl, const Tab<ReferenceTarget*>& zones) {
  HoldSuspendedScope suspended;
  material = mtl->GetHandle();
  if (holding) materialHolder.SetSingle(mtl);

  const int n = zones.Count();
  if (n > Kvo3Mtl::kMaxZones) Kvo3Mtl::WarnZoneLimit();
  const int m = std::min(n, Kvo3Mtl::kMaxZones);
  Tab<ReferenceTarget*> taken;
  for (int i = 0; i < m; ++i) taken.Append(1, &zones[i]);
  newZones.SetFromTab(taken);

  // The selection is clamped to the last kept zone: selected 5 with m = 3 gives 2, and with m = 0
  // it is -1.
  newSelected = mtl->getZoneSelected() < m - 1 ? mtl->getZoneSelected() : m - 1;
  if (m > 0) {
    // The bounds are read from the zones as handed in, before any apply rewrites them; Restore
    // writes them back.
    if (auto* first = dynamic_cast<Kvo3Zone*>(zones[0])) Kvo3Mtl::ReadZonePos(first, Kvo3Zone::kPosMin, newFirstMin);
    if (auto* last = dynamic_cast<Kvo3Zone*>(zones[m - 1])) Kvo3Mtl::ReadZonePos(last, Kvo3Zone::kPosMax, newLastMax);
  }

  Tab<ReferenceTarget*> current;
  for (int i = 0; i < mtl->getZoneNum(); ++i) {
    ReferenceTarget* z = mtl->getZone(i);
    current.Append(1, &z);
  }
  oldZones.SetFromTab(current);
  oldSelected = mtl->getZoneSelected();
}

void ZoneRestore::Redo() {
  Apply(newZones, newSelected, 0.0f, 100.0f);
}

void ZoneRestore::Restore(int) {
  Apply(oldZones, oldSelected, newFirstMin, newLastMax);
}

void ZoneRestore::Apply(ReferenceHolder& list, int selected, float firstMin, float lastMax) {
  Kvo3Mtl* mtl = Material();
  if (!mtl) return;
  HoldSuspendedScope suspended;

  const int n = list.NumRefs();
  mtl->ResetZoneTable(n);
  for (int i = 0; i < n; ++i) {
    ReferenceTarget* entry = list.GetReference(i);
    // Empty slots stay empty after ResetZoneTable, and only zones get a change notice.
    if (!entry) continue;
    // The material takes the zone (and becomes its owner) or refuses what is not a zone.
    mtl->ReplaceReference(Kvo3Mtl::kFirstZoneRef + i, entry);
    if (dynamic_cast<Kvo3Zone*>(entry)) entry->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }

  // Whichever table was applied, the bounds belong to the new zones.
  const int m = newZones.NumRefs();
  if (m > 0) {
    if (auto* first = dynamic_cast<Kvo3Zone*>(newZones.GetReference(0)))
      Kvo3Mtl::WriteZonePos(first, Kvo3Zone::kPosMin, firstMin);
    if (auto* last = dynamic_cast<Kvo3Zone*>(newZones.GetReference(m - 1)))
      Kvo3Mtl::WriteZonePos(last, Kvo3Zone::kPosMax, lastMax);
  }

  // The count is set after the bounds and before the selection, from whatever the material
  // actually took.
  mtl->SetZoneTableCount(mtl->getZoneNum());
  mtl->SelectZone(selected);
  mtl->NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  mtl->RefreshGradCtrls(nullptr, 0);
}
