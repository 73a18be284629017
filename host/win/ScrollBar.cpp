// The scroll bar class and the functions that set and read it.

#include <algorithm>

#include "host/win/ControlSupport.h"
#include "host/win/Controls.h"
#include "host/win/Rect.h"
#include "host/win/WindowState.h"
#include "host/win/WindowTable.h"

namespace {

// Range min..max, page size (0 means no proportional thumb) and position. SBM_GETSCROLLINFO
// reports trackPos, but nothing here changes it.
struct ScrollState : ControlBase {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
};

bool Vertical(HWND hwnd) {
  return (GetWindowLongPtrA(hwnd, GWL_STYLE) & SBS_VERT) != 0;
}

// The highest position a page allows is max - (page - 1), never below min: range 0..100 gives 91
// with page 10 and 100 with page 0.
int MaxPos(const ScrollState& s) {
  return std::max(s.min, s.max - std::max(static_cast<int>(s.page) - 1, 0));
}

void Clamp(ScrollState& s) {
  s.pos = std::clamp(s.pos, s.min, MaxPos(s));
}

struct Layout {
  RECT back, forward, trough, thumb;
};

// Splits the client area along the bar's axis into two arrow buttons and the trough between them.
// Each arrow is as long as the bar is thick but at most half the bar's length. The thumb is then
// placed inside the trough.
Layout LayoutOf(HWND hwnd, const ScrollState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const bool v = Vertical(hwnd);
  const int length = v ? rc.bottom : rc.right;
  const int arrow = std::min(v ? rc.right : rc.bottom, length / 2);
  Layout l{};
  l.back = v ? RECT{0, 0, rc.right, arrow} : RECT{0, 0, arrow, rc.bottom};
  l.forward = v ? RECT{0, rc.bottom - arrow, rc.right, rc.bottom} : RECT{rc.right - arrow, 0, rc.right, rc.bottom};
  l.trough = v ? RECT{0, arrow, rc.right, rc.bottom - arrow} : RECT{arrow, 0, rc.right - arrow, rc.bottom};
  const int span = std::max(0, length - 2 * arrow);
  const int range = s.max - s.min + 1;
  // With a page, the thumb is span*page/range pixels and at least 8; without one it is as long as
  // an arrow. Horizontal 200x16, range 0..100, page 10: arrow 16, span 168, thumb 16.
  const int thumb = s.page ? std::max(8, static_cast<int>(span * static_cast<long long>(s.page) / std::max(1, range)))
                           : std::min(span, arrow);
  const int travel = std::max(1, MaxPos(s) - s.min);
  // The thumb moves over span - thumb pixels as pos goes from min to MaxPos. In that example pos
  // 91 puts it at 16 + 152 = 168, against the right arrow at 184. travel is at least 1, so a
  // one-position range does not divide by zero.
  const int at = arrow + static_cast<int>((span - thumb) * static_cast<long long>(s.pos - s.min) / travel);
  l.thumb = v ? RECT{0, at, rc.right, at + thumb} : RECT{at, 0, at + thumb, rc.bottom};
  return l;
}

void Paint(HWND hwnd, ScrollState& s) {
  ControlPaint p(hwnd, s, WM_CTLCOLORSCROLLBAR);
  const Layout l = LayoutOf(hwnd, s);
  const bool v = Vertical(hwnd);
  const UINT off = IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE;
  FillRect(p.dc(), &l.trough, GetSysColorBrush(COLOR_SCROLLBAR));
  RECT back = l.back, forward = l.forward, thumb = l.thumb;
  DrawFrameControl(p.dc(), &back, DFC_SCROLL, (v ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | off);
  DrawFrameControl(p.dc(), &forward, DFC_SCROLL, (v ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | off);
  // The thumb is drawn only when the control is enabled and the range has more than one position.
  if (IsWindowEnabled(hwnd) && s.max > s.min) DrawFrameControl(p.dc(), &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
}

// Sends the parent the scroll code and then SB_ENDSCROLL, as WM_VSCROLL or WM_HSCROLL depending on
// orientation, with this control in lParam. The control never moves its own position; the parent
// must set it.
void Scroll(HWND hwnd, int code) {
  HWND parent = GetParent(hwnd);
  const UINT msg = Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageA(parent, msg, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(hwnd));
  SendMessageA(parent, msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT Handle(HWND hwnd, ScrollState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (HandleControlBasics(hwnd, s, msg, wParam, lParam, &result)) return result;
  switch (msg) {
    case SBM_SETPOS: {
      const int old = s.pos;
      s.pos = static_cast<int>(wParam);
      Clamp(s);
      // lParam is the redraw flag. The position returned is the one from before the call.
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS:
      return s.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int old = s.pos;
      s.min = static_cast<int>(wParam);
      s.max = static_cast<int>(lParam);
      Clamp(s);
      if (msg == SBM_SETRANGEREDRAW) InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = s.min;
      if (lParam) *reinterpret_cast<int*>(lParam) = s.max;
      return 0;
    case SBM_SETSCROLLINFO: {
      const auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!si) return s.pos;
      if (si->fMask & SIF_RANGE) s.min = si->nMin, s.max = si->nMax;
      // The page is limited to the number of positions: range 0..100 with page 500 stores 101. The
      // range is applied first, so a call that sets both checks the page against the new range.
      if (si->fMask & SIF_PAGE) s.page = std::min<UINT>(si->nPage, static_cast<UINT>(std::max(0, s.max - s.min + 1)));
      if (si->fMask & SIF_POS) s.pos = si->nPos;
      Clamp(s);
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return s.pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) si->nMin = s.min, si->nMax = s.max;
      if (si->fMask & SIF_PAGE) si->nPage = s.page;
      if (si->fMask & SIF_POS) si->nPos = s.pos;
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s.trackPos;
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(hwnd)) return 0;
      const Layout l = LayoutOf(hwnd, s);
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const bool v = Vertical(hwnd);
      if (PtInRect(&l.back, p)) {
        Scroll(hwnd, SB_LINEUP);
      } else if (PtInRect(&l.forward, p)) {
        Scroll(hwnd, SB_LINEDOWN);
      } else if (PtInRect(&l.trough, p) && !PtInRect(&l.thumb, p)) {
        // A trough click pages toward the side of the thumb it landed on. A click on the thumb
        // sends nothing, so there is no dragging.
        Scroll(hwnd, (v ? p.y < l.thumb.top : p.x < l.thumb.left) ? SB_PAGEUP : SB_PAGEDOWN);
      }
      return 0;
    }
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

LRESULT ScrollBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ScrollState>(hwnd, msg, wParam, lParam, Handle);
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  // Only SB_CTL, a scroll bar control, is served; requests for a window's own scroll bars get 0 or
  // FALSE here and below.
  if (bar != SB_CTL || !info) return 0;
  return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (bar != SB_CTL || !info) return FALSE;
  return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (bar != SB_CTL) return 0;
  return static_cast<int>(SendMessageA(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
}

int GetScrollPos(HWND hwnd, int bar) {
  return bar == SB_CTL ? static_cast<int>(SendMessageA(hwnd, SBM_GETPOS, 0, 0)) : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (bar != SB_CTL) return FALSE;
  SendMessageA(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(minPos), maxPos);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar != SB_CTL) return FALSE;
  // Disabling both arrows disables the whole window; any other value enables it.
  EnableWindow(hwnd, arrows != ESB_DISABLE_BOTH);
  return TRUE;
}
