// The colour swatch: a colour shown as a filled box; a click opens the colour picker on it.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "host/sdk/CustCtrlSupport.h"
#include "host/win/Input.h"
#include "host/win/WindowState.h"

namespace {

// One per swatch window, reached through State; every public call and message handler looks it up
// first and does nothing when the window has none.
struct SwatchState {
  Color color{0.0f, 0.0f, 0.0f};  // kept as floats: a colour parameter keeps more than bytes
  bool brackets = false;
  // Set by a press on an enabled swatch and cleared on release or on lost capture; only a release
  // that follows a press, inside the client area, opens the picker.
  bool pressing = false;
};

SwatchState* State(HWND hwnd) { return custctrl::StateOf<SwatchState>(hwnd, kColorSwatchClass); }

// Guards the picker callback, which SetColorPickerUser replaces. Edit copies the callback under
// the lock and calls the copy after releasing it, so the picker's run never holds the lock.
std::mutex gPickerLock;
ColorPickerUser& PickerUser() {
  static ColorPickerUser user;
  return user;
}

// A non-finite value becomes 0, then it is clamped to 0..1, scaled and rounded: 0.5 gives 127.5,
// which rounds to 128.
BYTE ToByte(float c) { return static_cast<BYTE>(std::lround(std::clamp(std::isfinite(c) ? c : 0.0f, 0.0f, 1.0f) * 255.0f)); }

COLORREF ToColorRef(const Color& c) { return RGB(ToByte(c.r), ToByte(c.g), ToByte(c.b)); }

Color FromColorRef(COLORREF c) {
  return Color(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
}

void Paint(HWND hwnd, SwatchState& s) {
  custctrl::Painter p(hwnd);
  RECT rc = p.client();
  DrawEdge(p.dc(), &rc, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (IsWindowEnabled(hwnd)) {
    p.Fill(rc, ToColorRef(s.color));
  } else {
    // A disabled swatch shows its colour behind a grey hatch.
    p.Fill(rc, GetSysColor(COLOR_BTNFACE));
    RECT inner = rc;
    // Inset 3 pixels, so the grey shows as a border round the colour.
    InflateRect(&inner, -3, -3);
    p.Fill(inner, ToColorRef(s.color));
  }
  if (s.brackets) p.Frame(p.client(), custctrl::kKeyRed);
}

// The picker on the swatch: a chosen colour becomes the swatch's and the parent hears it.
void Edit(HWND hwnd, SwatchState& s) {
  ColorPickerUser user;
  {
    std::lock_guard<std::mutex> lock(gPickerLock);
    user = PickerUser();
  }
  COLORREF chosen = ToColorRef(s.color);
  // With no picker set, or a picker that returns false, the colour stays as it was. The window is
  // checked again after the picker returns, since the swatch may be gone by then.
  if (!user || !user(hwnd, ToColorRef(s.color), &chosen) || !IsWindow(hwnd)) return;
  SwatchState* live = State(hwnd);
  if (!live) return;
  custctrl::NotifyParent(hwnd, CC_COLOR_BUTTONDOWN, 0);
  // The parent's answer to the notification may destroy the swatch, so its state is looked up
  // again before the new colour goes in.
  if ((live = State(hwnd)) == nullptr) return;
  live->color = FromColorRef(chosen);
  InvalidateRect(hwnd, nullptr, FALSE);
  custctrl::NotifyParent(hwnd, CC_COLOR_CHANGE, TRUE);
  if (IsWindow(hwnd)) custctrl::NotifyParent(hwnd, CC_COLOR_BUTTONUP, TRUE);
}

LRESULT Handle(HWND hwnd, SwatchState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(hwnd)) return 0;
      s.pressing = true;
      SetCapture(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      if (!s.pressing) return 0;
      s.pressing = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      RECT rc;
      GetClientRect(hwnd, &rc);
      if (PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) Edit(hwnd, s);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // lParam is the window taking the capture; losing it to another window ends the press
      // without a click.
      if (reinterpret_cast<HWND>(lParam) != hwnd) s.pressing = false;
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT SwatchWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return custctrl::StateProc<SwatchState>(hwnd, msg, wParam, lParam, Handle);
}

}  // namespace

namespace custctrl {

void RegisterColorSwatch(HINSTANCE hInst) {
  RegisterControlClass(hInst, kColorSwatchClass, SwatchWndProc);
}

}  // namespace custctrl

void SetColorPickerUser(ColorPickerUser user) {
  std::lock_guard<std::mutex> lock(gPickerLock);
  PickerUser() = std::move(user);
}

COLORREF IColorSwatch::GetColor() const {
  SwatchState* s = State(hwnd_);
  return s ? ToColorRef(s->color) : 0;
}

Color IColorSwatch::GetAColor() const {
  SwatchState* s = State(hwnd_);
  return s ? s->color : Color();
}

void IColorSwatch::SetColor(COLORREF c, BOOL notify) { SetColor(FromColorRef(c), notify); }

void IColorSwatch::SetColor(const Color& c, BOOL notify) {
  SwatchState* s = State(hwnd_);
  if (!s) return;
  // Repaints only on a real change, but notifies the parent whenever asked, even for the same
  // colour.
  const bool changed = s->color != c;
  s->color = c;
  if (changed) InvalidateRect(hwnd_, nullptr, FALSE);
  if (notify) custctrl::NotifyParent(hwnd_, CC_COLOR_CHANGE, TRUE);
}

void IColorSwatch::EditThis(BOOL) {
  if (SwatchState* s = State(hwnd_)) Edit(hwnd_, *s);
}

void IColorSwatch::SetKeyBrackets(BOOL on) {
  SwatchState* s = State(hwnd_);
  if (!s || s->brackets == (on != FALSE)) return;
  s->brackets = on != FALSE;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// Null for a window that is not a swatch; a non-null wrapper is the caller's to free with
// ReleaseIColorSwatch.
IColorSwatch* GetIColorSwatch(HWND hwnd) { return State(hwnd) ? new IColorSwatch(hwnd) : nullptr; }
void ReleaseIColorSwatch(IColorSwatch* swatch) { delete swatch; }
