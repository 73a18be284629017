// The list box class: rows of text with data, single, multiple and extended selection.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/win/ControlSupport.h"
#include "host/win/Controls.h"
#include "host/win/Input.h"
#include "host/win/Rect.h"
#include "host/win/WindowState.h"
#include "host/win/WindowTable.h"

namespace {

// Pixels of blank space kept between a row's left or right edge and its text when painting.
constexpr int kTextMargin = 2;

// One row: the text shown, the caller's value set with LB_SETITEMDATA, and a selected flag that is
// read only in multiple- and extended-selection boxes.
struct ListItem {
  std::string text;
  LONG_PTR data = 0;
  bool selected = false;
};

// Per-window state. cursel serves single-selection boxes and the rows' selected flags serve the
// others. caret is the focused row, anchor is where a shift-click range starts (-1 when there is
// none), and top is the first row drawn.
struct ListState : ControlBase {
  std::vector<ListItem> items;
  int cursel = -1;  // single selection
  int caret = 0;
  int anchor = -1;
  int top = 0;
  int itemHeight = 0;  // 0 until the font is known
};

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
}

// True for both LBS_MULTIPLESEL and LBS_EXTENDEDSEL; the style is read on every call, so a style
// change takes effect with the next message.
bool IsMulti(HWND hwnd) {
  return (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

int Count(const ListState& s) {
  return static_cast<int>(s.items.size());
}

bool InRange(const ListState& s, int i) {
  return i >= 0 && i < Count(s);
}

// Measures the font's line height on first use and caches it. WM_SETFONT resets the cache to 0 so
// the next call measures the new font, and LB_SETITEMHEIGHT sets it directly.
int ItemHeight(ListState& s) {
  if (s.itemHeight == 0) s.itemHeight = FontLineHeight(s.font);
  return s.itemHeight;
}

// Counts the whole rows that fit in the client height, never less than 1, so callers can divide by
// it even in a box shorter than a row; a 50-pixel box with 16-pixel rows shows 3.
int VisibleRows(HWND hwnd, ListState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(1, static_cast<int>(rc.bottom) / ItemHeight(s));
}

// Keeps top between 0 and the last value that still fills the box: with 10 rows and 4 visible, top
// stays within 0..6.
void ClampTop(HWND hwnd, ListState& s) {
  s.top = std::clamp(s.top, 0, std::max(0, Count(s) - VisibleRows(hwnd, s)));
}

// Scrolls the least amount needed to bring row i into view: with top 0, 4 visible rows and i at 6,
// top becomes 3, so row 6 is the last one drawn.
void EnsureVisible(HWND hwnd, ListState& s, int i) {
  if (i < s.top) s.top = i;
  if (i >= s.top + VisibleRows(hwnd, s)) s.top = i - VisibleRows(hwnd, s) + 1;
  ClampTop(hwnd, s);
}

void Redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Uses the selection record that fits the style; in multi-selection boxes i must be a valid row
// because it indexes items.
bool Selected(HWND hwnd, const ListState& s, int i) {
  return IsMulti(hwnd) ? s.items[static_cast<std::size_t>(i)].selected : s.cursel == i;
}

// Swaps and clamps the ends so callers may pass them in either order or out of range; on an empty
// list b becomes -1 and the loop does nothing.
void SelectRange(ListState& s, int a, int b, bool on) {
  if (a > b) std::swap(a, b);
  a = std::max(a, 0);
  b = std::min(b, Count(s) - 1);
  for (int i = a; i <= b; ++i) s.items[static_cast<std::size_t>(i)].selected = on;
}

// An index of -1 appends, and any index from 0 to the row count inserts before that row. An
// allocation failure returns LB_ERRSPACE with the state unchanged; success returns the row the
// text landed in.
LRESULT Insert(HWND hwnd, ListState& s, int index, const char* text) {
  if (!text || index < -1 || index > Count(s)) return LB_ERR;
  if (index == -1) index = Count(s);
  try {
    s.items.insert(s.items.begin() + index, ListItem{text});
  } catch (const std::bad_alloc&) {
    return LB_ERRSPACE;
  }
  // Everything that points at a row moves down with it.
  for (int* p : {&s.cursel, &s.caret, &s.anchor}) {
    // Indexes of -1 never move, since index is at least 0. The caret stays at 0 when this insert
    // made the first row, so it points at that row instead of past it; with cursel 2, inserting at
    // 1 moves cursel to 3.
    if (*p >= index && !(p == &s.caret && Count(s) == 1)) ++*p;
  }
  // top moves only when the new row lands above it, so the same rows stay in view.
  if (s.top > index) ++s.top;
  Redraw(hwnd);
  return index;
}

// Returns how many rows remain. If the deleted row was the selection or the anchor, that index is
// cleared to -1; indexes below it move up by one.
LRESULT Delete(HWND hwnd, ListState& s, int index) {
  if (!InRange(s, index)) return LB_ERR;
  s.items.erase(s.items.begin() + index);
  for (int* p : {&s.cursel, &s.anchor}) {
    if (*p == index) {
      *p = -1;
    } else if (*p > index) {
      --*p;
    }
  }
  // The caret follows its row up when a row above it goes. If its own row was the last one, it
  // steps back: with 3 rows and the caret at 2, deleting row 2 leaves the caret at 1.
  if (s.caret > index || (s.caret == index && s.caret >= Count(s))) s.caret = std::max(0, s.caret - 1);
  if (s.top > index) --s.top;
  // A shorter list can leave empty space under the last row, so top is clamped again.
  ClampTop(hwnd, s);
  Redraw(hwnd);
  return Count(s);
}

// Checks every row once, starting just after start and wrapping around; a start of -1 begins at
// row 0. With 5 rows and start 3 the order is 4, 0, 1, 2, 3, so the start row comes last. Case is
// ignored: exact compares whole texts, otherwise text only has to be a prefix of the row.
int Find(const ListState& s, int start, const char* text, bool exact) {
  if (!text || s.items.empty()) return static_cast<int>(LB_ERR);
  const std::size_t n = std::strlen(text);
  for (int k = 1; k <= Count(s); ++k) {
    const int i = ((start < 0 ? -1 : start) + k) % Count(s);
    const std::string& t = s.items[static_cast<std::size_t>(i)].text;
    if (exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, n) == 0) return i;
  }
  return static_cast<int>(LB_ERR);
}

// A click on row i with the keys in flags, as the user makes it.
void Click(HWND hwnd, ListState& s, int i, WPARAM flags) {
  const DWORD style = StyleOf(hwnd);
  if (style & LBS_EXTENDEDSEL) {
    const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
    // Shift-click with an anchor: without Ctrl the range replaces the selection. With Ctrl the
    // range is selected or cleared to match the anchor row's own state, and the anchor stays where
    // it is.
    if (shift && s.anchor >= 0) {
      const bool on = ctrl ? s.items[static_cast<std::size_t>(s.anchor)].selected : true;
      if (!ctrl) SelectRange(s, 0, Count(s) - 1, false);
      SelectRange(s, s.anchor, i, on);
    } else if (ctrl) {
      // Ctrl-click toggles one row and makes it the new anchor.
      s.items[static_cast<std::size_t>(i)].selected = !s.items[static_cast<std::size_t>(i)].selected;
      s.anchor = i;
    } else {
      // A plain click leaves only the clicked row selected.
      SelectRange(s, 0, Count(s) - 1, false);
      s.items[static_cast<std::size_t>(i)].selected = true;
      s.anchor = i;
    }
  } else if (style & LBS_MULTIPLESEL) {
    s.items[static_cast<std::size_t>(i)].selected = !s.items[static_cast<std::size_t>(i)].selected;
    s.anchor = i;
  } else {
    s.cursel = i;
  }
  s.caret = i;
  EnsureVisible(hwnd, s, i);
  Redraw(hwnd);
  // LBN_SELCHANGE is sent on every click, including a click on the row that is already selected.
  if (style & LBS_NOTIFY) NotifyParent(hwnd, LBN_SELCHANGE);
}

// Gives the row under client y, or -1 above the box or below the last row. One row past the
// visible count is accepted, so a partly shown bottom row can be clicked.
int RowAt(HWND hwnd, ListState& s, int y) {
  const int row = s.top + (y < 0 ? -1 : y / ItemHeight(s));
  return InRange(s, row) && y >= 0 && row < s.top + VisibleRows(hwnd, s) + 1 ? row : -1;
}

void Paint(HWND hwnd, ListState& s) {
  ControlPaint p(hwnd, s, WM_CTLCOLORLISTBOX);
  RECT rc = p.client();
  p.FillBackground(rc);
  // The bar is drawn only when WS_VSCROLL is set and the rows overflow; the rows then give up its
  // width on the right.
  const bool scroll = (StyleOf(hwnd) & WS_VSCROLL) && Count(s) > VisibleRows(hwnd, s);
  const int sbWidth = GetSystemMetrics(SM_CXVSCROLL);
  RECT rows = rc;
  if (scroll) rows.right -= sbWidth;
  const int h = ItemHeight(s);
  const bool enabled = IsWindowEnabled(hwnd);
  const COLORREF normal = GetTextColor(p.dc());
  // Draws from top downward until the rows or the client height run out, so the last row may be
  // cut off.
  for (int i = s.top, y = 0; i < Count(s) && y < rows.bottom; ++i, y += h) {
    RECT row{rows.left, y, rows.right, y + h};
    const bool sel = Selected(hwnd, s, i);
    if (sel) FillRect(p.dc(), &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    // A disabled box grays all text, selected rows included.
    SetTextColor(p.dc(), !enabled ? GetSysColor(COLOR_GRAYTEXT) : sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : normal);
    RECT text{row.left + kTextMargin, row.top, row.right - kTextMargin, row.bottom};
    DrawTextA(p.dc(), s.items[static_cast<std::size_t>(i)].text.c_str(), -1, &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The focus rectangle marks the caret row only while the box has focus.
    if (s.focused && i == s.caret) DrawFocusRect(p.dc(), &row);
  }
  if (scroll) {
    // A scroll bar drawn into the box: arrows, trough and a thumb where the top row stands.
    const int visible = VisibleRows(hwnd, s);
    RECT up{rc.right - sbWidth, 0, rc.right, sbWidth};
    RECT down{rc.right - sbWidth, rc.bottom - sbWidth, rc.right, rc.bottom};
    RECT trough{rc.right - sbWidth, up.bottom, rc.right, down.top};
    FillRect(p.dc(), &trough, GetSysColorBrush(COLOR_SCROLLBAR));
    DrawFrameControl(p.dc(), &up, DFC_SCROLL, DFCS_SCROLLUP);
    DrawFrameControl(p.dc(), &down, DFC_SCROLL, DFCS_SCROLLDOWN);
    const int span = trough.bottom - trough.top;
    // The thumb's length is the visible share of the trough, at least 8 pixels. maxTop is at least
    // 1, so the division below never divides by zero. With a 100-pixel trough, 10 rows and 4
    // visible, the thumb is 40 pixels, and top 3 places it 60*3/6 = 30 pixels down.
    const int thumb = std::max(8, span * visible / Count(s));
    const int maxTop = std::max(1, Count(s) - visible);
    const int at = trough.top + (span - thumb) * s.top / maxTop;
    RECT knob{trough.left, at, trough.right, at + thumb};
    DrawFrameControl(p.dc(), &knob, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
}

// Dispatches the box's messages. Shared control messages go to HandleControlBasics first. List
// messages read wParam as a row and lParam as text, a number or an out-pointer, as each message
// requires.
LRESULT Handle(HWND hwnd, ListState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (HandleControlBasics(hwnd, s, msg, wParam, lParam, &result)) {
    // A new font invalidates the cached row height.
    if (msg == WM_SETFONT) s.itemHeight = 0;
    return result;
  }
  const int index = static_cast<int>(wParam);
  const char* text = reinterpret_cast<const char*>(lParam);
  const bool multi = IsMulti(hwnd);
  switch (msg) {
    case LB_ADDSTRING:
      if (!text) return LB_ERR;
      // With LBS_SORT the text goes where SortedPosition puts it; otherwise it is appended.
      return Insert(hwnd, s, (StyleOf(hwnd) & LBS_SORT) ? SortedPosition(s.items, text) : -1, text);
    case LB_INSERTSTRING:
      return Insert(hwnd, s, index, text);
    case LB_DELETESTRING:
      return Delete(hwnd, s, index);
    case LB_RESETCONTENT:
      // Empties the list and resets every index: no selection or anchor, with caret and top at 0.
      s.items.clear();
      s.cursel = s.anchor = -1;
      s.caret = s.top = 0;
      Redraw(hwnd);
      return LB_OKAY;
    case LB_GETCOUNT:
      return Count(s);
    case LB_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lParam);
      if (!buf || !InRange(s, index)) return LB_ERR;
      const std::string& t = s.items[static_cast<std::size_t>(index)].text;
      // Copies the text with its terminator, so buf must hold LB_GETTEXTLEN plus one bytes.
      std::memcpy(buf, t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN:
      return InRange(s, index) ? static_cast<LRESULT>(s.items[static_cast<std::size_t>(index)].text.size()) : LB_ERR;
    case LB_SETITEMDATA:
      if (!InRange(s, index)) return LB_ERR;
      s.items[static_cast<std::size_t>(index)].data = lParam;
      return LB_OKAY;
    case LB_GETITEMDATA:
      return InRange(s, index) ? s.items[static_cast<std::size_t>(index)].data : LB_ERR;
    case LB_SETCURSEL:
      // Works for single selection only. An out-of-range index such as -1 clears the selection and
      // returns LB_ERR.
      if (multi) return LB_ERR;
      s.cursel = InRange(s, index) ? index : -1;
      if (s.cursel >= 0) {
        s.caret = s.cursel;
        EnsureVisible(hwnd, s, s.cursel);
      }
      Redraw(hwnd);
      return s.cursel >= 0 ? s.cursel : LB_ERR;
    case LB_GETCURSEL:
      // A multi-selection box reports its caret row.
      if (multi) return s.items.empty() ? LB_ERR : s.caret;
      return s.cursel >= 0 ? s.cursel : LB_ERR;
    case LB_SETSEL: {
      if (!multi) return LB_ERR;
      const int row = static_cast<int>(lParam);
      // A row of -1 sets or clears every row without moving the caret or anchor; a single row also
      // becomes both the caret and the anchor.
      if (row == -1) {
        SelectRange(s, 0, Count(s) - 1, wParam != 0);
      } else {
        if (!InRange(s, row)) return LB_ERR;
        s.items[static_cast<std::size_t>(row)].selected = wParam != 0;
        s.caret = row;
        s.anchor = row;
      }
      Redraw(hwnd);
      return LB_OKAY;
    }
    case LB_GETSEL:
      if (!InRange(s, index)) return LB_ERR;
      return Selected(hwnd, s, index) ? 1 : 0;
    case LB_GETSELCOUNT:
      if (!multi) return LB_ERR;
      return std::count_if(s.items.begin(), s.items.end(), [](const ListItem& it) { return it.selected; });
    case LB_GETSELITEMS: {
      if (!multi) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // Writes at most wParam entries into the caller's array, in row order, and returns how many
      // it wrote.
      for (int i = 0; out && i < Count(s) && n < index; ++i) {
        if (s.items[static_cast<std::size_t>(i)].selected) out[n++] = i;
      }
      return n;
    }
    case LB_SELITEMRANGE:
      if (!multi) return LB_ERR;
      // The range's ends are the low and high words of lParam, in either order.
      SelectRange(s, LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)),
                  wParam != 0);
      Redraw(hwnd);
      return LB_OKAY;
    case LB_SELITEMRANGEEX: {
      if (!multi) return LB_ERR;
      const int first = index, last = static_cast<int>(lParam);
      // When first <= last the rows are selected; a reversed pair clears them, so (5, 2) deselects
      // rows 2 to 5.
      SelectRange(s, first, last, first <= last);
      Redraw(hwnd);
      return LB_OKAY;
    }
    case LB_SETTOPINDEX:
      // Index 0 is accepted on an empty list; the new top is clamped so the last page stays full.
      if (!InRange(s, index) && !(index == 0 && s.items.empty())) return LB_ERR;
      s.top = index;
      ClampTop(hwnd, s);
      Redraw(hwnd);
      return LB_OKAY;
    case LB_GETTOPINDEX:
      return s.top;
    case LB_SETCARETINDEX:
      if (!InRange(s, index)) return LB_ERR;
      s.caret = index;
      // A nonzero lParam moves the caret without scrolling to it.
      if (!lParam) EnsureVisible(hwnd, s, index);
      Redraw(hwnd);
      return LB_OKAY;
    case LB_GETCARETINDEX:
      return s.caret;
    case LB_SETANCHORINDEX:
      if (!InRange(s, index)) return LB_ERR;
      s.anchor = index;
      return LB_OKAY;
    case LB_GETANCHORINDEX:
      return s.anchor;
    case LB_SETITEMHEIGHT:
      // The height comes from the low word; 0 is rejected because the row math divides by it.
      if (LOWORD(static_cast<std::uintptr_t>(lParam)) == 0) return LB_ERR;
      s.itemHeight = LOWORD(static_cast<std::uintptr_t>(lParam));
      ClampTop(hwnd, s);
      Redraw(hwnd);
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      return ItemHeight(s);
    case LB_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !InRange(s, index)) return LB_ERR;
      RECT rc;
      GetClientRect(hwnd, &rc);
      // Rows above top get a negative y; the rectangle spans the full client width.
      const int y = (index - s.top) * ItemHeight(s);
      *r = RECT{0, y, rc.right, y + ItemHeight(s)};
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      const int y = GET_Y_LPARAM(lParam);
      // A negative y maps to top but is flagged. The row is clamped into the list so the low word
      // is always a row number (0 on an empty list), and the high word is 1 when the point lies
      // outside every row.
      int row = s.top + (y < 0 ? 0 : y / ItemHeight(s));
      const bool outside = !InRange(s, row) || y < 0;
      row = std::clamp(row, 0, std::max(0, Count(s) - 1));
      return MAKELRESULT(row, outside ? 1 : 0);
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return Find(s, index, text, msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      // Matches a prefix, as LB_FINDSTRING does. In a multi-selection box the found row is added
      // to the selection; otherwise it replaces the selection.
      const int found = Find(s, index, text, false);
      if (found < 0) return LB_ERR;
      if (multi) {
        s.items[static_cast<std::size_t>(found)].selected = true;
        s.caret = found;
      } else {
        s.cursel = s.caret = found;
      }
      EnsureVisible(hwnd, s, found);
      Redraw(hwnd);
      return found;
    }
    case WM_LBUTTONDOWN: {
      // Focus is taken even when the click misses every row; an LBS_NOSEL box takes focus but
      // nothing else changes.
      if (!IsWindowEnabled(hwnd)) return 0;
      SetFocus(hwnd);
      const int row = RowAt(hwnd, s, GET_Y_LPARAM(lParam));
      if (row >= 0 && !(StyleOf(hwnd) & LBS_NOSEL)) Click(hwnd, s, row, wParam);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (IsWindowEnabled(hwnd) && (StyleOf(hwnd) & LBS_NOTIFY) && RowAt(hwnd, s, GET_Y_LPARAM(lParam)) >= 0) {
        NotifyParent(hwnd, LBN_DBLCLK);
      }
      return 0;
    case WM_KEYDOWN: {
      // Only the up, down, Home and End keys act; any other key returns with no effect.
      if (s.items.empty() || (StyleOf(hwnd) & LBS_NOSEL)) return 0;
      int row = s.caret;
      switch (wParam) {
        case VK_UP: row = std::max(0, row - 1); break;
        case VK_DOWN: row = std::min(Count(s) - 1, row + 1); break;
        case VK_HOME: row = 0; break;
        case VK_END: row = Count(s) - 1; break;
        default: return 0;
      }
      // LBS_MULTIPLESEL moves only the caret. Other styles select as a click would, and in
      // extended boxes Shift extends the range from the anchor.
      if (StyleOf(hwnd) & LBS_MULTIPLESEL) {
        s.caret = row;
        EnsureVisible(hwnd, s, row);
        Redraw(hwnd);
      } else {
        Click(hwnd, s, row, (GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0));
      }
      return 0;
    }
    case WM_SIZE:
      // A resize can change how many rows are visible, so top is clamped again.
      ClampTop(hwnd, s);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s.focused = msg == WM_SETFOCUS;
      Redraw(hwnd);
      if (StyleOf(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, s.focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      // Asks dialogs to pass on arrow keys and characters so that WM_KEYDOWN reaches the box.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      // Returning 1 reports the background as erased; Paint fills it itself.
      return 1;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// Passes each message to ControlProc along with Handle, which does the list box's own work on its
// ListState.
LRESULT ListBoxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ListState>(hwnd, msg, wParam, lParam, Handle);
}
