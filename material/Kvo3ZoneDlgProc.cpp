/*
 * Runs the rollout of one gradation zone inside a toon material's editor: free functions create a
 * rollup on the zone's "basic" block, rebind it to another zone and set its position spinner
 * ranges, and Kvo3ZoneDlgProc handles the rollout's messages. The procedure holds a zone pointer
 * and, while its window exists, marks the zone's material with its map, so the material knows
 * which rollup shows its zone. Its refresh helpers do nothing until WM_INITDIALOG has stored the
 * window and map. Stroke edits go through Kvo3Zone's stroke operations, each inside one undo step,
 * and a stroke-set clipboard shared by every zone rollout lets a whole stroke list move between
 * zones.
 */
#include "material/Kvo3ZoneDlgProc.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/LibInstance.h"
#include "core/LibStatic.h"
#include "core/Settings.h"
#include "core/ui/InstanceCopyDialog.h"
#include "core/util/BlendColor.h"
#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Notify.h"
#include "host/sdk/ParamDlg.h"
#include "host/win/ComboBox.h"
#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Windows.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3Zone.h"
#include "material/ZoneStrokeDialogs.h"
#include "resources/resource.h"

namespace {

// Row j, counted from the top, shows stroke GetFirstVisibleStroke() + j; the three arrays give
// that row's check box, number label and map button.
constexpr int kRows = Kvo3Zone::kVisibleStrokeRows;
constexpr int kRowCheck[kRows] = {1018, 1020, 1022, 1024, 1026};
constexpr int kRowLabel[kRows] = {1029, 1031, 1036, 1037, 1038};
constexpr int kRowButton[kRows] = {1017, 1019, 1021, 1023, 1025};
constexpr int kTabs = 1030, kBlendCombo = 1010, kMapButton = 1007, kCountEdit = 1009, kScroll = 1016;
constexpr int kSetNumber = 1033, kAdd = 1034, kDelete = 1035, kCopy = 1032, kPaste = 1077;

// The clipboard holds the copied strokes as references, which keeps them alive after their zone
// drops them, plus one enable flag per stroke in the same order. Resetting, opening or starting a
// scene empties it, so a paste never brings strokes from the scene before.
struct StrokeSetClipboardStatics {
  ReferenceHolder strokes;
  std::vector<int> flags;

  static void OnSceneChange(void*, NotifyInfo*) { ClearStrokeSetClipboard(); }
  StrokeSetClipboardStatics() {
    for (int code : {NOTIFY_SYSTEM_POST_RESET, NOTIFY_FILE_POST_OPEN, NOTIFY_SYSTEM_POST_NEW})
      RegisterNotification(&OnSceneChange, this, code);
  }
  // A single unregistration with NOTIFY_ALL_CODES removes all three registrations made by the
  // constructor.
  ~StrokeSetClipboardStatics() { UnRegisterNotification(&OnSceneChange, this, NOTIFY_ALL_CODES); }
};
constinit LibStatic<StrokeSetClipboardStatics> theStrokeSetClipboard;

// Null for no zone, or for a zone whose owner is not a Kvo3Mtl.
Kvo3Mtl* OwnerOf(Kvo3Zone* z) { return z ? dynamic_cast<Kvo3Mtl*>(z->GetOwner()) : nullptr; }

// One undo step "Param Change" around f.
template <class F>
void ParamChange(F&& f) {
  // Everything f records lands in one undo step under the resource's name; there is no path that
  // cancels the step.
  theHold.Begin();
  f();
  theHold.Accept(LoadResText(IDS_PARAM_CHANGE).data());
}

// Button captions show "None" for an empty slot.
std::string FullName(MtlBase* m) {
  if (!m) return "None";
  return m->GetFullName().data();
}

}  // namespace

ReferenceHolder& StrokeSetClipboard() { return theStrokeSetClipboard->strokes; }
std::vector<int>& StrokeSetClipboardFlags() { return theStrokeSetClipboard->flags; }

// Before the clipboard is constructed get() gives null and there is nothing to clear. Dropping the
// references with the hold suspended leaves nothing on the undo stack that points at the released
// strokes.
void ClearStrokeSetClipboard() {
  StrokeSetClipboardStatics* s = theStrokeSetClipboard.get();
  if (!s) return;
  HoldSuspendedScope suspend;
  s->strokes.SetNumRefs(0);
  s->flags.clear();
}

void ConstructStrokeSetClipboardStatics() {
  theStrokeSetClipboard.Construct("stroke set clipboard");
  // Built before the stroke texture's descriptors, the clipboard would outlive them.
  RecordLibraryRelease(&ClearStrokeSetClipboard);
}

// ---- the rollout's life ----

IParamMap2* CreateZoneRollup(Kvo3Zone* zone, HWND hwMtlEdit, IMtlParams* imp, IAutoMParamDlg* mtlDlg) {
  // Gives map 0 of the zone's block, or null when there is no zone, no block or no dialog.
  IParamBlock2* pb = zone ? zone->GetParamBlock(0) : nullptr;
  if (!pb) return nullptr;
  IAutoMParamDlg* dlg = CreateAutoMParamDlg(0, hwMtlEdit, imp, zone, pb, theKvo3ZoneDesc.get(), GetLibInstance(),
                                            IDD_KVO3ZONE, LoadResText(IDS_ZONE_ROLLOUT_TITLE).data(), 0,
                                            new Kvo3ZoneDlgProc(zone, hwMtlEdit, imp, mtlDlg));
  if (!dlg) return nullptr;
  // The material's dialog owns it, so the rollout closes with the material's other rollouts.
  if (mtlDlg) mtlDlg->AddDlg(dlg);
  return pb->GetMap(0);
}

// A map that already shows this zone's block is left bound as it is; in either case the zone tabs
// are brought in line with the material.
bool BindZoneRollup(Kvo3Zone* zone, IParamMap2* map) {
  if (!map || !zone) return false;
  if (map->GetParamBlock() != zone->GetParamBlock(0)) {
    map->SetParamBlock(zone->GetParamBlock(0));
    map->SetThing(zone);
  }
  if (auto* proc = dynamic_cast<Kvo3ZoneDlgProc*>(map->GetUserDlgProc())) proc->SyncZoneTabs();
  return true;
}

// Both spinners get the same range, from the previous zone's start to the next zone's end, in
// percent. Example: a previous zone starting at 20 and a next zone ending at 70 give both spinners
// 20..70; with no previous zone the range starts at 0, and with no next zone it ends at 100.
void SetZoneRollupRanges(IParamMap2* map, Kvo3Zone* previous, Kvo3Zone* next) {
  if (!map) return;
  const float low = previous && previous->GetParamBlock(0) ? previous->GetParamBlock(0)->GetFloat(Kvo3Zone::kPosMin)
                                                           : 0.0f;
  const float high = next && next->GetParamBlock(0) ? next->GetParamBlock(0)->GetFloat(Kvo3Zone::kPosMax) : 100.0f;
  map->SetRange(Kvo3Zone::kPosMin, low, high);
  map->SetRange(Kvo3Zone::kPosMax, low, high);
}

// paramDlg stands for the rollout as a dialog of the material, and the drag-and-drop manager on
// the map buttons works through it.
Kvo3ZoneDlgProc::Kvo3ZoneDlgProc(Kvo3Zone* z, HWND editor, IMtlParams* params, ParamDlg* mtlDlg)
    : hwMtlEdit(editor), paramDlg(mtlDlg, this), dadMgr(&paramDlg), imp(params), zone(z) {}

Kvo3ZoneDlgProc::~Kvo3ZoneDlgProc() {
  ReleaseButtons();
  Unmark();
}

// Releases the custom-button interfaces taken at WM_INITDIALOG; nulling each pointer makes a
// second call, at the next init or at destruction, harmless.
void Kvo3ZoneDlgProc::ReleaseButtons() {
  for (ICustButton*& b : rowButtons) {
    if (b) ReleaseICustButton(b);
    b = nullptr;
  }
  if (mapButton) ReleaseICustButton(mapButton);
  mapButton = nullptr;
}

// ---- the zone rollout as a dialog of the material ----

Class_ID ZoneParamDlg::ClassID() { return mtlDlg_ ? mtlDlg_->ClassID() : Class_ID(0, 0); }
// Each forwarding member passes the call to the material's dialog and does nothing, or gives null,
// when there is none. Only the sub-map lookup goes to this procedure, which knows the row buttons.
void ZoneParamDlg::SetThing(ReferenceTarget* m) {
  if (mtlDlg_) mtlDlg_->SetThing(m);
}
ReferenceTarget* ZoneParamDlg::GetThing() { return mtlDlg_ ? mtlDlg_->GetThing() : nullptr; }
void ZoneParamDlg::SetTime(TimeValue t) {
  if (mtlDlg_) mtlDlg_->SetTime(t);
}
void ZoneParamDlg::ReloadDialog() {
  if (mtlDlg_) mtlDlg_->ReloadDialog();
}
void ZoneParamDlg::ActivateDlg(BOOL onOff) {
  if (mtlDlg_) mtlDlg_->ActivateDlg(onOff);
}
int ZoneParamDlg::FindSubTexFromHWND(HWND hwnd) { return proc_->FindSubTexFromHWND(hwnd); }

Kvo3Mtl* Kvo3ZoneDlgProc::Material() const { return OwnerOf(zone); }

// The material's mark is cleared only while it still holds this procedure's map, so a mark set
// since by another rollout survives.
void Kvo3ZoneDlgProc::Unmark() {
  // The material may have been deleted while its zone rollout stayed open: reach it by handle only.
  auto* m = dynamic_cast<Kvo3Mtl*>(Animatable::GetAnimByHandle(markedMaterial));
  if (m && m->GetZoneRollupMap() == map) m->SetZoneRollupMap(nullptr);
  markedMaterial = 0;
}

// A target that is neither a material nor a zone leaves the procedure with a null zone. The tabs
// are rebuilt only when the material changed or its zone count differs from the tab count;
// otherwise the current tabs stay.
void Kvo3ZoneDlgProc::SetThing(ReferenceTarget* target) {
  // The material editor shows another toon material in the same rollouts: show its selected zone.
  if (auto* mtl = dynamic_cast<Kvo3Mtl*>(target)) {
    Kvo3Mtl::HandOverZoneRollup(mtl, Material());
    return;
  }
  auto* next = dynamic_cast<Kvo3Zone*>(target);
  const Kvo3Mtl* before = Material();
  // Only the procedure's zone changes here: the map already shows the new zone's block.
  Unmark();
  zone = next;
  Kvo3Mtl* m = Material();
  if (m && map) {
    m->SetZoneRollupMap(map);
    markedMaterial = m->GetHandle();
  }
  if (!hWnd) return;
  if (m != before || TabCtrl_GetItemCount(GetDlgItem(hWnd, kTabs)) != (m ? m->getZoneNum() : 0)) FillZoneTabs();
  UpdatePositionEnables();
  UpdateBlendCombo();
  RefreshStrokeList();
  UpdateCopyPaste();
}

// Re-reads every control from the zone, but without invalidating the map.
void Kvo3ZoneDlgProc::Update(TimeValue) {
  if (!hWnd) return;
  SyncZoneTabs();
  UpdatePositionEnables();
  UpdateBlendCombo();
  RefreshStrokeList(false);
}

// ---- the dialog ----

INT_PTR Kvo3ZoneDlgProc::DlgProc(TimeValue t, IParamMap2* m, HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // hWnd and map are stored first because every refresh helper returns early without them.
    // Releasing buttons before taking new ones keeps a second init from leaking the first set.
    case WM_INITDIALOG: {
      hWnd = w;
      map = m;
      if (Kvo3Mtl* mtl = Material()) {
        mtl->SetZoneRollupMap(map);
        markedMaterial = mtl->GetHandle();
      }
      ReleaseButtons();
      for (int j = 0; j < kRows; ++j) {
        rowButtons[j] = GetICustButton(GetDlgItem(w, kRowButton[j]));
        if (rowButtons[j]) rowButtons[j]->SetDADMgr(&dadMgr);
      }
      mapButton = GetICustButton(GetDlgItem(w, kMapButton));
      if (mapButton) mapButton->SetDADMgr(&dadMgr);
      FillBlendModeCombo(GetDlgItem(w, kBlendCombo));
      FillZoneTabs();
      UpdatePositionEnables();
      UpdateBlendCombo();
      RefreshStrokeList();
      UpdateCopyPaste();
      return TRUE;
    }
    // With hWnd cleared, later Update or SetThing calls stop before touching the destroyed
    // controls.
    case WM_DESTROY:
      Unmark();
      hWnd = nullptr;
      return FALSE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      // Picking a tab only asks the material to select that zone.
      if (hdr && hdr->idFrom == static_cast<UINT_PTR>(kTabs) && hdr->code == TCN_SELCHANGE) {
        if (Kvo3Mtl* mtl = Material()) mtl->SelectZone(TabCtrl_GetCurSel(GetDlgItem(w, kTabs)));
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kBlendCombo) {
        // Only a real change of selection opens an undo step; CB_GETCURSEL's -1 for no selection
        // is ignored.
        if (HIWORD(wParam) == CBN_SELCHANGE && zone) {
          const int k = static_cast<int>(SendMessageA(GetDlgItem(w, kBlendCombo), CB_GETCURSEL, 0, 0));
          IParamBlock2* pb = zone->GetParamBlock(0);
          if (pb && k >= 0 && k != pb->GetInt(Kvo3Zone::kBlend))
            ParamChange([&] { pb->SetValue(Kvo3Zone::kBlend, 0, k); });
        }
        return TRUE;
      }
      // A row's check box or map button is found by searching the row arrays.
      for (int j = 0; j < kRows; ++j) {
        if (id == kRowCheck[j]) {
          OnStrokeCheck(id);
          return TRUE;
        }
        if (id == kRowButton[j]) {
          OnMapButton(id);
          return TRUE;
        }
      }
      switch (id) {
        case kMapButton: OnMapButton(id); return TRUE;
        case kSetNumber: SetStrokeNumber(); return TRUE;
        case kAdd: AddStroke(); return TRUE;
        case kDelete: DeleteStrokes(); return TRUE;
        case kCopy: CopyStrokeSet(); return TRUE;
        case kPaste: {
          // The static keeps the user's last instance or copy answer for the next paste. A
          // negative answer cancels, 1 pastes clones, and any other answer pastes the same
          // strokes.
          static InstanceCopyChoice choice;
          const int r = ShowInstanceCopyDialog(&choice, map ? map->GetHWnd() : w,
                                               LoadResText(IDS_STROKE_INSTANCE_COPY).data());
          if (r >= 0) PasteStrokeSet(t, r == 1);
          return TRUE;
        }
        default: return FALSE;
      }
    }
    case WM_VSCROLL:
      // The thumb position arrives in the high word of wParam, a 16-bit value, so it is cast to
      // short.
      OnScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return TRUE;
    case WM_MOUSEMOVE:
    // Mouse messages go to the host's rollup handling as well, and FALSE lets default processing
    // continue.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      if (imp) imp->RollupMouseMessage(w, msg, wParam, lParam);
      return FALSE;
    default: return FALSE;
  }
}

// Builds one tab per zone, captioned with the class name and the 1-based number (the third zone
// gets the caption followed by "3"), then selects the material's selected zone. Without a material
// the tab control is left empty.
void Kvo3ZoneDlgProc::FillZoneTabs() {
  HWND tabs = hWnd ? GetDlgItem(hWnd, kTabs) : nullptr;
  if (!tabs) return;
  SendMessageA(tabs, TCM_DELETEALLITEMS, 0, 0);
  Kvo3Mtl* m = Material();
  if (!m) return;
  const CStr caption = LoadResText(IDS_KVO3ZONE_CLASS_NAME);
  for (int i = 0; i < m->getZoneNum(); ++i) {
    std::string text = std::string(caption.data()) + std::to_string(i + 1);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    TabCtrl_InsertItem(tabs, i, &item);
  }
  SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(m->getZoneSelected()), 0);
}

// Rebuilds the tabs only when their count differs from the zone count; otherwise it just moves the
// selection.
void Kvo3ZoneDlgProc::SyncZoneTabs() {
  HWND tabs = hWnd ? GetDlgItem(hWnd, kTabs) : nullptr;
  Kvo3Mtl* m = Material();
  if (!tabs || !m) return;
  if (TabCtrl_GetItemCount(tabs) != m->getZoneNum()) FillZoneTabs();
  SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(m->getZoneSelected()), 0);
}

// Goes by the material's selected zone: when it is the first zone its start spinner is disabled,
// and when it is the last its end spinner is disabled.
void Kvo3ZoneDlgProc::UpdatePositionEnables() {
  Kvo3Mtl* m = Material();
  if (!map || !m) return;
  map->Enable(Kvo3Zone::kPosMin, m->getZoneSelected() != 0);
  map->Enable(Kvo3Zone::kPosMax, m->getZoneSelected() != m->getZoneNum() - 1);
}

void Kvo3ZoneDlgProc::UpdateBlendCombo() {
  IParamBlock2* pb = zone ? zone->GetParamBlock(0) : nullptr;
  if (!hWnd || !pb) return;
  SendMessageA(GetDlgItem(hWnd, kBlendCombo), CB_SETCURSEL, static_cast<WPARAM>(pb->GetInt(Kvo3Zone::kBlend)), 0);
}

// Row j shows stroke f + j, labelled with that stroke's number c - (f + j). Example: with c = 7
// and f = 2 the rows show indices 2 to 6 labelled 5, 4, 3, 2, 1. Rows past the list are hidden and
// keep an empty label.
void Kvo3ZoneDlgProc::RefreshStrokeList(bool invalidateMap) {
  if (!hWnd || !zone) return;
  const int c = zone->getStrokeNum();
  const int f = zone->GetFirstVisibleStroke();
  SetDlgItemTextA(hWnd, kCountEdit, std::to_string(c).c_str());
  // Redraw is off while five rows change at once, so the panel repaints once.
  SendMessageA(hWnd, WM_SETREDRAW, FALSE, 0);
  for (int j = 0; j < kRows; ++j) {
    const bool shown = f + j < c;
    ShowWindow(GetDlgItem(hWnd, kRowButton[j]), shown ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(hWnd, kRowCheck[j]), shown ? SW_SHOW : SW_HIDE);
    const std::string label = shown ? std::to_string(c - (f + j)) + " :" : std::string();
    SetWindowTextA(GetDlgItem(hWnd, kRowLabel[j]), label.c_str());
  }
  SendMessageA(hWnd, WM_SETREDRAW, TRUE, 0);
  EnableWindow(GetDlgItem(hWnd, kDelete), c > 0);
  // Add is disabled at kMaxStrokeCount, the limit that SetStrokeCount keeps.
  EnableWindow(GetDlgItem(hWnd, kAdd), c < Kvo3Zone::kMaxStrokeCount);
  HWND bar = GetDlgItem(hWnd, kScroll);
  // With five or fewer strokes every stroke fits and the bar is disabled. Otherwise the range 0..c
  // with a page of 6 lets the thumb reach c - 5, where the last five strokes fill the rows.
  if (c < kRows + 1) {
    EnableWindow(bar, FALSE);
  } else {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = c;
    info.nPage = kRows + 1;
    info.nPos = f;
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
    EnableWindow(bar, TRUE);
  }
  if (invalidateMap && map) map->Invalidate();
  UpdateStrokeChecks();
  UpdateStrokeCaptions();
  UpdateCopyPaste();
}

// Rows past the list keep their old captions because they are hidden. An empty entry, or one that
// is not a map, shows "None".
void Kvo3ZoneDlgProc::UpdateStrokeCaptions() {
  if (!hWnd || !zone) return;
  const int c = zone->getStrokeNum();
  const int f = zone->GetFirstVisibleStroke();
  for (int j = 0; j < kRows && f + j < c; ++j) {
    if (ICustButton* b = GetICustButton(GetDlgItem(hWnd, kRowButton[j]))) {
      b->SetText(FullName(zone->GetStrokeMap(f + j)).c_str());
      ReleaseICustButton(b);
    }
  }
  if (ICustButton* b = GetICustButton(GetDlgItem(hWnd, kMapButton))) {
    b->SetText(FullName(zone->GetColorMap()).c_str());
    ReleaseICustButton(b);
  }
}

// The check boxes show `strokeEnable` at time 0, the time OnStrokeCheck writes to.
void Kvo3ZoneDlgProc::UpdateStrokeChecks() {
  if (!hWnd || !zone) return;
  const int c = zone->getStrokeNum();
  const int f = zone->GetFirstVisibleStroke();
  for (int j = 0; j < kRows && f + j < c; ++j)
    CheckDlgButton(hWnd, kRowCheck[j], zone->GetStrokeEnable(f + j, 0) ? BST_CHECKED : BST_UNCHECKED);
}

// Copy needs at least one stroke and Paste a non-empty clipboard.
void Kvo3ZoneDlgProc::UpdateCopyPaste() {
  if (!hWnd) return;
  EnableWindow(GetDlgItem(hWnd, kCopy), zone && zone->getStrokeNum() > 0);
  EnableWindow(GetDlgItem(hWnd, kPaste), StrokeSetClipboard().NumRefs() > 0);
}

// Line and page steps may run past either end; SetFirstVisibleStroke keeps the value within the
// list. Unknown scroll codes leave the first row where it is.
void Kvo3ZoneDlgProc::OnScroll(int code, int position) {
  if (!zone) return;
  const int f = zone->GetFirstVisibleStroke();
  int v = f;
  switch (code) {
    case SB_LINEUP: v = f - 1; break;
    case SB_LINEDOWN: v = f + 1; break;
    case SB_PAGEUP: v = f - kRows; break;
    case SB_PAGEDOWN: v = f + kRows; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: v = position; break;
    default: break;
  }
  zone->SetFirstVisibleStroke(v);
  RefreshStrokeList();
}

// Finds the visible row that owns the box and writes its state to that stroke's `strokeEnable` at
// time 0, opening an undo step only when the state differs from the stored value.
void Kvo3ZoneDlgProc::OnStrokeCheck(int id) {
  HWND box = hWnd ? GetDlgItem(hWnd, id) : nullptr;
  IParamBlock2* pb = zone ? zone->GetParamBlock(0) : nullptr;
  if (!box || !pb) return;
  const int s = IsDlgButtonChecked(hWnd, id) == BST_CHECKED ? 1 : 0;
  const int f = zone->GetFirstVisibleStroke();
  for (int j = 0; j < kRows && f + j < zone->getStrokeNum(); ++j) {
    if (kRowCheck[j] != id) continue;
    const int i = f + j;
    if (s != (zone->GetStrokeEnable(i, 0) != 0)) ParamChange([&] { pb->SetValue(Kvo3Zone::kStrokeEnable, 0, s, i); });
  }
}

// One more stroke on top in a single undo step; at the limit the count stays where it is.
void Kvo3ZoneDlgProc::AddStroke() {
  if (!zone) return;
  const int c = zone->getStrokeNum();
  ParamChange([&] { zone->SetStrokeCount(c + 1); });
  RefreshStrokeList();
}

void Kvo3ZoneDlgProc::SetStrokeNumber() {
  if (!zone) return;
  SetNumberDlgData data;
  data.title = LoadResText(IDS_SET_STROKE_NUMBER_TITLE).data();
  data.label = LoadResText(IDS_SET_STROKE_NUMBER_LABEL).data();
  data.value = zone->getStrokeNum();
  data.maximum = Kvo3Zone::kMaxStrokeCount;
  const int r = RunSetNumberDialog(hWnd, data);
  // The zone may have left the rollout while the dialog ran.
  if (r < 0 || !zone) return;
  ParamChange([&] { zone->SetStrokeCount(r); });
  RefreshStrokeList();
}

void Kvo3ZoneDlgProc::DeleteStrokes() {
  if (!zone || zone->getStrokeNum() <= 0) return;
  DeleteStrokesDlgData data;
  data.zone = zone;
  const int r = RunDeleteStrokesDialog(hWnd, data);
  IParamBlock2* pb = zone ? zone->GetParamBlock(0) : nullptr;
  // Gives up when the dialog was cancelled, selected nothing, or its zone is no longer this
  // procedure's zone.
  if (r < 0 || data.selected.NumberSet() == 0 || zone != data.zone || !pb) return;
  const int c = zone->getStrokeNum();
  Tab<ReferenceTarget*> kept;
  std::vector<int> flags;
  // Collects the strokes that stay together with their flags, in list order.
  for (int i = 0; i < c; ++i) {
    if (i < data.selected.GetSize() && data.selected[i]) continue;
    ReferenceTarget* s = zone->getStroke(i);
    kept.Append(1, &s);
    flags.push_back(zone->GetStrokeEnable(i, 0));
  }
  // The kept flags are moved down first, at indices below the old count, so each one lands in the
  // existing table. setStroke then cuts the list and the table to the kept count. Example: with 4
  // strokes and index 1 deleted, the flags of 0, 2 and 3 go to 0, 1 and 2, and the table shrinks
  // to 3. The flag writes are kept out of the macro recorder.
  ParamChange([&] {
    {
      MacroRecorderOffScope quiet;
      for (size_t n = 0; n < flags.size(); ++n) pb->SetValue(Kvo3Zone::kStrokeEnable, 0, flags[n], static_cast<int>(n));
    }
    zone->setStroke(kept);
  });
  RefreshStrokeList();
}

// The request is posted, not sent, so the material editor handles it after this message returns.
// Index 0 and not found (-1) post nothing.
void Kvo3ZoneDlgProc::OnMapButton(int id) {
  Kvo3Mtl* m = Material();
  const int k = hWnd ? FindSubTexFromHWND(GetDlgItem(hWnd, id)) : -1;
  if (k > 0 && m && hwMtlEdit)
    PostMessageA(hwMtlEdit, WM_TEXMAP_BUTTON, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(static_cast<MtlBase*>(m)));
}

// The map button is zone sub-map 0 and row j is zone sub-map f + j + 1, which matches Kvo3Zone's
// numbering of stroke i as sub-map i + 1. FindZoneSubTexmap turns that into the material's sub-map
// index.
int Kvo3ZoneDlgProc::FindSubTexFromHWND(HWND hwnd) {
  Kvo3Mtl* m = Material();
  if (!hWnd || !hwnd || !m || !zone) return -1;
  if (hwnd == GetDlgItem(hWnd, kMapButton)) return m->FindZoneSubTexmap(zone, 0);
  const int f = zone->GetFirstVisibleStroke();
  for (int j = 0; j < kRows && f + j < zone->getStrokeNum(); ++j)
    if (hwnd == GetDlgItem(hWnd, kRowButton[j])) return m->FindZoneSubTexmap(zone, f + j + 1);
  return -1;
}

// The clipboard holds the same stroke objects, not clones, and is filled with the hold suspended
// so copying records no undo. The flags are read at the current time.
void Kvo3ZoneDlgProc::CopyStrokeSet() {
  if (!zone) return;
  const TimeValue t = GetCOREInterface()->GetTime();
  const int c = zone->getStrokeNum();
  {
    HoldSuspendedScope suspend;
    Tab<ReferenceTarget*> strokes;
    for (int i = 0; i < c; ++i) {
      ReferenceTarget* s = zone->getStroke(i);
      strokes.Append(1, &s);
    }
    StrokeSetClipboard().SetFromTab(strokes);
  }
  std::vector<int>& flags = StrokeSetClipboardFlags();
  flags.assign(static_cast<size_t>(c), 0);
  for (int i = 0; i < c; ++i) flags[static_cast<size_t>(i)] = zone->GetStrokeEnable(i, t);
  UpdateCopyPaste();
}

void Kvo3ZoneDlgProc::PasteStrokeSet(TimeValue t, bool asCopy) {
  IParamBlock2* pb = zone ? zone->GetParamBlock(0) : nullptr;
  if (!pb) return;
  ReferenceHolder& held = StrokeSetClipboard();
  // Clones are made per stroke, each with its own remap directory, inside the paste's undo step.
  // The flags are written after setStroke, which has already sized the `strokeEnable` table to the
  // pasted count; CopyStrokeSet and ClearStrokeSetClipboard always set the flags and the strokes
  // to the same length.
  ParamChange([&] {
    Tab<ReferenceTarget*> strokes;
    for (int i = 0; i < held.NumRefs(); ++i) {
      auto* s = static_cast<ReferenceTarget*>(held.GetReference(i));
      if (s && asCopy) {
        RemapDir& remap = NewRemapDir();
        s = static_cast<ReferenceTarget*>(remap.CloneRef(s));
        remap.DeleteThis();
      }
      strokes.Append(1, &s);
    }
    zone->setStroke(strokes);
    const std::vector<int>& flags = StrokeSetClipboardFlags();
    for (size_t i = 0; i < flags.size(); ++i) pb->SetValue(Kvo3Zone::kStrokeEnable, t, flags[i], static_cast<int>(i));
  });
  RefreshStrokeList();
}
