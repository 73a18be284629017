// GradCtrl's picture: background, frame, modifier hint, the blended gradient, the markers with the current zone's
// diamonds, and the rubber band, drawn off-screen and copied to the window in one go.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/Settings.h"
#include "host/sdk/IColorManager.h"
#include "host/win/Windows.h"
#include "material/GradCtrl.h"

namespace {

RECT ToRect(const Box2& b) {
  return RECT{b.left, b.top, b.right, b.bottom};
}

// Clamps to 0..1, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.2 gives 255.
int Byte(float c) {
  return static_cast<int>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

COLORREF ColorByte(const Color& c) {
  return RGB(Byte(c.r), Byte(c.g), Byte(c.b));
}

// The S-curve the material softens its zone borders with, applied twice there too.
float SCurve(float x) {
  // Maps 0 to 0, 0.5 to 0.5 and 1 to 1, easing in between: at x = 1 the product is 0.5 × -0.5 ×
  // 1.5 = -0.375, so (0.375 + 0.375) × 1.3333334 = 1.
  return (0.375f - (x - 0.5f) * (x - 1.5f) * (x + 0.5f)) * 1.3333334f;
}

class Canvas {
 public:
  Canvas(HDC dc, COLORREF background) : dc_(dc), bg_(background) {}

  // Uses the DC brush, so each fill only recolours the stock brush instead of creating and freeing
  // a GDI brush.
  void Fill(int l, int t, int r, int b, COLORREF c) {
    SetDCBrushColor(dc_, c);
    RECT rc{l, t, r, b};
    FillRect(dc_, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  // Softens a pixel beside a marker edge towards the background.
  void BlendTowardsBackground(int x, int y) {
    const COLORREF p = GetPixel(dc_, x, y);
    // GetPixel fails for points outside the clipping region, such as those beyond the bitmap's
    // edges, and those points are left alone.
    if (p == CLR_INVALID) return;
    // 30 % background and 70 % pixel, rounded: background 200 over pixel 0 gives (600 + 0 + 5) /
    // 10 = 60.
    auto mix = [](int bg, int px) { return (3 * bg + 7 * px + 5) / 10; };
    SetPixelV(dc_, x, y,
              RGB(mix(GetRValue(bg_), GetRValue(p)), mix(GetGValue(bg_), GetGValue(p)),
                  mix(GetBValue(bg_), GetBValue(p))));
  }
  COLORREF Background() const { return bg_; }
  HDC Dc() const { return dc_; }

 private:
  HDC dc_;
  COLORREF bg_;
};

// Per channel: (3 x background + 2) / 4, or the same weights mixing a zone colour into the background.
COLORREF Dimmed(COLORREF bg) {
  return RGB((3 * GetRValue(bg) + 2) / 4, (3 * GetGValue(bg) + 2) / 4, (3 * GetBValue(bg) + 2) / 4);
}
COLORREF DimmedZone(COLORREF zone, COLORREF bg) {
  auto mix = [](int z, int b) { return (z + 3 * b + 2) / 4; };
  return RGB(mix(GetRValue(zone), GetRValue(bg)), mix(GetGValue(zone), GetGValue(bg)),
             mix(GetBValue(zone), GetBValue(bg)));
}

void PaintGradient(Canvas& canvas, const GradCtrlGeometry& g, const GradCtrlData& p) {
  const int n = p.NumZones();
  // With no zones, nothing is drawn over the background; a W of 0 would divide by zero below.
  if (n == 0 || g.W <= 0) return;
  const int x0 = std::min(g.bar.left, g.bar.right);
  const int top = std::min(g.bar.top, g.bar.bottom);
  const int rows = std::abs(g.bar.bottom - g.bar.top);
  for (int k = 0; k < g.W; ++k) {
    // The column's place in percent: with W = 200, column 50 is at 25 %.
    const float f = static_cast<float>(k) * 100.0f / static_cast<float>(g.W);
    Color sum(0.0f, 0.0f, 0.0f);
    float total = 0.0f;
    for (int j = 0; j < n; ++j) {
      const auto u = static_cast<size_t>(j);
      const float lo = p.posMin[u], hi = p.posMax[u];
      float weight = 0.0f;
      if (lo <= f && f < hi) {
        weight = 1.0f;
      } else {
        // Outside the zone, its colour fades across the gaps to its neighbours: m is the previous
        // zone's upper edge or 0, and w is the next zone's lower edge or 100.01, so the last zone
        // fades out just past 100 %.
        const float m = j > 0 ? p.posMax[u - 1] : 0.0f;
        const float w = j + 1 < n ? p.posMin[u + 1] : 100.01f;
        float o = 0.0f;
        // A gap of zero width matches no f, so neither lo - m nor w - hi is 0 when divided by. For
        // example, m = 20, lo = 40 and f = 30 give o = 1 - 10 / 20 = 0.5, which SCurve applied
        // twice keeps at 0.5.
        if (m < f && f < lo) {
          o = 1.0f - (lo - f) / (lo - m);
        } else if (hi <= f && f < w) {
          o = 1.0f - (f - hi) / (w - hi);
        }
        if (o != 0.0f) weight = SCurve(SCurve(o));
      }
      if (weight == 0.0f) continue;
      sum += p.colors[u] * weight;
      total += weight;
    }
    // A column that no zone reaches keeps the background filled earlier.
    if (total == 0.0f) continue;
    // Overlapping fades are normalised, but a sum below 1 is left as it is, so the colour there
    // comes out darker.
    if (total > 1.0f) sum *= 1.0f / total;
    sum.ClampMinMax();
    canvas.Fill(x0 + k, top, x0 + k + 1, top + rows, ColorByte(sum));
  }
}

class MarkerPainter {
 public:
  MarkerPainter(Canvas& canvas, const GradCtrlGeometry& g, const GradCtrlData& p)
      : canvas_(canvas), g_(g), p_(p), dim_(Dimmed(canvas.Background())), anySelected_(p.AnySelected()) {}

  void PaintAll() {
    const int n = p_.NumZones();
    if (n == 0) return;
    const int s = p_.selectedZone;
    // Slot n stands for the current zone, so that it is drawn over the others.
    for (int pass = 0; pass < 2; ++pass) {
      // Two passes draw selected markers over unselected ones. Within a pass, slot s is skipped
      // and slot n draws s last; a selectedZone outside 0..n-1 makes slot n an invalid zone, which
      // the range check drops.
      for (int slot = 0; slot <= n; ++slot) {
        if (slot == s) continue;
        const int zone = slot < n ? slot : s;
        if (zone < 0 || zone >= n) continue;
        PaintZone(zone, pass == 1);
      }
    }
  }

 private:
  void PaintZone(int zone, bool selectedPass) {
    const int flags = p_.markerFlags[static_cast<size_t>(zone)];
    for (bool upper : {false, true}) {
      bool selected = (flags & (upper ? kUpperMarkerBit : kLowerMarkerBit)) != 0;
      // While zones trade places a zone moves whole: either of its markers selects both.
      if (p_.viewMode == GradCtrlData::kSubstitution) selected = (flags & kZoneMarkerBits) != 0;
      if (selected != selectedPass) continue;
      // Unselected markers are dimmed only while some marker is selected, so with no selection
      // they all look alike.
      const bool dimmed = !selected && anySelected_;
      const Box2 r = g_.MarkerRect(p_, zone, upper);
      PaintMarker(r.left, r.top, selected, dimmed ? dim_ : RGB(0, 0, 0), dimmed, p_.colors[static_cast<size_t>(zone)]);
      // Each marker of the current zone gets a diamond at its apex column.
      if (zone == p_.selectedZone) PaintDiamond(r.left + 5);
    }
  }

  void PaintMarker(int x0, int T, bool selected, COLORREF outline, bool dimmed, const Color& zoneColor) {
    const int E = x0 + 5;
    // Two markers on one spot: the edges were softened by the first already.
    const bool soften = std::find(apexes_.begin(), apexes_.end(), E) == apexes_.end();
    apexes_.push_back(E);
    for (int y = T + 1; y <= T + 9; ++y) {
      // The half-width grows from 1 on the top row to 5 on the ninth: row 0 gives 4 / 8 + 1 = 1,
      // and row 8 gives 36 / 8 + 1 = 5.
      const int h = (4 + 4 * (y - T - 1)) / 8 + 1;
      // The pixel just outside each end of the row, and the row above the apex, are softened
      // before the row is filled over them.
      if (soften) {
        canvas_.BlendTowardsBackground(E - h - 1, y);
        canvas_.BlendTowardsBackground(E + h, y);
        if (y == T + 1) {
          for (int x = E - h; x < E + h; ++x) canvas_.BlendTowardsBackground(x, y - 1);
        }
      }
      canvas_.Fill(E - h, y, E + h, y + 1, outline);
      // An unselected marker is hollow: its inside is refilled with the background, leaving a
      // one-pixel outline.
      if (!selected) canvas_.Fill(E - h + 1, y, E + h - 1, y + 1, canvas_.Background());
    }
    const COLORREF zone = ColorByte(zoneColor);
    // Below the triangle, a 10 × 10 outlined square holds the zone colour in its 8 × 8 inside.
    canvas_.Fill(x0, T + 10, x0 + 10, T + 20, outline);
    canvas_.Fill(x0 + 1, T + 11, x0 + 9, T + 19, dimmed ? DimmedZone(zone, canvas_.Background()) : zone);
  }

  void PaintDiamond(int E) {
    static constexpr int kHalf[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    // The diamond spans the bar's bottom edge, from six rows above it to one row below.
    const int top = g_.bar.bottom - 6;
    for (int i = 0; i < 8; ++i) {
      // Row i is 2 × kHalf[i] pixels wide; rows 1 to 6 get a white core one pixel in from each
      // side, leaving a black outline.
      canvas_.Fill(E - kHalf[i], top + i, E + kHalf[i], top + i + 1, RGB(0, 0, 0));
      if (i >= 1 && i <= 6) canvas_.Fill(E - kHalf[i] + 1, top + i, E + kHalf[i] - 1, top + i + 1, RGB(255, 255, 255));
    }
  }

  Canvas& canvas_;
  const GradCtrlGeometry& g_;
  const GradCtrlData& p_;
  COLORREF dim_;
  bool anySelected_;
  std::vector<int> apexes_;
};

void PaintRubberBand(HDC dc, const RECT& client, POINT a, POINT b) {
  // The band is clamped to the client area, whichever corner the drag started from.
  const int left = std::max(std::min(a.x, b.x), 0);
  const int top = std::max(std::min(a.y, b.y), 0);
  const int right = std::min(std::max(a.x, b.x), static_cast<int>(client.right) - 1);
  const int bottom = std::min(std::max(a.y, b.y), static_cast<int>(client.bottom) - 1);
  const POINT outline[5] = {{left, top}, {right + 1, top}, {right + 1, bottom + 1}, {left, bottom + 1}, {left, top}};
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0x80, 0x80, 0x80));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The pen is drawn with XOR, so the same band drawn twice over a picture restores that picture.
  const int oldRop = SetROP2(dc, R2_XORPEN);
  const int oldBk = SetBkMode(dc, TRANSPARENT);
  Polyline(dc, outline, 5);
  SetBkMode(dc, oldBk);
  SetROP2(dc, oldRop);
  // The old pen goes back into the DC before the new one is deleted, since a pen still selected
  // into a DC should not be deleted.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

}  // namespace

void GradCtrl::Paint() {
  if (!hwnd) return;
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT rc{0, 0, 0, 0};
  GetClientRect(hwnd, &rc);
  const GradCtrlGeometry g(rc);
  const int width = std::abs(rc.right - rc.left) + 1;
  const int height = std::abs(rc.bottom - rc.top) + 1;

  bool drawAll = false;
  // A window that changed its size since the last paint gets a bitmap of its new size.
  if (bitmap) {
    BITMAP info{};
    // A bitmap that GetObjectA cannot read is replaced as well.
    if (GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth != width || info.bmHeight != height) {
      DeleteObject(bitmap);
      bitmap = nullptr;
    }
  }
  if (!bitmap) {
    bitmap = CreateCompatibleBitmap(hdc, width, height);
    // A new bitmap holds nothing yet, so it must be drawn in full.
    drawAll = true;
  }
  HDC mem = CreateCompatibleDC(hdc);
  // Without a bitmap or a memory DC nothing is drawn, but EndPaint still closes the paint cycle
  // that BeginPaint opened.
  if (!bitmap || !mem) {
    if (mem) DeleteDC(mem);
    EndPaint(hwnd, &ps);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);

  GradCtrlData v;
  int drag = 0;
  POINT bandFrom{0, 0}, bandTo{0, 0};
  {
    // The state is copied under the lock, so the drawing below works on a snapshot without holding
    // the lock.
    Lock l(*this);
    v = data;
    drag = dragMode;
    bandFrom = pressPoint;
    bandTo = curPoint;
    // The whole picture is redrawn only when the snapshot differs from the one painted last;
    // duplicateRatio is compared on its own in addition to ==.
    if (!(v.duplicateRatio == painted.duplicateRatio && v == painted)) drawAll = true;
  }
  // The previews change only the copy p, so v, the state without the preview applied, is what gets
  // recorded as painted.
  GradCtrlData p = v;
  if (v.viewMode == GradCtrlData::kDeletePreview) ApplyDeletePreview(p);
  if (v.viewMode == GradCtrlData::kDuplicatePreview) ApplyDuplicatePreview(p, false);

  // Otherwise the bitmap still holds the last picture and is only copied to the window again.
  if (drawAll) {
    IColorManager* colors = GetColorManager();
    Canvas canvas(mem, colors->GetColor(IColorManager::kBackground));
    canvas.Fill(rc.left, rc.top, rc.right + 1, rc.bottom + 1, canvas.Background());
    WhiteRect3D(mem, ToRect(g.frame), TRUE);
    // The hint is shown only while the control has the focus.
    if (GetFocus() == hwnd && p.hintTextId != 0) {
      HGDIOBJ oldFont = SelectObject(mem, GetFixedFont());
      SetBkMode(mem, TRANSPARENT);
      SetTextColor(mem, colors->GetColor(IColorManager::kText));
      RECT hint = ToRect(g.hint);
      DrawTextA(mem, LoadResText(static_cast<UINT>(p.hintTextId)).data(), -1, &hint, DT_NOCLIP | DT_BOTTOM);
      SelectObject(mem, oldFont);
    }
    PaintGradient(canvas, g, p);
    MarkerPainter(canvas, g, p).PaintAll();
    if (drag == 3) PaintRubberBand(mem, rc, bandFrom, bandTo);
  }

  BitBlt(hdc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteDC(mem);
  EndPaint(hwnd, &ps);
  Lock l(*this);
  // The snapshot is recorded under the lock again, after the copy to the window, for the next
  // paint's comparison.
  painted = v;
}
