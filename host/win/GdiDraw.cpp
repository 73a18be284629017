// GDI drawing: pixels, lines, Beziers, rectangles, ellipses, polygons and block transfers.

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/win/GdiInternal.h"

namespace {

// Raster results always carry this alpha, so anything drawn becomes opaque.
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kRgb = 0x00FFFFFFu;

// Combines only the colour bits of destination and pen and forces the result opaque. R2_NOP
// returns the destination untouched, alpha included. For example, R2_XORPEN on 0xFF102030 with pen
// 0x0000FF gives 0xFF1020CF.
std::uint32_t ApplyRop2(int rop, std::uint32_t dst, std::uint32_t pen) {
  const std::uint32_t d = dst & kRgb;
  const std::uint32_t p = pen & kRgb;
  std::uint32_t r;
  switch (rop) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(d | p); break;
    case R2_MASKNOTPEN: r = d & ~p; break;
    case R2_NOTCOPYPEN: r = ~p; break;
    case R2_MASKPENNOT: r = p & ~d; break;
    case R2_NOT: r = ~d; break;
    case R2_XORPEN: r = d ^ p; break;
    case R2_NOTMASKPEN: r = ~(d & p); break;
    case R2_MASKPEN: r = d & p; break;
    case R2_NOTXORPEN: r = ~(d ^ p); break;
    case R2_NOP: return dst;
    case R2_MERGENOTPEN: r = d | ~p; break;
    case R2_MERGEPEN: r = d | p; break;
    case R2_WHITE: r = kRgb; break;
    default: r = p; break;  // R2_COPYPEN
  }
  return kOpaque | (r & kRgb);
}

// The clip is half-open and in device coordinates.
bool InClip(const GdiDc& dc, int x, int y) {
  return x >= dc.clip.left && x < dc.clip.right && y >= dc.clip.top && y < dc.clip.bottom;
}

void Plot(GdiDc& dc, int x, int y, std::uint32_t color, int rop) {
  if (!dc.target || !InClip(dc, x, y)) return;
  std::uint32_t& p = dc.target->At(x, y);
  p = ApplyRop2(rop, p, color);
}

// Fills [x0, x1) on row y after clipping; the range is empty when x1 <= x0.
void FillSpan(GdiDc& dc, int y, int x0, int x1, std::uint32_t color, int rop) {
  if (!dc.target || y < dc.clip.top || y >= dc.clip.bottom) return;
  x0 = std::max<int>(x0, dc.clip.left);
  x1 = std::min<int>(x1, dc.clip.right);
  for (int x = x0; x < x1; ++x) {
    std::uint32_t& p = dc.target->At(x, y);
    p = ApplyRop2(rop, p, color);
  }
}

// The on and off runs of the patterned pen styles, in pixels.
const std::vector<int>& DashPattern(int style) {
  // Runs alternate on and off, starting with on. PS_DASH repeats every 24 pixels.
  static const std::vector<int> kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6}, kDashDotDot{9, 3, 3, 3, 3, 3},
      kSolid{};
  switch (style) {
    case PS_DASH: return kDash;
    case PS_DOT: return kDot;
    case PS_DASHDOT: return kDashDot;
    case PS_DASHDOTDOT: return kDashDotDot;
    default: return kSolid;
  }
}

struct PenState {
  bool visible = false;
  int style = PS_SOLID;
  int width = 1;
  std::uint32_t color = 0;
};

PenState PenOf(const GdiDc& dc) {
  PenState pen;
  COLORREF c;
  pen.visible = PenOfLocked(dc, &pen.style, &pen.width, &c);
  pen.color = PixelFromColorRef(c);
  return pen;
}

void PlotPen(GdiDc& dc, const PenState& pen, int x, int y) {
  const std::vector<int>& pattern = DashPattern(pen.style);
  if (!pattern.empty()) {
    int total = 0;
    for (int run : pattern) total += run;
    // dashPos advances per pixel and persists between calls, so the pattern runs on across
    // segments. For PS_DOT (period 6), dashPos 4 gives at 1 in run 1, a gap.
    int at = dc.dashPos++ % total;
    std::size_t i = 0;
    while (at >= pattern[i]) at -= pattern[i++];
    if (i % 2 == 1) {  // a gap: the background shows, or is painted when the mode is opaque
      if (dc.bkMode == OPAQUE) Plot(dc, x, y, PixelFromColorRef(dc.bk), dc.rop2);
      return;
    }
  }
  if (pen.width <= 1) {
    Plot(dc, x, y, pen.color, dc.rop2);
    return;
  }
  // Wider pens stamp a disc centred on the pixel. Width 4 spans dx -2..1 with centres at ±0.5 and
  // ±1.5 against radius² 4, so the four corners (4.5) drop out and 12 pixels remain.
  const int lo = -(pen.width / 2);
  const int hi = lo + pen.width;
  const double r2 = pen.width * pen.width / 4.0;
  for (int dy = lo; dy < hi; ++dy) {
    for (int dx = lo; dx < hi; ++dx) {
      const double cx = dx + 0.5 - (pen.width % 2 ? 0.5 : 0.0), cy = dy + 0.5 - (pen.width % 2 ? 0.5 : 0.0);
      if (cx * cx + cy * cy <= r2) Plot(dc, x + dx, y + dy, pen.color, dc.rop2);
    }
  }
}

// Bresenham from (x0, y0) towards (x1, y1) in device coordinates, without the end pixel.
void DrawLine(GdiDc& dc, const PenState& pen, int x0, int y0, int x1, int y1) {
  // The loop stops before the end pixel, so a zero-length line draws nothing and chained segments
  // do not plot shared vertices twice.
  if (!pen.visible) return;
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    PlotPen(dc, pen, x0, y0);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// A closed or open chain of device points drawn as one figure.
void DrawChain(GdiDc& dc, const PenState& pen, const std::vector<POINT>& pts, bool closed) {
  // Resetting dashPos here starts each figure's pattern afresh, while the pattern still runs on
  // across the figure's own segments.
  dc.dashPos = 0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) DrawLine(dc, pen, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
  if (closed && pts.size() > 1) DrawLine(dc, pen, pts.back().x, pts.back().y, pts[0].x, pts[0].y);
}

template <class T, class F>
T WithDc(HDC hdc, T failed, F&& fn) {
  // Runs fn under the GDI lock only when the handle is a DC with a target surface; otherwise
  // returns failed.
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  GdiObject* o = FindGdiLocked(hdc, GdiKind::Dc);
  return o && o->dc.target ? fn(o->dc) : failed;
}

std::vector<POINT> ToDevice(const GdiDc& dc, const POINT* points, int count) {
  // A negative count yields an empty list.
  std::vector<POINT> out(static_cast<std::size_t>(std::max(0, count)));
  for (int i = 0; i < count; ++i) out[i] = POINT{points[i].x + dc.origin.x, points[i].y + dc.origin.y};
  return out;
}

// Whether the brush paints; its pixel when it does.
bool BrushPixel(const GdiDc& dc, HBRUSH brush, std::uint32_t* pixel) {
  COLORREF c;
  // False when BrushColorLocked gives no colour to paint. Shapes then skip their fill, and
  // FillRect and FrameRect return 0.
  if (!BrushColorLocked(brush, dc, &c)) return false;
  *pixel = PixelFromColorRef(c);
  return true;
}

}  // namespace

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  return WithDc(hdc, CLR_INVALID, [&](GdiDc& dc) {
    // Writes the pixel directly, without ROP2, and returns the colour with its top byte cleared.
    x += dc.origin.x;
    y += dc.origin.y;
    if (!InClip(dc, x, y)) return CLR_INVALID;
    dc.target->At(x, y) = PixelFromColorRef(color);
    return color & kRgb;
  });
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  return WithDc(hdc, CLR_INVALID, [&](GdiDc& dc) {
    x += dc.origin.x;
    y += dc.origin.y;
    // Bounded by the surface, not the clip, so pixels outside the clip can still be read.
    if (x < 0 || y < 0 || x >= dc.target->width || y >= dc.target->height) return CLR_INVALID;
    return ColorRefFromPixel(dc.target->At(x, y));
  });
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    if (previous) *previous = dc.pos;
    dc.pos = POINT{x, y};
    // A new start point restarts the dash pattern. LineTo leaves dashPos alone, so successive
    // LineTo calls continue one pattern.
    dc.dashPos = 0;
    return TRUE;
  });
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* position) {
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    if (position) *position = dc.pos;
    return TRUE;
  });
}

BOOL LineTo(HDC hdc, int x, int y) {
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    DrawLine(dc, PenOf(dc), dc.pos.x + dc.origin.x, dc.pos.y + dc.origin.y, x + dc.origin.x, y + dc.origin.y);
    // The current position stays in logical coordinates; the origin is added only when drawing.
    dc.pos = POINT{x, y};
    return TRUE;
  });
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    DrawChain(dc, PenOf(dc), ToDevice(dc, points, count), false);
    return TRUE;
  });
}

BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count) {
  // Counts must be 3n + 1: 4, 7, 10 and so on.
  if (!points || count < 4 || (count - 1) % 3 != 0) return FALSE;
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    std::vector<POINT> chain;
    const std::vector<POINT> p = ToDevice(dc, points, static_cast<int>(count));
    chain.push_back(p[0]);
    for (std::size_t s = 0; s + 3 < p.size(); s += 3) {
      // Enough steps that no chord is longer than about two pixels.
      double length = 0;
      for (int k = 0; k < 3; ++k) length += std::hypot(p[s + k + 1].x - p[s + k].x, p[s + k + 1].y - p[s + k].y);
      // The step count comes from the control polygon's length, which bounds the curve's. A
      // polygon 100 pixels long gives 50 steps, and there are never more than 1024 steps.
      const int steps = std::clamp(static_cast<int>(std::ceil(length / 2)), 1, 1024);
      for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps, u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        const double x = b0 * p[s].x + b1 * p[s + 1].x + b2 * p[s + 2].x + b3 * p[s + 3].x;
        const double y = b0 * p[s].y + b1 * p[s + 1].y + b2 * p[s + 2].y + b3 * p[s + 3].y;
        const POINT q{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
        // Consecutive identical points are dropped so that zero-length segments do not advance the
        // dash pattern.
        if (q.x != chain.back().x || q.y != chain.back().y) chain.push_back(q);
      }
    }
    DrawChain(dc, PenOf(dc), chain, false);
    return TRUE;
  });
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    const std::vector<POINT> p = ToDevice(dc, points, count);
    std::uint32_t fill;
    if (BrushPixel(dc, dc.brush, &fill)) {
      LONG top = p[0].y, bottom = p[0].y;
      for (const POINT& q : p) top = std::min(top, q.y), bottom = std::max(bottom, q.y);
      std::vector<double> xs;
      // Scanline fill sampled at row centres. The half-open test counts a vertex shared by two
      // edges once, and sorted crossings are filled in pairs, which gives the alternate rule.
      for (LONG y = top; y < bottom; ++y) {
        const double yc = y + 0.5;
        xs.clear();
        for (std::size_t i = 0; i < p.size(); ++i) {
          const POINT& a = p[i];
          const POINT& b = p[(i + 1) % p.size()];
          if ((a.y <= yc) == (b.y <= yc)) continue;
          xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
          // A span covers the pixels whose centres lie between the two crossings. Crossings 2.3
          // and 7.8 give ceil(1.8) = 2 and ceil(7.3) = 8, so columns 2 to 7 are filled.
          FillSpan(dc, y, static_cast<int>(std::ceil(xs[i] - 0.5)), static_cast<int>(std::ceil(xs[i + 1] - 0.5)), fill,
                   dc.rop2);
        }
      }
    }
    // The outline comes after the fill, so the pen covers the fill's edge.
    DrawChain(dc, PenOf(dc), p, true);
    return TRUE;
  });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    const int l = std::min(left, right) + dc.origin.x, r = std::max(left, right) + dc.origin.x;
    const int t = std::min(top, bottom) + dc.origin.y, b = std::max(top, bottom) + dc.origin.y;
    // An empty rectangle draws nothing but still succeeds.
    if (r - l < 1 || b - t < 1) return TRUE;
    const PenState pen = PenOf(dc);
    std::uint32_t fill;
    if (BrushPixel(dc, dc.brush, &fill)) {
      // Without a pen the filled area loses its right column and bottom row, as the system's does.
      const int inset = pen.visible ? 1 : 0;
      for (int y = t + inset; y < b - 1; ++y) FillSpan(dc, y, l + inset, r - 1, fill, dc.rop2);
    }
    if (pen.visible) {
      DrawChain(dc, pen, {{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}}, true);
      // In a 1 x 1 rectangle every chain segment has zero length, so this plot draws its only
      // pixel.
      if (r - l == 1 || b - t == 1) PlotPen(dc, pen, r - 1, b - 1);
    }
    return TRUE;
  });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    const double l = std::min(left, right) + dc.origin.x, r = std::max(left, right) + dc.origin.x;
    const double t = std::min(top, bottom) + dc.origin.y, b = std::max(top, bottom) + dc.origin.y;
    // The centre and semi-axes are measured between pixel edges. For 0, 0, 10, 10: centre 5 and
    // semi-axis 5.
    const double cx = (l + r) / 2, cy = (t + b) / 2, ax = (r - l) / 2, ay = (b - t) / 2;
    if (ax <= 0 || ay <= 0) return TRUE;
    const PenState pen = PenOf(dc);
    std::uint32_t fill;
    const bool filled = BrushPixel(dc, dc.brush, &fill);
    // The pen covers the pixels of the ellipse that its inner ellipse, narrower by the pen width, leaves out.
    const double w = pen.visible ? pen.width : 0;
    const double ix = std::max(0.0, ax - w), iy = std::max(0.0, ay - w);
    // Gives [x0, x1), the pixels whose centres lie within the half-width of c on this row.
    auto span = [](double c, double a, double dyNorm, int* x0, int* x1) {
      const double half = a * std::sqrt(std::max(0.0, 1 - dyNorm * dyNorm));
      *x0 = static_cast<int>(std::ceil(c - half - 0.5));
      *x1 = static_cast<int>(std::floor(c + half - 0.5)) + 1;
    };
    for (int y = static_cast<int>(t); y < static_cast<int>(b); ++y) {
      const double yc = y + 0.5;
      const double dy = (yc - cy) / ay;
      if (std::abs(dy) >= 1) continue;
      int o0, o1;
      span(cx, ax, dy, &o0, &o1);
      // Where the inner ellipse does not reach this row, the inner span collapses to o1, so the
      // pen covers the whole row and the fill nothing.
      int i0 = o1, i1 = o1;
      if (iy > 0 && std::abs((yc - cy) / iy) < 1) span(cx, ix, (yc - cy) / iy, &i0, &i1);
      if (i1 <= i0) i0 = i1 = o1;
      // Without a pen w is 0, so the inner ellipse equals the outer and the fill covers the whole
      // shape.
      if (filled) FillSpan(dc, y, i0, i1, fill, dc.rop2);
      if (pen.visible) {
        FillSpan(dc, y, o0, i0, pen.color, dc.rop2);
        FillSpan(dc, y, i1, o1, pen.color, dc.rop2);
      }
    }
    return TRUE;
  });
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  return WithDc(hdc, 0, [&](GdiDc& dc) {
    std::uint32_t fill;
    if (!BrushPixel(dc, brush, &fill)) return 0;
    // FillDeviceRectLocked takes no ROP2 mode, so FillRect ignores the DC's mix mode, unlike the
    // shape fills.
    FillDeviceRectLocked(dc, rect->left + dc.origin.x, rect->top + dc.origin.y, rect->right + dc.origin.x,
                         rect->bottom + dc.origin.y, fill);
    return 1;
  });
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  return WithDc(hdc, 0, [&](GdiDc& dc) {
    std::uint32_t c;
    if (!BrushPixel(dc, brush, &c)) return 0;
    const int l = rect->left + dc.origin.x, t = rect->top + dc.origin.y;
    const int r = rect->right + dc.origin.x, b = rect->bottom + dc.origin.y;
    // Four one-pixel strips, overlapping at the corners; an empty rectangle succeeds without
    // drawing.
    if (r <= l || b <= t) return 1;
    FillDeviceRectLocked(dc, l, t, r, t + 1, c);
    FillDeviceRectLocked(dc, l, b - 1, r, b, c);
    FillDeviceRectLocked(dc, l, t, l + 1, b, c);
    FillDeviceRectLocked(dc, r - 1, t, r, b, c);
    return 1;
  });
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  // Goes through PatBlt with DSTINVERT, so it honours the clip and yields opaque pixels.
  return PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

namespace {

// The result of a raster operation on one pixel; false for an operation this stand-in does not know.
bool Rop3(DWORD rop, std::uint32_t dst, std::uint32_t src, std::uint32_t pat, std::uint32_t* out) {
  std::uint32_t r;
  switch (rop) {
    case SRCCOPY: r = src; break;
    case SRCPAINT: r = dst | src; break;
    case SRCAND: r = dst & src; break;
    case SRCINVERT: r = dst ^ src; break;
    case NOTSRCCOPY: r = ~src; break;
    case DSTINVERT: r = ~dst; break;
    case PATCOPY: r = pat; break;
    case PATINVERT: r = dst ^ pat; break;
    case BLACKNESS: r = 0; break;
    case WHITENESS: r = kRgb; break;
    default: return false;
  }
  *out = kOpaque | (r & kRgb);
  return true;
}

bool UsesSource(DWORD rop) {
  return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY;
}

}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  // Operations that read a source cannot run without one.
  if (UsesSource(rop)) return FALSE;
  return BitBlt(hdc, x, y, width, height, nullptr, 0, 0, rop);
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  std::uint32_t probe;
  // Unknown operations are rejected before the lock is taken.
  if (!Rop3(rop, 0, 0, 0, &probe)) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  GdiObject* d = FindGdiLocked(dst, GdiKind::Dc);
  GdiObject* s = src ? FindGdiLocked(src, GdiKind::Dc) : nullptr;
  if (!d || !d->dc.target || (UsesSource(rop) && (!s || !s->dc.target))) return FALSE;
  GdiDc& dd = d->dc;
  std::uint32_t pat = 0;
  COLORREF brush;
  // The pattern is the DC's brush colour, or 0 when the brush paints nothing.
  if (BrushColorLocked(dd.brush, dd, &brush)) pat = PixelFromColorRef(brush);
  int dx = x + dd.origin.x, dy = y + dd.origin.y;
  int sx = srcX, sy = srcY;
  if (s) {
    sx += s->dc.origin.x;
    sy += s->dc.origin.y;
  }
  if (width < 0 || height < 0) return FALSE;
  // Clip against the destination's clip and, with a source, the source surface; both move together.
  auto clipAxis = [](int& d0, int& s0, int& len, int lo, int hi) {
    if (d0 < lo) {
      s0 += lo - d0;
      len -= lo - d0;
      d0 = lo;
    }
    len = std::min(len, hi - d0);
  };
  clipAxis(dx, sx, width, dd.clip.left, dd.clip.right);
  clipAxis(dy, sy, height, dd.clip.top, dd.clip.bottom);
  if (UsesSource(rop)) {
    // The roles swap: the source bounds move the source start, and the destination follows.
    clipAxis(sx, dx, width, 0, s->dc.target->width);
    clipAxis(sy, dy, height, 0, s->dc.target->height);
  }
  if (width <= 0 || height <= 0) return TRUE;
  // A copy of the source rows, so that a transfer within one surface reads what was there before.
  std::vector<std::uint32_t> rows;
  if (UsesSource(rop)) {
    rows.resize(static_cast<std::size_t>(width) * height);
    // Rows are copied before any write, so overlapping copies within one surface read the original
    // pixels.
    for (int j = 0; j < height; ++j) std::copy_n(&s->dc.target->At(sx, sy + j), width, &rows[j * width]);
  }
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      std::uint32_t& p = dd.target->At(dx + i, dy + j);
      // Pattern-only operations see a source of 0.
      Rop3(rop, p, rows.empty() ? 0 : rows[static_cast<std::size_t>(j) * width + i], pat, &p);
    }
  }
  return TRUE;
}
