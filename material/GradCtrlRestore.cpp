/*
 * Brings back a gradation control's selection: Restore acts only for a before-record and Redo only
 * for an after-record. Apply looks the material up by handle on each call, so a record whose
 * material is gone does nothing.
 */
#include "material/GradCtrlRestore.h"

#include <utility>

#include "material/Kvo3Mtl.h"

// The handle is kept instead of the pointer, so a record that outlives its material holds nothing
// dangling; a null material gives handle 0.
GradCtrlRestore::GradCtrlRestore(Kvo3Mtl* m, bool after, int zone, std::vector<int> flags)
    : material(m ? m->GetHandle() : 0), isAfter(after), selectedZone(zone), markerFlags(std::move(flags)) {}

GradCtrlRestore::~GradCtrlRestore() = default;

void GradCtrlRestore::Restore(int) {
  if (!isAfter) Apply();
}

void GradCtrlRestore::Redo() {
  if (isAfter) Apply();
}

void GradCtrlRestore::Take(int zone, std::vector<int> flags) {
  selectedZone = zone;
  markerFlags = std::move(flags);
}

void GradCtrlRestore::Apply() {
  auto* m = dynamic_cast<Kvo3Mtl*>(Animatable::GetAnimByHandle(material));
  if (!m || m->getZoneNum() != static_cast<int>(markerFlags.size())) return;
  m->SelectZone(selectedZone, markerFlags.data(), static_cast<int>(markerFlags.size()));
}
