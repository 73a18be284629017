// The spinner: a number dragged, stepped, typed or reset by the user, shown in its linked edit field.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/sdk/CustCtrlSupport.h"
#include "host/win/Input.h"
#include "host/win/WindowState.h"

namespace {

using custctrl::NotifyParent;

// State of one spinner. After each Put the value lies between the two limits and is whole for an
// int type. scale is both the value change per pixel dragged and the step of a click; reset is the
// value a right click sets.
struct SpinnerState {
  float value = 0.0f;
  float low = 0.0f;
  float high = 100.0f;
  float scale = 0.1f;
  float reset = 0.0f;
  EditSpinnerType type = EDITTYPE_FLOAT;
  HWND edit = nullptr;
  bool indeterminate = false;
  bool brackets = false;
  // The press in progress: which half (1 upper, 2 lower), where it began, and whether it became a drag.
  int pressed = 0;
  int startY = 0;
  float startValue = 0.0f;
  bool moved = false;
};

// Only these two types show whole numbers; any other type is formatted with three decimals.
bool IsIntType(EditSpinnerType t) { return t == EDITTYPE_INT || t == EDITTYPE_POS_INT; }

SpinnerState* State(HWND hwnd) { return custctrl::StateOf<SpinnerState>(hwnd, kSpinnerClass); }

// An indeterminate spinner shows an empty field. A float value 1.23456 shows as "1.235"; an int
// spinner holding 2.5 shows "3".
std::string Format(const SpinnerState& s) {
  if (s.indeterminate) return "";
  char text[64];
  if (IsIntType(s.type)) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(s.value)));
  } else {
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(s.value));
  }
  return text;
}

void ShowInEdit(const SpinnerState& s) {
  if (s.edit && IsWindow(s.edit)) SetWindowTextA(s.edit, Format(s).c_str());
}

// A non-finite value keeps the current one, and the limits may be given in either order: low 10
// and high 0 clamp 15 to 10. An int type then rounds, so 3.6 becomes 4.
float Fit(const SpinnerState& s, float v) {
  if (!std::isfinite(v)) v = s.value;
  v = std::clamp(v, std::min(s.low, s.high), std::max(s.low, s.high));
  if (IsIntType(s.type)) v = static_cast<float>(std::lround(v));
  return v;
}

// Sets the value (fitted to the limits and the type); true when it changed.
bool Put(HWND hwnd, SpinnerState& s, float v) {
  v = Fit(s, v);
  // Leaving the indeterminate state counts as a change even when the number is the same, so
  // callers still notify the parent.
  const bool changed = v != s.value || s.indeterminate;
  s.value = v;
  s.indeterminate = false;
  // The field is rewritten on every call, changed or not, which also puts the value back after
  // rejected text.
  ShowInEdit(s);
  if (changed) InvalidateRect(hwnd, nullptr, FALSE);
  return changed;
}

// Turns a mouse message's client point into a screen y; drag distances are measured between two
// such values.
int ScreenY(HWND hwnd, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(hwnd, &p);
  return p.y;
}

// accept travels as the high word of the notification's wParam: TRUE after a normal release, FALSE
// after a right-click cancel.
void EndPress(HWND hwnd, SpinnerState& s, bool accept) {
  s.pressed = 0;
  if (GetCapture() == hwnd) ReleaseCapture();
  InvalidateRect(hwnd, nullptr, FALSE);
  NotifyParent(hwnd, CC_SPINNER_BUTTONUP, accept ? TRUE : FALSE);
}

// The upper half is the up arrow, drawn pushed while pressed is 1, and the lower half the down
// arrow, pushed while pressed is 2; a disabled window draws both inactive, and key brackets add a
// red frame round the client area.
void Paint(HWND hwnd, SpinnerState& s) {
  custctrl::Painter p(hwnd);
  RECT rc = p.client();
  const int mid = (rc.top + rc.bottom) / 2;
  RECT up{rc.left, rc.top, rc.right, mid};
  RECT down{rc.left, mid, rc.right, rc.bottom};
  const UINT inactive = IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE;
  DrawFrameControl(p.dc(), &up, DFC_SCROLL, DFCS_SCROLLUP | inactive | (s.pressed == 1 ? DFCS_PUSHED : 0));
  DrawFrameControl(p.dc(), &down, DFC_SCROLL, DFCS_SCROLLDOWN | inactive | (s.pressed == 2 ? DFCS_PUSHED : 0));
  if (s.brackets) p.Frame(rc, custctrl::kKeyRed);
}

LRESULT Handle(HWND hwnd, SpinnerState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased; WM_PAINT draws both halves over the whole client area.
      return 1;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(hwnd) || s.pressed) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      // With a client area from 0 to 20, a press at y 9 picks the upper half (1) and one at y 10
      // the lower half (2).
      s.pressed = GET_Y_LPARAM(lParam) < (rc.top + rc.bottom) / 2 ? 1 : 2;
      s.startY = ScreenY(hwnd, lParam);
      s.startValue = s.value;
      s.moved = false;
      // Capture keeps move and release messages coming when the cursor leaves the control.
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, CC_SPINNER_BUTTONDOWN, 0);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!s.pressed || GetCapture() != hwnd) return 0;
      // Moving up gives a positive dy and raises the value. A drag starts only after 2 pixels and
      // is measured from the start, so with scale 0.1, 30 pixels up from 5.0 gives 8.0.
      const int dy = s.startY - ScreenY(hwnd, lParam);
      if (!s.moved && std::abs(dy) < 2) return 0;
      s.moved = true;
      // CC_SPINNER_CHANGE carries TRUE during a drag and FALSE for every other change.
      if (Put(hwnd, s, s.startValue + static_cast<float>(dy) * s.scale)) NotifyParent(hwnd, CC_SPINNER_CHANGE, TRUE);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!s.pressed) return 0;
      if (!s.moved) {
        // A click steps once; an int spinner steps at least by one.
        float step = IsIntType(s.type) ? std::max(1.0f, std::round(s.scale)) : s.scale;
        if (Put(hwnd, s, s.value + (s.pressed == 1 ? step : -step))) NotifyParent(hwnd, CC_SPINNER_CHANGE, FALSE);
      }
      EndPress(hwnd, s, true);
      return 0;
    }
    case WM_RBUTTONDOWN:
      if (s.pressed) {
        // A right click during a press cancels it: the value goes back.
        if (Put(hwnd, s, s.startValue)) NotifyParent(hwnd, CC_SPINNER_CHANGE, FALSE);
        // The parent then gets the button-up notification with FALSE.
        EndPress(hwnd, s, false);
      }
      return 0;
    case WM_RBUTTONUP:
      // A right click with no press in progress sets the reset value, framed by button-down and
      // button-up notifications as a press would be.
      if (!IsWindowEnabled(hwnd) || s.pressed) return 0;
      NotifyParent(hwnd, CC_SPINNER_BUTTONDOWN, 0);
      if (Put(hwnd, s, s.reset)) NotifyParent(hwnd, CC_SPINNER_CHANGE, FALSE);
      NotifyParent(hwnd, CC_SPINNER_BUTTONUP, TRUE);
      return 0;
    case WM_CAPTURECHANGED:
      // When another window takes the capture the press ends with no value change and no
      // notification to the parent.
      if (s.pressed && reinterpret_cast<HWND>(lParam) != hwnd) {
        s.pressed = 0;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_DESTROY:
      // Unlinks so the edit field stops handing text to a destroyed spinner.
      if (s.edit) custctrl::SetEditBuddy(s.edit, nullptr);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT SpinnerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return custctrl::StateProc<SpinnerState>(hwnd, msg, wParam, lParam, Handle);
}

}  // namespace

namespace custctrl {

void RegisterSpinner(HINSTANCE hInst) {
  RegisterControlClass(hInst, kSpinnerClass, SpinnerWndProc);
}

// Parses like ICustEdit::GetFloat: trailing spaces are allowed, so "12 " gives 12, while "12a" or
// empty text leave the value unchanged and show it in the field again.
void SpinnerTakeText(HWND spinner, const std::string& text) {
  SpinnerState* s = State(spinner);
  if (!s) return;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  bool valid = end != text.c_str() && std::isfinite(v);
  while (valid && *end == ' ') ++end;
  if (!valid || *end != '\0') {
    ShowInEdit(*s);  // not a number: the field shows the value again
    return;
  }
  if (Put(spinner, *s, static_cast<float>(v))) NotifyParent(spinner, CC_SPINNER_CHANGE, FALSE);
}

}  // namespace custctrl

// ---- the interface ----

float ISpinnerControl::GetFVal() const {
  SpinnerState* s = State(hwnd_);
  return s ? s->value : 0.0f;
}

int ISpinnerControl::GetIVal() const {
  SpinnerState* s = State(hwnd_);
  return s ? static_cast<int>(std::lround(s->value)) : 0;
}

void ISpinnerControl::SetValue(float v, BOOL notify) {
  SpinnerState* s = State(hwnd_);
  if (!s) return;
  // With notify FALSE the field and the drawing still update; only the parent message is skipped.
  if (Put(hwnd_, *s, v) && notify) NotifyParent(hwnd_, CC_SPINNER_CHANGE, FALSE);
}

void ISpinnerControl::SetValue(int v, BOOL notify) { SetValue(static_cast<float>(v), notify); }

// Non-finite limits are ignored as a pair. With limitCurrent FALSE the current value may lie
// outside the new limits until the next Put.
void ISpinnerControl::SetLimits(float low, float high, BOOL limitCurrent) {
  SpinnerState* s = State(hwnd_);
  if (!s || !std::isfinite(low) || !std::isfinite(high)) return;
  s->low = low;
  s->high = high;
  if (limitCurrent) Put(hwnd_, *s, s->value);
}

void ISpinnerControl::SetLimits(int low, int high, BOOL limitCurrent) {
  SetLimits(static_cast<float>(low), static_cast<float>(high), limitCurrent);
}

float ISpinnerControl::GetFMin() const {
  SpinnerState* s = State(hwnd_);
  return s ? s->low : 0.0f;
}

float ISpinnerControl::GetFMax() const {
  SpinnerState* s = State(hwnd_);
  return s ? s->high : 0.0f;
}

void ISpinnerControl::SetScale(float scale) {
  SpinnerState* s = State(hwnd_);
  if (s && std::isfinite(scale)) s->scale = scale;
}

float ISpinnerControl::GetScale() const {
  SpinnerState* s = State(hwnd_);
  return s ? s->scale : 0.0f;
}

void ISpinnerControl::SetResetValue(float v) {
  SpinnerState* s = State(hwnd_);
  if (s && std::isfinite(v)) s->reset = v;
}

// The old field is unlinked only when it differs, and a handle that is not a window clears the
// link. The closing Put shows the value in the new field and type, so 2.4 becomes 2 for an int
// type.
void ISpinnerControl::LinkToEdit(HWND edit, EditSpinnerType type) {
  SpinnerState* s = State(hwnd_);
  if (!s) return;
  if (s->edit && s->edit != edit) custctrl::SetEditBuddy(s->edit, nullptr);
  s->edit = IsWindow(edit) ? edit : nullptr;
  s->type = type;
  if (s->edit) custctrl::SetEditBuddy(s->edit, hwnd_);
  Put(hwnd_, *s, s->value);
}

HWND ISpinnerControl::GetLinkedEdit() const {
  SpinnerState* s = State(hwnd_);
  return s && IsWindow(s->edit) ? s->edit : nullptr;
}

EditSpinnerType ISpinnerControl::GetSpinnerType() const {
  SpinnerState* s = State(hwnd_);
  return s ? s->type : EDITTYPE_FLOAT;
}

// Clearing the state shows the number in the field again; a later Put clears it as well.
void ISpinnerControl::SetIndeterminate(BOOL on) {
  SpinnerState* s = State(hwnd_);
  if (!s) return;
  s->indeterminate = on != FALSE;
  ShowInEdit(*s);
}

BOOL ISpinnerControl::IsIndeterminate() const {
  SpinnerState* s = State(hwnd_);
  return s && s->indeterminate ? TRUE : FALSE;
}

void ISpinnerControl::SetKeyBrackets(BOOL on) {
  SpinnerState* s = State(hwnd_);
  // Repaints only when the setting actually changes.
  if (!s || s->brackets == (on != FALSE)) return;
  s->brackets = on != FALSE;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

BOOL ISpinnerControl::GetKeyBrackets() const {
  SpinnerState* s = State(hwnd_);
  return s && s->brackets ? TRUE : FALSE;
}

// The caller owns the returned object and frees it with ReleaseISpinner; null when hwnd is not a
// spinner.
ISpinnerControl* GetISpinner(HWND hwnd) { return State(hwnd) ? new ISpinnerControl(hwnd) : nullptr; }
void ReleaseISpinner(ISpinnerControl* spinner) { delete spinner; }

// Limits are set before linking so the Put inside LinkToEdit fits the current value to them; the
// value comes last and sends no notification. Returns null, linking nothing, when spinId is not a
// spinner.
ISpinnerControl* SetupFloatSpinner(HWND dialog, int spinId, int editId, float min, float max, float value,
                                   float scale) {
  ISpinnerControl* spin = GetISpinner(GetDlgItem(dialog, spinId));
  if (!spin) return nullptr;
  spin->SetLimits(min, max, FALSE);
  spin->SetScale(scale);
  spin->LinkToEdit(GetDlgItem(dialog, editId), EDITTYPE_FLOAT);
  spin->SetValue(value, FALSE);
  return spin;
}

// Same order as SetupFloatSpinner, with scale 1 so a drag moves one unit per pixel.
ISpinnerControl* SetupIntSpinner(HWND dialog, int spinId, int editId, int min, int max, int value) {
  ISpinnerControl* spin = GetISpinner(GetDlgItem(dialog, spinId));
  if (!spin) return nullptr;
  spin->SetLimits(min, max, FALSE);
  spin->SetScale(1.0f);
  spin->LinkToEdit(GetDlgItem(dialog, editId), EDITTYPE_INT);
  spin->SetValue(value, FALSE);
  return spin;
}
