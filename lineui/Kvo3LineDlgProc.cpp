/*
 * Drives the rollup of a line effect: a list of its line sets and, for the current line set, lists
 * of its objects and materials, with buttons that add, delete, reorder and relink them. The host
 * calls DlgProc. On WM_INITDIALOG it records the window, joins the gOpen registry of open dialogs
 * and hooks scene notifications so the object list follows node changes; on WM_DESTROY it undoes
 * all three. Each button edit runs between theHold.Begin and Accept, or Cancel, so it is a single
 * undo step. The list boxes are rebuilt from the effect's state by the Refresh methods, or patched
 * row by row by SpliceLinesetRows. gRelinkScope is shared by all dialogs and remembers the relink
 * dialog's last choice.
 */
#include "lineui/Kvo3LineDlgProc.h"

#include <algorithm>

#include "core/Settings.h"
#include "core/ui/Kvo3MtlSelectDlgCB.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Object.h"
#include "host/sdk/PickMode.h"
#include "host/win/Windows.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "resources/resource.h"

namespace {

// Scene events after which the object list is refilled. Each one is registered in Initialise and
// unregistered in Destroyed with this proc as the parameter, which is how OnSceneNotify finds its
// instance.
constexpr int kSceneNotifications[] = {NOTIFY_SCENE_ADDED_NODE, NOTIFY_SCENE_POST_DELETED_NODE,
                                       NOTIFY_SELECTIONSET_CHANGED, NOTIFY_NODE_RENAMED, NOTIFY_NODE_HIDE_CHANGED};
// Pixel size of the up and down arrow images. The same constants create the image lists and place
// the image on the buttons, so the two always agree.
constexpr int kArrowWidth = 15;
constexpr int kArrowHeight = 14;

// Every proc whose dialog is open, in opening order. Initialise adds entries, Destroyed and the
// destructor remove them, and FindOpen searches them.
std::vector<Kvo3LineDlgProc*> gOpen;
// Scope of the last relink: 0 for the current effect only, 1 for every line effect in the scene.
int gRelinkScope = 0;

// LB_GETCOUNT gives LB_ERR (-1) on failure; callers either clamp it to zero or test for rows > 0.
int RowCount(HWND list) {
  return static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
}

// EnableWindow is called only when the state would change, so a control already in the right state
// gets no message. A missing control is skipped.
void EnableControl(HWND dialog, int id, bool on) {
  HWND control = GetDlgItem(dialog, id);
  if (control && (IsWindowEnabled(control) != FALSE) != on) EnableWindow(control, on ? TRUE : FALSE);
}

// Refills a list box with its redraw switched off meanwhile.
template <class Fill>
void Refill(HWND list, Fill fill) {
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // A null name is added as an empty row, so row i still matches entry i of the source.
  fill([list](const char* text) { SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : "")); });
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  // Switching the redraw back on paints nothing by itself.
  InvalidateRect(list, nullptr, TRUE);
}

// Runs one line-set edit inside a hold, named by the parameter-change string. The edit gets the
// untyped payload, and each caller casts it back to its own type. Captureless lambdas convert to
// this function pointer.
void InParamChange(void (*edit)(Kvo3Lineset*, void*), Kvo3Lineset* lineset, void* what) {
  theHold.Begin();
  edit(lineset, what);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

// Both the superclass and class IDs are checked before the dynamic_cast, so only the line effect
// class passes. Null or any other target gives null.
Kvo3Line* AsLine(ReferenceTarget* target) {
  if (!target || target->SuperClassID() != RENDER_EFFECT_CLASS_ID || target->ClassID() != kKvo3LineClassID)
    return nullptr;
  return dynamic_cast<Kvo3Line*>(target);
}

// The line effects of the host's effect list, in its order.
std::vector<Kvo3Line*> SceneLines() {
  std::vector<Kvo3Line*> lines;
  Interface* ip = GetCOREInterface();
  for (int i = 0; ip && i < ip->NumEffects(); ++i) {
    if (Kvo3Line* line = AsLine(ip->GetEffect(i))) lines.push_back(line);
  }
  return lines;
}

// Used by the add dialog to offer only nodes that are not yet in any line set of this effect.
bool InAnyLineset(Kvo3Line* effect, INode* node) {
  for (int i = 0; i < effect->getLinesetNum(); ++i) {
    Kvo3Lineset* s = effect->GetLineset(i);
    if (!s) continue;
    Tab<INode*> nodes;
    s->CollectObjects(nodes);
    if (nodes.Find(node) >= 0) return true;
  }
  return false;
}

// The host's select-by-name dialog for the current line set: several nodes, hidden and frozen ones listed.
class LinesetNodesCallback : public HitByNameDlgCallback {
 public:
  LinesetNodesCallback(Kvo3Line* effect, Kvo3Lineset* lineset, int title, int button)
      : effect_(effect), lineset_(lineset), title_(title), button_(button) {}
  const char* dialogTitle() override { return LoadResString(title_); }
  const char* buttonText() override { return LoadResString(button_); }
  BOOL singleSelect() override { return FALSE; }
  BOOL useFilter() override { return TRUE; }
  BOOL useProc() override { return TRUE; }
  BOOL doCustomHilite() override { return FALSE; }
  BOOL showHiddenAndFrozen() override { return TRUE; }

 protected:
  Kvo3Line* effect_;
  Kvo3Lineset* lineset_;

 private:
  int title_;
  int button_;
};

// Offers nodes that no line set of the effect holds yet, and appends the ticked ones to the
// current line set.
class ObjectAddCallback : public LinesetNodesCallback {
 public:
  ObjectAddCallback(Kvo3Line* effect, Kvo3Lineset* lineset)
      : LinesetNodesCallback(effect, lineset, IDS_MTLLINE_ADD_OBJECTS, IDS_MTLLINE_ADD) {}
  int filter(INode* node) override {
    if (!effect_ || !node || node->IsGroupMember()) return FALSE;
    // Only what can draw lines: a base object that cannot become a mesh (a camera, a light, a helper) must pass
    // the surface test, which this host's patch conversion refuses. Group heads are taken whole.
    Object* base = node->GetObjectRef() ? node->FindBaseObject() : nullptr;
    if (base && !node->IsGroupHead() && !base->CanConvertToType(triObjectClassID) &&
        !base->CanConvertToType(patchObjectClassID))
      return FALSE;
    // A node already held by any line set of this effect, including the current one, is not
    // offered.
    return InAnyLineset(effect_, node) ? FALSE : TRUE;
  }
  void proc(INodeTab& nodes) override {
    if (nodes.Count() == 0 || !lineset_) return;
    InParamChange([](Kvo3Lineset* s, void* n) { s->AppendObjects(*static_cast<INodeTab*>(n)); }, lineset_, &nodes);
  }
};

// Offers only the nodes the current line set holds, and removes the ticked ones from it.
class ObjectDeleteCallback : public LinesetNodesCallback {
 public:
  ObjectDeleteCallback(Kvo3Line* effect, Kvo3Lineset* lineset)
      : LinesetNodesCallback(effect, lineset, IDS_MTLLINE_DELETE_OBJECTS, IDS_MTLLINE_DELETE) {}
  int filter(INode* node) override {
    if (!lineset_) return FALSE;
    Tab<INode*> nodes;
    lineset_->CollectObjects(nodes);
    return node && nodes.Find(node) >= 0 ? TRUE : FALSE;
  }
  void proc(INodeTab& nodes) override {
    if (nodes.Count() == 0 || !lineset_) return;
    InParamChange([](Kvo3Lineset* s, void* n) { s->RemoveObjects(*static_cast<INodeTab*>(n)); }, lineset_, &nodes);
  }
};

// Maps the radios to a scope: selected gives 0, all gives 1, and no tick gives -1.
int TickedRelinkRadio(HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_RELINK_SELECTED) == BST_CHECKED) return 0;
  if (IsDlgButtonChecked(dialog, IDC_RELINK_ALL) == BST_CHECKED) return 1;
  return -1;
}

// Modal proc of the relink dialog. It ends with 0 or 1 on OK and -1 on cancel.
INT_PTR RelinkMaterialsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      // With at most one line effect in the scene, "all" relinks the same effects as "selected".
      // So the scope drops to 0 and the all radio is disabled.
      if (SceneLines().size() <= 1) {
        gRelinkScope = 0;
        EnableWindow(GetDlgItem(dialog, IDC_RELINK_ALL), FALSE);
      }
      CheckRadioButton(dialog, IDC_RELINK_SELECTED, IDC_RELINK_ALL,
                       gRelinkScope == 1 ? IDC_RELINK_ALL : IDC_RELINK_SELECTED);
      CenterWindow(dialog, GetParent(dialog));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, TickedRelinkRadio(dialog));
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, -1);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // The ticked radio is remembered on every close, cancel included, so the next opening shows
      // the last choice.
      if (const int ticked = TickedRelinkRadio(dialog); ticked >= 0) gRelinkScope = ticked;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// Fills bits with one entry per row, set where the row is selected. A null list gives an empty
// array.
void GetListBoxSelection(BitArray& bits, HWND list) {
  const int rows = list ? RowCount(list) : 0;
  bits.SetSize(std::max(rows, 0));
  bits.ClearAll();
  // A list of several selected rows names them at once, rather than being asked row by row.
  const auto selected = list ? SendMessageA(list, LB_GETSELCOUNT, 0, 0) : LB_ERR;
  // LB_GETSELCOUNT returns LB_ERR on a single-selection list, so that case falls through to asking
  // each row. For example, with 5 rows and rows 1 and 3 selected, the count is 2, LB_GETSELITEMS
  // fills {1,3}, and bits reads 01010.
  if (selected >= 0 && selected <= rows) {
    std::vector<int> at(static_cast<std::size_t>(selected));
    const auto got =
        SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(at.data()));
    for (int k = 0; k < got && k < selected; ++k) bits.Set(at[static_cast<std::size_t>(k)]);
    return;
  }
  for (int i = 0; i < rows; ++i) {
    if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) bits.Set(i);
  }
}

int RememberedRelinkScope() {
  return gRelinkScope;
}

void SetRememberedRelinkScope(int scope) {
  // Any scope other than 1 is stored as 0.
  gRelinkScope = scope == 1 ? 1 : 0;
}

Kvo3LineDlgProc::Kvo3LineDlgProc(Kvo3Line* effect) : effect_(effect) {}

// Leaves the registry even if Destroyed never ran, and frees the arrow image lists made in
// Initialise.
Kvo3LineDlgProc::~Kvo3LineDlgProc() {
  gOpen.erase(std::remove(gOpen.begin(), gOpen.end(), this), gOpen.end());
  for (HIMAGELIST& list : images_) {
    if (list) ImageList_Destroy(list);
    list = nullptr;
  }
}

// Returns a proc only while its window exists. A null effect gives null.
Kvo3LineDlgProc* Kvo3LineDlgProc::FindOpen(Kvo3Line* effect) {
  for (Kvo3LineDlgProc* p : gOpen) {
    if (effect && p->effect_ == effect && p->hWnd_) return p;
  }
  return nullptr;
}

const std::vector<Kvo3LineDlgProc*>& Kvo3LineDlgProc::OpenProcs() {
  return gOpen;
}

// The current line set is the one at the effect's selected index. There is none when there is no
// effect or GetLineset yields null.
Kvo3Lineset* Kvo3LineDlgProc::Current() const {
  return effect_ ? effect_->GetLineset(effect_->GetSelectedLineset()) : nullptr;
}

// WM_INITDIALOG stores the map and window that the WM_COMMAND path needs. Commands that arrive
// before it or after WM_DESTROY return FALSE and go to default handling.
INT_PTR Kvo3LineDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      map_ = map;
      Initialise(hWnd);
      return TRUE;
    case WM_DESTROY:
      Destroyed();
      return FALSE;
    case WM_COMMAND:
      if (!hWnd_ || !effect_) return FALSE;
      Command(LOWORD(wParam), HIWORD(wParam), t);
      return TRUE;
    default:
      return FALSE;
  }
}

void Kvo3LineDlgProc::Initialise(HWND hWnd) {
  hWnd_ = hWnd;
  // Registered only once, even if the dialog is opened again with the same proc.
  if (std::find(gOpen.begin(), gOpen.end(), this) == gOpen.end()) gOpen.push_back(this);
  HINSTANCE hInst = theKvo3LineDesc->HInstance();
  // The same arrows as the switch point list's.
  const int bitmaps[2][2] = {{IDB_PERSP_UP, IDB_PERSP_UP_MASK}, {IDB_PERSP_DOWN, IDB_PERSP_DOWN_MASK}};
  const int buttons[2] = {IDC_LINESET_UP, IDC_LINESET_DOWN};
  for (int k = 0; k < 2; ++k) {
    // Each image list is built once per proc and kept across reopenings; the destructor frees it.
    if (!images_[k]) {
      images_[k] = ImageList_Create(kArrowWidth, kArrowHeight, ILC_COLOR24 | ILC_MASK, 1, 0);
      HBITMAP image = LoadBitmapA(hInst, MAKEINTRESOURCEA(bitmaps[k][0]));
      HBITMAP mask = LoadBitmapA(hInst, MAKEINTRESOURCEA(bitmaps[k][1]));
      ImageList_Add(images_[k], image, mask);
      // ImageList_Add copies the bitmaps into the list, so the loaded handles can be deleted at
      // once.
      DeleteObject(image);
      DeleteObject(mask);
    }
    if (ICustButton* b = GetICustButton(GetDlgItem(hWnd, buttons[k]))) {
      b->SetImage(images_[k], 0, 0, 0, 0, kArrowWidth, kArrowHeight);
      ReleaseICustButton(b);
    }
  }
  RefreshLinesetList(true);
  RefreshObjectList();
  RefreshMaterialList();
  // LB_SETSEL acts on multiple-selection lists and takes the row as lParam. This reselects the
  // current line set after the refill cleared the selection.
  if (effect_ && effect_->GetSelectedLineset() >= 0)
    SendDlgItemMessageA(hWnd, IDC_LINESET_LIST, LB_SETSEL, TRUE, effect_->GetSelectedLineset());
  UpdateButtons(GetCOREInterfaceTime());
  UpdateSizeModeRadios();
  // Registered last, so a notification can only reach a proc whose window and lists are already
  // set up.
  for (int code : kSceneNotifications) RegisterNotification(OnSceneNotify, this, code);
}

void Kvo3LineDlgProc::Destroyed() {
  for (int code : kSceneNotifications) UnRegisterNotification(OnSceneNotify, this, code);
  if (effect_) {
    // The line-set rollups close with the dialog, but the next opening shows the same line set.
    const int saved = effect_->GetSelectedLineset();
    effect_->SelectLineset(-1);
    gOpen.erase(std::remove(gOpen.begin(), gOpen.end(), this), gOpen.end());
    effect_->SelectLineset(saved);
    effect_->SetRendParams(nullptr);
  }
  gOpen.erase(std::remove(gOpen.begin(), gOpen.end(), this), gOpen.end());
  // With hWnd_ cleared, every refresh and update method returns early and FindOpen skips this
  // proc.
  hWnd_ = nullptr;
  map_ = nullptr;
}

// Host callback; param is the proc passed to RegisterNotification in Initialise.
void Kvo3LineDlgProc::OnSceneNotify(void* param, NotifyInfo*) {
  auto* self = static_cast<Kvo3LineDlgProc*>(param);
  self->RefreshObjectList();
}

// Moves the dialog to another line effect. A target that is not a line effect, or is the current
// one, is ignored.
void Kvo3LineDlgProc::SetThing(ReferenceTarget* m) {
  Kvo3Line* next = AsLine(m);
  if (!next || next == effect_) return;
  if (effect_ && hWnd_) {
    // The rollups of the old effect's current line set now belong to the new effect, which re-binds them.
    IParamMap2** from = effect_->LinesetMaps();
    IParamMap2** to = next->LinesetMaps();
    for (int k = 0; k < 2; ++k) {
      to[k] = from[k];
      from[k] = nullptr;
    }
    next->SetRendParams(effect_->GetRendParams());
    effect_->SetRendParams(nullptr);
  }
  effect_ = next;
  // With the dialog closed, only the effect pointer changes; the controls are refreshed on the
  // next opening.
  if (!hWnd_) return;
  Update(GetCOREInterfaceTime());
  RefreshLinesetList(true);
  const int current = effect_->GetSelectedLineset();
  if (current >= 0) SendDlgItemMessageA(hWnd_, IDC_LINESET_LIST, LB_SETSEL, TRUE, current);
  effect_->SelectLineset(current);
}

void Kvo3LineDlgProc::Update(TimeValue t) {
  UpdateButtons(t);
  UpdateSizeModeRadios();
}

// The interval and motion-detect controls are enabled only while kRndAuto is on at t. Delete needs
// at least one line set, and up or down needs two. Object and material delete need a current line
// set with at least one listed row.
void Kvo3LineDlgProc::UpdateButtons(TimeValue t) {
  if (!hWnd_ || !effect_) return;
  IParamBlock2* pb = effect_->GetParamBlock(0);
  const bool animate = pb && pb->GetInt(Kvo3Line::kRndAuto, t) != 0;
  if (map_) {
    map_->Enable(Kvo3Line::kRndInterval, animate);
    map_->Enable(Kvo3Line::kRndMoveDetect, animate);
  }
  const int count = effect_->getLinesetNum();
  EnableControl(hWnd_, IDC_LINESET_DELETE, count >= 1);
  EnableControl(hWnd_, IDC_LINESET_UP, count > 1);
  EnableControl(hWnd_, IDC_LINESET_DOWN, count > 1);
  const bool current = Current() != nullptr;
  EnableControl(hWnd_, IDC_OBJECT_ADD, current);
  EnableControl(hWnd_, IDC_MTL_ADD, current);
  EnableControl(hWnd_, IDC_OBJECT_DELETE, current && RowCount(GetDlgItem(hWnd_, IDC_OBJECT_LIST)) > 0);
  EnableControl(hWnd_, IDC_MTL_DELETE, current && RowCount(GetDlgItem(hWnd_, IDC_MTL_LIST)) > 0);
}

void Kvo3LineDlgProc::UpdateSizeModeRadios() {
  if (!hWnd_ || !effect_) return;
  IParamBlock2* pb = effect_->GetParamBlock(0);
  // Size type 0 ticks absolute and any other value ticks relative. Without a parameter block,
  // relative is ticked.
  const bool absolute = pb && pb->GetInt(Kvo3Line::kLineSizeType) == 0;
  CheckRadioButton(hWnd_, IDC_SIZE_ABSOLUTE, IDC_SIZE_RELATIVE, absolute ? IDC_SIZE_ABSOLUTE : IDC_SIZE_RELATIVE);
}

// With reset false, the selection and scroll position are kept only when the old row count equals
// the new line-set count, as after a rename. After an add or delete the counts differ, and the
// refill leaves nothing selected.
void Kvo3LineDlgProc::RefreshLinesetList(bool reset) {
  if (!hWnd_ || !effect_) return;
  HWND list = GetDlgItem(hWnd_, IDC_LINESET_LIST);
  BitArray selection;
  int top = 0;
  bool keep = false;
  if (!reset) {
    GetListBoxSelection(selection, list);
    keep = selection.GetSize() == effect_->getLinesetNum();
    top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
  }
  Refill(list, [this](auto add) {
    // Row i shows the sub-anim name at kFirstLinesetRef + i, so row i always stands for line set
    // i.
    for (int i = 0; i < effect_->getLinesetNum(); ++i) add(effect_->SubAnimName(Kvo3Line::kFirstLinesetRef + i).data());
  });
  if (keep) {
    SetLinesetSelection(selection);
    SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  }
}

// Patches the rows after `removed` old rows at `at` were replaced by `inserted` line sets.
// Example: 4 rows, and one deleted at 2 gives at=2, removed=1, inserted=0. The effect now has 3
// sets, and the list must still hold 3-0+1=4 rows. Any mismatch falls back to a full refresh.
void Kvo3LineDlgProc::SpliceLinesetRows(int at, int removed, int inserted) {
  if (!hWnd_ || !effect_) return;
  HWND list = GetDlgItem(hWnd_, IDC_LINESET_LIST);
  const int count = effect_->getLinesetNum();
  if (at < 0 || removed < 0 || inserted < 0 || at + inserted > count || RowCount(list) != count - inserted + removed) {
    RefreshLinesetList(false);
    return;
  }
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  // Every delete uses the same index, because the following rows shift up into it.
  for (int k = 0; k < removed; ++k) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
  for (int k = 0; k < inserted; ++k) {
    const CStr name = effect_->SubAnimName(Kvo3Line::kFirstLinesetRef + at + k);
    SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(at + k), reinterpret_cast<LPARAM>(name.data()));
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void Kvo3LineDlgProc::SetLinesetSelection(const BitArray& bits) {
  if (!hWnd_ || !effect_) return;
  HWND list = GetDlgItem(hWnd_, IDC_LINESET_LIST);
  const int rows = RowCount(list);
  // A selection sized for a different row count is ignored rather than applied partly.
  if (bits.GetSize() != rows) return;
  // An lParam of -1 clears every row before the chosen bits are set.
  SendMessageA(list, LB_SETSEL, FALSE, -1);
  if (!bits.IsEmpty()) {
    for (int i = 0; i < rows; ++i) {
      if (bits[i]) SendMessageA(list, LB_SETSEL, TRUE, i);
    }
  }
  // A shift-click after an edit extends from the line set the edit made current (the one an Add put in), and the
  // keys move from there, as after a click on its row.
  const int current = effect_->GetSelectedLineset();
  if (current >= 0 && current < rows) {
    SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(current), FALSE);
    SendMessageA(list, LB_SETANCHORINDEX, static_cast<WPARAM>(current), 0);
  }
}

void Kvo3LineDlgProc::RefreshObjectList() {
  if (!hWnd_ || !effect_) return;
  Kvo3Lineset* current = Current();
  Refill(GetDlgItem(hWnd_, IDC_OBJECT_LIST), [current](auto add) {
    Tab<INode*> nodes;
    if (current) current->CollectObjects(nodes);
    for (INode* node : nodes) {
      // A group shows as its head, and an empty group not at all.
      if (!node || node->IsGroupMember() || (node->IsGroupHead() && node->NumberOfChildren() == 0)) continue;
      add(node->GetName());
    }
  });
  UpdateButtons(GetCOREInterfaceTime());
}

void Kvo3LineDlgProc::RefreshMaterialList() {
  if (!hWnd_ || !effect_) return;
  Kvo3Lineset* current = Current();
  Refill(GetDlgItem(hWnd_, IDC_MTL_LIST), [current](auto add) {
    Tab<Mtl*> mtls;
    if (current) current->CollectMaterials(mtls);
    for (Mtl* m : mtls) {
      if (m) add(m->GetName().data());
    }
  });
  UpdateButtons(GetCOREInterfaceTime());
}

void Kvo3LineDlgProc::Command(int id, int code, TimeValue t) {
  if (id == IDC_LINESET_LIST) {
    if (code != LBN_SELCHANGE) return;
    HWND list = GetDlgItem(hWnd_, IDC_LINESET_LIST);
    // The caret is on the row just clicked or reached with the keys.
    const int caret = static_cast<int>(SendMessageA(list, LB_GETCARETINDEX, 0, 0));
    // A click that takes the caret row out of the selection keeps the current line set.
    if (caret >= 0 && SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(caret), 0) > 0) effect_->SelectLineset(caret);
    return;
  }
  // Every other control reacts only to button clicks.
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDC_LINESET_ADD:
      AddLineset();
      break;
    case IDC_LINESET_DELETE:
      DeleteLinesets();
      break;
    case IDC_LINESET_UP:
    case IDC_LINESET_DOWN:
      MoveLinesets(id == IDC_LINESET_UP);
      break;
    case IDC_OBJECT_ADD:
      AddObjects();
      break;
    case IDC_OBJECT_DELETE:
      DeleteObjects();
      break;
    case IDC_MTL_ADD:
      AddMaterials();
      break;
    case IDC_MTL_DELETE:
      DeleteMaterials();
      break;
    case IDC_MTL_RELINK:
      Relink();
      break;
    case IDC_SIZE_ABSOLUTE:
    case IDC_SIZE_RELATIVE:
      SetSizeType(id == IDC_SIZE_ABSOLUTE ? 0 : 1, t);
      break;
    default:
      break;
  }
}

// The new line set is named after count+1 and is handed to ReplaceLinesets at index 0, with
// count+1 selection bits that mark only row 0. Example: with 2 sets, the new one is named for 3,
// comes first, and the bits read 100. If creation fails, the hold is cancelled so no empty undo
// step remains.
void Kvo3LineDlgProc::AddLineset() {
  const int count = effect_->getLinesetNum();
  theHold.Begin();
  auto* added = dynamic_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create(FALSE)));
  if (!added) {
    theHold.Cancel();
    return;
  }
  added->SetDefaultName(count + 1);
  Tab<ReferenceTarget*> first;
  ReferenceTarget* entry = added;
  first.Append(1, &entry);
  BitArray bits(count + 1);
  bits.Set(0);
  effect_->ReplaceLinesets(0, 0, first, 0, bits);
  theHold.Accept(LoadResString(IDS_LINESET_CHANGE));
}

// Keeps the unselected line sets in order and replaces the whole list. The current index is
// clamped to the new last row, or -1 when none remain. Example: 4 sets, current 3, rows 1 and 2
// deleted: 2 remain, current becomes min(3,1)=1, and the bits read 01.
void Kvo3LineDlgProc::DeleteLinesets() {
  BitArray selected;
  GetListBoxSelection(selected, GetDlgItem(hWnd_, IDC_LINESET_LIST));
  if (selected.NumberSet() == 0) return;
  Tab<ReferenceTarget*> list;
  for (int i = 0; i < effect_->getLinesetNum(); ++i) {
    if (i < selected.GetSize() && selected[i]) continue;
    ReferenceTarget* entry = effect_->GetLineset(i);
    list.Append(1, &entry);
  }
  int current = std::min(effect_->GetSelectedLineset(), list.Count() - 1);
  if (list.Count() == 0) current = -1;
  BitArray bits(list.Count());
  if (current >= 0) bits.Set(current);
  theHold.Begin();
  effect_->SetLinesets(list, current, bits);
  theHold.Accept(LoadResString(IDS_LINESET_CHANGE));
}

void Kvo3LineDlgProc::MoveLinesets(bool up) {
  const int count = effect_->getLinesetNum();
  BitArray bits;
  GetListBoxSelection(bits, GetDlgItem(hWnd_, IDC_LINESET_LIST));
  // The list must hold one row per line set; if it does not, nothing moves.
  if (bits.GetSize() != count) return;
  std::vector<ReferenceTarget*> order;
  for (int i = 0; i < count; ++i) order.push_back(effect_->GetLineset(i));
  int current = effect_->GetSelectedLineset();
  bool moved = false;
  // Each selected row trades places with an unselected neighbour, so a selected block moves as one, and one that
  // touches the end it moves towards stays.
  auto swapRows = [&](int row, int to) {
    std::swap(order[static_cast<size_t>(row)], order[static_cast<size_t>(to)]);
    const bool a = bits[row] != 0;
    bits.Set(row, bits[to]);
    bits.Set(to, a);
    if (current == row) current = to;
    moved = true;
  };
  // Example, up with bits 0110: i=1 swaps rows 1 and 0 to give 1010, then i=2 swaps rows 2 and 1
  // to give 1100, so the block moved up by one. With 1100, row 0 is never tested and row 1's
  // neighbour is selected, so nothing moves.
  if (up) {
    for (int i = 1; i < count; ++i) {
      if (bits[i] && !bits[i - 1]) swapRows(i, i - 1);
    }
  } else {
    for (int i = count - 2; i >= 0; --i) {
      if (bits[i] && !bits[i + 1]) swapRows(i, i + 1);
    }
  }
  // When nothing moved, no hold is opened, so no empty undo step remains.
  if (!moved) return;
  Tab<ReferenceTarget*> list;
  for (ReferenceTarget* entry : order) list.Append(1, &entry);
  theHold.Begin();
  effect_->SetLinesets(list, current, bits);
  theHold.Accept(LoadResString(IDS_LINESET_CHANGE));
}

void Kvo3LineDlgProc::AddObjects() {
  Kvo3Lineset* current = Current();
  Interface* ip = GetCOREInterface();
  if (!current || !ip) return;
  ObjectAddCallback callback(effect_, current);
  // The host dialog calls the callback's proc with the ticked nodes, and that proc makes the edit
  // inside its own hold.
  ip->DoHitByNameDialog(&callback);
}

void Kvo3LineDlgProc::DeleteObjects() {
  Kvo3Lineset* current = Current();
  Interface* ip = GetCOREInterface();
  if (!current || !ip) return;
  ObjectDeleteCallback callback(effect_, current);
  ip->DoHitByNameDialog(&callback);
}

void Kvo3LineDlgProc::AddMaterials() {
  Kvo3Lineset* current = Current();
  if (!current) return;
  // Materials of any line set of the effects that hold this one are not offered again.
  Tab<Mtl*> taken;
  CollectLinesetMaterials(current, taken);
  Tab<Mtl*> picked;
  // If the picker returns false, no hold is opened.
  if (!PickMaterialsToAdd(taken, picked)) return;
  InParamChange([](Kvo3Lineset* s, void* m) { s->AppendMaterials(*static_cast<Tab<Mtl*>*>(m)); }, current, &picked);
}

void Kvo3LineDlgProc::DeleteMaterials() {
  Kvo3Lineset* current = Current();
  if (!current) return;
  Tab<Mtl*> own;
  current->CollectMaterials(own);
  Tab<Mtl*> picked;
  // Only the current line set's own materials are offered for removal.
  if (!PickMaterialsToDelete(own, picked)) return;
  InParamChange([](Kvo3Lineset* s, void* m) { s->RemoveMaterials(*static_cast<Tab<Mtl*>*>(m)); }, current, &picked);
}

void Kvo3LineDlgProc::Relink() {
  if (effect_->getLinesetNum() < 1) return;
  const auto scope = DialogBoxParamA(theKvo3LineDesc->HInstance(), MAKEINTRESOURCEA(IDD_RELINK_MATERIALS), hWnd_,
                                     RelinkMaterialsDlgProc, 0);
  // -1 comes from cancel or from no ticked radio. DialogBoxParamA also returns -1 when the dialog
  // cannot be created. No hold is begun in any of these cases.
  if (scope < 0) return;
  theHold.Begin();
  int total = 0;
  for (Kvo3Line* line : SceneLines()) {
    // Scope 1 relinks every line effect in the scene, and any other scope relinks only this one.
    // The summed returns decide between Accept and Cancel, so a relink whose returns sum to zero
    // leaves no undo step.
    if (scope == 1 || line == effect_) total += line->RelinkMaterialsByName();
  }
  if (total > 0)
    theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
  else
    theHold.Cancel();
}

void Kvo3LineDlgProc::SetSizeType(int value, TimeValue t) {
  IParamBlock2* pb = effect_->GetParamBlock(0);
  // Returns when the value at t is already set, so clicking the ticked radio again makes no undo
  // step.
  if (!pb || pb->GetInt(Kvo3Line::kLineSizeType, t) == value) return;
  theHold.Begin();
  pb->SetValue(Kvo3Line::kLineSizeType, t, value);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}
