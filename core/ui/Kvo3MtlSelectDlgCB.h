#pragma once
// The plug-in's callbacks of the scene-material picker, for the rollouts that edit a list of materials (the
// materials of a line set, the target materials of the Line Functions sub-material): the Add kind offers the
// materials not yet in the list, the Delete kind the materials in it. Neither ever offers a toon material's own
// sub-materials or an Advanced Settings sub-material, and one filter box, "Korvo 3 Material Only", keeps only toon
// materials.
//
// The picker's sort order, filters and window rectangle are remembered for the whole process (never on disk); it
// always opens as a tree.
//
// User-interface thread only.

#include "core/ui/SelectMaterialDialog.h"

class Kvo3MtlSelectDlgCB : public SelectMaterialDialogCallback {
 public:
  explicit Kvo3MtlSelectDlgCB(const Tab<Mtl*>* list) : targetList(list) {}

  int GetFlatList() override;
  int GetSortByType() override;
  BitArray GetFilterBits() override;
  const RECT* GetDialogRect() override;
  int GetFilterCount() override;
  CStr GetFilterText(int index) override;
  int IncludeSubMaterial(Mtl* parent, Mtl* sub, int index) override;
  int IncludeMaterial(Mtl* material) override;
  int IncludeNodeMaterial(INode* node, Mtl* material) override;
  int FilterMaterial(Mtl* parent, Mtl* material, const BitArray& filterBits) override;
  void OnClose() override;
  // How a material of the scene is offered (MaterialInclusion).
  virtual int ClassifyMaterial(Mtl* material);

  SelectMaterialDialog* dialog = nullptr;
  const Tab<Mtl*>* targetList;

 protected:
  bool InTargetList(Mtl* material) const;
};

class Kvo3MtlAddDlgCB : public Kvo3MtlSelectDlgCB {
 public:
  using Kvo3MtlSelectDlgCB::Kvo3MtlSelectDlgCB;
  CStr GetTitle() override;  // "Add Material"
  // Materials in the list are not offered; their sub-materials are examined.
  int ClassifyMaterial(Mtl* material) override;
};

class Kvo3MtlDeleteDlgCB : public Kvo3MtlAddDlgCB {
 public:
  using Kvo3MtlAddDlgCB::Kvo3MtlAddDlgCB;
  CStr GetTitle() override;  // "Delete Material"
  // Only materials in the list are offered.
  int ClassifyMaterial(Mtl* material) override;
};

// Runs the picker for a rollout's list of materials, as the Add or the Delete button does: with the Delete kind,
// materials of the list that no node uses are offered too. True when the user chose OK with at least one material;
// picked then holds them. The caller changes its list in one undo step.
bool PickMaterialsToAdd(const Tab<Mtl*>& list, Tab<Mtl*>& picked);
bool PickMaterialsToDelete(const Tab<Mtl*>& list, Tab<Mtl*>& picked);
