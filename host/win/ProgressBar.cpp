// The progress bar.

#include <algorithm>

#include "host/win/CommCtrl.h"
#include "host/win/ControlSupport.h"
#include "host/win/Rect.h"
#include "host/win/WindowTable.h"

namespace {

// State of one progress bar: the range low..high, the position, the amount PBM_STEPIT adds, and
// the bar colour, where CLR_DEFAULT means the system highlight colour.
struct ProgressState : ControlBase {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
};

// Clamps into [low, max(low, high)], so an inverted range pins the position to low. Repaints only
// when the stored position changes.
void SetPos(HWND hwnd, ProgressState& s, int pos) {
  pos = std::clamp(pos, s.low, std::max(s.low, s.high));
  if (pos != s.pos) InvalidateRect(hwnd, nullptr, TRUE);
  s.pos = pos;
}

// Returns the old range packed as two 16-bit words, then re-clamps the position into the new
// range. It always repaints, because the filled share changes even when the position does not.
LRESULT SetRange(HWND hwnd, ProgressState& s, int low, int high) {
  const LRESULT old = MAKELRESULT(s.low, s.high);
  s.low = low;
  s.high = high;
  SetPos(hwnd, s, s.pos);
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

void Paint(HWND hwnd, ProgressState& s) {
  ControlPaint p(hwnd, s, WM_CTLCOLORSTATIC);
  RECT rc = p.client();
  p.FillBackground(rc);
  DrawEdge(p.dc(), &rc, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  InflateRect(&rc, -1, -1);
  // With an empty or inverted range, or no width inside the edge, only the frame is drawn. This
  // return comes before any brush is created.
  if (s.high <= s.low || rc.right <= rc.left) return;
  const int width = rc.right - rc.left;
  // Computed in 64 bits so width times offset cannot overflow: width 200, range 0..1000 and pos
  // 250 give 50 pixels.
  const int filled = static_cast<int>(static_cast<long long>(width) * (s.pos - s.low) / (s.high - s.low));
  HBRUSH brush = s.bar == CLR_DEFAULT ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(s.bar);
  if (GetWindowLongPtrA(hwnd, GWL_STYLE) & PBS_SMOOTH) {
    RECT fill{rc.left, rc.top, rc.left + filled, rc.bottom};
    FillRect(p.dc(), &fill, brush);
  } else {
    // Blocks two thirds as wide as the bar is high, with a gap between them.
    const int block = std::max(2, (rc.bottom - rc.top) * 2 / 3);
    // Every block that starts before the filled end is drawn whole and is cut only at the bar's
    // right edge. Inside 15 pixels high, blocks are 10 wide and start every 12 pixels.
    for (int x = rc.left; x < rc.left + filled; x += block + 2) {
      RECT b{x, rc.top, std::min<int>(x + block, rc.right), rc.bottom};
      FillRect(p.dc(), &b, brush);
    }
  }
  if (s.bar != CLR_DEFAULT) DeleteObject(brush);
}

LRESULT Handle(HWND hwnd, ProgressState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (HandleControlBasics(hwnd, s, msg, wParam, lParam, &result)) return result;
  switch (msg) {
    case PBM_SETRANGE:
      return SetRange(hwnd, s, LOWORD(static_cast<std::uintptr_t>(lParam)),
                      HIWORD(static_cast<std::uintptr_t>(lParam)));
    case PBM_SETRANGE32:
      return SetRange(hwnd, s, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{s.low, s.high};
      return wParam ? s.low : s.high;
    case PBM_SETPOS: {
      const int old = s.pos;
      SetPos(hwnd, s, static_cast<int>(wParam));
      return old;
    }
    case PBM_DELTAPOS: {
      const int old = s.pos;
      SetPos(hwnd, s, s.pos + static_cast<int>(wParam));
      return old;
    }
    case PBM_SETSTEP: {
      const int old = s.step;
      s.step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      const int old = s.pos;
      int next = s.pos + s.step;
      // Overshooting high wraps toward low by the overshoot: range 0..100, step 10 and position 95
      // give 105, then 5.
      if (next > s.high) next = s.low + (next - s.high);
      SetPos(hwnd, s, next);
      return old;
    }
    case PBM_GETPOS:
      return s.pos;
    case PBM_SETBARCOLOR: {
      const COLORREF old = s.bar;
      s.bar = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old);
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

LRESULT ProgressBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ProgressState>(hwnd, msg, wParam, lParam, Handle);
}
