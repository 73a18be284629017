// The edit class: a field of text the user types into.

#include <algorithm>
#include <cctype>
#include <string>

#include "host/win/ControlSupport.h"
#include "host/win/Controls.h"
#include "host/win/Input.h"
#include "host/win/MessageBox.h"
#include "host/win/WindowState.h"
#include "host/win/WindowTable.h"

namespace {

// Also what EM_LIMITTEXT with 0 restores.
constexpr std::size_t kDefaultLimit = 32767;
constexpr int kMargin = 2;

// selEnd is the caret; the two ends may come in either order and are clamped to the text length
// where used.
struct EditState : ControlBase {
  std::size_t limit = kDefaultLimit;
  std::size_t selStart = 0;
  std::size_t selEnd = 0;
  // Set by every replacement, cleared by WM_SETTEXT and set or cleared by EM_SETMODIFY.
  bool modified = false;
};

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
}

void Changed(HWND hwnd) {
  // The field is repainted, then EN_UPDATE is sent before EN_CHANGE.
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

void SetText(HWND hwnd, const std::string& text) {
  // Goes straight to DefWindowProcA so that the WM_SETTEXT case below does not reset the selection
  // and the modified flag.
  DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Puts text in place of the selection, as far as the limit allows; false when nothing could be put.
bool ReplaceSelection(HWND hwnd, EditState& s, std::string insert) {
  const DWORD style = StyleOf(hwnd);
  if (style & ES_UPPERCASE) std::transform(insert.begin(), insert.end(), insert.begin(), ::toupper);
  // Case is changed before the limit is counted; with both styles, lower case wins because it is
  // applied last.
  if (style & ES_LOWERCASE) std::transform(insert.begin(), insert.end(), insert.begin(), ::tolower);
  std::string text = WindowText(hwnd);
  const std::size_t a = std::min(std::min(s.selStart, s.selEnd), text.size());
  const std::size_t b = std::min(std::max(s.selStart, s.selEnd), text.size());
  // The room is the limit less the length the text keeps without the selection; the min avoids an
  // unsigned wrap when the text is already over the limit. Example: limit 10, text 12, one
  // character selected: 11 would stay, min(10, 11) = 10, room 0.
  const std::size_t room = s.limit - std::min(s.limit, text.size() - (b - a));
  if (insert.size() > room) {
    insert.resize(room);
    NotifyParent(hwnd, EN_MAXTEXT);
    // With a selection the call still goes on and deletes it, so only an empty insert at a bare
    // caret gives false.
    if (insert.empty() && a == b) return false;
  }
  text.replace(a, b - a, insert);
  SetText(hwnd, text);
  // The selection collapses to a caret after the inserted text.
  s.selStart = s.selEnd = a + insert.size();
  s.modified = true;
  Changed(hwnd);
  return true;
}

void TypeChar(HWND hwnd, EditState& s, char c) {
  const DWORD style = StyleOf(hwnd);
  if (style & ES_READONLY) {
    MessageBeep(MB_OK);
    return;
  }
  if (c == '\b') {
    // With no selection, Backspace first widens it one character to the left; at the start it does
    // nothing.
    if (s.selStart == s.selEnd) {
      if (s.selStart == 0) return;
      s.selStart = s.selStart - 1;
    }
    ReplaceSelection(hwnd, s, "");
    return;
  }
  if (c == '\r') {
    // Enter types only in a multiline ES_WANTRETURN field; otherwise it is dropped.
    if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) ReplaceSelection(hwnd, s, "\r\n");
    return;
  }
  if (static_cast<unsigned char>(c) < 0x20) return;  // other control characters (Escape, Tab) type nothing
  if ((style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))) {
    MessageBeep(MB_OK);
    return;
  }
  // Beeps when the limit left no room for the character.
  if (!ReplaceSelection(hwnd, s, std::string(1, c))) MessageBeep(MB_OK);
}

void Paint(HWND hwnd, EditState& s) {
  const DWORD style = StyleOf(hwnd);
  // Read-only and disabled fields ask the parent for the WM_CTLCOLORSTATIC colours.
  const bool greyed = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
  ControlPaint p(hwnd, s, greyed ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  const RECT& rc = p.client();
  p.FillBackground(rc);
  std::string text = WindowText(hwnd);
  // A password field shows one '*' for each character.
  if (style & ES_PASSWORD) text.assign(text.size(), '*');
  RECT area{rc.left + kMargin, rc.top + 1, rc.right - kMargin, rc.bottom - 1};
  UINT format = DT_NOPREFIX;
  // The low two style bits give the alignment.
  if ((style & 3) == ES_CENTER) format |= DT_CENTER;
  if ((style & 3) == ES_RIGHT) format |= DT_RIGHT;
  format |= (style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
  DrawTextA(p.dc(), text.c_str(), -1, &area, format);
  // Only a focused single-line field shows a caret, placed at selEnd and measured with the
  // control's font.
  if (s.focused && !(style & ES_MULTILINE)) {
    // The caret after the text before it.
    const int x = area.left + TextWidth(s.font, text.substr(0, std::min(s.selEnd, text.size())));
    const int top = rc.top + (rc.bottom - rc.top - p.lineHeight()) / 2;
    RECT caret{x, top, x + 1, top + p.lineHeight()};
    FillRect(p.dc(), &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
}

LRESULT Handle(HWND hwnd, EditState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (HandleControlBasics(hwnd, s, msg, wParam, lParam, &result)) return result;
  switch (msg) {
    case WM_CHAR:
      TypeChar(hwnd, s, static_cast<char>(wParam));
      return 0;
    case WM_KEYDOWN: {
      const std::size_t length = static_cast<std::size_t>(GetWindowTextLengthA(hwnd));
      switch (wParam) {
        case VK_DELETE:
          if (StyleOf(hwnd) & ES_READONLY) return 0;
          // Delete with no selection widens it one character to the right; at the end nothing is
          // widened.
          if (s.selStart == s.selEnd && s.selEnd < length) ++s.selEnd;
          ReplaceSelection(hwnd, s, "");
          return 0;
        case VK_HOME:
          s.selStart = s.selEnd = 0;
          break;
        case VK_END:
          s.selStart = s.selEnd = length;
          break;
        case VK_LEFT:
          // Left and Right collapse the selection and move the caret from selEnd. Example: selEnd
          // 5 in text of length 3 gives 2.
          s.selStart = s.selEnd = s.selEnd > 0 ? std::min(s.selEnd, length) - 1 : 0;
          break;
        case VK_RIGHT:
          s.selStart = s.selEnd = std::min(s.selEnd + 1, length);
          break;
        default:
          // Other keys are answered with 0, without DefWindowProcA.
          return 0;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_GETSEL: {
      const auto a = static_cast<DWORD>(std::min(s.selStart, s.selEnd));
      const auto b = static_cast<DWORD>(std::max(s.selStart, s.selEnd));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      // Each half of the answer is capped at 0xFFFF to fit a 16-bit word; the pointers get the
      // full values.
      return MAKELRESULT(static_cast<int>(std::min<DWORD>(a, 0xFFFF)), static_cast<int>(std::min<DWORD>(b, 0xFFFF)));
    }
    case EM_SETSEL: {
      const std::size_t length = static_cast<std::size_t>(GetWindowTextLengthA(hwnd));
      // Read as int, so -1 in either parameter is negative: a negative start drops the selection
      // and keeps the caret, and a negative end selects to the end of the text.
      const auto start = static_cast<LONG_PTR>(static_cast<int>(wParam));
      const LONG_PTR end = static_cast<int>(lParam);
      if (start < 0) {
        s.selStart = s.selEnd = std::min(s.selEnd, length);  // no selection, the caret stays
      } else {
        s.selStart = std::min(static_cast<std::size_t>(start), length);
        s.selEnd = end < 0 ? length : std::min(static_cast<std::size_t>(end), length);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL:
      // Calls ReplaceSelection directly, so ES_READONLY does not stop it; a null lParam does
      // nothing.
      if (lParam) ReplaceSelection(hwnd, s, reinterpret_cast<const char*>(lParam));
      return 0;
    case EM_LIMITTEXT:
      s.limit = wParam ? static_cast<std::size_t>(wParam) : kDefaultLimit;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s.limit);
    case EM_GETMODIFY:
      return s.modified;
    case EM_SETMODIFY:
      s.modified = wParam != 0;
      return 0;
    case EM_SETREADONLY: {
      const DWORD style = StyleOf(hwnd);
      SetWindowLongPtrA(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      s.selStart = s.selEnd = 0;
      s.modified = false;
      // A multiline field is only repainted; a single-line one also sends EN_UPDATE and EN_CHANGE.
      if (StyleOf(hwnd) & ES_MULTILINE) {
        InvalidateRect(hwnd, nullptr, TRUE);
      } else {
        Changed(hwnd);
      }
      return r;
    }
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(hwnd)) return 0;
      SetFocus(hwnd);
      // A click always puts the caret at the end of the text; the click position is not used.
      s.selStart = s.selEnd = static_cast<std::size_t>(GetWindowTextLengthA(hwnd));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s.focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, s.focused ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      // A multiline field also asks for every key.
      return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS |
             ((StyleOf(hwnd) & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_ERASEBKGND:
      // Paint fills the background itself, so erasing is skipped.
      return 1;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

LRESULT EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // ControlProc dispatches each message with the window's EditState to Handle.
  return ControlProc<EditState>(hwnd, msg, wParam, lParam, Handle);
}
