/*
 * Drives the Line Functions rollout's target lists and the select-by-name callbacks that edit
 * them. An Add or Delete button reaches OnCommand through DlgProc. OnCommand opens either a host
 * select-by-name dialog with a callback or a material picker. The chosen edit is made inside
 * ParamChange as one undo step, and then the matching list box is rebuilt and the controls are
 * re-greyed. Scene notifications are registered on WM_INITDIALOG and removed on WM_DESTROY and in
 * the destructor; they keep the node names current. Every refresh first checks both hwnd and
 * material, since the window may be gone or SetThing may have cleared the material.
 */
#include "material/Kvo3MtlLineDlgProc.h"

#include "core/Settings.h"
#include "core/ui/Kvo3MtlSelectDlgCB.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Notify.h"
#include "host/sdk/Object.h"
#include "host/win/Controls.h"
#include "host/win/Windows.h"
#include "material/Kvo3MtlLine.h"
#include "resources/resource.h"

namespace {

// Per pair: the objects and materials list boxes and their Add and Delete buttons.
struct PairControls {
  int objects, materials, addObjects, deleteObjects, addMaterials, deleteMaterials;
};
// Index 0 or 1 is the pair, matching the which argument everywhere.
constexpr PairControls kPairs[2] = {{1071, 1066, 1067, 1068, 1069, 1070}, {1043, 1141, 1047, 1048, 1055, 1056}};
// The check boxes bound to kNoneMaskTargetEnable and kHiddenMaskTargetEnable in the block
// descriptor.
constexpr int kPairSwitchBox[2] = {1063, 1064};

// Events after which a listed node may show another name, or none.
constexpr int kSceneCodes[] = {NOTIFY_SCENE_ADDED_NODE,  NOTIFY_SCENE_POST_DELETED_NODE, NOTIFY_SELECTIONSET_CHANGED,
                               NOTIFY_SCENE_POST_GROUP,  NOTIFY_SCENE_POST_UNGROUP,      NOTIFY_NODE_RENAMED,
                               NOTIFY_NODE_HIDE_CHANGED};

// The edit inside f becomes one undo step, named by the IDS_PARAM_CHANGE string.
template <class F>
void ParamChange(F&& f) {
  theHold.Begin();
  f();
  theHold.Accept(LoadResText(IDS_PARAM_CHANGE).data());
}

// A missing box counts as empty, which greys its Delete button.
int Count(HWND box) { return box ? static_cast<int>(SendMessageA(box, LB_GETCOUNT, 0, 0)) : 0; }

// Redraw is off while the box is rebuilt and the box is repainted afterwards. Items whose name is
// null are left out, so box rows need not line up with list indices.
template <class T, class Name>
void FillList(HWND box, const Tab<T*>& items, Name&& name) {
  if (!box) return;
  SendMessageA(box, WM_SETREDRAW, FALSE, 0);
  SendMessageA(box, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < items.Count(); ++i) {
    if (const char* text = name(items[i])) SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageA(box, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(box, nullptr, TRUE);
}

// Time 0 when there is no core interface.
TimeValue Now() {
  Interface* core = GetCOREInterface();
  return core ? core->GetTime() : 0;
}

}  // namespace

// ---- the object dialogs ----

LineMtlObjectAddCallback::LineMtlObjectAddCallback(Kvo3MtlLineDlgProc* proc, int w)
    : dlgProc(proc),
      which(w),
      title(LoadResText(IDS_MTLLINE_ADD_OBJECTS)),
      button(LoadResText(IDS_MTLLINE_ADD)) {
  // A snapshot taken when the dialog opens; filter compares against this copy, not against the
  // live list.
  if (proc && proc->Material()) proc->Material()->GetObjectList(listed, which);
}

const char* LineMtlObjectAddCallback::dialogTitle() { return title.data(); }
const char* LineMtlObjectAddCallback::buttonText() { return button.data(); }

int LineMtlObjectAddCallback::filter(INode* node) {
  // Group members are never offered: a group is added by its head.
  if (!node || node->IsGroupMember()) return FALSE;
  if (node->GetObjectRef() && !node->IsGroupHead()) {
    // Only what the renderer draws has lines: no lights, cameras or helpers.
    Object* base = node->FindBaseObject();
    // Only nodes with an object that are not group heads are tested. A group head, or a node
    // without an object reference, passes on to the duplicate test.
    if (base && !base->IsRenderable() && !base->CanConvertToType(patchObjectClassID)) return FALSE;
  }
  return listed.Find(node) < 0;
}

void LineMtlObjectAddCallback::proc(INodeTab& nodeTab) {
  Kvo3MtlLine* m = dlgProc ? dlgProc->Material() : nullptr;
  // An empty selection makes no undo step and no refresh.
  if (!m || nodeTab.Count() == 0) return;
  ParamChange([&] { m->AddObjects(nodeTab, which); });
  dlgProc->RefreshObjectList(which);
}

LineMtlObjectDeleteCallback::LineMtlObjectDeleteCallback(Kvo3MtlLineDlgProc* proc, int w)
    : LineMtlObjectAddCallback(proc, w) {
  // The base constructor has already taken the snapshot; only the texts differ.
  title = LoadResText(IDS_MTLLINE_DELETE_OBJECTS);
  button = LoadResText(IDS_MTLLINE_DELETE);
}

int LineMtlObjectDeleteCallback::filter(INode* node) { return node && listed.Find(node) >= 0; }

void LineMtlObjectDeleteCallback::proc(INodeTab& nodeTab) {
  Kvo3MtlLine* m = dlgProc ? dlgProc->Material() : nullptr;
  if (!m || nodeTab.Count() == 0) return;
  ParamChange([&] { m->RemoveObjects(nodeTab, which); });
  dlgProc->RefreshObjectList(which);
}

// ---- the rollout ----

Kvo3MtlLineDlgProc::~Kvo3MtlLineDlgProc() {
  // Unregistering here as well as on WM_DESTROY means no notification reaches a deleted procedure,
  // whichever of the two comes first.
  for (int code : kSceneCodes) UnRegisterNotification(&OnSceneChange, this, code);
}

void Kvo3MtlLineDlgProc::SetThing(ReferenceTarget* m) {
  // Anything other than a line material leaves material null, and the refresh below then does
  // nothing.
  material = dynamic_cast<Kvo3MtlLine*>(m);
  RefreshAllLists();
}

void Kvo3MtlLineDlgProc::OnSceneChange(void* param, NotifyInfo*) {
  // The param is the this pointer given when each code was registered.
  auto* self = static_cast<Kvo3MtlLineDlgProc*>(param);
  // Materials show their own names, which these events do not change.
  self->RefreshObjectList(0);
  self->RefreshObjectList(1);
  self->UpdateEnables(Now());
}

INT_PTR Kvo3MtlLineDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND w, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      // hwnd is set first because the refreshes below return early without it.
      hwnd = w;
      RefreshAllLists();
      UpdateEnables(t);
      for (int code : kSceneCodes) RegisterNotification(&OnSceneChange, this, code);
      return TRUE;
    case WM_DESTROY:
      for (int code : kSceneCodes) UnRegisterNotification(&OnSceneChange, this, code);
      hwnd = nullptr;
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      for (const PairControls& p : kPairs) {
        for (int button : {p.addObjects, p.deleteObjects, p.addMaterials, p.deleteMaterials}) {
          // Only the eight Add and Delete buttons are handled here. Other IDs return FALSE and are
          // left to the map's bound controls.
          if (id == button) {
            OnCommand(id);
            return TRUE;
          }
        }
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

void Kvo3MtlLineDlgProc::OnCommand(int id) {
  if (!material) return;
  for (int which = 0; which < 2; ++which) {
    const PairControls& p = kPairs[which];
    if (id == p.addObjects) {
      LineMtlObjectAddCallback callback(this, which);
      if (Interface* core = GetCOREInterface()) core->DoHitByNameDialog(&callback);
    } else if (id == p.deleteObjects) {
      LineMtlObjectDeleteCallback callback(this, which);
      if (Interface* core = GetCOREInterface()) core->DoHitByNameDialog(&callback);
    } else if (id == p.addMaterials || id == p.deleteMaterials) {
      EditMaterials(which, id == p.addMaterials);
    }
  }
}

// The current list goes to the picker, which fills picked with the chosen materials.
void Kvo3MtlLineDlgProc::EditMaterials(int which, bool add) {
  Tab<Mtl*> list, picked;
  material->GetMaterialList(list, which);
  const bool chosen = add ? PickMaterialsToAdd(list, picked) : PickMaterialsToDelete(list, picked);
  // The rollout may have been given another material, or none, while the picker ran.
  if (!chosen || picked.Count() == 0 || !material) return;
  // Adding and removing each count as one undo step.
  ParamChange([&] { add ? material->AddMaterials(picked, which) : material->RemoveMaterials(picked, which); });
  RefreshMaterialList(which);
}

void Kvo3MtlLineDlgProc::RefreshObjectList(int which) {
  if (!hwnd || !material) return;
  Tab<INode*> nodes;
  material->GetObjectList(nodes, which);
  // A group is listed by its head, and only while it still has members.
  FillList(GetDlgItem(hwnd, kPairs[which].objects), nodes, [](INode* n) -> const char* {
    if (!n || n->IsGroupMember() || (n->IsGroupHead() && n->NumberOfChildren() == 0)) return nullptr;
    return n->GetName();
  });
  // Re-greyed because each Delete button depends on its box having rows.
  UpdateEnables(Now());
}

void Kvo3MtlLineDlgProc::RefreshMaterialList(int which) {
  if (!hwnd || !material) return;
  Tab<Mtl*> mtls;
  material->GetMaterialList(mtls, which);
  FillList(GetDlgItem(hwnd, kPairs[which].materials), mtls,
           [](Mtl* m) -> const char* { return m ? m->GetName().data() : nullptr; });
  UpdateEnables(Now());
}

void Kvo3MtlLineDlgProc::RefreshAllLists() {
  RefreshObjectList(0);
  RefreshMaterialList(0);
  RefreshObjectList(1);
  RefreshMaterialList(1);
}

// Reads the block through GetParamBlock(0) and does nothing while the rollout has no window or
// map. For example, with maskingDisable on, both switch boxes and all list controls are grey. With
// it off and pair 0's switch on but no object rows, pair 0's boxes and Add buttons are enabled and
// Delete objects stays grey.
void Kvo3MtlLineDlgProc::UpdateEnables(TimeValue t) {
  IParamBlock2* pb = material ? material->GetParamBlock(0) : nullptr;
  if (!hwnd || !pb || !pb->GetMap(0)) return;
  const bool drawn = pb->GetInt(Kvo3MtlLine::kMaskingDisable, t) == 0;
  const ParamID pairSwitch[2] = {Kvo3MtlLine::kNoneMaskTargetEnable, Kvo3MtlLine::kHiddenMaskTargetEnable};
  for (int which = 0; which < 2; ++which) {
    const PairControls& p = kPairs[which];
    EnableWindow(GetDlgItem(hwnd, kPairSwitchBox[which]), drawn);
    const bool on = drawn && pb->GetInt(pairSwitch[which], t) != 0;
    for (int id : {p.objects, p.materials, p.addObjects, p.addMaterials}) EnableWindow(GetDlgItem(hwnd, id), on);
    EnableWindow(GetDlgItem(hwnd, p.deleteObjects), on && Count(GetDlgItem(hwnd, p.objects)) > 0);
    EnableWindow(GetDlgItem(hwnd, p.deleteMaterials), on && Count(GetDlgItem(hwnd, p.materials)) > 0);
  }
}
