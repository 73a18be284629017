/*
 * Runs the camera modifier's rollout. It keeps a switch point list and a bound object list in step
 * with the edited modifier, handles buttons that add, delete and reorder points, and opens
 * select-by-name dialogs that bind or unbind objects. The most recently constructed procedure is
 * published through Open, so the modifier can ask it to refresh. Each point edit calls
 * SetSwitchPoints inside one hold, making it one undo step. Object adds and deletes picked in a
 * dialog are posted as delayed callbacks instead of running at once. These callbacks hold
 * references to the modifier, the camera node and the picked nodes, and skip anything deleted
 * before they run.
 */
#include "modifiers/Kvo3PerspectiveCamModDlgProc.h"

#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/ui/DelayCallback.h"
#include "core/util/ReferenceHolder.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/win/Controls.h"
#include "host/win/Paint.h"
#include "host/win/WindowState.h"
#include "host/win/Gdi.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"
#include "modifiers/Kvo3PerspectiveObjMod.h"
#include "modifiers/Kvo3PerspectiveSWPoint.h"
#include "modifiers/PerspectiveNodeLists.h"
#include "resources/resource.h"

namespace {

using M = Kvo3PerspectiveCamMod;

// Set by each constructor; cleared by a destructor only when it still points at that procedure.
Kvo3PerspectiveCamModDlgProc* gOpen = nullptr;

constexpr int kArrowW = 15;
constexpr int kArrowH = 14;

bool Carries(INode* node, Modifier* mod) {
  for (IDerivedObject* stack : NodeStacks(node))
    if (stack->FindModifier(mod) >= 0) return true;
  return false;
}

// One image (with its mask) shown in every state of the button.
HIMAGELIST ArrowImages(HWND dialog, int buttonId, int bitmapId, int maskId) {
  // One image of 15 by 14 pixels, in 24-bit color with a mask. The caller owns the list; the
  // destructor destroys it.
  HIMAGELIST list = ImageList_Create(kArrowW, kArrowH, ILC_COLOR24 | ILC_MASK, 1, 0);
  HINSTANCE module = theKvo3PerspectiveCamModDesc->HInstance();
  HBITMAP image = LoadBitmapA(module, MAKEINTRESOURCEA(bitmapId));
  HBITMAP mask = LoadBitmapA(module, MAKEINTRESOURCEA(maskId));
  // The image is added only when both bitmaps loaded; otherwise the list stays empty.
  if (list && image && mask) ImageList_Add(list, image, mask);
  // ImageList_Add copies the bitmaps, so the loaded handles are freed at once.
  if (image) DeleteObject(image);
  if (mask) DeleteObject(mask);
  if (ICustButton* button = GetICustButton(GetDlgItem(dialog, buttonId))) {
    button->SetImage(list, 0, 0, 0, 0, kArrowW, kArrowH);
    ReleaseICustButton(button);
  }
  return list;
}

std::vector<Kvo3PerspectiveSWPoint*> PointsOf(M* mod) {
  std::vector<Kvo3PerspectiveSWPoint*> points;
  // An empty slot gives a null entry, so the vector keeps the list's indices.
  for (int i = 0; i < mod->NumSwitchPoints(); ++i) points.push_back(mod->GetSwitchPoint(i));
  return points;
}

void SetPointsAsOneStep(M* mod, const std::vector<Kvo3PerspectiveSWPoint*>& points, int selection) {
  theHold.Begin();
  mod->SetSwitchPoints(points, selection);
  theHold.Accept(LoadResText(IDS_SWITCH_POINT_CHANGE).data());
}

// The references a deferred add or delete holds until it runs: the camera modifier, the camera node, then the
// picked nodes. Whatever is deleted meanwhile reads as null.
class ObjectDelayCallback : public DelayCallback {
 public:
  ObjectDelayCallback(M* mod, INode* cameraNode, const INodeTab& nodes) {
    Tab<ReferenceTarget*> refs;
    // The modifier and camera node come first, so the picked nodes start at reference 2.
    ReferenceTarget* head[2] = {mod, cameraNode};
    refs.Append(2, head);
    for (int i = 0; i < nodes.Count(); ++i) {
      ReferenceTarget* node = nodes[i];
      refs.Append(1, &node);
    }
    held_.SetFromTab(refs);
  }

 protected:
  // A held target deleted since posting comes back null and fails the cast.
  M* CamMod() { return dynamic_cast<M*>(held_.GetReference(0)); }
  INode* CameraNode() { return dynamic_cast<INode*>(held_.GetReference(1)); }
  std::vector<INode*> Picked() {
    std::vector<INode*> nodes;
    for (int i = 2; i < held_.NumRefs(); ++i)
      if (auto* node = dynamic_cast<INode*>(held_.GetReference(i))) nodes.push_back(node);
    return nodes;
  }
  // The camera modifier becomes the edited object again, its target list showing the change.
  static void EditAgain(Interface7* ip, M* mod, INode* cameraNode) {
    ip->SetCurEditObject(mod, cameraNode);
    if (Kvo3PerspectiveCamModDlgProc* proc = Kvo3PerspectiveCamModDlgProc::Open(); proc && proc->mod == mod)
      proc->RefreshObjectList();
  }

 private:
  ReferenceHolder held_;
};

class ObjectAddDelayCallback : public ObjectDelayCallback {
 public:
  using ObjectDelayCallback::ObjectDelayCallback;
  void Execute() override {
    M* mod = CamMod();
    INode* cameraNode = CameraNode();
    Interface7* ip = GetCOREInterface7();
    // A camera modifier taken off its camera while the call waited binds nothing.
    if (!mod || !cameraNode || !ip || !Carries(cameraNode, mod)) return;
    std::vector<INode*> nodes = Picked();
    // Group heads themselves are passed by below; only nodes that can carry a modifier get one.
    ExpandGroupHeads(nodes);
    theHold.Begin();
    for (INode* node : nodes) {
      // Skipped: group heads, nodes with no object, nodes carrying the camera modifier itself, and
      // nodes already bound to this camera.
      if (node->IsGroupHead() || !node->GetObjectRef() || Carries(node, mod) || FindObjMod(node, mod, cameraNode))
        continue;
      auto* objMod = static_cast<Kvo3PerspectiveObjMod*>(
          static_cast<ReferenceTarget*>(theKvo3PerspectiveObjModDesc->Create(FALSE)));
      if (!objMod) continue;
      objMod->Bind(mod, cameraNode);
      ip->AddModifier(*node, *objMod, 0);
    }
    // The whole batch of additions is a single undo step.
    theHold.Accept(LoadResText(IDS_PARAM_CHANGE).data());
    EditAgain(ip, mod, cameraNode);
  }
};

class ObjectDeleteDelayCallback : public ObjectDelayCallback {
 public:
  using ObjectDelayCallback::ObjectDelayCallback;
  void Execute() override {
    M* mod = CamMod();
    INode* cameraNode = CameraNode();
    Interface7* ip = GetCOREInterface7();
    // Unlike adding, deleting goes ahead even if the camera modifier is no longer on its camera.
    if (!mod || !cameraNode || !ip) return;
    std::vector<Kvo3PerspectiveObjMod*> bound;
    // Only object modifiers bound to this camera node are candidates.
    mod->CollectObjMods(bound, cameraNode);
    if (!bound.empty()) {
      std::vector<INode*> nodes = Picked();
      ExpandGroupHeads(nodes);
      // A deletion may free a modifier: each is found again by handle.
      std::vector<AnimHandle> handles;
      for (Kvo3PerspectiveObjMod* objMod : bound) handles.push_back(objMod->GetHandle());
      theHold.Begin();
      for (INode* node : nodes) {
        for (AnimHandle h : handles) {
          auto* objMod = dynamic_cast<Kvo3PerspectiveObjMod*>(Animatable::GetAnimByHandle(h));
          // Each picked node loses every candidate modifier it carries.
          if (objMod && Carries(node, objMod)) ip->DeleteModifier(*node, *objMod);
        }
      }
      theHold.Accept(LoadResText(IDS_PARAM_CHANGE).data());
    }
    // Runs even when nothing was bound, so the list still refreshes.
    EditAgain(ip, mod, cameraNode);
  }
};

template <class Callback>
bool PostObjectCall(M* mod, const INodeTab& nodes) {
  // Without a delay window or a modifier, nothing is allocated and false is returned.
  if (!GetDelayCallbackWindow() || !mod) return false;
  // The camera node is taken when the call is posted, not when it runs.
  auto* call = new Callback(mod, CurrentCameraNode(mod), nodes);
  if (PostDelayCallback(call)) return true;
  // A callback that could not be posted is freed here.
  call->DeleteThis();
  return false;
}

}  // namespace

// ---- the rollout ----

Kvo3PerspectiveCamModDlgProc::Kvo3PerspectiveCamModDlgProc(M* m) : mod(m) { gOpen = this; }

Kvo3PerspectiveCamModDlgProc::~Kvo3PerspectiveCamModDlgProc() {
  // The arrow image lists are created in WM_INITDIALOG and owned by this procedure.
  if (upImages) ImageList_Destroy(upImages);
  if (downImages) ImageList_Destroy(downImages);
  if (gOpen == this) gOpen = nullptr;
}

Kvo3PerspectiveCamModDlgProc* Kvo3PerspectiveCamModDlgProc::Open() { return gOpen; }

INT_PTR Kvo3PerspectiveCamModDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND dialog, UINT msg, WPARAM wParam,
                                              LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      // hWnd is set first, because UpdateEnables and both refreshes do nothing without it.
      hWnd = dialog;
      upImages = ArrowImages(dialog, IDC_PERSP_POINT_UP, IDB_PERSP_UP, IDB_PERSP_UP_MASK);
      downImages = ArrowImages(dialog, IDC_PERSP_POINT_DOWN, IDB_PERSP_DOWN, IDB_PERSP_DOWN_MASK);
      UpdateEnables(t);
      RefreshObjectList();
      RefreshPointList();
      return TRUE;
    case WM_DESTROY:
      // Cleared so that later refresh calls from the modifier do nothing once the window is gone.
      hWnd = nullptr;
      return FALSE;
    case WM_COMMAND:
      break;
    default:
      return FALSE;
  }
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  switch (id) {
    case IDC_PERSP_OBJECT_LIST: {
      if (code != LBN_DBLCLK) return FALSE;
      // Double-clicking a row makes that node's bound object modifier the edited object.
      const LRESULT row = SendDlgItemMessageA(hWnd, id, LB_GETCURSEL, 0, 0);
      if (row == LB_ERR) return FALSE;
      // Rows name their nodes by handle: a node deleted since the list was filled is passed by.
      const auto handle = static_cast<AnimHandle>(SendDlgItemMessageA(hWnd, id, LB_GETITEMDATA, row, 0));
      auto* node = dynamic_cast<INode*>(Animatable::GetAnimByHandle(handle));
      if (node) PostSetCurEditObject(FindObjMod(node, mod, CurrentCameraNode(mod)), node);
      return FALSE;
    }
    case IDC_PERSP_OBJECT_ADD:
      // The dialog is modal, so a callback on the stack outlives its use.
      if (code == BN_CLICKED && GetCOREInterface()) {
        PersCamObjectAddCallback callback(this);
        GetCOREInterface()->DoHitByNameDialog(&callback);
      }
      return TRUE;
    case IDC_PERSP_OBJECT_DELETE:
      if (code == BN_CLICKED && GetCOREInterface()) {
        PersCamObjectDeleteCallback callback(this);
        GetCOREInterface()->DoHitByNameDialog(&callback);
      }
      return TRUE;
    case IDC_PERSP_POINT_LIST:
      if (code == LBN_SELCHANGE) {
        // Selects only when the item at the caret is actually selected after the change.
        const LRESULT caret = SendDlgItemMessageA(hWnd, id, LB_GETCARETINDEX, 0, 0);
        if (caret != LB_ERR && SendDlgItemMessageA(hWnd, id, LB_GETSEL, caret, 0) > 0)
          mod->SelectSwitchPoint(static_cast<int>(caret));
      }
      return TRUE;
    case IDC_PERSP_POINT_ADD:
      if (code == BN_CLICKED) AddPoint();
      return TRUE;
    case IDC_PERSP_POINT_DELETE:
      if (code == BN_CLICKED) DeletePoint();
      return TRUE;
    case IDC_PERSP_POINT_UP:
    case IDC_PERSP_POINT_DOWN:
      // Up moves the selected point toward index 0.
      if (code == BN_CLICKED) MovePoint(id == IDC_PERSP_POINT_UP);
      return TRUE;
    default:
      return FALSE;
  }
}

void Kvo3PerspectiveCamModDlgProc::SetThing(ReferenceTarget* m) {
  // A target that is not a camera modifier leaves the procedure as it is.
  auto* other = dynamic_cast<M*>(m);
  if (!other) return;
  mod = other;
  UpdateEnables(GetCOREInterfaceTime());
  RefreshObjectList();
  RefreshPointList();
}

void Kvo3PerspectiveCamModDlgProc::Update(TimeValue t) { UpdateEnables(t); }

void Kvo3PerspectiveCamModDlgProc::UpdateEnables(TimeValue t) {
  if (!mod || !hWnd) return;
  // Counts the list box rows, not the modifier's slots. Delete and the arrows need at least two
  // rows.
  const bool severalPoints = SendDlgItemMessageA(hWnd, IDC_PERSP_POINT_LIST, LB_GETCOUNT, 0, 0) > 1;
  EnableWindow(GetDlgItem(hWnd, IDC_PERSP_POINT_DELETE), severalPoints);
  EnableWindow(GetDlgItem(hWnd, IDC_PERSP_POINT_UP), severalPoints);
  EnableWindow(GetDlgItem(hWnd, IDC_PERSP_POINT_DOWN), severalPoints);
  EnableWindow(GetDlgItem(hWnd, IDC_PERSP_OBJECT_DELETE),
               SendDlgItemMessageA(hWnd, IDC_PERSP_OBJECT_LIST, LB_GETCOUNT, 0, 0) > 0);
  IParamBlock2* pb = mod->GetParamBlock(M::kBasicBlock);
  IParamMap2* map = theKvo3PerspectiveCamModDesc->GetCPParamMap(M::kBasicBlock);
  if (!pb || !map) return;
  // Example: one point with both offsets 0 disables falloff; a second point, or either offset
  // non-zero, enables it.
  const bool falloff =
      mod->NumSwitchPoints() > 1 || pb->GetFloat(M::kOffsetH, t) != 0.0f || pb->GetFloat(M::kOffsetV, t) != 0.0f;
  map->Enable(M::kFalloff, falloff);
}

void Kvo3PerspectiveCamModDlgProc::RefreshPointList() {
  if (!mod || !hWnd) return;
  HWND list = GetDlgItem(hWnd, IDC_PERSP_POINT_LIST);
  // Redrawing is off while the list is refilled, then restored and repainted at once.
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < mod->NumSwitchPoints(); ++i) {
    Kvo3PerspectiveSWPoint* point = mod->GetSwitchPoint(i);
    if (!point) continue;
    const CStr name = point->GetName();
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.data() ? name.data() : ""));
  }
  // A selection of -1 leaves no row selected.
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(mod->GetSelection()), 0);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  UpdateEnables(GetCOREInterfaceTime());
}

void Kvo3PerspectiveCamModDlgProc::RefreshObjectList() {
  if (!mod || !hWnd) return;
  Interface* ip = GetCOREInterface();
  std::vector<INode*> nodes;
  // Without a core interface, the list is emptied.
  if (ip) CollectTargetNodes(nodes, ip->GetRootNode(), mod, CurrentCameraNode(mod));
  HWND list = GetDlgItem(hWnd, IDC_PERSP_OBJECT_LIST);
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (INode* node : nodes) {
    const char* name = node->GetName() ? node->GetName() : "";
    // Appended piece by piece: GCC 12's optimiser warns falsely about "[" + std::string + "]".
    std::string row;
    // A group head is bracketed: group G shows as [G].
    if (node->IsGroupHead()) row += '[';
    row += name;
    if (node->IsGroupHead()) row += ']';
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    // The row keeps the node's handle, which a double-click reads back.
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(node->GetHandle()));
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  UpdateEnables(GetCOREInterfaceTime());
}

void Kvo3PerspectiveCamModDlgProc::AddPoint() {
  const int n = mod ? mod->NumSwitchPoints() : 0;
  const int s = mod ? mod->GetSelection() : -1;
  Kvo3PerspectiveSWPoint* selected = mod ? mod->GetSwitchPoint(s) : nullptr;
  // Needs a selected, filled slot; with no modifier or an empty selection, nothing is added.
  if (!selected) return;
  auto* copy = dynamic_cast<Kvo3PerspectiveSWPoint*>(CloneRefHierarchy(selected));
  if (!copy) return;
  // Named after the new count: a copy added to 3 points gets default name 4.
  copy->SetDefaultName(n + 1);
  copy->SetRangeType(0, Kvo3PerspectiveSWPoint::kRangeByValue);
  std::vector<Kvo3PerspectiveSWPoint*> points = PointsOf(mod);
  // Inserted just after the selection: in A,B,C with B selected, the list becomes A,B,copy,C and
  // the copy is selected.
  points.insert(points.begin() + s + 1, copy);
  SetPointsAsOneStep(mod, points, s + 1);
}

void Kvo3PerspectiveCamModDlgProc::DeletePoint() {
  if (!mod) return;
  const int s = mod->GetSelection();
  std::vector<Kvo3PerspectiveSWPoint*> points = PointsOf(mod);
  // The last remaining point is never deleted; two or more must exist.
  if (s < 0 || s >= static_cast<int>(points.size()) || points.size() < 2) return;
  points.erase(points.begin() + s);
  // The selection index stays the same: deleting B from A,B,C leaves A,C with C at index 1.
  SetPointsAsOneStep(mod, points, s);
}

void Kvo3PerspectiveCamModDlgProc::MovePoint(bool up) {
  if (!mod) return;
  const int s = mod->GetSelection();
  const int target = up ? s - 1 : s + 1;
  std::vector<Kvo3PerspectiveSWPoint*> points = PointsOf(mod);
  // Moving past either end does nothing: the first point moved up gives a target of -1.
  if (s < 0 || target < 0 || target >= static_cast<int>(points.size())) return;
  std::swap(points[static_cast<size_t>(s)], points[static_cast<size_t>(target)]);
  SetPointsAsOneStep(mod, points, target);
}

// ---- select by name ----

const char* PersCamObjectAddCallback::dialogTitle() { return LoadResString(IDS_MTLLINE_ADD_OBJECTS); }
const char* PersCamObjectAddCallback::buttonText() { return LoadResString(IDS_MTLLINE_ADD); }

int PersCamObjectAddCallback::filter(INode* node) {
  M* mod = dlgProc ? dlgProc->mod : nullptr;
  // Hides the camera itself (it carries the modifier) and, below, nodes already bound to this
  // camera.
  if (!mod || !node || Carries(node, mod)) return FALSE;
  INode* cameraNode = CurrentCameraNode(mod);
  if (FindObjMod(node, mod, cameraNode)) return FALSE;
  // A group head is hidden when IsGroupBound reports it as bound with true passed.
  if (node->IsGroupHead() && IsGroupBound(node, mod, cameraNode, true)) return FALSE;
  return TRUE;
}

void PersCamObjectAddCallback::proc(INodeTab& nodeTab) {
  // Posts the addition rather than binding while the dialog is still open.
  if (dlgProc) PostObjectAdd(dlgProc->mod, nodeTab);
}

const char* PersCamObjectDeleteCallback::dialogTitle() { return LoadResString(IDS_MTLLINE_DELETE_OBJECTS); }
const char* PersCamObjectDeleteCallback::buttonText() { return LoadResString(IDS_MTLLINE_DELETE); }

int PersCamObjectDeleteCallback::filter(INode* node) {
  M* mod = dlgProc ? dlgProc->mod : nullptr;
  if (!mod || !node) return FALSE;
  INode* cameraNode = CurrentCameraNode(mod);
  if (node->IsGroupHead())
    return node->NumberOfChildren() == 0 || IsGroupBound(node, mod, cameraNode, false) ? TRUE : FALSE;
  return FindObjMod(node, mod, cameraNode) ? TRUE : FALSE;
}

void PersCamObjectDeleteCallback::proc(INodeTab& nodeTab) {
  if (dlgProc) PostObjectDelete(dlgProc->mod, nodeTab);
}

// Both return false when the call could not be posted.
bool PostObjectAdd(M* mod, const INodeTab& nodes) { return PostObjectCall<ObjectAddDelayCallback>(mod, nodes); }
bool PostObjectDelete(M* mod, const INodeTab& nodes) { return PostObjectCall<ObjectDeleteDelayCallback>(mod, nodes); }
