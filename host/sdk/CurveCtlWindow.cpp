// The curve control's window: a toolbar of editing tools over a graph of the shown curves, drawn over their X range
// and the view's Y span with their points. The mouse picks and drags points, adds and deletes them, resets a curve,
// and pans and zooms the view.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "host/sdk/ICurveCtl.h"

#include <iterator>
#include "host/sdk/Hold.h"
#include "host/sdk/Interface.h"
#include "host/win/Gdi.h"
#include "host/win/Input.h"
#include "host/win/Paint.h"
#include "host/win/Rect.h"
#include "host/win/WindowState.h"
namespace {

// Registered once by RegisterCurveWindow as a global class with one LONG_PTR of window memory,
// where OpenWindow stores the owning ICurveCtl.
constexpr const char* kCurveWindowClass = "HostCurveControl";
// Size of the popup used when the control has no custom parent.
constexpr int kOwnWidth = 420;
constexpr int kOwnHeight = 280;

// Colours of curves 0, 1, 2 ... (repeating).
constexpr COLORREF kCurveColors[] = {RGB(200, 30, 30), RGB(30, 150, 30), RGB(30, 60, 200), RGB(180, 120, 0)};

// The pointer that OpenWindow stores; null before it does and after CloseWindow clears it.
ICurveCtl* ControlOf(HWND hwnd) { return reinterpret_cast<ICurveCtl*>(GetWindowLongPtrA(hwnd, 0)); }

void RegisterCurveWindow() {
  static std::once_flag once;
  // call_once keeps repeated or concurrent openings from registering the class twice.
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
  // zoomH is the pixel width of the whole X range and zoomV the pixel height of ySpan; the scrolls
  // shift the picture left and up.
  float zoomH, zoomV;
  int scrollH, scrollV;
  float xMin, xMax, yMid, ySpan;

  // xMin lands at -scrollH and xMax at zoomH - scrollH. With xMin 0, xMax 1, zoomH 388 and scrollH
  // -16, x = 0 is pixel 16 and x = 1 is pixel 404.
  int X(float x) const { return -scrollH + static_cast<int>(std::lround((x - xMin) / (xMax - xMin) * zoomH)); }
  // yMid lands at pixel kCurveToolbarHeight - scrollV, so the default scrollV of minus half the
  // graph height puts it at the graph's middle. Larger values go up, since screen y grows
  // downward.
  int Y(float y) const {
    return kCurveToolbarHeight - scrollV - static_cast<int>(std::lround((y - yMid) / ySpan * zoomV));
  }
  // The curve coordinates under a pixel.
  float XAt(int px) const { return xMin + static_cast<float>(px + scrollH) / zoomH * (xMax - xMin); }
  // Inverse of Y without rounding; XAt inverts X the same way.
  float YAt(int py) const {
    return yMid + static_cast<float>(kCurveToolbarHeight - scrollV - py) / zoomV * ySpan;
  }
};

namespace {

constexpr int kButtonSize = 22;
constexpr int kButtonStep = 24;
constexpr int kButtonTop = 3;
constexpr int kGridStep = 32;
constexpr int kPickRadius = 4;
enum DragKind { kNoDrag, kDragPoint, kDragPan, kDragZoom, kDragRegion };

// The graph's height below the toolbar, at least 1 pixel even when the window is no taller than
// the toolbar.
int GraphHeight(const RECT& rc) { return std::max(1, static_cast<int>(rc.bottom) - kCurveToolbarHeight); }

// The view the control asks for, or, until it has asked for one, the view that fits the graph.
void DefaultView(const RECT& rc, float* zoomH, float* zoomV, int* scrollH, int* scrollV) {
  // Leaves 16 pixels of margin on each side. A 420-pixel-wide window gets zoomH 388 and scrollH
  // -16, so the X range spans pixels 16 to 404; yMid sits at the graph's middle, with ySpan
  // covering its height less 32.
  const int graphHeight = GraphHeight(rc);
  *zoomH = static_cast<float>(std::max(1, static_cast<int>(rc.right) - 32));
  *zoomV = static_cast<float>(std::max(1, graphHeight - 32));
  *scrollH = -16;
  *scrollV = -graphHeight / 2;
}

CurveView ViewOf(ICurveCtl* ctl, HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  CurveView v{};
  ctl->GetZoomValues(&v.zoomH, &v.zoomV);
  ctl->GetScrollValues(&v.scrollH, &v.scrollV);
  // GetZoomValues gives 0 until a zoom has been set, and then the default replaces the scrolls
  // too; the negated test also catches NaN.
  if (!(v.zoomH > 0.0f) || !(v.zoomV > 0.0f)) DefaultView(rc, &v.zoomH, &v.zoomV, &v.scrollH, &v.scrollV);
  v.xMin = ctl->GetXMin();
  v.xMax = ctl->GetXMax();
  v.yMid = (ctl->GetViewYMin() + ctl->GetViewYMax()) * 0.5f;
  // A flat view range (min == max) would otherwise divide by zero in Y.
  v.ySpan = std::max(1e-6f, ctl->GetViewYMax() - ctl->GetViewYMin());
  return v;
}

RECT ButtonRect(int i) {
  // Buttons are 22 pixels wide and 24 apart from x = 2: button 0 spans 2..24, button 1 spans
  // 26..48.
  const int x = 2 + i * kButtonStep;
  return RECT{x, kButtonTop, x + kButtonSize, kButtonTop + kButtonSize};
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SetPixel(dc, x1, y1, GetTextColor(dc));  // the end pixel too, as the symbols are drawn point to point
}

// A tool's symbol in an 11 x 11 square at (x, y), in the text colour.
void DrawSymbol(HDC dc, int tool, int x, int y) {
  // rect fills by stacking horizontal lines; dotted sets every second pixel along the four sides.
  auto rect = [&](int x0, int y0, int x1, int y1) {
    for (int yy = y0; yy <= y1; ++yy) Line(dc, x0, yy, x1, yy);
  };
  auto dotted = [&](int x0, int y0, int x1, int y1) {
    for (int k = x0; k <= x1; k += 2) SetPixel(dc, k, y0, GetTextColor(dc)), SetPixel(dc, k, y1, GetTextColor(dc));
    for (int k = y0; k <= y1; k += 2) SetPixel(dc, x0, k, GetTextColor(dc)), SetPixel(dc, x1, k, GetTextColor(dc));
  };
  switch (tool) {
    case ICurveCtl::kToolSelect:  // an arrow
      Line(dc, x + 2, y, x + 2, y + 9);
      Line(dc, x + 2, y, x + 8, y + 6);
      Line(dc, x + 8, y + 6, x + 5, y + 6);
      Line(dc, x + 5, y + 6, x + 7, y + 10);
      Line(dc, x + 2, y + 9, x + 4, y + 7);
      break;
    case ICurveCtl::kToolMove:  // a cross with arrow heads
      Line(dc, x, y + 5, x + 10, y + 5);
      Line(dc, x + 5, y, x + 5, y + 10);
      Line(dc, x + 3, y + 2, x + 5, y);
      Line(dc, x + 7, y + 2, x + 5, y);
      Line(dc, x + 3, y + 8, x + 5, y + 10);
      Line(dc, x + 7, y + 8, x + 5, y + 10);
      break;
    case ICurveCtl::kToolMoveX:  // across
      Line(dc, x, y + 5, x + 10, y + 5);
      Line(dc, x, y + 5, x + 3, y + 2);
      Line(dc, x, y + 5, x + 3, y + 8);
      Line(dc, x + 10, y + 5, x + 7, y + 2);
      Line(dc, x + 10, y + 5, x + 7, y + 8);
      break;
    case ICurveCtl::kToolMoveY:  // up and down
      Line(dc, x + 5, y, x + 5, y + 10);
      Line(dc, x + 5, y, x + 2, y + 3);
      Line(dc, x + 5, y, x + 8, y + 3);
      Line(dc, x + 5, y + 10, x + 2, y + 7);
      Line(dc, x + 5, y + 10, x + 8, y + 7);
      break;
    case ICurveCtl::kToolAddPoint:  // a point with a plus
      rect(x, y + 6, x + 3, y + 9);
      Line(dc, x + 5, y + 3, x + 10, y + 3);
      Line(dc, x + 8, y + 1, x + 8, y + 5);
      break;
    case ICurveCtl::kToolDelete:  // a cross
      Line(dc, x + 1, y + 1, x + 9, y + 9);
      Line(dc, x + 9, y + 1, x + 1, y + 9);
      break;
    case ICurveCtl::kToolReset:  // a curve beside the straight line it goes back to
      Line(dc, x, y + 10, x + 10, y);
      Line(dc, x, y + 8, x + 3, y + 3);
      Line(dc, x + 3, y + 3, x + 6, y + 2);
      break;
    case ICurveCtl::kToolPan:  // a hand
      rect(x + 2, y + 5, x + 8, y + 10);
      for (int f = 0; f < 4; ++f) Line(dc, x + 2 + 2 * f, y + 1, x + 2 + 2 * f, y + 5);
      break;
    case ICurveCtl::kToolZoomExtents:  // a frame round what it shows
      Line(dc, x, y, x + 10, y);
      Line(dc, x, y + 10, x + 10, y + 10);
      Line(dc, x, y, x, y + 10);
      Line(dc, x + 10, y, x + 10, y + 10);
      rect(x + 3, y + 3, x + 7, y + 7);
      break;
    case ICurveCtl::kToolZoom:  // a lens
      Line(dc, x + 2, y, x + 5, y);
      Line(dc, x + 2, y + 7, x + 5, y + 7);
      Line(dc, x, y + 2, x, y + 5);
      Line(dc, x + 7, y + 2, x + 7, y + 5);
      SetPixel(dc, x + 1, y + 1, GetTextColor(dc));
      SetPixel(dc, x + 6, y + 1, GetTextColor(dc));
      SetPixel(dc, x + 1, y + 6, GetTextColor(dc));
      Line(dc, x + 6, y + 6, x + 10, y + 10);
      break;
    default:  // a region: a dotted frame
      dotted(x, y, x + 10, y + 10);
      break;
  }
}

// The toolbar: the tool in use pressed in.
void PaintToolbar(HDC dc, const RECT& client, int tool) {
  RECT bar{0, 0, client.right, kCurveToolbarHeight};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
  const COLORREF glyph = GetSysColor(COLOR_BTNTEXT);
  HPEN pen = CreatePen(PS_SOLID, 1, glyph);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const COLORREF oldText = SetTextColor(dc, glyph);
  for (int i = 0; i < ICurveCtl::kNumEditTools; ++i) {
    RECT button = ButtonRect(i);
    // Buttons that do not fit in the client width are not drawn; the loop stops at the first one
    // that does not fit.
    if (button.right > client.right) break;
    const bool down = i == tool;
    DrawEdge(dc, &button, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // A pressed button's symbol shifts one pixel down and right.
    DrawSymbol(dc, i, button.left + 5 + (down ? 1 : 0), button.top + 5 + (down ? 1 : 0));
  }
  SetTextColor(dc, oldText);
  SelectObject(dc, oldPen);
  // The pen is deselected before it is deleted, since a GDI object still selected into a DC is not
  // freed.
  DeleteObject(pen);
  RECT line{0, kCurveToolbarHeight - 1, client.right, kCurveToolbarHeight};
  FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
}

// The graph's frame: a dotted grid, the lines of the view's top and bottom values with their marks, and where the X
// range starts and ends.
void PaintFrame(HDC dc, const RECT& rc, const CurveView& v, float yTop, float yBottom) {
  const int left = v.X(v.xMin), right = v.X(v.xMax);
  const int top = v.Y(yTop), bottom = v.Y(yBottom);
  HPEN grid = CreatePen(PS_DOT, 1, RGB(200, 200, 200));
  HGDIOBJ oldPen = SelectObject(dc, grid);
  // Grid lines every 32 pixels, from one step right of the X range's start to the window's edge.
  for (int x = left + kGridStep; x < rc.right; x += kGridStep) Line(dc, x, top, x, bottom);
  // The dotted middle line, at the view's mid value.
  Line(dc, left, (top + bottom) / 2, rc.right - 1, (top + bottom) / 2);
  HPEN value = CreatePen(PS_SOLID, 1, RGB(170, 170, 170));
  SelectObject(dc, value);
  // Solid lines at the top and bottom values and at the X range's end; the darker axis below marks
  // the range's start.
  Line(dc, left, top, rc.right - 1, top);
  Line(dc, left, bottom, rc.right - 1, bottom);
  Line(dc, right, top, right, bottom);
  HPEN axis = CreatePen(PS_SOLID, 1, RGB(110, 110, 110));
  SelectObject(dc, axis);
  Line(dc, left, top, left, bottom);
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  DeleteObject(value);
  DeleteObject(axis);
  // The marks of the two values, left of where the range starts.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldText = SetTextColor(dc, RGB(90, 90, 90));
  for (const auto& [y, py] : {std::pair{yTop, top}, std::pair{yBottom, bottom}}) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(y));
    // Labels are right-aligned to 3 pixels left of the range's start; the box shrinks to nothing
    // once the start is within 3 pixels of the left edge.
    RECT r{0, py - 8, std::max(0, left - 3), py + 8};
    DrawTextA(dc, text, -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldMode);
}

void Paint(HWND hwnd, ICurveCtl* ctl, int tool, int pickedCurve, int pickedPoint, int dragKind, RECT region) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  PaintToolbar(dc, rc, tool);
  // Clips to the graph area, so curves and points scrolled upward never draw over the toolbar.
  IntersectClipRect(dc, 0, kCurveToolbarHeight, rc.right, rc.bottom);
  const CurveView v = ViewOf(ctl, hwnd);
  // The top is the view's maximum, since screen y grows downward.
  PaintFrame(dc, rc, v, ctl->GetViewYMax(), ctl->GetViewYMin());
  const int left = v.X(v.xMin), right = v.X(v.xMax);
  const BitArray& shown = ctl->GetDisplayMode();
  for (int i = 0; i < ctl->GetNumCurves(); ++i) {
    // A curve is hidden only when its bit is present and clear; curves beyond the mask's size are
    // drawn.
    if (i < shown.GetSize() && !shown[i]) continue;
    ICurve* curve = ctl->GetControlCurve(i);
    const COLORREF color = kCurveColors[static_cast<std::size_t>(i) % std::size(kCurveColors)];
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // One sample per pixel across the range, with at least 2 segments. A range 388 pixels wide
    // gives 389 samples; a range narrower than 2 pixels still gets 3.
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
    HBRUSH picked = CreateSolidBrush(RGB(255, 255, 255));
    for (int k = 0; k < curve->GetNumPts(); ++k) {
      const CurvePoint p = curve->GetPoint(0, k);
      // A 5 x 5 box centred on the point (the right and bottom edges are exclusive).
      RECT box{v.X(p.p.x) - 2, v.Y(p.p.y) - 2, v.X(p.p.x) + 3, v.Y(p.p.y) + 3};
      FillRect(dc, &box, mark);
      if (i == pickedCurve && k == pickedPoint) {
        // The picked point: hollow, a size larger.
        InflateRect(&box, 1, 1);
        // Framed black at 7 x 7, then the inner 5 x 5 is refilled white, leaving a one-pixel black
        // ring.
        FrameRect(dc, &box, mark);
        InflateRect(&box, -1, -1);
        FillRect(dc, &box, picked);
      }
    }
    DeleteObject(mark);
    DeleteObject(picked);
  }
  // The drag's corners come in unordered; drawing the rectangle side by side works for any order.
  if (dragKind == kDragRegion) {
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Line(dc, region.left, region.top, region.right, region.top);
    Line(dc, region.right, region.top, region.right, region.bottom);
    Line(dc, region.right, region.bottom, region.left, region.bottom);
    Line(dc, region.left, region.bottom, region.left, region.top);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

// The editor's answers to the mouse, with access to the control's view and editing state.
struct CurveEditor {
  // The control whose fields (tool, pick, drag) hold all editing state across messages, as the
  // editor is rebuilt for each message.
  ICurveCtl& c;
  HWND hwnd;

  CurveView View() const { return ViewOf(&c, hwnd); }

  // The view as shown, kept by the control from now on (pan and zoom change it from there).
  void FixView() {
    // Until the control has a view of its own (viewSet_), this copies the default view in, so pan
    // and zoom start from what is shown. SetZoomValues sets viewSet_.
    if (c.viewSet_) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    float h, v;
    int sh, sv;
    DefaultView(rc, &h, &v, &sh, &sv);
    c.SetZoomValues(h, v);
    c.SetScrollValues(sh, sv);
  }

  // The shown curve and point within reach of (x, y), the curve drawn last first; false when none is.
  bool PointAt(int x, int y, int* curve, int* point) const {
    const CurveView v = View();
    const BitArray& shown = c.GetDisplayMode();
    // Searches the last curve and last point first, so the one drawn on top wins. Reach is a 9 x 9
    // pixel square around each point.
    for (int i = c.GetNumCurves() - 1; i >= 0; --i) {
      if (i < shown.GetSize() && !shown[i]) continue;
      const ICurve* cv = c.GetControlCurve(i);
      for (int k = cv->GetNumPts() - 1; k >= 0; --k) {
        const Point2 p = cv->GetPoint(0, k).p;
        if (std::abs(v.X(p.x) - x) <= kPickRadius && std::abs(v.Y(p.y) - y) <= kPickRadius) {
          *curve = i;
          *point = k;
          return true;
        }
      }
    }
    return false;
  }

  // The shown curve nearest to (x, y) in height, within reach; -1 when none is.
  int CurveAt(int x, int y) const {
    const CurveView v = View();
    const BitArray& shown = c.GetDisplayMode();
    // Reach is 12 pixels in height at the mouse's x; because the test is <=, a tie goes to the
    // later curve, the one drawn on top.
    int best = -1, bestDistance = 3 * kPickRadius;
    for (int i = 0; i < c.GetNumCurves(); ++i) {
      if (i < shown.GetSize() && !shown[i]) continue;
      const int d = std::abs(v.Y(c.GetControlCurve(i)->GetValue(0, v.XAt(x))) - y);
      if (d <= bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    return best;
  }

  void Pick(int curve, int point) {
    c.pickedCurve_ = curve;
    c.pickedPoint_ = point;
    c.Redraw();
  }

  void BeginDrag(int kind, int x, int y) {
    c.dragKind_ = kind;
    c.dragStartX_ = c.dragEndX_ = x;
    c.dragStartY_ = c.dragEndY_ = y;
    SetCapture(hwnd);
  }

  // A click on the toolbar: a tool to use, or a command on the picked curve or the view.
  void Button(int i) {
    switch (i) {
      case ICurveCtl::kToolDelete: {
        ICurve* cv = c.GetControlCurve(c.pickedCurve_);
        // Needs a picked point that still exists and more than kMinPoints points, so a curve never
        // drops below its minimum.
        if (!cv || c.pickedPoint_ < 0 || c.pickedPoint_ >= cv->GetNumPts() || cv->GetNumPts() <= ICurve::kMinPoints) {
          return;
        }
        std::vector<CurvePoint> points = cv->Points();
        points.erase(points.begin() + c.pickedPoint_);
        // The erase and the new point list go in as one undo step.
        theHold.Begin();
        cv->SetPoints(0, points);
        theHold.Accept("Curve Point Delete");
        Pick(-1, -1);
        return;
      }
      case ICurveCtl::kToolReset: {
        // With nothing picked, the first curve is reset.
        const int curve = c.pickedCurve_ >= 0 ? c.pickedCurve_ : 0;
        if (!c.GetControlCurve(curve)) return;
        theHold.Begin();
        c.ResetCurve(curve);
        theHold.Accept("Curve Reset");
        Pick(-1, -1);
        return;
      }
      case ICurveCtl::kToolZoomExtents:
        c.ZoomExtents();
        // Clearing viewSet_ afterwards makes ViewOf use the default fit again, dropping any pan or
        // zoom.
        c.viewSet_ = false;
        c.Redraw();
        return;
      default:
        // Any other button selects its tool for clicks in the graph.
        c.tool_ = i;
        c.Redraw();
        return;
    }
  }

  // A point added under the mouse on the curve there, picked and ready to be dragged.
  void AddPoint(int x, int y) {
    const int curve = CurveAt(x, y);
    ICurve* cv = c.GetControlCurve(curve);
    if (!cv || cv->GetNumPts() >= ICurve::kMaxPoints) return;
    const float px = View().XAt(x);
    std::vector<CurvePoint> points = cv->Points();
    // Finds the first point at or right of the mouse's x; the new point goes before it.
    const auto at = std::find_if(points.begin(), points.end(), [&](const CurvePoint& p) { return p.p.x >= px; });
    // Only strictly between two points: the ends and the points stay where they are.
    if (at == points.begin() || at == points.end() || at->p.x == px) return;
    // With points at x 0, 0.5 and 1 and the mouse at 0.3, the new point gets index 1.
    const int index = static_cast<int>(at - points.begin());
    // Its height is the curve's value there, taken before the insert, so the curve's shape is
    // kept; the mouse's height is not used.
    points.insert(at, CurvePoint(Point2(px, cv->GetValue(0, px)), {}, {}, kCurvePointBezier | kCurvePointCorner));
    // The step begun here stays open through the drag and is accepted in Up, whether the point
    // moved or not.
    theHold.Begin();
    cv->SetPoints(0, points);
    Pick(curve, index);
    c.dragPoint_ = points[static_cast<std::size_t>(index)];
    BeginDrag(kDragPoint, x, y);
  }

  void Down(int x, int y) {
    if (y < kCurveToolbarHeight) {
      for (int i = 0; i < ICurveCtl::kNumEditTools; ++i) {
        const RECT r = ButtonRect(i);
        // A point falls in at most one button rect; clicks between buttons do nothing.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) Button(i);
      }
      return;
    }
    switch (c.tool_) {
      case ICurveCtl::kToolAddPoint:
        AddPoint(x, y);
        return;
      case ICurveCtl::kToolPan:
        // FixView runs first, so the zoom and scroll saved as the drag's base are the ones on
        // screen.
        FixView();
        c.GetScrollValues(&c.dragScrollH_, &c.dragScrollV_);
        BeginDrag(kDragPan, x, y);
        return;
      case ICurveCtl::kToolZoom:
        FixView();
        c.GetZoomValues(&c.dragZoomH_, &c.dragZoomV_);
        c.GetScrollValues(&c.dragScrollH_, &c.dragScrollV_);
        BeginDrag(kDragZoom, x, y);
        return;
      case ICurveCtl::kToolZoomRegion:
        BeginDrag(kDragRegion, x, y);
        return;
      default: {
        int curve = -1, point = -1;
        if (!PointAt(x, y, &curve, &point)) {
          Pick(-1, -1);
          return;
        }
        Pick(curve, point);
        c.dragPoint_ = c.GetControlCurve(curve)->GetPoint(0, point);
        // The step opens at press time; Up accepts it if the point moved and cancels it otherwise.
        theHold.Begin();
        BeginDrag(kDragPoint, x, y);
        return;
      }
    }
  }

  void Move(int x, int y) {
    c.dragEndX_ = x;
    c.dragEndY_ = y;
    const int dx = x - c.dragStartX_, dy = y - c.dragStartY_;
    switch (c.dragKind_) {
      case kDragPoint: {
        ICurve* cv = c.GetControlCurve(c.pickedCurve_);
        if (!cv) return;
        const CurveView v = View();
        // Offsets apply to the point's position at drag start, so each move replaces the last one
        // rather than adding to it. With zoomH 388 over a range of 1, dx = 97 moves x by 0.25.
        CurvePoint p = c.dragPoint_;
        // Move Y keeps x and Move X keeps y, while other tools move both; y is subtracted because
        // screen y grows downward.
        if (c.tool_ != ICurveCtl::kToolMoveY) p.p.x += static_cast<float>(dx) / v.zoomH * (v.xMax - v.xMin);
        if (c.tool_ != ICurveCtl::kToolMoveX) p.p.y -= static_cast<float>(dy) / v.zoomV * v.ySpan;
        cv->SetPoint(0, c.pickedPoint_, &p);
        c.Redraw();
        return;
      }
      case kDragPan:
        // The scroll moves opposite to the mouse, so the picture follows it.
        c.SetScrollValues(c.dragScrollH_ - dx, c.dragScrollV_ - dy);
        return;
      case kDragZoom: {
        // Up zooms in, down out, about the middle of the graph.
        RECT rc;
        GetClientRect(hwnd, &rc);
        // 1% per pixel, compounded: 50 pixels up (dy = -50) gives about 1.645 times the zoom at
        // drag start.
        const float f = std::pow(1.01f, static_cast<float>(-dy));
        const float midX = static_cast<float>(rc.right) * 0.5f;
        const float midY = static_cast<float>(GraphHeight(rc)) * 0.5f;
        c.SetZoomValues(c.dragZoomH_ * f, c.dragZoomV_ * f);
        // Rescales the scrolls so the graph's middle pixel keeps showing the same curve point. A
        // point at pixel mid with scroll s sits at (s + mid) / zoom, and it stays at mid when the
        // new scroll is (s + mid) * f - mid.
        c.SetScrollValues(static_cast<int>(std::lround((static_cast<float>(c.dragScrollH_) + midX) * f - midX)),
                          static_cast<int>(std::lround((static_cast<float>(c.dragScrollV_) + midY) * f - midY)));
        return;
      }
      case kDragRegion:
        // A region drag only redraws its rectangle; the view changes on release.
        c.Redraw();
        return;
      default:
        return;
    }
  }

  // The view that shows the region between the drag's corners across the graph.
  void ZoomToRegion() {
    const int x0 = std::min(c.dragStartX_, c.dragEndX_), x1 = std::max(c.dragStartX_, c.dragEndX_);
    const int y0 = std::min(c.dragStartY_, c.dragEndY_), y1 = std::max(c.dragStartY_, c.dragEndY_);
    // A region under 4 pixels on either side counts as a click and leaves the view alone.
    if (x1 - x0 < 4 || y1 - y0 < 4) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    const CurveView v = View();
    const float xRange = v.xMax - v.xMin;
    // y0 is above y1 on screen, so ya > yb and the vertical zoom below stays positive.
    const float xa = v.XAt(x0), xb = v.XAt(x1), ya = v.YAt(y0), yb = v.YAt(y1);
    const int graphHeight = GraphHeight(rc);
    // Uses the same margins as the default view: the region's width fills width - 32 pixels. For
    // example, a quarter of the X range in a 420-pixel window gives zoomH 388 / 0.25 = 1552.
    const float zoomH = static_cast<float>(std::max(1, static_cast<int>(rc.right) - 32)) * xRange / (xb - xa);
    const float zoomV = static_cast<float>(std::max(1, graphHeight - 32)) * v.ySpan / (ya - yb);
    const float ym = (ya + yb) * 0.5f;
    c.SetZoomValues(zoomH, zoomV);
    // Puts xa 16 pixels from the left and the region's middle height at the graph's centre.
    c.SetScrollValues(static_cast<int>(std::lround((xa - v.xMin) / xRange * zoomH)) - 16,
                      -graphHeight / 2 - static_cast<int>(std::lround((ym - v.yMid) / v.ySpan * zoomV)));
  }

  void Up() {
    const int kind = c.dragKind_;
    // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise end the drag a second
    // time and accept the step twice.
    c.dragKind_ = kNoDrag;
    ReleaseCapture();
    if (kind == kDragPoint) {
      ICurve* cv = c.GetControlCurve(c.pickedCurve_);
      // A moved point closes the step; an added point closes it even when unmoved, since the
      // insert itself is an edit.
      if (cv && !(cv->GetPoint(0, c.pickedPoint_) == c.dragPoint_)) {
        theHold.Accept(c.tool_ == ICurveCtl::kToolAddPoint ? "Curve Point Add" : "Curve Point Move");
      } else if (c.tool_ == ICurveCtl::kToolAddPoint) {
        theHold.Accept("Curve Point Add");
      } else {
        theHold.Cancel();  // a click that moved nothing leaves no step
      }
    } else if (kind == kDragRegion) {
      ZoomToRegion();
    }
    c.Redraw();
  }
};

LRESULT CurveWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ICurveCtl* ctl = ControlOf(hwnd);
  // Messages that arrive before OpenWindow stores the pointer, including those sent during
  // CreateWindowExA, and after CloseWindow clears it get default handling.
  if (!ctl) return DefWindowProcA(hwnd, msg, wParam, lParam);
  CurveEditor editor{*ctl, hwnd};
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd, ctl, ctl->tool_, ctl->pickedCurve_, ctl->pickedPoint_, ctl->dragKind_,
            RECT{ctl->dragStartX_, ctl->dragStartY_, ctl->dragEndX_, ctl->dragEndY_});
      return 0;
    case WM_LBUTTONDOWN:
      // A second press during a drag is ignored.
      if (ctl->dragKind_ == kNoDrag) editor.Down(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSEMOVE:
      if (ctl->dragKind_ != kNoDrag) editor.Move(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_LBUTTONUP:
      if (ctl->dragKind_ != kNoDrag) editor.Up();
      return 0;
    case WM_CAPTURECHANGED:
      // The mouse went elsewhere mid-drag: what the drag did so far stands.
      if (ctl->dragKind_ != kNoDrag && reinterpret_cast<HWND>(lParam) != hwnd) {
        // Only a point drag has an open step. Pan and zoom changes already stand, and a region
        // drag is dropped without zooming.
        if (ctl->dragKind_ == kDragPoint) theHold.Accept("Curve Point Move");
        ctl->dragKind_ = kNoDrag;
        ctl->Redraw();
      }
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void ICurveCtl::SetActive(BOOL on) {
  // Normalised to TRUE or FALSE.
  active_ = on ? TRUE : FALSE;
  if (active_) {
    OpenWindow();
  } else {
    CloseWindow();
  }
}

void ICurveCtl::OpenWindow() {
  // Opening a window that is already open does nothing.
  if (window_ && IsWindow(window_)) return;
  RegisterCurveWindow();
  if (customParent_ && IsWindow(customParent_)) {
    RECT rc;
    GetClientRect(customParent_, &rc);
    // A child filling the custom parent's client area; otherwise a captioned popup of fixed size,
    // owned by the main window when the core interface exists.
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
  // Cleared first, so Redraw calls during the teardown do nothing.
  window_ = nullptr;
  if (dragKind_ != kNoDrag) {
    // Closed mid-drag: what the drag did so far stands as its step.
    if (dragKind_ == kDragPoint) theHold.Accept("Curve Point Move");
    dragKind_ = kNoDrag;
  }
  if (w && IsWindow(w)) {
    // The pointer is removed before DestroyWindow, so the destruction's messages get default
    // handling and never reach the control.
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
  // The same parent changes nothing. An open window is recreated under the new parent, which also
  // ends any drag.
  if (customParent_ == parent) return;
  customParent_ = parent;
  if (window_) {
    // The open window moves into its new place.
    CloseWindow();
    OpenWindow();
  }
}

void ICurveCtl::SetZoomValues(float h, float v) {
  // Non-finite values are ignored. Setting marks the view as the control's own, so GetZoomValues
  // reports it instead of 0.
  if (!std::isfinite(h) || !std::isfinite(v)) return;
  zoomH_ = h;
  zoomV_ = v;
  viewSet_ = true;
  Redraw();
}

void ICurveCtl::GetZoomValues(float* h, float* v) const {
  // 0 means no view has been set, which ViewOf answers with the default; null pointers are
  // skipped.
  if (h) *h = viewSet_ ? zoomH_ : 0.0f;
  if (v) *v = viewSet_ ? zoomV_ : 0.0f;
}

void ICurveCtl::SetScrollValues(int h, int v) {
  // Does not set viewSet_: until a zoom has been set, ViewOf replaces these scrolls with the
  // default view's.
  scrollH_ = h;
  scrollV_ = v;
  Redraw();
}

void ICurveCtl::GetScrollValues(int* h, int* v) const {
  if (h) *h = scrollH_;
  if (v) *v = scrollV_;
}
