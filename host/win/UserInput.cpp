// The host's user: mouse and keyboard input routed as the system routes it, and choices in the standard controls.

#include "host/win/UserInput.h"

#include <algorithm>

#include "host/win/ComboBox.h"
#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/Input.h"
#include "host/win/Rect.h"
#include "host/win/WindowState.h"

namespace {

// The control functions below refuse a window that is gone, hidden or disabled.
bool Usable(HWND hwnd) {
  return IsWindow(hwnd) && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
}

// The deepest shown window of root's tree under the screen point that does not let it through.
HWND Target(HWND root, POINT screen) {
  // The search goes down one level at a time and takes the first child, in GetWindow order, that
  // is visible, contains the point and does not answer HTTRANSPARENT; it returns the last window
  // reached, which is root itself when no child qualifies.
  HWND at = root;
  for (;;) {
    HWND next = nullptr;
    for (HWND c = GetWindow(at, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!(GetWindowLongPtrA(c, GWL_STYLE) & WS_VISIBLE)) continue;
      RECT r;
      GetWindowRect(c, &r);
      if (!PtInRect(&r, screen)) continue;
      if (SendMessageA(c, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT) continue;
      next = c;
      break;
    }
    if (!next) return at;
    at = next;
  }
}

// The flags come from the keyboard state, so UserMouse updates the button state before it calls
// this: a WM_LBUTTONDOWN carries MK_LBUTTON and the matching WM_LBUTTONUP does not.
WPARAM KeyFlags() {
  WPARAM flags = 0;
  if (GetKeyState(VK_CONTROL) < 0) flags |= MK_CONTROL;
  if (GetKeyState(VK_SHIFT) < 0) flags |= MK_SHIFT;
  if (GetKeyState(VK_LBUTTON) < 0) flags |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) flags |= MK_RBUTTON;
  return flags;
}

bool ClickAt(HWND control, int x, int y) {
  if (!Usable(control)) return false;
  return UserClick(control, x, y) != nullptr;
}

// Walks up through the parents while each window is a child, and gives the first one that has a
// dialog template id or WS_EX_CONTROLPARENT and whose class is WC_DIALOGA; the walk stops at the
// first top-level window.
HWND DialogOf(HWND hwnd) {
  for (HWND h = hwnd; h; h = GetParent(h)) {
    if (GetDialogTemplateId(h) || (GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) {
      char cls[16];
      if (GetClassNameA(h, cls, sizeof cls) && std::string(cls) == WC_DIALOGA) return h;
    }
    if (!(GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return nullptr;
}

// Sends the same WM_COMMAND that a click on the button with that id would send, with the control's
// handle in lParam.
void ClickCommand(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

HWND UserMouse(HWND hwnd, UINT msg, int x, int y) {
  POINT screen{x, y};
  // A window whose client point cannot be mapped to the screen gets nothing, and no cursor or key
  // state changes.
  if (!ClientToScreen(hwnd, &screen)) return nullptr;
  SetCursorPos(screen.x, screen.y);
  // The button state is set before the message is routed and sent, so the target sees it both in
  // wParam and through GetKeyState.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) SetKeyDown(VK_LBUTTON, true);
  if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK) SetKeyDown(VK_RBUTTON, true);
  if (msg == WM_LBUTTONUP) SetKeyDown(VK_LBUTTON, false);
  if (msg == WM_RBUTTONUP) SetKeyDown(VK_RBUTTON, false);
  // A window holding the capture gets the message wherever the point is; otherwise the message
  // goes to the hit-tested window of hwnd's top-level tree.
  HWND target = GetCapture();
  if (!target) target = Target(GetAncestor(hwnd, GA_ROOT), screen);
  // A disabled target drops the message, but the cursor position and button state have already
  // been changed.
  if (!target || !IsWindowEnabled(target)) return nullptr;
  POINT local = screen;
  ScreenToClient(target, &local);
  SendMessageA(target, msg, KeyFlags(), MAKELPARAM(local.x, local.y));
  return target;
}

HWND UserWindowAt(HWND hwnd, int x, int y) {
  POINT screen{x, y};
  if (!ClientToScreen(hwnd, &screen)) return nullptr;
  HWND target = Target(GetAncestor(hwnd, GA_ROOT), screen);
  return target && IsWindowEnabled(target) ? target : nullptr;
}

HWND UserClick(HWND hwnd, int x, int y) {
  // Gives the window that took the press; the release is routed again and can reach another window
  // if the press set or released the capture.
  HWND down = UserMouse(hwnd, WM_LBUTTONDOWN, x, y);
  UserMouse(hwnd, WM_LBUTTONUP, x, y);
  return down;
}

HWND UserDoubleClick(HWND hwnd, int x, int y) {
  HWND first = UserClick(hwnd, x, y);
  if (!first) return nullptr;
  // CS_DBLCLKS is read from the class of the window that took the first press.
  const bool dbl = (GetClassLongPtrA(first, GCL_STYLE) & CS_DBLCLKS) != 0;
  UserMouse(hwnd, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, x, y);
  UserMouse(hwnd, WM_LBUTTONUP, x, y);
  return first;
}

HWND UserRightClick(HWND hwnd, int x, int y) {
  HWND down = UserMouse(hwnd, WM_RBUTTONDOWN, x, y);
  UserMouse(hwnd, WM_RBUTTONUP, x, y);
  return down;
}

void UserDrag(HWND hwnd, POINT from, POINT to, int steps) {
  UserMouse(hwnd, WM_LBUTTONDOWN, from.x, from.y);
  // At least one move is sent, and the points come from integer division: from x 0 to 10 in 3
  // steps the moves go to 3, 6 and 10, so the last move lands exactly on to.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    UserMouse(hwnd, WM_MOUSEMOVE, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
  }
  UserMouse(hwnd, WM_LBUTTONUP, to.x, to.y);
}

bool UserClickControl(HWND control) {
  RECT rc;
  if (!GetClientRect(control, &rc)) return false;
  // The centre of the client rectangle: 100 by 20 gives the point (50, 10).
  return ClickAt(control, rc.right / 2, rc.bottom / 2);
}

bool UserClickDlgItem(HWND dialog, int id) {
  return UserClickControl(GetDlgItem(dialog, id));
}

bool UserType(HWND control, const std::string& text) {
  if (!Usable(control)) return false;
  SetFocus(control);
  // Selecting everything makes the first typed character replace the old text.
  SendMessageA(control, EM_SETSEL, 0, -1);
  const std::string old = [&] {
    // One byte more than the length leaves room for the terminator; the string is then cut to the
    // count actually copied.
    std::string t(static_cast<std::size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    t.resize(static_cast<std::size_t>(GetWindowTextA(control, t.data(), static_cast<int>(t.size()))));
    return t;
  }();
  // A combo box has no selection to type over: the user deletes what is there first.
  char cls[16];
  GetClassNameA(control, cls, sizeof cls);
  // GetClassNameA returns the lower-cased class key, so this matches however the class name was
  // spelled at registration. One backspace is sent for each byte of the old text.
  if (std::string(cls) == "combobox") {
    for (std::size_t i = 0; i < old.size(); ++i) SendMessageA(control, WM_CHAR, '\b', 1);
  } else if (!old.empty() && text.empty()) {
    SendMessageA(control, WM_CHAR, '\b', 1);
  }
  // The cast keeps bytes of 0x80 and above from being sign-extended into a huge WPARAM.
  for (char c : text) SendMessageA(control, WM_CHAR, static_cast<unsigned char>(c), 1);
  return true;
}

void UserPressKey(int virtualKey) {
  HWND focus = GetFocus();
  // The key stays down until the end, so handlers reading GetKeyState see it held.
  SetKeyDown(virtualKey, true);
  HWND dialog = focus ? DialogOf(focus) : nullptr;
  // The focus window is asked with the virtual key in wParam; with no focus, wants is 0.
  const LRESULT wants = focus ? SendMessageA(focus, WM_GETDLGCODE, static_cast<WPARAM>(virtualKey), 0) : 0;
  bool handled = false;
  if (dialog && !(wants & DLGC_WANTALLKEYS)) {
    if (virtualKey == VK_ESCAPE) {
      ClickCommand(dialog, IDCANCEL);
      handled = true;
    } else if (virtualKey == VK_RETURN) {
      // A push button that has the focus answers Enter with its own id.
      if (wants & DLGC_UNDEFPUSHBUTTON || wants & DLGC_DEFPUSHBUTTON) {
        ClickCommand(dialog, GetDlgCtrlID(focus));
      } else {
        // When DM_GETDEFID returns DC_HASDEFID in the high word, the low word is the default
        // button's id; otherwise IDOK is clicked.
        const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        ClickCommand(dialog, HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID
                                 ? LOWORD(static_cast<std::uintptr_t>(def))
                                 : IDOK);
      }
      handled = true;
    } else if (virtualKey == VK_TAB && !(wants & DLGC_WANTTAB)) {
      // With Shift held, GetNextDlgTabItem searches backwards, so the focus moves to the previous
      // tab stop.
      if (HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0)) SetFocus(next);
      handled = true;
    }
  }
  if (!handled && focus && IsWindow(focus)) {
    SendMessageA(focus, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
    // The WM_KEYDOWN handler may have destroyed the focus window, so its existence is checked
    // again before the release is sent.
    if (IsWindow(focus)) SendMessageA(focus, WM_KEYUP, static_cast<WPARAM>(virtualKey), 0xC0000001);
  }
  SetKeyDown(virtualKey, false);
}

// The modifiers are pressed before fn runs and released after it returns, so mouse messages sent
// inside fn carry MK_CONTROL and MK_SHIFT in wParam through KeyFlags.
void UserWithKeys(WPARAM keys, void (*fn)(void*), void* context) {
  if (keys & MK_CONTROL) SetKeyDown(VK_CONTROL, true);
  if (keys & MK_SHIFT) SetKeyDown(VK_SHIFT, true);
  if (keys & MK_ALT) SetKeyDown(VK_LMENU, true);
  fn(context);
  if (keys & MK_CONTROL) SetKeyDown(VK_CONTROL, false);
  if (keys & MK_SHIFT) SetKeyDown(VK_SHIFT, false);
  if (keys & MK_ALT) SetKeyDown(VK_LMENU, false);
}

bool UserChooseComboItem(HWND combo, int index) {
  if (!Usable(combo) || index < 0) return false;
  SetFocus(combo);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // The parent may have refilled the list on CBN_DROPDOWN.
  if (index >= SendMessageA(combo, CB_GETCOUNT, 0, 0)) {
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    return false;
  }
  HWND parent = GetParent(combo);
  const int id = GetDlgCtrlID(combo);
  auto notify = [&](int code) {
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(combo));
  };
  // The selection is set before the notifications, so a parent that reads CB_GETCURSEL while
  // handling them sees the new index.
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  notify(CBN_SELCHANGE);
  notify(CBN_SELENDOK);
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
  return true;
}

bool UserClickListItem(HWND list, int index, WPARAM keys) {
  if (!Usable(list) || index < 0 || index >= SendMessageA(list, LB_GETCOUNT, 0, 0)) return false;
  RECT row;
  SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
  RECT client;
  GetClientRect(list, &client);
  // A row partly outside the client area is scrolled to the top, and its rectangle is read again
  // because it has moved.
  if (row.top < 0 || row.bottom > client.bottom) {
    SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
  }
  // The row travels through the void* context because a lambda with no captures is needed for the
  // plain function pointer UserWithKeys takes.
  struct Click {
    HWND list;
    RECT row;
  } click{list, row};
  UserWithKeys(
      keys,
      [](void* c) {
        auto* k = static_cast<Click*>(c);
        UserClick(k->list, (k->row.left + k->row.right) / 2, (k->row.top + k->row.bottom) / 2);
      },
      &click);
  return true;
}

bool UserDoubleClickListItem(HWND list, int index) {
  if (!UserClickListItem(list, index)) return false;
  RECT row;
  // The row's rectangle is read again, because the first click may have scrolled the list.
  SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
  const int x = (row.left + row.right) / 2, y = (row.top + row.bottom) / 2;
  UserMouse(list, WM_LBUTTONDBLCLK, x, y);
  UserMouse(list, WM_LBUTTONUP, x, y);
  return true;
}

bool UserSelectTab(HWND tab, int index) {
  RECT r;
  // The click lands at the centre of the tab's rectangle; an index the tab control does not know
  // fails here.
  if (!Usable(tab) || !TabCtrl_GetItemRect(tab, index, &r)) return false;
  return ClickAt(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool UserScroll(HWND scrollBar, int code) {
  if (!Usable(scrollBar)) return false;
  RECT rc;
  GetClientRect(scrollBar, &rc);
  const bool vertical = (GetWindowLongPtrA(scrollBar, GWL_STYLE) & SBS_VERT) != 0;
  // The arrows are taken as squares as wide as the bar's thickness: in a vertical bar 17 wide and
  // 200 tall, line up clicks at y 8, line down at 191, page up at 18 and page down at 181, each at
  // x 8.
  const int length = vertical ? rc.bottom : rc.right, thick = vertical ? rc.right : rc.bottom;
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(scrollBar, SB_CTL, &si);
  int at;
  switch (code) {
    case SB_LINEUP: at = thick / 2; break;
    case SB_LINEDOWN: at = length - thick / 2 - 1; break;
    case SB_PAGEUP:
      if (si.nPos <= si.nMin) return false;  // the thumb sits at the top: no trough above it
      at = thick + 1;
      break;
    case SB_PAGEDOWN:
      // The thumb is at the end when nPos reaches nMax minus nPage plus 1: with nMin 0, nMax 99
      // and nPage 10, any position of 90 or more gives false.
      if (si.nPos >= si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0)) return false;
      at = length - thick - 2;
      break;
    default: return false;
  }
  return ClickAt(scrollBar, vertical ? thick / 2 : at, vertical ? at : thick / 2);
}

bool UserResizeWindow(HWND hwnd, int width, int height) {
  if (!IsWindow(hwnd)) return false;
  MINMAXINFO mmi{};
  mmi.ptMaxSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  // These are the starting limits, which the window may change in its WM_GETMINMAXINFO handler.
  mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12};
  SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // The upper bound is never below the lower one, which std::clamp requires: with a minimum of 200
  // and a maximum of 150, every width becomes 200.
  width = std::clamp<int>(width, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
  height = std::clamp<int>(height, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
  return SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void UserCloseWindow(HWND hwnd) {
  // Nothing more happens here; what WM_CLOSE does is left to the window's procedure, and
  // DefWindowProcA destroys the window.
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
}
