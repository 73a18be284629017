// The custom edit field: the system's edit field that also tells its parent when a value is confirmed (Enter, or
// leaving the field after a change), and hands typed values to the spinner linked to it.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/sdk/CustCtrlSupport.h"
#include "host/win/Controls.h"
#include "host/win/Input.h"

namespace {

// State of one custom edit, made at WM_NCCREATE and freed at WM_NCDESTROY by the window procedure
// below. notifyOnKill lets SetNotifyOnKillFocus stop a focus loss from confirming, and gotReturn
// records whether the last confirmation came from Enter, for GotReturn.
struct CustEditState {
  HWND buddy = nullptr;  // the spinner shown here
  bool notifyOnKill = true;
  bool gotReturn = false;
  std::string confirmed;  // the text when the field last got the focus or was confirmed
};

// Null when hwnd is not a window of the custom edit class, which is why every interface method
// below checks it before acting.
CustEditState* State(HWND hwnd) { return custctrl::StateOf<CustEditState>(hwnd, kCustEditClass); }

// The buffer holds the length plus one for the terminating null, then shrinks to the count
// GetWindowTextA reports as copied: "12.5" gets a buffer of 5 and is resized to 4.
std::string TextOf(HWND hwnd) {
  std::string t(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
  t.resize(static_cast<std::size_t>(GetWindowTextA(hwnd, t.data(), static_cast<int>(t.size()))));
  return t;
}

// The buddy spinner gets the text first and may rewrite the field (a value fitted to its limits,
// or its old value when the text is no number), so confirmed is read again instead of reusing
// text. Typing 150 into a spinner limited to 0..100 leaves "100.000" as the confirmed text. The
// IsWindow check covers the field being destroyed during the spinner's handling.
void Confirm(HWND hwnd, CustEditState& s, bool byReturn) {
  s.gotReturn = byReturn;
  const std::string text = TextOf(hwnd);
  if (s.buddy && IsWindow(s.buddy)) custctrl::SpinnerTakeText(s.buddy, text);
  if (!IsWindow(hwnd)) return;
  s.confirmed = TextOf(hwnd);
  custctrl::NotifyParent(hwnd, WM_CUSTEDIT_ENTER, 0);
}

// Works like custctrl::StateProc but passes messages to EditWndProc instead of DefWindowProcA, so
// the field keeps the edit field's own behaviour.
LRESULT CustEditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrA(hwnd, custctrl::kStateOffset, reinterpret_cast<LONG_PTR>(new CustEditState));
    return EditWndProc(hwnd, msg, wParam, lParam);
  }
  auto* s = reinterpret_cast<CustEditState*>(GetWindowLongPtrA(hwnd, custctrl::kStateOffset));
  if (msg == WM_NCDESTROY) {
    delete s;
    SetWindowLongPtrA(hwnd, custctrl::kStateOffset, 0);
    SetControlTooltip(hwnd, FALSE, nullptr);
    return EditWndProc(hwnd, msg, wParam, lParam);
  }
  // Messages that come before the state exists or after it is freed go straight to the edit field.
  if (!s) return EditWndProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_GETDLGCODE: {
      // Enter belongs to the field, not to the dialog's default button.
      const LRESULT code = EditWndProc(hwnd, msg, wParam, lParam);
      return wParam == static_cast<WPARAM>(VK_RETURN) ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_KEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_RETURN)) {
        // Returning without calling EditWndProc keeps the Enter key-down from reaching the edit
        // field.
        Confirm(hwnd, *s, true);
        return 0;
      }
      break;
    case WM_CHAR:
      // Drops the carriage return or line feed character that follows Enter, so it never reaches
      // the edit field.
      if (wParam == '\r' || wParam == '\n') return 0;
      break;
    case WM_SETFOCUS:
      // The snapshot taken here means leaving the field without changing its text sends nothing.
      s->confirmed = TextOf(hwnd);
      break;
    case WM_KILLFOCUS: {
      // The edit field handles the focus loss first. Then, entering on "5" and leaving on "5"
      // sends nothing, while leaving on "7" confirms with byReturn false.
      const LRESULT r = EditWndProc(hwnd, msg, wParam, lParam);
      if (IsWindow(hwnd) && s->notifyOnKill && TextOf(hwnd) != s->confirmed) Confirm(hwnd, *s, false);
      return r;
    }
    default:
      break;
  }
  return EditWndProc(hwnd, msg, wParam, lParam);
}

}  // namespace

namespace custctrl {

void RegisterCustEdit(HINSTANCE hInst) {
  RegisterControlClass(hInst, kCustEditClass, CustEditWndProc);
}

// An unlinking spinner passes null; a window that is not a custom edit is ignored.
void SetEditBuddy(HWND edit, HWND spinner) {
  if (CustEditState* s = State(edit)) s->buddy = spinner;
}

}  // namespace custctrl

void ICustEdit::GetText(char* buf, int bufferMax) const {
  if (!buf || bufferMax < 1) return;
  // The buffer is emptied first, so a caller gets an empty string when the handle is not a custom
  // edit.
  buf[0] = '\0';
  if (State(hwnd_)) GetWindowTextA(hwnd_, buf, bufferMax);
}

std::string ICustEdit::GetText() const { return State(hwnd_) ? TextOf(hwnd_) : std::string(); }

void ICustEdit::SetText(const char* text) {
  if (CustEditState* s = State(hwnd_)) {
    SetWindowTextA(hwnd_, text ? text : "");
    // While the field has the focus the snapshot is kept, so text set by code during editing still
    // counts as a change when the focus leaves.
    if (GetFocus() != hwnd_) s->confirmed = TextOf(hwnd_);
  }
}

void ICustEdit::SetText(int v) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", v);
  SetText(text);
}

void ICustEdit::SetText(float v, int precision) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", precision < 0 ? 0 : precision, static_cast<double>(v));
  SetText(text);
}

// The text is parsed as a float and rounded half away from zero: "2.5" gives 3, "-2.5" gives -3;
// invalid text gives 0 with *valid FALSE.
int ICustEdit::GetInt(BOOL* valid) const {
  BOOL ok = FALSE;
  const float f = GetFloat(&ok);
  if (valid) *valid = ok;
  return ok ? static_cast<int>(std::lround(f)) : 0;
}

float ICustEdit::GetFloat(BOOL* valid) const {
  const std::string text = GetText();
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Empty text, text with no leading number, and infinities or NaN are invalid; strtod skips
  // leading whitespace.
  bool ok = !text.empty() && end != text.c_str() && std::isfinite(v);
  while (ok && *end == ' ') ++end;
  // Only spaces may follow the number: "3.5  " is valid, "3.5x" is not.
  ok = ok && *end == '\0';
  if (valid) *valid = ok ? TRUE : FALSE;
  return ok ? static_cast<float>(v) : 0.0f;
}

BOOL ICustEdit::GotReturn() const {
  CustEditState* s = State(hwnd_);
  return s && s->gotReturn ? TRUE : FALSE;
}

void ICustEdit::GiveFocus() {
  if (State(hwnd_)) SetFocus(hwnd_);
}

BOOL ICustEdit::HasFocus() const { return State(hwnd_) && GetFocus() == hwnd_ ? TRUE : FALSE; }

void ICustEdit::SetNotifyOnKillFocus(BOOL on) {
  if (CustEditState* s = State(hwnd_)) s->notifyOnKill = on != FALSE;
}

void ICustEdit::SetReadOnly(BOOL on) {
  if (State(hwnd_)) SendMessageA(hwnd_, EM_SETREADONLY, on, 0);
}

// The caller owns the returned object and frees it with ReleaseICustEdit; null when hwnd is not a
// custom edit.
ICustEdit* GetICustEdit(HWND hwnd) { return State(hwnd) ? new ICustEdit(hwnd) : nullptr; }
void ReleaseICustEdit(ICustEdit* edit) { delete edit; }
