// The static class: text, filled rectangles, frames, etched lines and bitmaps.

#include "host/win/ControlSupport.h"
#include "host/win/Controls.h"
#include "host/win/GdiInternal.h"
#include "host/win/WindowTable.h"

namespace {

// image is the bitmap given by STM_SETIMAGE. It is drawn, but nothing in this control deletes it.
struct StaticState : ControlBase {
  HANDLE image = nullptr;
};

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
}

// SS_CENTERIMAGE forces a single vertically centred line, and SS_SIMPLE and SS_LEFTNOWORDWRAP draw
// one line. Every other text style wraps at word breaks. SS_NOPREFIX turns off '&' mnemonic
// handling.
void PaintText(HWND hwnd, DWORD style, const ControlPaint& p) {
  RECT rc = p.client();
  p.FillBackground(rc);
  const DWORD type = style & SS_TYPEMASK;
  UINT format = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (style & SS_CENTERIMAGE)) {
    format |= DT_SINGLELINE | ((style & SS_CENTERIMAGE) ? DT_VCENTER : 0);
  } else {
    format |= DT_WORDBREAK;
  }
  const std::string text = WindowText(hwnd);
  DrawTextA(p.dc(), text.c_str(), -1, &rc, format);
}

void Paint(HWND hwnd, StaticState& s) {
  const DWORD style = StyleOf(hwnd);
  ControlPaint p(hwnd, s, WM_CTLCOLORSTATIC);
  RECT rc = p.client();
  switch (style & SS_TYPEMASK) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
      // Black, gray and white map to the window frame, button shadow and button highlight colours.
      // The frames below use the same mapping.
      const int color = (style & SS_TYPEMASK) == SS_BLACKRECT  ? COLOR_WINDOWFRAME
                        : (style & SS_TYPEMASK) == SS_GRAYRECT ? COLOR_BTNSHADOW
                                                               : COLOR_BTNHIGHLIGHT;
      FillRect(p.dc(), &rc, GetSysColorBrush(color));
      break;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
      // Frames leave their inside to whatever lies behind or is drawn into it.
      ClearDeviceRect(p.dc(), rc);
      const int color = (style & SS_TYPEMASK) == SS_BLACKFRAME  ? COLOR_WINDOWFRAME
                        : (style & SS_TYPEMASK) == SS_GRAYFRAME ? COLOR_BTNSHADOW
                                                                : COLOR_BTNHIGHLIGHT;
      FrameRect(p.dc(), &rc, GetSysColorBrush(color));
      break;
    }
    case SS_ETCHEDFRAME:
      ClearDeviceRect(p.dc(), rc);
      DrawEdge(p.dc(), &rc, EDGE_ETCHED, BF_RECT);
      break;
    case SS_ETCHEDHORZ:
      ClearDeviceRect(p.dc(), rc);
      DrawEdge(p.dc(), &rc, EDGE_ETCHED, BF_TOP);
      break;
    case SS_ETCHEDVERT:
      ClearDeviceRect(p.dc(), rc);
      DrawEdge(p.dc(), &rc, EDGE_ETCHED, BF_LEFT);
      break;
    case SS_BITMAP: {
      p.FillBackground(rc);
      BITMAP bm{};
      // Nothing is drawn when no image is set or GetObjectA cannot describe it. The bitmap is
      // copied at its own size, either at the top left or centred; a bitmap larger than the
      // control gets negative offsets when centred.
      if (s.image && GetObjectA(s.image, sizeof bm, &bm)) {
        HDC src = CreateCompatibleDC(p.dc());
        HGDIOBJ old = SelectObject(src, s.image);
        const bool centre = (style & SS_CENTERIMAGE) != 0;
        BitBlt(p.dc(), centre ? (rc.right - bm.bmWidth) / 2 : 0, centre ? (rc.bottom - bm.bmHeight) / 2 : 0,
               bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
        // The previous object goes back into the memory DC before the DC is deleted.
        SelectObject(src, old);
        DeleteDC(src);
      }
      break;
    }
    case SS_OWNERDRAW:
      break;
    default:
      PaintText(hwnd, style, p);
      break;
  }
  // The sunken edge is drawn last, over whatever the type painted, on the full client rectangle.
  if (style & SS_SUNKEN) DrawEdge(p.dc(), &rc, BDR_SUNKENOUTER, BF_RECT);
}

LRESULT Handle(HWND hwnd, StaticState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (HandleControlBasics(hwnd, s, msg, wParam, lParam, &result)) return result;
  switch (msg) {
    case STM_SETIMAGE: {
      HANDLE old = s.image;
      s.image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s.image);
    case WM_NCHITTEST:
      // Without SS_NOTIFY the control answers HTTRANSPARENT, so the mouse goes to the window
      // beneath it.
      return (StyleOf(hwnd) & SS_NOTIFY) ? DefWindowProcA(hwnd, msg, wParam, lParam) : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      // The parent is notified of clicks only with SS_NOTIFY.
      if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    // Default handling stores the text, then a repaint follows, because the text is drawn only
    // during WM_PAINT.
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    // Erasing is reported as done. Each painting path fills or clears its own area.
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

LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<StaticState>(hwnd, msg, wParam, lParam, Handle);
}
