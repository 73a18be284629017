/*
 * Creates and removes rollup panels for a host column, supplies ParamDlg's default answers, drags
 * maps between the map buttons of a dialog, and holds the parts shared by the automatic dialogs.
 * AutoParamDlgParts keeps a list of parameter maps and a list of added dialogs: SetThing, SetTime,
 * ReloadDialog and the slot lookups go to the maps first and then to the dialogs, and Release
 * destroys both lists. CreateAutoMParamDlg builds one material-editor map and hands it to a new
 * automatic dialog, which then owns it. TexDADMgr finds a button's sub-map slot through its
 * dialog's FindSubTexFromHWND, and a drop sets that slot inside one undo hold.
 */
#include "host/sdk/ParamDlg.h"

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Texmap.h"

IRollupHost::~IRollupHost() = default;
IMtlParams::~IMtlParams() = default;
IRendParams::~IRendParams() = default;

// Custom controls are initialised before any panel is made. The rollup interface is released on
// every path once it has been obtained, and a failed append (a negative index) gives a null
// window.
HWND IRollupHost::AddRollupPage(HINSTANCE hInst, const char* dlgTemplate, DLGPROC dlgProc, const char* title,
                                LPARAM param, DWORD flags, int category) {
  InitCustomControls();
  IRollupWindow* r = GetIRollup(GetRollupWindow());
  if (!r) return nullptr;
  const int index = r->AppendRollup(hInst, dlgTemplate, dlgProc, title, param, flags, category);
  HWND dlg = index >= 0 ? r->GetPanelDlg(index) : nullptr;
  ReleaseIRollup(r);
  return dlg;
}

// A window that is not a panel of this column gives index -1, and then nothing is deleted.
void IRollupHost::DeleteRollupPage(HWND hRollup) {
  IRollupWindow* r = GetIRollup(GetRollupWindow());
  if (!r) return;
  const int index = r->GetPanelIndex(hRollup);
  if (index >= 0) r->DeleteRollup(index, 1);
  ReleaseIRollup(r);
}

void IRollupHost::RollupMouseMessage(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  ::RollupMouseMessage(hDlg, message, wParam, lParam);
}

ParamDlg::~ParamDlg() = default;
void ParamDlg::ActivateDlg(BOOL) {}
int ParamDlg::FindSubTexFromHWND(HWND) { return -1; }
int ParamDlg::FindSubMtlFromHWND(HWND) { return -1; }

EffectParamDlg::~EffectParamDlg() = default;

// Only materials and maps have sub-maps, so any other object gives null before k is written. A
// slot outside 0..NumSubTexmaps()-1 also gives null: with 3 sub-maps, a button reported as slot 3
// yields null.
MtlBase* TexDADMgr::Slot(HWND hwnd, int& k) const {
  ReferenceTarget* thing = dlg_ ? dlg_->GetThing() : nullptr;
  if (!thing || (thing->SuperClassID() != MATERIAL_CLASS_ID && thing->SuperClassID() != TEXMAP_CLASS_ID))
    return nullptr;
  auto* m = static_cast<MtlBase*>(thing);
  k = dlg_->FindSubTexFromHWND(hwnd);
  return k >= 0 && k < m->NumSubTexmaps() ? m : nullptr;
}

// Every drag from these buttons is offered as a map.
SClass_ID TexDADMgr::GetDragType(HWND, POINT) { return TEXMAP_CLASS_ID; }

// A drop onto the button it started from, a non-map, or a button that stands for no sub-map slot
// is refused.
BOOL TexDADMgr::OkToDrop(ReferenceTarget* dropThis, HWND hfrom, HWND hto, POINT, SClass_ID type) {
  int k = -1;
  return hfrom != hto && type == TEXMAP_CLASS_ID && dropThis && dropThis->SuperClassID() == TEXMAP_CLASS_ID &&
         Slot(hto, k) != nullptr;
}

ReferenceTarget* TexDADMgr::GetInstance(HWND hwnd, POINT, SClass_ID type) {
  int k = -1;
  MtlBase* m = type == TEXMAP_CLASS_ID ? Slot(hwnd, k) : nullptr;
  return m ? m->GetSubTexmap(k) : nullptr;
}

// The same conditions are checked again here instead of relying on OkToDrop. The sub-map change is
// recorded in one hold accepted as "Drag and Drop", so a single undo reverts it.
void TexDADMgr::Drop(ReferenceTarget* dropThis, HWND hwnd, POINT, SClass_ID type) {
  int k = -1;
  MtlBase* m = Slot(hwnd, k);
  if (!m || type != TEXMAP_CLASS_ID || !dropThis || dropThis->SuperClassID() != TEXMAP_CLASS_ID) return;
  theHold.Begin();
  m->SetSubTexmap(k, static_cast<Texmap*>(dropThis));
  theHold.Accept("Drag and Drop");
}

AutoParamDlgParts::~AutoParamDlgParts() { Release(); }

Class_ID AutoParamDlgParts::ClassID() const { return cd_ ? cd_->ClassID() : Class_ID(); }

// Each map switches to the new object's block for the same descriptor, as found by
// ClassDesc2::FindBlock; when none is found, the map keeps its old block but still gets the new
// object.
void AutoParamDlgParts::SetThing(ReferenceTarget* m) {
  thing_ = m;
  for (IParamMap2* map : maps_) {
    IParamBlock2* old = map->GetParamBlock();
    ParamBlockDesc2* d = old ? old->GetDesc() : nullptr;
    if (IParamBlock2* pb = d ? ClassDesc2::FindBlock(m, d) : nullptr) map->SetParamBlock(pb);
    map->SetThing(m);
  }
  auto* mb = m && (m->SuperClassID() == MATERIAL_CLASS_ID || m->SuperClassID() == TEXMAP_CLASS_ID)
                 ? static_cast<MtlBase*>(m)
                 : nullptr;
  // A material or map is first asked to pass the dialog on through SetDlgThing; the dialog's own
  // SetThing runs only when that returns false or when m is neither.
  for (ParamDlg* dlg : dlgs_) {
    if (!mb || !mb->SetDlgThing(dlg)) dlg->SetThing(m);
  }
}

// Maps redraw their controls at t through UpdateUI before the added dialogs are told.
void AutoParamDlgParts::SetTime(TimeValue t) {
  for (IParamMap2* map : maps_) map->UpdateUI(t);
  for (ParamDlg* dlg : dlgs_) dlg->SetTime(t);
}

void AutoParamDlgParts::ReloadDialog() {
  for (IParamMap2* map : maps_) map->Invalidate();
  for (ParamDlg* dlg : dlgs_) dlg->ReloadDialog();
}

void AutoParamDlgParts::AddDlg(ParamDlg* dlg) {
  if (dlg) dlgs_.push_back(dlg);
}

// An index outside the list gives null, as GetMap does.
ParamDlg* AutoParamDlgParts::GetDlg(int i) const {
  return i >= 0 && i < NumDlgs() ? dlgs_[static_cast<std::size_t>(i)] : nullptr;
}

IParamMap2* AutoParamDlgParts::GetMap(int i) const {
  return i >= 0 && i < NumMaps() ? maps_[static_cast<std::size_t>(i)] : nullptr;
}

namespace {

// The slot of the sub-object that a button of one of the maps shows; -1 when none does.
int FindSubSlot(const std::vector<IParamMap2*>& maps, ReferenceTarget* thing, HWND hwnd, bool texmaps) {
  auto* mb = thing && (thing->SuperClassID() == MATERIAL_CLASS_ID || thing->SuperClassID() == TEXMAP_CLASS_ID)
                 ? static_cast<MtlBase*>(thing)
                 : nullptr;
  // Only materials and maps have sub-slots to find.
  if (!mb) return -1;
  for (IParamMap2* map : maps) {
    ParamID id = -1;
    int tab = 0;
    IParamBlock2* pb = map->GetParamBlock();
    // Maps without a block, or that do not bind this control, are skipped. The first map that
    // binds the control decides the answer: when its reference is empty, the answer is -1 and
    // later maps are not asked.
    if (!pb || !map->FindParamOfControl(hwnd, &id, &tab)) continue;
    // The reference is read at time 0.
    ReferenceTarget* shown = pb->GetReferenceTarget(id, 0, tab);
    if (!shown) return -1;
    if (texmaps) {
      for (int i = 0; i < mb->NumSubTexmaps(); ++i) {
        // Pointers are compared, so when one map fills two slots the lowest slot index is
        // returned.
        if (mb->GetSubTexmap(i) == shown) return i;
      }
    } else if (thing->SuperClassID() == MATERIAL_CLASS_ID) {
      auto* m = static_cast<Mtl*>(thing);
      for (int i = 0; i < m->NumSubMtls(); ++i) {
        if (m->GetSubMtl(i) == shown) return i;
      }
    }
  }
  return -1;
}

}  // namespace

// The maps are searched first, then each added dialog in order, stopping at the first slot that is
// not negative.
int AutoParamDlgParts::FindSubTexFromHWND(HWND hwnd) {
  int slot = FindSubSlot(maps_, thing_, hwnd, true);
  for (std::size_t i = 0; slot < 0 && i < dlgs_.size(); ++i) slot = dlgs_[i]->FindSubTexFromHWND(hwnd);
  return slot;
}

int AutoParamDlgParts::FindSubMtlFromHWND(HWND hwnd) {
  int slot = FindSubSlot(maps_, thing_, hwnd, false);
  for (std::size_t i = 0; slot < 0 && i < dlgs_.size(); ++i) slot = dlgs_[i]->FindSubMtlFromHWND(hwnd);
  return slot;
}

// Swapping each list into a local empties the member before anything is destroyed, so a destroy
// that calls back into these parts sees empty lists, and a second Release (the destructor) does
// nothing. Maps go before dialogs.
void AutoParamDlgParts::Release() {
  std::vector<IParamMap2*> maps;
  maps.swap(maps_);
  for (IParamMap2* map : maps) DestroyParamMap2(map);
  std::vector<ParamDlg*> dlgs;
  dlgs.swap(dlgs_);
  for (ParamDlg* dlg : dlgs) dlg->DeleteThis();
}

IAutoMParamDlg::~IAutoMParamDlg() = default;
IAutoEParamDlg::~IAutoEParamDlg() = default;

// The material editor's window is not used. When the map cannot be made, nothing is allocated and
// null is returned; otherwise the new dialog owns the map.
IAutoMParamDlg* CreateAutoMParamDlg(MapID mapId, HWND, IMtlParams* imp, ReferenceTarget* obj, IParamBlock2* pb,
                                    ClassDesc2* cd, HINSTANCE hInst, int dlgTemplate, const char* title,
                                    DWORD rollFlags, ParamMap2UserDlgProc* dlgProc, HWND hOldRollup, int category) {
  IParamMap2* map =
      CreateMParamMap2(pb, imp, hInst, dlgTemplate, title, rollFlags, dlgProc, hOldRollup, category, mapId);
  if (!map) return nullptr;
  auto* dlg = new IAutoMParamDlg(cd, obj);
  dlg->Parts().AddMap(map);
  return dlg;
}
