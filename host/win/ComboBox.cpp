/*
 * Implements a combo box inside one window: a list of items with per-item data, a selection, a
 * field showing text, and a dropped flag shown on the arrow and reported to the parent. Handle
 * answers the CB_ messages on a ComboState that ControlProc keeps per window. The window text
 * serves as the field, so selecting an item writes that item's text through the default
 * WM_SETTEXT. Items keep insertion order or, with CBS_SORT, the place SortedPosition gives, and
 * the selection index follows its item as others are inserted or deleted. Drop-down kinds hold
 * their window height to ComboFieldHeight and remember any other height they are given as
 * listHeight.
 */
#include "host/win/ComboBox.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/win/ControlSupport.h"
#include "host/win/Controls.h"
#include "host/win/GdiInternal.h"
#include "host/win/Input.h"
#include "host/win/MessageBox.h"
#include "host/win/Rect.h"
#include "host/win/WindowState.h"
#include "host/win/WindowTable.h"

namespace {

// One list entry: its text and the value CB_SETITEMDATA stores, 0 until set.
struct ComboItem {
  std::string text;
  LONG_PTR data = 0;
};

// Per-window combo state. selected is an index into items or -1 for none.
struct ComboState : ControlBase {
  std::vector<ComboItem> items;
  int selected = -1;
  bool dropped = false;
  int listHeight = 0;      // of a drop-down box: the height it was created with
  std::size_t limit = 0;  // 0: none
};

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
}

// The low two style bits give the kind: simple, drop-down with an edit field, or drop-down list
// without one.
bool IsDropDown(HWND hwnd) {
  const DWORD kind = StyleOf(hwnd) & 3;
  return kind == CBS_DROPDOWN || kind == CBS_DROPDOWNLIST;
}

bool HasEdit(HWND hwnd) {
  const DWORD kind = StyleOf(hwnd) & 3;
  return kind == CBS_DROPDOWN || kind == CBS_SIMPLE;
}

bool InRange(const ComboState& s, int index) {
  return index >= 0 && index < static_cast<int>(s.items.size());
}

// index must be -1 or in range, because the item's text is read unchecked. -1 empties the field.
void Select(HWND hwnd, ComboState& s, int index) {
  s.selected = index;
  DefWindowProcA(hwnd, WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(index >= 0 ? s.items[static_cast<std::size_t>(index)].text.c_str() : ""));
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Inserts at index, or appends for -1; an index past the end gives CB_ERR. Returns the new index,
// or CB_ERRSPACE if allocation fails. The selection shifts when the item goes at or before it:
// selected 2 plus an insert at 2 gives selected 3.
LRESULT Insert(ComboState& s, int index, const char* text) {
  if (!text || index < -1 || index > static_cast<int>(s.items.size())) return CB_ERR;
  if (index == -1) index = static_cast<int>(s.items.size());
  try {
    s.items.insert(s.items.begin() + index, ComboItem{text});
  } catch (const std::bad_alloc&) {
    return CB_ERRSPACE;
  }
  if (s.selected >= index) ++s.selected;
  return index;
}

// Case-insensitive search that starts after start and wraps, so each item is tried once and start
// itself is tried last. A start below 0 begins at item 0. Matches a prefix unless exact, so empty
// text matches the first item tried. Example: 4 items and start 2 check 3, 0, 1, 2.
LRESULT Find(const ComboState& s, int start, const char* text, bool exact) {
  if (!text || s.items.empty()) return CB_ERR;
  const int n = static_cast<int>(s.items.size());
  const std::size_t len = std::strlen(text);
  for (int k = 1; k <= n; ++k) {
    const int i = ((start < 0 ? -1 : start) + k) % n;
    const char* t = s.items[static_cast<std::size_t>(i)].text.c_str();
    if (exact ? strcasecmp(t, text) == 0 : strncasecmp(t, text, len) == 0) return i;
  }
  return CB_ERR;
}

// Only drop-down kinds open, and a request for the current state does nothing. CBN_DROPDOWN goes
// out before the state opens and CBN_CLOSEUP after it closes.
void Drop(HWND hwnd, ComboState& s, bool open) {
  if (!IsDropDown(hwnd) || s.dropped == open) return;
  if (open) NotifyParent(hwnd, CBN_DROPDOWN);
  s.dropped = open;
  if (!open) NotifyParent(hwnd, CBN_CLOSEUP);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Appends a printable character or, for backspace, removes the last one; other control characters
// are ignored, and a drop-down list takes no typing. At the CB_LIMITTEXT length it beeps and keeps
// the text. The parent gets CBN_EDITUPDATE, then CBN_EDITCHANGE.
void TypeChar(HWND hwnd, ComboState& s, char c) {
  if (!HasEdit(hwnd)) return;
  std::string text = WindowText(hwnd);
  if (c == '\b') {
    if (text.empty()) return;
    text.pop_back();
  } else if (static_cast<unsigned char>(c) >= 0x20) {
    if (s.limit && text.size() >= s.limit) {
      MessageBeep(MB_OK);
      return;
    }
    text.push_back(c);
  } else {
    return;
  }
  DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, CBN_EDITUPDATE);
  NotifyParent(hwnd, CBN_EDITCHANGE);
}

// Draws the field at the top, no taller than ComboFieldHeight, filled with the window colour or,
// when disabled, the face colour. Drop-down kinds give the field's right end to an arrow button
// one scroll bar wide, drawn pressed while dropped. A focused drop-down list shows its text
// highlighted.
void Paint(HWND hwnd, ComboState& s) {
  const bool list = (StyleOf(hwnd) & 3) == CBS_DROPDOWNLIST;
  ControlPaint p(hwnd, s, list ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  RECT rc = p.client();
  ClearDeviceRect(p.dc(), rc);
  RECT field{rc.left, rc.top, rc.right, std::min<int>(rc.bottom, ComboFieldHeight(s.font))};
  DrawEdge(p.dc(), &field, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(p.dc(), &field, GetSysColorBrush(IsWindowEnabled(hwnd) ? COLOR_WINDOW : COLOR_3DFACE));
  if (IsDropDown(hwnd)) {
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    RECT button{field.right - arrow, field.top, field.right, field.bottom};
    DrawFrameControl(p.dc(), &button, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (s.dropped ? DFCS_PUSHED : 0) | (IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE));
    field.right = button.left;
  }
  RECT text{field.left + 2, field.top, field.right - 2, field.bottom};
  const std::string t = WindowText(hwnd);
  if (s.focused && list) {
    RECT mark = text;
    InflateRect(&mark, 0, -1);
    FillRect(p.dc(), &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(p.dc(), GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  DrawTextA(p.dc(), t.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// index and text are plain readings of wParam and lParam, meaningful only for the messages that
// use them.
LRESULT Handle(HWND hwnd, ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (HandleControlBasics(hwnd, s, msg, wParam, lParam, &result)) return result;
  const int index = static_cast<int>(wParam);
  const char* text = reinterpret_cast<const char*>(lParam);
  switch (msg) {
    case WM_CREATE:
      if (IsDropDown(hwnd)) {
        // The creation height becomes the list height, and the WM_SIZE case below then shrinks the
        // window to the field.
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        s.listHeight = cs->cy;
      }
      return 0;
    case WM_SIZE:
      // A drop-down box keeps the height of its field, whatever it is given.
      if (IsDropDown(hwnd)) {
        RECT r;
        GetWindowRect(hwnd, &r);
        const int field = ComboFieldHeight(s.font);
        // Resizing only when the height differs means a WM_SIZE arriving from this SetWindowPos
        // sees the field height and stops.
        if (r.bottom - r.top != field) {
          s.listHeight = r.bottom - r.top;
          SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, field, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
      }
      return 0;
    case CB_ADDSTRING: {
      if (!text) return CB_ERR;
      const bool sorted = (StyleOf(hwnd) & CBS_SORT) != 0;
      // Sorted boxes place the item where SortedPosition says; others append.
      return Insert(s, sorted ? SortedPosition(s.items, text) : -1, text);
    }
    case CB_INSERTSTRING:
      return Insert(s, index, text);
    case CB_DELETESTRING:
      if (!InRange(s, index)) return CB_ERR;
      s.items.erase(s.items.begin() + index);
      // Deleting the selected item clears the selection and the field text. Deleting one before it
      // moves the index down so it still names the same item. Returns the count left.
      if (s.selected == index) {
        Select(hwnd, s, -1);
      } else if (s.selected > index) {
        --s.selected;
      }
      return static_cast<LRESULT>(s.items.size());
    case CB_RESETCONTENT:
      s.items.clear();
      Select(hwnd, s, -1);
      return CB_OKAY;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(s.items.size());
    case CB_SETCURSEL:
      // Any out-of-range index, -1 included, clears the selection and returns CB_ERR.
      if (!InRange(s, index)) {
        Select(hwnd, s, -1);
        return CB_ERR;
      }
      Select(hwnd, s, index);
      return index;
    case CB_GETCURSEL:
      return s.selected >= 0 ? s.selected : CB_ERR;
    case CB_GETLBTEXT: {
      char* buf = reinterpret_cast<char*>(lParam);
      if (!buf || !InRange(s, index)) return CB_ERR;
      const std::string& t = s.items[static_cast<std::size_t>(index)].text;
      // Copies the text with its terminator, so buf must hold CB_GETLBTEXTLEN + 1 bytes.
      std::memcpy(buf, t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case CB_GETLBTEXTLEN:
      return InRange(s, index) ? static_cast<LRESULT>(s.items[static_cast<std::size_t>(index)].text.size()) : CB_ERR;
    case CB_SETITEMDATA:
      if (!InRange(s, index)) return CB_ERR;
      s.items[static_cast<std::size_t>(index)].data = lParam;
      return CB_OKAY;
    case CB_GETITEMDATA:
      return InRange(s, index) ? s.items[static_cast<std::size_t>(index)].data : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(s, index, text, msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      // Prefix search from after index. A match becomes the selection; with no match the selection
      // stays.
      const LRESULT found = Find(s, index, text, false);
      if (found >= 0) Select(hwnd, s, static_cast<int>(found));
      return found;
    }
    case CB_SHOWDROPDOWN:
      Drop(hwnd, s, wParam != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s.dropped;
    case CB_LIMITTEXT:
      // 0 removes the limit.
      s.limit = wParam;
      return TRUE;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_CHAR:
      TypeChar(hwnd, s, static_cast<char>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(hwnd)) return 0;
      SetFocus(hwnd);
      // A click toggles the drop state; for a simple box Drop does nothing.
      Drop(hwnd, s, !s.dropped);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s.focused = msg == WM_SETFOCUS;
      // Losing focus closes an open list, with its CBN_CLOSEUP, before CBN_KILLFOCUS is sent.
      if (!s.focused) Drop(hwnd, s, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, s.focused ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// The combo box class's window procedure, run through ControlProc with one ComboState per window.
LRESULT ComboBoxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ComboState>(hwnd, msg, wParam, lParam, Handle);
}

// One font line plus 8 pixels: a 16-pixel line gives a field 24 high.
int ComboFieldHeight(HFONT font) {
  return FontLineHeight(font) + 8;
}
