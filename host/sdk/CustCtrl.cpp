/*
 * Shared plumbing for the custom controls: a case-insensitive class test, parent notification, a
 * Painter that wraps one WM_PAINT with the dialog font, and class registration with
 * CS_GLOBALCLASS. InitCustomControls registers every class once per process. A process-wide
 * tooltip table is kept behind a mutex. The file also holds the ICustomControl methods, which
 * check IsWindow so a stale handle does nothing, and a default DADMgr that refuses every drag. The
 * scripted-user helpers drive controls through input simulation, and CenterWindow places a window.
 */
#include "host/sdk/CustCtrl.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "host/sdk/CustCtrlSupport.h"
#include "host/win/Input.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"

namespace custctrl {

bool HasClass(HWND hwnd, const char* className) {
  char buf[64];
  // Class names are compared case-insensitively.
  if (GetClassNameA(hwnd, buf, sizeof buf) <= 0) return false;
  return strcasecmp(buf, className) == 0;
}

// wParam carries the control id in its low word and hi in its high word; lParam carries the
// window. Returns 0 when there is no parent.
LRESULT NotifyParent(HWND hwnd, UINT msg, int hi) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  return SendMessageA(parent, msg, MAKEWPARAM(GetDlgCtrlID(hwnd), hi), reinterpret_cast<LPARAM>(hwnd));
}

void CommandParent(HWND hwnd, int code) {
  HWND parent = GetParent(hwnd);
  if (parent) {
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
  }
}

// Must be built only while handling WM_PAINT, scoped to that handler: the destructor restores the
// old font and calls EndPaint.
Painter::Painter(HWND hwnd) : hwnd_(hwnd) {
  dc_ = BeginPaint(hwnd, &ps_);
  oldFont_ = SelectObject(dc_, GetDialogFont());
  SetBkMode(dc_, TRANSPARENT);
  GetClientRect(hwnd, &client_);
}

Painter::~Painter() {
  SelectObject(dc_, oldFont_);
  EndPaint(hwnd_, &ps_);
}

// A brush is created and deleted on each call, so nothing is kept between fills.
void Painter::Fill(const RECT& r, COLORREF c) const {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc_, &r, b);
  DeleteObject(b);
}

void Painter::Frame(const RECT& r, COLORREF c) const {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc_, &r, b);
  DeleteObject(b);
}

void Painter::Text(const std::string& text, RECT r, UINT format, COLORREF c) const {
  // The colour is set on each call; the transparent background comes from the constructor.
  SetTextColor(dc_, c);
  DrawTextA(dc_, text.c_str(), -1, &r, format);
}

void RegisterControlClass(HINSTANCE hInst, const char* name, WNDPROC proc, UINT style) {
  WNDCLASSA wc{};
  // CS_GLOBALCLASS lets dialogs of any module use the class. kWndExtra extra bytes are reserved in
  // each window.
  wc.style = CS_GLOBALCLASS | style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kWndExtra;
  wc.hInstance = hInst;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

}  // namespace custctrl

namespace {

// Guards every access to the tooltip map.
std::mutex gTooltipLock;
std::map<HWND, std::string>& Tooltips() {
  static std::map<HWND, std::string> tips;
  return tips;
}

}  // namespace

void InitCustomControls(HINSTANCE hInst) {
  static std::once_flag once;
  // Only the first call's hInst is used; later calls return without registering.
  std::call_once(once, [hInst] {
    custctrl::RegisterSpinner(hInst);
    custctrl::RegisterCustEdit(hInst);
    custctrl::RegisterCustButton(hInst);
    custctrl::RegisterColorSwatch(hInst);
    custctrl::RegisterCustImage(hInst);
    custctrl::RegisterRollupWindow(hInst);
  });
}

void SetControlTooltip(HWND control, BOOL onOff, const char* text) {
  std::lock_guard<std::mutex> lock(gTooltipLock);
  if (onOff && control) {
    // A null text is stored as empty, so the control still counts as having a tooltip. A null
    // control is never stored.
    Tooltips()[control] = text ? text : "";
  } else {
    Tooltips().erase(control);
  }
}

bool GetControlTooltip(HWND control, std::string* text) {
  std::lock_guard<std::mutex> lock(gTooltipLock);
  auto it = Tooltips().find(control);
  if (it == Tooltips().end()) return false;
  // text may be null when only the existence of a tooltip matters.
  if (text) *text = it->second;
  return true;
}

ICustomControl::~ICustomControl() = default;

BOOL ICustomControl::IsEnabled() const { return IsWindow(hwnd_) && IsWindowEnabled(hwnd_) ? TRUE : FALSE; }

void ICustomControl::Enable(BOOL onOff) {
  if (IsWindow(hwnd_)) EnableWindow(hwnd_, onOff);
}

void ICustomControl::SetTooltip(BOOL onOff, const char* text) {
  if (IsWindow(hwnd_)) SetControlTooltip(hwnd_, onOff, text);
}

DADMgr::~DADMgr() = default;
SClass_ID DADMgr::GetDragType(HWND, POINT) { return 0; }
BOOL DADMgr::OkToDrop(ReferenceTarget*, HWND, HWND, POINT, SClass_ID) { return FALSE; }
// The default gives no instance, so the button's Drop returns early; a manager must override this
// and OkToDrop before any drop happens.
ReferenceTarget* DADMgr::GetInstance(HWND, POINT, SClass_ID) { return nullptr; }
void DADMgr::Drop(ReferenceTarget*, HWND, POINT, SClass_ID) {}
BOOL DADMgr::LetMeHandleLocalDAD() { return FALSE; }
void DADMgr::LocalDragAndDrop(HWND, HWND, POINT) {}

bool UserSetSpinner(HWND spinner, float value) {
  ISpinnerControl* spin = GetISpinner(spinner);
  if (!spin) return false;
  HWND edit = spin->GetLinkedEdit();
  const bool usable = IsWindowVisible(spinner) && IsWindowEnabled(spinner) && edit && IsWindow(edit);
  const bool isInt = spin->GetSpinnerType() == EDITTYPE_INT || spin->GetSpinnerType() == EDITTYPE_POS_INT;
  // The interface is released before typing; only the values read from it are used afterwards.
  ReleaseISpinner(spin);
  if (!usable) return false;
  char text[64];
  if (isInt) {
    // Int spinners get a rounded value, halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
    // Floats use %g with six significant digits, so 0.1f gives "0.1".
    std::snprintf(text, sizeof text, "%ld", std::lround(value));
  } else {
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  }
  // When typing fails, Enter is not pressed.
  if (!UserType(edit, text)) return false;
  UserPressKey(VK_RETURN);
  return true;
}

bool UserDragControl(HWND from, HWND to) {
  if (!IsWindow(from) || !IsWindow(to) || !IsWindowVisible(from) || !IsWindowEnabled(from)) return false;
  RECT a, b;
  GetClientRect(from, &a);
  GetClientRect(to, &b);
  // Both points are client-area centres. For example, a 20 x 20 source starts at (10,10). The end
  // is mapped into from's client coordinates, the frame both points are passed in.
  POINT start{a.right / 2, a.bottom / 2};
  POINT end{b.right / 2, b.bottom / 2};
  MapWindowPoints(to, from, &end, 1);
  UserDrag(from, start, end, 4);
  return true;
}

BOOL CenterWindow(HWND hWnd, HWND parent) {
  if (!IsWindow(hWnd)) return FALSE;
  RECT self, around, work;
  GetWindowRect(hWnd, &self);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  if (!parent || !IsWindow(parent) || !GetWindowRect(parent, &around)) around = work;
  const int w = self.right - self.left, h = self.bottom - self.top;
  // Centres on around. For example, work spans 0..1920, the parent spans 1800..2000 and the window
  // is 400 wide: x = 1800 + (200 - 400) / 2 = 1700, which the clamp below lowers to 1920 - 400 =
  // 1520.
  int x = around.left + (around.right - around.left - w) / 2;
  int y = around.top + (around.bottom - around.top - h) / 2;
  // A window larger than the work area ends with its left or top edge at the work area's edge,
  // because max is applied after min.
  x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - w));
  y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - h));
  // A child window is placed in its parent's client coordinates.
  POINT p{x, y};
  if (HWND container = (GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_CHILD) ? GetParent(hWnd) : nullptr) {
    ScreenToClient(container, &p);
  }
  // Only the position changes; the size and z-order stay as they are.
  return SetWindowPos(hWnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
