// The camera modifier's undoable switch point list: SetSwitchPoints and its undo record.

#include <algorithm>

#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Hold.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"
#include "modifiers/Kvo3PerspectiveCamModDlgProc.h"
#include "modifiers/Kvo3PerspectiveSWPoint.h"

// The list and the selection before and after a change. The holders keep every point of both lists alive for as
// long as the record lives, and — once the record is in the undo buffer — the modifier too.
class SWPointRestore : public RestoreObj {
 public:
  explicit SWPointRestore(Kvo3PerspectiveCamMod* mod) : mod_(mod) {}

  void Restore(int) override { mod_->ApplySwitchPoints(before_, beforeSelection_); }
  void Redo() override { mod_->ApplySwitchPoints(after_, afterSelection_); }
  int Size() override { return 24; }
  CStr Description() override { return CStr("SWPointRestore"); }

 private:
  friend class Kvo3PerspectiveCamMod;
  Kvo3PerspectiveCamMod* mod_;
  ReferenceHolder modHolder_;
  ReferenceHolder before_;
  int beforeSelection_ = 0;
  ReferenceHolder after_;
  int afterSelection_ = 0;
};

void Kvo3PerspectiveCamMod::SetSwitchPoints(const std::vector<Kvo3PerspectiveSWPoint*>& points, int selection) {
  auto* record = new SWPointRestore(this);
  const bool recorded = theHold.Holding() && !theHold.RestoreOrRedoing();
  {
    HoldSuspendedScope suspended;
    if (recorded) record->modHolder_.SetSingle(this);
    Tab<ReferenceTarget*> list;
    for (Kvo3PerspectiveSWPoint* point : points) {
      ReferenceTarget* target = point;
      list.Append(1, &target);
    }
    record->after_.SetFromTab(list);
    const int count = list.Count();
    record->afterSelection_ = count > 0 ? std::clamp(selection, 0, count - 1) : -1;
    Tab<ReferenceTarget*> current;
    for (ReferenceTarget* slot : switchPoints) current.Append(1, &slot);
    record->before_.SetFromTab(current);
    record->beforeSelection_ = selected_;
  }
  record->Redo();
  if (recorded)
    theHold.Put(record);
  else
    delete record;
}

void Kvo3PerspectiveCamMod::ApplySwitchPoints(ReferenceHolder& list, int selection) {
  HoldSuspendedScope suspended;
  const int count = list.NumRefs();
  std::vector<ReferenceTarget*> wanted(static_cast<size_t>(count), nullptr);
  for (int j = 0; j < count; ++j) wanted[static_cast<size_t>(j)] = list.GetReference(j);

  // A point the new list keeps moves to its new slot with the reference it has; the others are released.
  std::vector<char> kept(wanted.size(), 0);
  for (ReferenceTarget*& slot : switchPoints) {
    if (!slot) continue;
    for (size_t j = 0; j < wanted.size(); ++j) {
      if (kept[j] || wanted[j] != slot) continue;
      kept[j] = 1;
      slot = nullptr;
      break;
    }
  }
  for (int i = 0; i < NumSwitchPoints(); ++i)
    if (switchPoints[static_cast<size_t>(i)]) ReplaceReference(1 + i, nullptr);

  switchPoints.assign(wanted.size(), nullptr);
  for (size_t j = 0; j < wanted.size(); ++j)
    if (kept[j]) switchPoints[j] = wanted[j];
  for (size_t j = 0; j < wanted.size(); ++j)
    if (!kept[j] && wanted[j]) ReplaceReference(1 + static_cast<int>(j), wanted[j]);

  SelectSwitchPoint(selection);
  if (Kvo3PerspectiveCamModDlgProc* proc = Kvo3PerspectiveCamModDlgProc::Open(); proc && proc->mod == this)
    proc->RefreshPointList();
  cacheValid_ = NEVER;
  NotifyDependents(FOREVER, PART_NONE, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  for (int i = 0; i < NumSwitchPoints(); ++i)
    if (Kvo3PerspectiveSWPoint* point = GetSwitchPoint(i)) point->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}
