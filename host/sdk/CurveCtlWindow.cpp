// The curve control's window: the shown curves drawn over their X range and the view's Y span, with their points.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "host/sdk/ICurveCtl.h"

#include <iterator>
#include "host/sdk/Interface.h"
#include "host/win/Gdi.h"
#include "host/win/Paint.h"
#include "host/win/WindowState.h"

namespace {

constexpr const char* kCurveWindowClass = "HostCurveControl";
constexpr int kOwnWidth = 420;
constexpr int kOwnHeight = 280;

// Colours of curves 0, 1, 2 ... (repeating).
constexpr COLORREF kCurveColors[] = {RGB(200, 30, 30), RGB(30, 150, 30), RGB(30, 60, 200), RGB(180, 120, 0)};

ICurveCtl* ControlOf(HWND hwnd) { return reinterpret_cast<ICurveCtl*>(GetWindowLongPtrA(hwnd, 0)); }

void RegisterCurveWindow() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = CurveWindowProc;
    wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
    wc.lpszClassName = kCurveWindowClass;
    RegisterClassA(&wc);
  });
}

}  // namespace

// The view's pixel mapping of a window of width w and height h.
struct CurveView {
  float zoomH, zoomV;
  int scrollH, scrollV;
  float xMin, xMax, yMid, ySpan;

  int X(float x) const { return -scrollH + static_cast<int>(std::lround((x - xMin) / (xMax - xMin) * zoomH)); }
  int Y(float y) const {
    return kCurveToolbarHeight - scrollV - static_cast<int>(std::lround((y - yMid) / ySpan * zoomV));
  }
};

namespace {

// The toolbar strip: a row of raised buttons over the window's width (the stand-in's buttons do nothing).
void PaintToolbar(HDC dc, const RECT& client) {
  RECT bar{0, 0, client.right, kCurveToolbarHeight};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
  for (int x = 2; x + 22 <= client.right && x < 2 + 11 * 24; x += 24) {
    RECT button{x, 3, x + 22, 25};
    DrawEdge(dc, &button, EDGE_RAISED, BF_RECT);
  }
  RECT line{0, kCurveToolbarHeight - 1, client.right, kCurveToolbarHeight};
  FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
}

}  // namespace

LRESULT CurveWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ICurveCtl* ctl = ControlOf(hwnd);
  if (msg == WM_ERASEBKGND) return 1;
  if (msg != WM_PAINT || !ctl) return DefWindowProcA(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  PaintToolbar(dc, rc);
  IntersectClipRect(dc, 0, kCurveToolbarHeight, rc.right, rc.bottom);
  const int graphHeight = std::max(1, static_cast<int>(rc.bottom) - kCurveToolbarHeight);
  CurveView v{};
  float h = 0.0f, vz = 0.0f;
  ctl->GetZoomValues(&h, &vz);
  ctl->GetScrollValues(&v.scrollH, &v.scrollV);
  v.zoomH = h;
  v.zoomV = vz;
  if (!(v.zoomH > 0.0f) || !(v.zoomV > 0.0f)) {
    v.zoomH = static_cast<float>(std::max(1, static_cast<int>(rc.right) - 32));
    v.zoomV = static_cast<float>(std::max(1, graphHeight - 32));
    v.scrollH = -16;
    v.scrollV = -graphHeight / 2;
  }
  v.xMin = ctl->GetXMin();
  v.xMax = ctl->GetXMax();
  v.yMid = (ctl->GetViewYMin() + ctl->GetViewYMax()) * 0.5f;
  v.ySpan = std::max(1e-6f, ctl->GetViewYMax() - ctl->GetViewYMin());
  // The frame of the view: the X range across, the view's Y span up and down.
  HPEN grid = CreatePen(PS_DOT, 1, RGB(160, 160, 160));
  HGDIOBJ oldPen = SelectObject(dc, grid);
  const int left = v.X(v.xMin), right = v.X(v.xMax);
  const int top = v.Y(ctl->GetViewYMax()), bottom = v.Y(ctl->GetViewYMin());
  MoveToEx(dc, left, top, nullptr);
  LineTo(dc, right, top);
  LineTo(dc, right, bottom);
  LineTo(dc, left, bottom);
  LineTo(dc, left, top);
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  const BitArray& shown = ctl->GetDisplayMode();
  for (int i = 0; i < ctl->GetNumCurves(); ++i) {
    if (i < shown.GetSize() && !shown[i]) continue;
    ICurve* curve = ctl->GetControlCurve(i);
    const COLORREF color = kCurveColors[static_cast<std::size_t>(i) % std::size(kCurveColors)];
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    oldPen = SelectObject(dc, pen);
    const int steps = std::max(2, right - left);
    for (int s = 0; s <= steps; ++s) {
      const float x = v.xMin + (v.xMax - v.xMin) * static_cast<float>(s) / static_cast<float>(steps);
      const int px = v.X(x), py = v.Y(curve->GetValue(0, x));
      if (s == 0) {
        MoveToEx(dc, px, py, nullptr);
      } else {
        LineTo(dc, px, py);
      }
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    HBRUSH mark = CreateSolidBrush(RGB(0, 0, 0));
    for (int k = 0; k < curve->GetNumPts(); ++k) {
      const CurvePoint p = curve->GetPoint(0, k);
      RECT box{v.X(p.p.x) - 2, v.Y(p.p.y) - 2, v.X(p.p.x) + 3, v.Y(p.p.y) + 3};
      FillRect(dc, &box, mark);
    }
    DeleteObject(mark);
  }
  EndPaint(hwnd, &ps);
  return 0;
}

void ICurveCtl::SetActive(BOOL on) {
  active_ = on ? TRUE : FALSE;
  if (active_) {
    OpenWindow();
  } else {
    CloseWindow();
  }
}

void ICurveCtl::OpenWindow() {
  if (window_ && IsWindow(window_)) return;
  RegisterCurveWindow();
  if (customParent_ && IsWindow(customParent_)) {
    RECT rc;
    GetClientRect(customParent_, &rc);
    window_ = CreateWindowExA(0, kCurveWindowClass, title_.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, rc.right,
                              rc.bottom, customParent_, nullptr, nullptr, nullptr);
  } else {
    Interface* ip = GetCOREInterface();
    window_ = CreateWindowExA(0, kCurveWindowClass, title_.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                              40, 40, kOwnWidth, kOwnHeight, ip ? ip->GetMAXHWnd() : nullptr, nullptr, nullptr,
                              nullptr);
  }
  if (window_) SetWindowLongPtrA(window_, 0, reinterpret_cast<LONG_PTR>(this));
}

void ICurveCtl::CloseWindow() {
  HWND w = window_;
  window_ = nullptr;
  if (w && IsWindow(w)) {
    SetWindowLongPtrA(w, 0, 0);
    DestroyWindow(w);
  }
}

void ICurveCtl::Redraw() {
  if (window_ && IsWindow(window_)) InvalidateRect(window_, nullptr, FALSE);
}

void ICurveCtl::SetTitle(const char* title) {
  title_ = title ? title : "";
  if (window_ && IsWindow(window_)) SetWindowTextA(window_, title_.c_str());
}

void ICurveCtl::SetCustomParentWnd(HWND parent) {
  if (customParent_ == parent) return;
  customParent_ = parent;
  if (window_) {
    // The open window moves into its new place.
    CloseWindow();
    OpenWindow();
  }
}

void ICurveCtl::SetZoomValues(float h, float v) {
  if (!std::isfinite(h) || !std::isfinite(v)) return;
  zoomH_ = h;
  zoomV_ = v;
  viewSet_ = true;
  Redraw();
}

void ICurveCtl::GetZoomValues(float* h, float* v) const {
  if (h) *h = viewSet_ ? zoomH_ : 0.0f;
  if (v) *v = viewSet_ ? zoomV_ : 0.0f;
}

void ICurveCtl::SetScrollValues(int h, int v) {
  scrollH_ = h;
  scrollV_ = v;
  Redraw();
}

void ICurveCtl::GetScrollValues(int* h, int* v) const {
  if (h) *h = scrollH_;
  if (v) *v = scrollV_;
}
