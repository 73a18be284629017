// The 3-D frames, focus rectangles and frame controls that the standard controls are drawn with.

#include <algorithm>

#include "host/win/GdiInternal.h"
#include "host/win/Rect.h"

namespace {

// Paints the half-open rectangle [l, r) x [t, b) with the shared brush of a system colour index,
// so no brush is created or deleted here.
void Fill(HDC hdc, int l, int t, int r, int b, int sysColor) {
  RECT rc{l, t, r, b};
  FillRect(hdc, &rc, GetSysColorBrush(sysColor));
}

// One layer of an edge: the top and left sides in one colour, the bottom and right in another.
void Layer(HDC hdc, RECT& rc, UINT flags, int topLeft, int bottomRight) {
  if (flags & BF_TOP) Fill(hdc, rc.left, rc.top, rc.right, rc.top + 1, topLeft);
  if (flags & BF_LEFT) Fill(hdc, rc.left, rc.top, rc.left + 1, rc.bottom, topLeft);
  if (flags & BF_BOTTOM) Fill(hdc, rc.left, rc.bottom - 1, rc.right, rc.bottom, bottomRight);
  if (flags & BF_RIGHT) Fill(hdc, rc.right - 1, rc.top, rc.right, rc.bottom, bottomRight);
  // Each chosen side is one pixel wide, and the rectangle then shrinks by one on exactly those
  // sides so the next call draws the next layer inward; for example, BF_RECT on {0,0,10,10} paints
  // rows 0 and 9 and columns 0 and 9, and leaves rc as {1,1,9,9}.
  if (flags & BF_LEFT) ++rc.left;
  if (flags & BF_TOP) ++rc.top;
  if (flags & BF_RIGHT) --rc.right;
  if (flags & BF_BOTTOM) --rc.bottom;
}

// Draws with a solid pen and brush of the DC's own colours, restoring what was selected.
template <class F>
void WithColors(HDC hdc, COLORREF pen, COLORREF brush, F&& draw) {
  // Selecting the DC_PEN and DC_BRUSH stock objects makes the SetDC*Color values take effect
  // without creating objects; the colours and selections are then put back in reverse order.
  HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(DC_PEN));
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(DC_BRUSH));
  COLORREF oldPenColor = SetDCPenColor(hdc, pen);
  COLORREF oldBrushColor = SetDCBrushColor(hdc, brush);
  draw();
  SetDCPenColor(hdc, oldPenColor);
  SetDCBrushColor(hdc, oldBrushColor);
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
}

void CheckMark(HDC hdc, const RECT& box, COLORREF color) {
  // A tick three pixels thick, scaled to the box.
  const int w = box.right - box.left, h = box.bottom - box.top;
  // The tick runs down from (x0, ym) to (xm, yb), then up towards x1; for a box 9 wide at x=0,
  // x0=2, xm=4 and x1=7. Each of the three passes is one row lower, which gives the stroke its
  // thickness.
  const int x0 = box.left + w * 2 / 9, xm = box.left + w * 4 / 9, x1 = box.left + w * 7 / 9;
  const int ym = box.top + h * 4 / 9, yb = box.top + h * 6 / 9, yt = box.top + h * 2 / 9;
  WithColors(hdc, color, color, [&] {
    for (int k = 0; k < 3; ++k) {
      MoveToEx(hdc, x0, ym + k, nullptr);
      LineTo(hdc, xm, yb + k);
      LineTo(hdc, x1 + 1, yt + k - 1);
    }
  });
}

void Arrow(HDC hdc, const RECT& rc, UINT dir, COLORREF color) {
  const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
  // s is a quarter of the shorter side, at least 2. For {0,0,16,16}: cx=cy=8 and s=4, so an up
  // arrow has its base at y=10 from x=4 to x=12 and its apex at (8,5).
  const int s = std::max(2, std::min(rc.right - rc.left, rc.bottom - rc.top) / 4);
  POINT p[3];
  switch (dir) {
    case DFCS_SCROLLUP:
      p[0] = {cx - s, cy + s / 2}, p[1] = {cx + s, cy + s / 2}, p[2] = {cx, cy - s / 2 - 1};
      break;
    case DFCS_SCROLLLEFT:
      p[0] = {cx + s / 2, cy - s}, p[1] = {cx + s / 2, cy + s}, p[2] = {cx - s / 2 - 1, cy};
      break;
    case DFCS_SCROLLRIGHT:
      p[0] = {cx - s / 2, cy - s}, p[1] = {cx - s / 2, cy + s}, p[2] = {cx + s / 2 + 1, cy};
      break;
    default:  // down, and the combo box's drop arrow
      p[0] = {cx - s, cy - s / 2}, p[1] = {cx + s, cy - s / 2}, p[2] = {cx, cy + s / 2 + 1};
      break;
  }
  WithColors(hdc, color, color, [&] { Polygon(hdc, p, 3); });
}

}  // namespace

// The outer layer is drawn before the inner one, and each shrinks rc on the flagged sides, so the
// outer colours form the outermost ring. A raised bit wins over a sunken bit for the same layer.
// BF_MIDDLE fills whatever the layers leave, and BF_ADJUST writes that smaller rectangle back to
// the caller.
BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
  if (!rect) return FALSE;
  RECT rc = *rect;
  if (edge & BDR_RAISEDOUTER) {
    Layer(hdc, rc, flags, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  } else if (edge & BDR_SUNKENOUTER) {
    Layer(hdc, rc, flags, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
  }
  if (edge & BDR_RAISEDINNER) {
    Layer(hdc, rc, flags, COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
  } else if (edge & BDR_SUNKENINNER) {
    Layer(hdc, rc, flags, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  }
  if (flags & BF_MIDDLE) FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DFACE));
  if (flags & BF_ADJUST) *rect = rc;
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  // The border is drawn straight into the target's pixels under the GDI lock, bypassing the pen
  // and ROP. An empty rectangle, or a DC with no target, gives FALSE.
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  GdiObject* o = FindGdiLocked(hdc, GdiKind::Dc);
  if (!o || !o->dc.target) return FALSE;
  GdiDc& dc = o->dc;
  // Logical coordinates become device ones by adding the origin. Only pixels inside the clip
  // change: their RGB is XOR-inverted and their alpha is forced opaque, so drawing the same
  // rectangle again restores the RGB.
  auto invert = [&dc](int x, int y) {
    x += dc.origin.x;
    y += dc.origin.y;
    if (x >= dc.clip.left && x < dc.clip.right && y >= dc.clip.top && y < dc.clip.bottom) {
      dc.target->At(x, y) ^= 0x00FFFFFFu;
      dc.target->At(x, y) |= 0xFF000000u;
    }
  };
  // Every other pixel of the border, walked round from the top-left corner.
  const int l = rect->left, t = rect->top, r = rect->right - 1, b = rect->bottom - 1;
  // k counts every border pixel walked, clipped or not. On a 3x3 rectangle the walk is
  // (0,0),(1,0),(2,0),(2,1),(2,2),(1,2),(0,2),(0,1), and the even steps invert the four corners.
  int k = 0;
  auto step = [&](int x, int y) {
    if (k++ % 2 == 0) invert(x, y);
  };
  for (int x = l; x <= r; ++x) step(x, t);
  for (int y = t + 1; y <= b; ++y) step(r, y);
  // The b > t guard here and the r > l guard below stop a one-row or one-column rectangle from
  // walking its pixels back and inverting them twice.
  for (int x = r - 1; x >= l && b > t; --x) step(x, b);
  for (int y = b - 1; y > t && r > l; --y) step(l, y);
  return TRUE;
}

BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state) {
  if (!rect) return FALSE;
  RECT rc = *rect;
  // The low byte of state picks the button or arrow kind; the higher bits are flags. The caller's
  // rect is never written back, since only the copy rc is adjusted.
  const bool inactive = (state & DFCS_INACTIVE) != 0;
  const COLORREF ink = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  if (type == DFC_BUTTON && (state & 0xFF) == DFCS_BUTTONRADIO) {
    const COLORREF face = GetSysColor(inactive || (state & DFCS_PUSHED) ? COLOR_3DFACE : COLOR_WINDOW);
    WithColors(hdc, GetSysColor(COLOR_3DSHADOW), face, [&] { Ellipse(hdc, rc.left, rc.top, rc.right, rc.bottom); });
    if (state & DFCS_CHECKED) {
      const int w = rc.right - rc.left, h = rc.bottom - rc.top;
      // The checked dot is 5/12 of each side, at least 2, and centred; in a 13x13 circle dw=5 and
      // l=rc.left+4.
      const int dw = std::max(2, w * 5 / 12), dh = std::max(2, h * 5 / 12);
      const int l = rc.left + (w - dw) / 2, t = rc.top + (h - dh) / 2;
      WithColors(hdc, ink, ink, [&] { Ellipse(hdc, l, t, l + dw, t + dh); });
    }
    return TRUE;
  }
  if (type == DFC_BUTTON && (state & 0xFF) == DFCS_BUTTONCHECK) {
    // The sunken edge is two layers, so BF_ADJUST shrinks rc by 2 on every side before the well is
    // filled and the tick is drawn.
    DrawEdge(hdc, &rc, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(hdc, &rc, GetSysColorBrush(inactive || (state & DFCS_PUSHED) ? COLOR_3DFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED) CheckMark(hdc, rc, ink);
    return TRUE;
  }
  if (type == DFC_BUTTON || type == DFC_SCROLL) {
    DrawEdge(hdc, &rc, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    if (type == DFC_SCROLL) {
      // A pushed arrow shifts one pixel down and right, so it moves with its sunken face.
      if (state & DFCS_PUSHED) OffsetRect(&rc, 1, 1);
      Arrow(hdc, rc, state & 0xFF, ink);
    }
    return TRUE;
  }
  // Any other control type draws nothing.
  return FALSE;
}
