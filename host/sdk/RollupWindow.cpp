// The rollup window: a scrolling column of titled panels, each holding a dialog.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "host/sdk/CustCtrlSupport.h"
#include "host/win/Input.h"
#include "host/win/WindowState.h"

namespace {

// Window class of each panel child, registered with the rollup class in RegisterRollupWindow.
constexpr const char* kPanelClass = "HostRollupPanel";
// Pixels of a panel's title bar; presses above this y in a panel toggle it.
constexpr int kTitleHeight = 16;
constexpr int kMargin = 3;  // between the column and the window's sides
constexpr int kGap = 3;     // between panels
// Width reserved at the window's right edge for the indicator PaintRollup draws; Layout narrows
// panels by it.
constexpr int kScrollBar = 4;

// What the panel's dialog procedure wrapper needs: the caller's procedure and creation parameter.
struct PanelLink {
  // Called for every dialog message once WM_INITDIALOG has registered the link; when null the
  // dialog answers FALSE.
  DLGPROC proc = nullptr;
  // Handed to proc as WM_INITDIALOG's lParam in place of the link pointer.
  LPARAM param = 0;
  HWND rollup = nullptr;
};

// One entry of the column, owned by RollupState; its link must live as long as the dialog, since
// PanelDialogProc reaches it through DialogLinks.
struct Panel {
  HWND window = nullptr;  // the panel: title bar and dialog
  HWND dlg = nullptr;
  std::string title;
  bool open = true;
  // Insert places a panel without an explicit index after every panel of equal or lower category.
  int category = ROLLUP_CAT_STANDARD;
  // A default Class_ID means the panel's open state is neither remembered nor restored.
  Class_ID cid = Class_ID();
  // Measured from the dialog window at creation or set by SetPageDlgHeight; counted only while the
  // panel is open.
  int dlgHeight = 0;
  std::unique_ptr<PanelLink> link;
};

struct RollupState {
  std::vector<std::unique_ptr<Panel>> panels;
  // Pixels of the column scrolled above the window's top; Layout clamps it to 0 through content
  // height minus client height.
  int scrollPos = 0;
  // A drag of a panel's background in progress: where it began (screen y) and the scroll position then.
  HWND dragWindow = nullptr;
  int dragStartY = 0;
  int dragStartPos = 0;
};

// Guards the three registries below, not the panel lists. It is not recursive, so code holding it
// must not call anything that takes it again.
std::mutex gLock;
// Live rollup windows, and the dialogs of their panels with their links.
std::vector<HWND>& Rollups() {
  static std::vector<HWND> list;
  return list;
}
std::map<HWND, PanelLink*>& DialogLinks() {
  static std::map<HWND, PanelLink*> links;
  return links;
}
// The open state users last gave panels, by class and title.
std::map<std::pair<Class_ID, std::string>, bool>& Remembered() {
  static std::map<std::pair<Class_ID, std::string>, bool> states;
  return states;
}

// Callers treat a null state as no rollup and do nothing.
RollupState* State(HWND hwnd) { return custctrl::StateOf<RollupState>(hwnd, kRollupWindowClass); }

// A closed panel is its title bar alone; an open one adds the dialog and 2 pixels of frame, so a
// 100-pixel dialog gives 118.
int PanelHeight(const Panel& p) { return kTitleHeight + (p.open ? p.dlgHeight + 2 : 0); }

// A gap above each panel plus one below the last: panels of 118 and 16 give 3 + 121 + 19 = 143.
int ContentHeight(const RollupState& s) {
  int h = kGap;
  for (const auto& p : s.panels) h += PanelHeight(*p) + kGap;
  return h;
}

// Every change of scroll, size, open state or panel list ends here, and positions are recomputed
// from scratch. Content 500 in a 300-pixel client gives maxScroll 200, so a scrollPos of 250
// becomes 200.
void Layout(HWND rollup, RollupState& s) {
  RECT rc;
  GetClientRect(rollup, &rc);
  const int maxScroll = std::max(0, ContentHeight(s) - (rc.bottom - rc.top));
  s.scrollPos = std::clamp(s.scrollPos, 0, maxScroll);
  const int width = std::max(1, static_cast<int>(rc.right - rc.left) - 2 * kMargin - kScrollBar);
  int y = kGap - s.scrollPos;
  for (const auto& p : s.panels) {
    const int h = PanelHeight(*p);
    SetWindowPos(p->window, nullptr, kMargin, y, width, h, SWP_NOZORDER);
    if (p->dlg) {
      // The dialog sits inside the panel's 1-pixel frame just below the title bar and is shown
      // only while the panel is open.
      SetWindowPos(p->dlg, nullptr, 1, kTitleHeight + 1, std::max(1, width - 2), std::max(1, p->dlgHeight),
                   SWP_NOZORDER);
      ShowWindow(p->dlg, p->open ? SW_SHOW : SW_HIDE);
    }
    InvalidateRect(p->window, nullptr, TRUE);
    y += h + kGap;
  }
  InvalidateRect(rollup, nullptr, TRUE);
}

Panel* PanelOfWindow(RollupState& s, HWND panelWindow) {
  for (const auto& p : s.panels) {
    if (p->window == panelWindow) return p.get();
  }
  return nullptr;
}

void PaintRollup(HWND hwnd, RollupState& s) {
  custctrl::Painter p(hwnd);
  const RECT& rc = p.client();
  p.Fill(rc, GetSysColor(COLOR_BTNSHADOW));
  const int content = ContentHeight(s);
  const int height = rc.bottom - rc.top;
  // The indicator appears only when the column is taller than the window.
  if (content > height && content > 0) {
    // A thin bar at the right edge shows which part of the column is in view.
    const int top = s.scrollPos * height / content;
    const int bottom = std::min(height, (s.scrollPos + height) * height / content);
    p.Fill(RECT{rc.right - kScrollBar, top, rc.right, bottom}, GetSysColor(COLOR_BTNFACE));
  }
}

LRESULT HandleRollup(HWND hwnd, RollupState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Each rollup registers itself for RestoreRolloutStates and leaves the list on destruction.
    case WM_CREATE: {
      std::lock_guard<std::mutex> lock(gLock);
      Rollups().push_back(hwnd);
      return 0;
    }
    case WM_DESTROY: {
      std::lock_guard<std::mutex> lock(gLock);
      auto& list = Rollups();
      list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
      return 0;
    }
    case WM_SIZE:
      Layout(hwnd, s);
      return 0;
    case WM_PAINT:
      PaintRollup(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase, since WM_PAINT fills the whole client area itself.
      return 1;
    case WM_MOUSEWHEEL:
      // One forward notch of 120 lowers scrollPos by 30 and brings earlier panels into view;
      // Layout clamps the result.
      s.scrollPos -= static_cast<SHORT>(HIWORD(wParam)) / 4;
      Layout(hwnd, s);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT RollupWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return custctrl::StateProc<RollupState>(hwnd, msg, wParam, lParam, HandleRollup);
}

// ---- panels ----

void PaintPanel(HWND hwnd) {
  // The record is found through the parent's state; without one only the frame and an empty title
  // bar are drawn.
  HWND rollup = GetParent(hwnd);
  RollupState* s = State(rollup);
  Panel* panel = s ? PanelOfWindow(*s, hwnd) : nullptr;
  custctrl::Painter p(hwnd);
  RECT rc = p.client();
  p.Fill(rc, GetSysColor(COLOR_BTNFACE));
  RECT frame = rc;
  DrawEdge(p.dc(), &frame, EDGE_ETCHED, BF_RECT);
  RECT bar{rc.left + 2, rc.top + 2, rc.right - 2, rc.top + kTitleHeight - 1};
  DrawEdge(p.dc(), &bar, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  if (!panel) return;
  RECT sign{bar.left + 4, bar.top, bar.left + 14, bar.bottom};
  // '-' marks an open panel, '+' a closed one.
  p.Text(panel->open ? "-" : "+", sign, DT_LEFT | DT_VCENTER | DT_SINGLELINE, GetSysColor(COLOR_BTNTEXT));
  RECT text{bar.left + 14, bar.top, bar.right - 14, bar.bottom};
  p.Text(panel->title, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX,
         GetSysColor(COLOR_BTNTEXT));
}

// The panel whose title bar the left button went down on: a click is a press and a release there.
HWND gTitlePressed = nullptr;

LRESULT PanelWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      PaintPanel(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      // Presses below the title bar fall through to RollupMouseMessage and start a drag-scroll
      // instead.
      if (GET_Y_LPARAM(lParam) < kTitleHeight) {
        gTitlePressed = hwnd;
        // Capture sends the release to this panel even if the pointer has left it.
        SetCapture(hwnd);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (gTitlePressed == hwnd) {
        gTitlePressed = nullptr;
        if (GetCapture() == hwnd) ReleaseCapture();
        RECT rc;
        GetClientRect(hwnd, &rc);
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        // The release must fall inside the same title bar; anywhere else cancels the click.
        if (y < 0 || y >= kTitleHeight || x < 0 || x >= rc.right) return 0;
        HWND rollup = GetParent(hwnd);
        RollupState* s = State(rollup);
        Panel* panel = s ? PanelOfWindow(*s, hwnd) : nullptr;
        if (!panel) return 0;
        panel->open = !panel->open;
        // Only panels given a class by SetPanelClass have the choice remembered, keyed by class
        // and title.
        if (panel->cid != Class_ID()) {
          std::lock_guard<std::mutex> lock(gLock);
          Remembered()[{panel->cid, panel->title}] = panel->open;
        }
        Layout(rollup, *s);
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      // lParam names the window taking the capture; losing it to another window drops the pending
      // click.
      if (gTitlePressed == hwnd && reinterpret_cast<HWND>(lParam) != hwnd) gTitlePressed = nullptr;
      return 0;
    default:
      break;
  }
  // Body presses, moves and releases not handled above go to the drag-scroll.
  if (msg == WM_LBUTTONDOWN || msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) {
    RollupMouseMessage(hwnd, msg, wParam, lParam);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

INT_PTR PanelDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  PanelLink* link = nullptr;
  // CreateDialogIndirectParamA delivers the link as WM_INITDIALOG's lParam, and it is registered
  // by dialog handle for later messages. Messages arriving before WM_INITDIALOG find no link and
  // answer FALSE.
  if (msg == WM_INITDIALOG) {
    link = reinterpret_cast<PanelLink*>(lParam);
    std::lock_guard<std::mutex> lock(gLock);
    DialogLinks()[dlg] = link;
  } else {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = DialogLinks().find(dlg);
    if (it != DialogLinks().end()) link = it->second;
  }
  // The entry leaves the map on the dialog's last message, but the link found above still forwards
  // that message.
  if (msg == WM_NCDESTROY) {
    std::lock_guard<std::mutex> lock(gLock);
    DialogLinks().erase(dlg);
  }
  if (!link) return FALSE;
  const DLGPROC proc = link->proc;
  // The caller's procedure sees its own param at WM_INITDIALOG, never the link pointer.
  const INT_PTR r = proc ? proc(dlg, msg, wParam, msg == WM_INITDIALOG ? link->param : lParam) : FALSE;
  // Mouse messages the caller's procedure left unhandled let a drag on the dialog's background
  // scroll the column.
  if (!r && (msg == WM_LBUTTONDOWN || msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP)) {
    RollupMouseMessage(dlg, msg, wParam, lParam);
  }
  return r;
}

int Insert(HWND rollup, RollupState& s, std::unique_ptr<Panel> panel, int at) {
  // With categories 0, 0, 5, 9 and a new panel of category 5, at starts at 4, steps back past the
  // 9 and stops at 3, after the existing 5.
  if (at < 0) {
    // After the last panel of the same or a lower category.
    at = static_cast<int>(s.panels.size());
    while (at > 0 && s.panels[static_cast<std::size_t>(at - 1)]->category > panel->category) --at;
  }
  s.panels.insert(s.panels.begin() + at, std::move(panel));
  Layout(rollup, s);
  return at;
}

int MakePanel(HWND rollup, RollupState& s, HINSTANCE hInst, const ResDialog* dlg, DLGPROC proc, const char* title,
              LPARAM param, DWORD flags, int category, int at) {
  // When no template was found, nothing is created.
  if (!dlg) return -1;
  auto panel = std::make_unique<Panel>();
  panel->title = title ? title : "";
  // APPENDROLL_CLOSED starts the panel closed; the remembered state is not consulted here.
  panel->open = !(flags & APPENDROLL_CLOSED);
  panel->category = category;
  panel->link = std::make_unique<PanelLink>();
  panel->link->proc = proc;
  panel->link->param = param;
  panel->link->rollup = rollup;
  panel->window = CreateWindowExA(0, kPanelClass, panel->title.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 10,
                                  kTitleHeight, rollup, nullptr, hInst, nullptr);
  if (!panel->window) return -1;
  // The template as a child dialog of the panel.
  ResDialog child = *dlg;
  // Popup, caption, frame and centring styles are stripped so the template becomes a child control
  // at the panel's origin.
  child.style = (child.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_CENTER)) |
                WS_CHILD | DS_CONTROL;
  child.x = 0;
  child.y = 0;
  // The record goes in first: the dialog's initialisation may already ask the rollup about its panel.
  Panel* raw = panel.get();
  Insert(rollup, s, std::move(panel), at);
  raw->dlg = CreateDialogIndirectParamA(hInst, &child, raw->window, PanelDialogProc,
                                        reinterpret_cast<LPARAM>(raw->link.get()));
  // State is fetched again: the dialog's initialisation ran caller code that may have destroyed
  // the rollup or changed its panels.
  RollupState* live = State(rollup);
  if (!live) return -1;
  // Found by comparing pointers only, so a record deleted meanwhile is never dereferenced.
  auto it = std::find_if(live->panels.begin(), live->panels.end(), [raw](const auto& p) { return p.get() == raw; });
  if (it == live->panels.end()) return -1;  // its own initialisation deleted it
  if (!raw->dlg) {
    HWND window = raw->window;
    live->panels.erase(it);
    DestroyWindow(window);
    Layout(rollup, *live);
    return -1;
  }
  RECT rc;
  GetWindowRect(raw->dlg, &rc);
  // The created dialog's height becomes the panel's. The index returned reflects any changes made
  // during initialisation.
  raw->dlgHeight = rc.bottom - rc.top;
  Layout(rollup, *live);
  return static_cast<int>(it - live->panels.begin());
}

}  // namespace

namespace custctrl {

// Must run before any rollup window is created, since both classes are found by name at creation.
void RegisterRollupWindow(HINSTANCE hInst) {
  RegisterControlClass(hInst, kRollupWindowClass, RollupWndProc);
  RegisterControlClass(hInst, kPanelClass, PanelWndProc);
}

}  // namespace custctrl

HWND FindRollupOf(HWND hwnd) {
  // The window itself counts, so a rollup passed in is returned at once.
  for (HWND h = hwnd; h; h = GetParent(h)) {
    if (custctrl::HasClass(h, kRollupWindowClass)) return h;
  }
  return nullptr;
}

// Drag-scrolling shared by panels and their dialogs; any window inside a rollup passes its own
// client coordinates.
void RollupMouseMessage(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  HWND rollup = FindRollupOf(hwnd);
  RollupState* s = State(rollup);
  if (!s) return;
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Screen coordinates stay fixed while Layout moves the window under the pointer; client
  // coordinates would shift with each step.
  ClientToScreen(hwnd, &p);
  switch (msg) {
    case WM_LBUTTONDOWN:
      s->dragWindow = hwnd;
      s->dragStartY = p.y;
      s->dragStartPos = s->scrollPos;
      SetCapture(hwnd);
      break;
    case WM_MOUSEMOVE:
      if (s->dragWindow == hwnd && GetCapture() == hwnd) {
        // Content follows the pointer: dragging up 20 pixels raises scrollPos by 20, and Layout
        // clamps it.
        s->scrollPos = s->dragStartPos - (p.y - s->dragStartY);
        Layout(rollup, *s);
      }
      break;
    case WM_LBUTTONUP:
      if (s->dragWindow == hwnd) {
        s->dragWindow = nullptr;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      break;
    default:
      break;
  }
}

bool GetRememberedRolloutState(const Class_ID& cid, const char* title, bool* open) {
  std::lock_guard<std::mutex> lock(gLock);
  // A null title is looked up as an empty one; open may be null to ask only whether a state is
  // remembered.
  auto it = Remembered().find({cid, title ? title : ""});
  if (it == Remembered().end()) return false;
  if (open) *open = it->second;
  return true;
}

void RestoreRolloutStates(const Class_ID& cid) {
  std::vector<HWND> rollups;
  {
    std::lock_guard<std::mutex> lock(gLock);
    // The list is copied and the lock released first, because GetRememberedRolloutState takes the
    // same non-recursive mutex.
    rollups = Rollups();
  }
  for (HWND rollup : rollups) {
    RollupState* s = State(rollup);
    if (!s) continue;
    bool changed = false;
    for (const auto& p : s->panels) {
      bool open = false;
      // Only panels of this class whose remembered state differs change, and each changed rollup
      // is laid out once.
      if (p->cid == cid && GetRememberedRolloutState(cid, p->title.c_str(), &open) && open != p->open) {
        p->open = open;
        changed = true;
      }
    }
    if (changed) Layout(rollup, *s);
  }
}

// ---- the interface ----

int IRollupWindow::AppendRollup(HINSTANCE hInst, const char* dlgTemplate, DLGPROC proc, const char* title,
                                LPARAM param, DWORD flags, int category) {
  // The template pointer's value is taken as an integer resource id.
  const ResDialog* dlg =
      FindDialogResource(hInst, static_cast<int>(reinterpret_cast<std::uintptr_t>(dlgTemplate)));
  return AppendRollup(hInst, dlg, proc, title, param, flags, category);
}

int IRollupWindow::AppendRollup(HINSTANCE hInst, const ResDialog* dlg, DLGPROC proc, const char* title,
                                LPARAM param, DWORD flags, int category) {
  RollupState* s = State(hwnd_);
  return s ? MakePanel(hwnd_, *s, hInst, dlg, proc, title, param, flags, category, -1) : -1;
}

int IRollupWindow::ReplaceRollup(int index, HINSTANCE hInst, const char* dlgTemplate, DLGPROC proc,
                                 const char* title, LPARAM param, DWORD flags) {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || index >= GetNumPanels()) return -1;
  // The new panel keeps the old one's category and, below, its index, clipped to the list's end.
  const int category = s->panels[static_cast<std::size_t>(index)]->category;
  DeleteRollup(index, 1);
  // Deleting runs the dialogs' code, so state is fetched again. The old panel is already gone if
  // the new one cannot be made.
  s = State(hwnd_);
  if (!s) return -1;
  const ResDialog* dlg =
      FindDialogResource(hInst, static_cast<int>(reinterpret_cast<std::uintptr_t>(dlgTemplate)));
  return MakePanel(hwnd_, *s, hInst, dlg, proc, title, param, flags, category,
                   std::min(index, static_cast<int>(s->panels.size())));
}

void IRollupWindow::DeleteRollup(int index, int count) {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || count <= 0) return;
  // The range is clipped to the list: index 2 with count 5 in a list of 4 removes panels 2 and 3.
  const int end = std::min(static_cast<int>(s->panels.size()), index + count);
  if (index >= end) return;
  // The records leave the column before their windows go: a dialog's destruction may call back into the rollup.
  std::vector<std::unique_ptr<Panel>> gone;
  for (int i = index; i < end; ++i) gone.push_back(std::move(s->panels[static_cast<std::size_t>(i)]));
  s->panels.erase(s->panels.begin() + index, s->panels.begin() + end);
  // The records in gone outlive these calls, so each dialog's link stays valid through its last
  // messages.
  for (auto& p : gone) DestroyWindow(p->window);
  // Looked up again, since the destroyed dialogs ran caller code.
  if ((s = State(hwnd_)) != nullptr) Layout(hwnd_, *s);
}

int IRollupWindow::GetNumPanels() const {
  RollupState* s = State(hwnd_);
  return s ? static_cast<int>(s->panels.size()) : 0;
}

HWND IRollupWindow::GetPanelDlg(int index) const {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || index >= static_cast<int>(s->panels.size())) return nullptr;
  return s->panels[static_cast<std::size_t>(index)]->dlg;
}

HWND IRollupWindow::GetPanelWindow(int index) const {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || index >= static_cast<int>(s->panels.size())) return nullptr;
  return s->panels[static_cast<std::size_t>(index)]->window;
}

int IRollupWindow::GetPanelIndex(HWND dlg) const {
  RollupState* s = State(hwnd_);
  if (!s || !dlg) return -1;
  for (std::size_t i = 0; i < s->panels.size(); ++i) {
    if (s->panels[i]->dlg == dlg) return static_cast<int>(i);
  }
  return -1;
}

void IRollupWindow::SetPanelTitle(int index, const char* title) {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || index >= static_cast<int>(s->panels.size())) return;
  Panel& p = *s->panels[static_cast<std::size_t>(index)];
  p.title = title ? title : "";
  SetWindowTextA(p.window, p.title.c_str());
  InvalidateRect(p.window, nullptr, TRUE);
}

std::string IRollupWindow::GetPanelTitle(int index) const {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || index >= static_cast<int>(s->panels.size())) return {};
  return s->panels[static_cast<std::size_t>(index)]->title;
}

void IRollupWindow::SetPageDlgHeight(int index, int height) {
  RollupState* s = State(hwnd_);
  // Negative heights are ignored; 0 leaves an open panel of title bar and frame only, 18 pixels.
  if (!s || index < 0 || index >= static_cast<int>(s->panels.size()) || height < 0) return;
  s->panels[static_cast<std::size_t>(index)]->dlgHeight = height;
  Layout(hwnd_, *s);
}

// Unlike a title click, this does not record the state for the panel's class.
void IRollupWindow::SetPanelOpen(int index, BOOL open) {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || index >= static_cast<int>(s->panels.size())) return;
  s->panels[static_cast<std::size_t>(index)]->open = open != FALSE;
  Layout(hwnd_, *s);
}

BOOL IRollupWindow::IsPanelOpen(int index) const {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || index >= static_cast<int>(s->panels.size())) return FALSE;
  return s->panels[static_cast<std::size_t>(index)]->open ? TRUE : FALSE;
}

int IRollupWindow::GetPanelCategory(int index) const {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || index >= static_cast<int>(s->panels.size())) return 0;
  return s->panels[static_cast<std::size_t>(index)]->category;
}

void IRollupWindow::SetPanelClass(int index, const Class_ID& cid) {
  RollupState* s = State(hwnd_);
  if (!s || index < 0 || index >= static_cast<int>(s->panels.size())) return;
  // Sets only the key used by later clicks and RestoreRolloutStates; the panel's current state is
  // unchanged.
  s->panels[static_cast<std::size_t>(index)]->cid = cid;
}

int IRollupWindow::GetScrollPos() const {
  RollupState* s = State(hwnd_);
  return s ? s->scrollPos : 0;
}

void IRollupWindow::SetScrollPos(int pos) {
  RollupState* s = State(hwnd_);
  if (!s) return;
  // Any value is accepted; Layout clamps it to the scrollable range.
  s->scrollPos = pos;
  Layout(hwnd_, *s);
}

int IRollupWindow::GetContentHeight() const {
  RollupState* s = State(hwnd_);
  return s ? ContentHeight(*s) : 0;
}

// Allocates a new wrapper on each call, to be freed with ReleaseIRollup; null when hwnd has no
// rollup state.
IRollupWindow* GetIRollup(HWND hwnd) { return State(hwnd) ? new IRollupWindow(hwnd) : nullptr; }
void ReleaseIRollup(IRollupWindow* rollup) { delete rollup; }
