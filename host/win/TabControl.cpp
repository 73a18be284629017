// The tab control.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/win/CommCtrl.h"
#include "host/win/ControlSupport.h"
#include "host/win/Input.h"
#include "host/win/Rect.h"
#include "host/win/WindowState.h"
#include "host/win/WindowTable.h"

namespace {

// Tab sizes in pixels: kTabPadding on each side of the text, no tab narrower than kMinTabWidth,
// and the first tab kFirstTabX from the left.
constexpr int kTabPadding = 6;
constexpr int kMinTabWidth = 24;
constexpr int kFirstTabX = 2;

struct TabItem {
  std::string text;
  int image = -1;
  LPARAM param = 0;
};

// cursel is the selected tab's index, or -1 for none. Every item change below either keeps it on
// the same tab or clears it.
struct TabState : ControlBase {
  std::vector<TabItem> items;
  int cursel = -1;
};

int Count(const TabState& s) {
  return static_cast<int>(s.items.size());
}

// The tab row is one line of the control's font plus 8 pixels; the page body begins just under it.
int TabHeight(const TabState& s) {
  return FontLineHeight(s.font) + 8;
}

// The rectangle of tab i in the control's client coordinates.
RECT ItemRect(const TabState& s, int i) {
  // A tab's left edge is the sum of the widths before it, so every call walks all earlier tabs.
  // With text widths 30 and 10, tab 0 spans 2..44 and tab 1 is max(24, 22) = 24 wide, spanning
  // 44..68.
  int x = kFirstTabX;
  for (int k = 0; k < i; ++k) {
    x += std::max(kMinTabWidth, TextWidth(s.font, s.items[static_cast<std::size_t>(k)].text) + 2 * kTabPadding);
  }
  const int w = std::max(kMinTabWidth, TextWidth(s.font, s.items[static_cast<std::size_t>(i)].text) + 2 * kTabPadding);
  return RECT{x, 2, x + w, TabHeight(s)};
}

void CopyOut(const TabItem& item, TCITEMA* out) {
  if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0) {
    // Copies at most cchTextMax - 1 characters and always terminates the text.
    const std::size_t n = std::min(item.text.size(), static_cast<std::size_t>(out->cchTextMax - 1));
    std::memcpy(out->pszText, item.text.data(), n);
    out->pszText[n] = '\0';
  }
  if (out->mask & TCIF_IMAGE) out->iImage = item.image;
  if (out->mask & TCIF_PARAM) out->lParam = item.param;
}

void CopyIn(const TCITEMA& in, TabItem* item) {
  if ((in.mask & TCIF_TEXT) && in.pszText) item->text = in.pszText;
  if (in.mask & TCIF_IMAGE) item->image = in.iImage;
  if (in.mask & TCIF_PARAM) item->param = in.lParam;
}

void Paint(HWND hwnd, TabState& s) {
  ControlPaint p(hwnd, s, WM_CTLCOLORDLG);
  const RECT& rc = p.client();
  p.FillBackground(rc);
  // The body overlaps the tab row by one pixel, so the selected tab, drawn one pixel taller,
  // covers the body's top edge.
  RECT body{rc.left, TabHeight(s) - 1, rc.right, rc.bottom};
  DrawEdge(p.dc(), &body, EDGE_RAISED, BF_RECT);
  for (int i = 0; i < Count(s); ++i) {
    // Unselected tabs are drawn first, 2 pixels lower. The selected one comes afterwards, so its
    // wider rectangle covers its neighbours.
    if (i == s.cursel) continue;
    RECT tab = ItemRect(s, i);
    tab.top += 2;
    DrawEdge(p.dc(), &tab, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    DrawTextA(p.dc(), s.items[static_cast<std::size_t>(i)].text.c_str(), -1, &tab,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (s.cursel >= 0) {
    // The selected tab stands taller and merges with the body.
    RECT tab = ItemRect(s, s.cursel);
    InflateRect(&tab, 2, 0);
    tab.top -= 2;
    tab.bottom += 1;
    FillRect(p.dc(), &tab, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(p.dc(), &tab, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    tab.bottom -= 1;
    DrawTextA(p.dc(), s.items[static_cast<std::size_t>(s.cursel)].text.c_str(), -1, &tab,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (s.focused) {
      RECT focus = tab;
      InflateRect(&focus, -3, -3);
      DrawFocusRect(p.dc(), &focus);
    }
  }
}

LRESULT Handle(HWND hwnd, TabState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (HandleControlBasics(hwnd, s, msg, wParam, lParam, &result)) return result;
  const int index = static_cast<int>(wParam);
  const bool valid = index >= 0 && index < Count(s);
  switch (msg) {
    case TCM_GETITEMCOUNT:
      return Count(s);
    case TCM_INSERTITEMA: {
      const auto* in = reinterpret_cast<const TCITEMA*>(lParam);
      if (!in || index < 0) return -1;
      // An index past the end appends: inserting at 9 into 3 tabs places the new tab at 3 and
      // returns 3.
      const int at = std::min(index, Count(s));
      TabItem item;
      CopyIn(*in, &item);
      s.items.insert(s.items.begin() + at, item);
      // Inserting at or before the selection shifts it right. The first tab added to an empty
      // control becomes selected; a control with other tabs and no selection stays unselected.
      if (s.cursel >= at) ++s.cursel;
      if (s.cursel < 0 && Count(s) == 1) s.cursel = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case TCM_SETITEMA:
      if (!valid || !lParam) return FALSE;
      CopyIn(*reinterpret_cast<const TCITEMA*>(lParam), &s.items[static_cast<std::size_t>(index)]);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMA:
      if (!valid || !lParam) return FALSE;
      CopyOut(s.items[static_cast<std::size_t>(index)], reinterpret_cast<TCITEMA*>(lParam));
      return TRUE;
    case TCM_DELETEITEM:
      if (!valid) return FALSE;
      s.items.erase(s.items.begin() + index);
      // Deleting the selected tab leaves none selected; deleting a tab before it moves the index
      // down by one.
      if (s.cursel == index) {
        s.cursel = -1;
      } else if (s.cursel > index) {
        --s.cursel;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      s.items.clear();
      s.cursel = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
      return s.cursel;
    case TCM_SETCURSEL: {
      // Sends no notifications. Returns the previous selection, or -1 and no change for an
      // out-of-range index.
      if (!valid) return -1;
      const int old = s.cursel;
      s.cursel = index;
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_GETITEMRECT:
      if (!valid || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(s, index);
      return TRUE;
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      const int top = TabHeight(s) + 1, side = 3;
      // Nonzero wParam grows a display rectangle into a control rectangle; zero shrinks a control
      // rectangle to its display area. The change is the tab row plus 1 at the top and 3 on the
      // other sides.
      if (wParam) {
        r->left -= side, r->right += side, r->top -= top, r->bottom += side;
      } else {
        r->left += side, r->right -= side, r->top += top, r->bottom -= side;
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(hwnd)) return 0;
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (int i = 0; i < Count(s); ++i) {
        RECT r = ItemRect(s, i);
        if (!PtInRect(&r, p)) continue;
        SetFocus(hwnd);
        // A nonzero reply to TCN_SELCHANGING cancels the change. Clicking the already selected tab
        // only takes focus.
        if (i != s.cursel && !NotifyParentHeader(hwnd, TCN_SELCHANGING)) {
          s.cursel = i;
          InvalidateRect(hwnd, nullptr, TRUE);
          NotifyParentHeader(hwnd, TCN_SELCHANGE);
        }
        break;
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Focus changes trigger a repaint, because the focus rectangle is drawn on the selected tab.
      s.focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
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

LRESULT TabControlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<TabState>(hwnd, msg, wParam, lParam, Handle);
}

// Accepts any request whose dwSize matches. The classes themselves come from the system class
// table and are never registered here.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

void InitCommonControls() {}
