/*
 * Maps the host's colour numbers onto Windows system colours through one shared manager, and draws
 * the one-pixel 3-D frame of the host's controls with the DC pen, restoring the previous pen and
 * pen colour afterwards.
 */
#include "host/sdk/IColorManager.h"

namespace {

class HostColors : public IColorManager {
 public:
  COLORREF GetColor(int id) override {
    switch (id) {
      case kBackground:
        return GetSysColor(COLOR_BTNFACE);
      case kText:
        return GetSysColor(COLOR_BTNTEXT);
      default:
        return RGB(0, 0, 0);
    }
  }
};

void Line(HDC hdc, int x0, int y0, int x1, int y1) {
  MoveToEx(hdc, x0, y0, nullptr);
  LineTo(hdc, x1, y1);
}

}  // namespace

IColorManager::~IColorManager() = default;

IColorManager* GetColorManager() {
  // A function-local static: one manager for the whole process.
  static HostColors colors;
  return &colors;
}

void WhiteRect3D(HDC hdc, RECT rect, BOOL in) {
  if (rect.right - rect.left < 2 || rect.bottom - rect.top < 2) return;
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF white = RGB(255, 255, 255);
  const int r = rect.right - 1, b = rect.bottom - 1;
  HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(DC_PEN));
  const COLORREF oldColor = SetDCPenColor(hdc, in ? shadow : white);
  Line(hdc, rect.left, b, rect.left, rect.top);
  Line(hdc, rect.left, rect.top, r, rect.top);
  SetDCPenColor(hdc, in ? white : shadow);
  Line(hdc, r, rect.top, r, b);
  // LineTo stops one pixel short of its end, so ending at left - 1 draws the bottom edge through
  // the left column.
  Line(hdc, r, b, rect.left - 1, b);
  SetDCPenColor(hdc, oldColor);
  SelectObject(hdc, oldPen);
}

HFONT GetFixedFont() {
  return static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
}
