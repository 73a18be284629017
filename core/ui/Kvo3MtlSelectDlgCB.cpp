/*
 * Drives the host's material picker for adding materials to a list and for deleting them from it.
 * RunPicker builds the dialog with a callback bound to the list. The dialog then asks the callback
 * which materials to offer and which to hide under the filter. The add and delete callbacks have
 * their own titles and test list membership in opposite ways. Filter bits, sort order, list mode
 * and window rectangle are kept in one file-static record, served by the getters and written by
 * OnClose.
 */
#include "core/ui/Kvo3MtlSelectDlgCB.h"

#include "core/ClassIdentities.h"
#include "core/Settings.h"
#include "host/sdk/Mtl.h"
#include "host/win/Windows.h"

namespace {

// What the picker was left with, for the next time it opens.
struct RememberedPicker {
  int flatList = 1;
  int sortByType = 0;
  int filterMask = 0;
  RECT rect{};
  bool rectStored = false;
};
constinit RememberedPicker remembered;

bool IsKvo3Class(Mtl* m, const Class_ID& id) {
  return m && m->SuperClassID() == MATERIAL_CLASS_ID && m->ClassID() == id;
}

template <class Callback>
bool RunPicker(const Tab<Mtl*>& list, Tab<Mtl*>& picked, bool offerListMaterials) {
  Callback callback(&list);
  remembered.flatList = 0;  // always a tree
  SelectMaterialDialog dialog(&callback);
  // The callback gets the dialog before any dialog work, so OnClose can read its final state; both
  // live on this frame, so the pointer is valid only during RunPicker.
  callback.dialog = &dialog;
  dialog.CollectSceneMaterials();
  if (offerListMaterials) {
    // Materials of the list that no node uses (a deleted material leaves an empty entry: none is offered).
    for (int i = 0; i < list.Count(); ++i) {
      if (list[i] && !dialog.FindListItem(list[i])) dialog.AddMaterial(list[i]);
    }
  }
  // picked is emptied first, so a cancelled or empty pick returns false with picked empty.
  picked.ZeroCount();
  if (dialog.DoModal() != IDOK || dialog.result.Count() == 0) return false;
  picked = dialog.result;
  return true;
}

}  // namespace

int Kvo3MtlSelectDlgCB::GetFlatList() { return remembered.flatList; }
int Kvo3MtlSelectDlgCB::GetSortByType() { return remembered.sortByType; }

BitArray Kvo3MtlSelectDlgCB::GetFilterBits() {
  BitArray bits(kMaterialFilterCount);
  // Bit i comes from bit i of the stored mask: a mask of 5 sets filters 0 and 2.
  for (int i = 0; i < kMaterialFilterCount; ++i) bits.Set(i, (remembered.filterMask >> i) & 1);
  return bits;
}

const RECT* Kvo3MtlSelectDlgCB::GetDialogRect() { return remembered.rectStored ? &remembered.rect : nullptr; }

int Kvo3MtlSelectDlgCB::GetFilterCount() { return 1; }

CStr Kvo3MtlSelectDlgCB::GetFilterText(int index) {
  return index == 0 ? LoadResText(IDS_SELMTL_KORVO3_ONLY) : CStr();
}

int Kvo3MtlSelectDlgCB::IncludeSubMaterial(Mtl* parent, Mtl* sub, int) {
  // A toon material's own sub-materials (advanced settings, line functions) are never offered.
  if (IsKvo3Class(parent, kKvo3MtlClassID)) return kLeaveOutMaterial;
  return ClassifyMaterial(sub);
}

int Kvo3MtlSelectDlgCB::IncludeMaterial(Mtl* material) { return ClassifyMaterial(material); }

int Kvo3MtlSelectDlgCB::IncludeNodeMaterial(INode*, Mtl* material) { return ClassifyMaterial(material); }

int Kvo3MtlSelectDlgCB::FilterMaterial(Mtl*, Mtl* material, const BitArray& filterBits) {
  // With the first filter on, anything not of kKvo3MtlClassID is hidden; kKvo3MtlExClassID
  // materials are hidden whether the filter is on or not.
  if (filterBits.GetSize() > 0 && filterBits[0] && !IsKvo3Class(material, kKvo3MtlClassID)) return 0;
  if (IsKvo3Class(material, kKvo3MtlExClassID)) return 0;
  return 1;
}

void Kvo3MtlSelectDlgCB::OnClose() {
  if (!dialog) return;
  int mask = 0;
  const BitArray& bits = dialog->GetFilterBits();
  for (int i = 0; i < kMaterialFilterCount && i < bits.GetSize(); ++i) mask |= bits[i] ? (1 << i) : 0;
  remembered.filterMask = mask;
  remembered.flatList = dialog->GetFlatList();
  remembered.sortByType = dialog->GetSortByType();
  // The rectangle is marked stored only after GetWindowRect succeeds, so GetDialogRect gives null
  // until a close has recorded one.
  if (HWND w = dialog->GetDialogWindow(); w && GetWindowRect(w, &remembered.rect)) remembered.rectStored = true;
}

int Kvo3MtlSelectDlgCB::ClassifyMaterial(Mtl*) { return kOfferMaterial; }

bool Kvo3MtlSelectDlgCB::InTargetList(Mtl* material) const {
  return targetList && material && targetList->Find(material) >= 0;
}

CStr Kvo3MtlAddDlgCB::GetTitle() { return LoadResText(IDS_SELMTL_ADD_TITLE); }

int Kvo3MtlAddDlgCB::ClassifyMaterial(Mtl* material) {
  // List members get kExamineSubMaterials here and kOfferMaterial in the delete callback;
  // materials outside the list get the opposite constant in each.
  return InTargetList(material) ? kExamineSubMaterials : kOfferMaterial;
}

CStr Kvo3MtlDeleteDlgCB::GetTitle() { return LoadResText(IDS_SELMTL_DELETE_TITLE); }

int Kvo3MtlDeleteDlgCB::ClassifyMaterial(Mtl* material) {
  return InTargetList(material) ? kOfferMaterial : kExamineSubMaterials;
}

bool PickMaterialsToAdd(const Tab<Mtl*>& list, Tab<Mtl*>& picked) {
  return RunPicker<Kvo3MtlAddDlgCB>(list, picked, false);
}

bool PickMaterialsToDelete(const Tab<Mtl*>& list, Tab<Mtl*>& picked) {
  return RunPicker<Kvo3MtlDeleteDlgCB>(list, picked, true);
}
