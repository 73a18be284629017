// Invalidation, WM_PAINT, window DCs and surfaces, and the composition of a window tree into one picture.

#include "host/win/Paint.h"

#include <algorithm>
#include <vector>

#include "host/win/GdiInternal.h"
#include "host/win/Rect.h"
#include "host/win/WindowState.h"
#include "host/win/Timer.h"
#include "host/win/WindowTable.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

// The client rectangle in client coordinates, with its origin at 0,0. The caller holds the window
// table lock, as ClientSizeLocked reads the record.
RECT ClientRectLocked(const WindowRecord& w) {
  const SIZE s = ClientSizeLocked(w);
  return RECT{0, 0, s.cx, s.cy};
}

// Source-over of one pixel with straight alpha.
std::uint32_t Over(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  const std::uint32_t da = dst >> 24;
  // The result alpha is the source alpha plus what shows through of the destination's. For
  // example, a = 128 over da = 255 gives 128 + 255*127/255 = 255, so a half-transparent pixel over
  // an opaque one stays opaque.
  const std::uint32_t outA = a + da * (255 - a) / 255;
  if (outA == 0) return 0;
  // Each channel weights the source by its alpha and the destination by its visible alpha, then
  // divides by outA to get straight, not premultiplied, colour. With a = 128 and da = 255 a
  // channel is (s*128 + d*127)/255.
  auto ch = [&](int shift) {
    const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    return (s * a + d * da * (255 - a) / 255) / outA;
  };
  return (outA << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// Puts src at (x, y) of dst, limited to clip.
void Blend(PixelImage& dst, const PixelImage& src, int x, int y, const RECT& clip) {
  // The placement of src is clipped to clip. When they do not overlap, x1 <= x0 or y1 <= y0 and
  // the loops draw nothing.
  const int x0 = std::max<int>(x, clip.left), y0 = std::max<int>(y, clip.top);
  const int x1 = std::min<int>(x + src.width, clip.right), y1 = std::min<int>(y + src.height, clip.bottom);
  for (int py = y0; py < y1; ++py) {
    // Because x0 >= x and x1 <= x + src.width, the offsets px - x and py - y stay inside src.
    for (int px = x0; px < x1; ++px) dst.At(px, py) = Over(dst.At(px, py), src.At(px - x, py - y));
  }
}

// The frame and caption of a window, drawn with GDI into an image of the window's size; the client area stays
// transparent.
void DrawNonClient(PixelImage& out, DWORD style, DWORD exStyle, const std::string& title, const RECT& insets) {
  // A window without insets, such as a plain child, gets no non-client drawing and no GDI objects
  // are made.
  if (insets.left == 0 && insets.top == 0 && insets.right == 0 && insets.bottom == 0) return;
  const int w = out.width, h = out.height;
  if (w <= 0 || h <= 0) return;
  // The frame is drawn into a temporary bitmap of the whole window size and copied into out
  // afterwards, only outside the client rectangle.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldBitmap = SelectObject(dc, bm);
  RECT rc{0, 0, w, h};
  FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
  const bool caption = (style & WS_CAPTION) == WS_CAPTION;
  // BF_ADJUST shrinks rc to the inside of the raised edge. A bare WS_BORDER draws a one-pixel line
  // and shrinks rc by one by hand.
  if (caption || (style & (WS_THICKFRAME | WS_DLGFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) {
    DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT | BF_ADJUST);
  } else if (style & WS_BORDER) {
    FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&rc, -1, -1);
  }
  if (caption) {
    // The left inset counts a client edge as 2 pixels and a static edge as 1, so these are taken
    // off to find the frame width. For example, an inset of 5 with WS_EX_CLIENTEDGE gives a frame
    // of 3.
    const int frame = insets.left - ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) - ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    RECT bar{frame, frame, w - frame, insets.top - ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0)};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
    HFONT bold = CreateFontA(-10, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
    HGDIOBJ oldFont = SelectObject(dc, bold);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    RECT text = bar;
    text.left += 5;
    if (style & WS_SYSMENU) {
      // The close box: a small raised button with a cross.
      const int size = bar.bottom - bar.top - 4;
      RECT box{bar.right - 2 - size, bar.top + 2, bar.right - 2, bar.bottom - 2};
      DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONPUSH);
      // Two passes, one pixel apart, draw each diagonal of the cross two pixels thick.
      for (int k = 0; k < 2; ++k) {
        MoveToEx(dc, box.left + 4 + k, box.top + 4, nullptr);
        LineTo(dc, box.right - 4 + k, box.bottom - 4);
        MoveToEx(dc, box.right - 5 + k, box.top + 4, nullptr);
        LineTo(dc, box.left + 3 + k, box.bottom - 4);
      }
      // The title stops 2 pixels before the close box, so DT_END_ELLIPSIS shortens it rather than
      // letting it overlap.
      text.right = box.left - 2;
    }
    DrawTextA(dc, title.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
    DeleteObject(bold);
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    // The sunken edge takes the 2 pixels just outside the client rectangle.
    RECT edge{insets.left - 2, insets.top - 2, w - insets.right + 2, h - insets.bottom + 2};
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  }
  // The pixels are read while bm still exists; it is deleted only after the copy.
  const PixelImage& frame = *GetBitmapImage(bm);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Client pixels are left as they were in out, transparent, so the surface and children
      // composed later show there.
      const bool client = x >= insets.left && x < w - insets.right && y >= insets.top && y < h - insets.bottom;
      if (!client) out.At(x, y) = frame.At(x, y);
    }
  }
  SelectObject(dc, oldBitmap);
  DeleteObject(bm);
  DeleteDC(dc);
}

// Sends the WM_PAINT that waits in the window and its shown descendants; a window that never painted is asked to.
void PaintTree(HWND hwnd) {
  // A window with no surface has never run BeginPaint or GetDC, so it is invalidated whole to
  // force a first WM_PAINT.
  if (!GetWindowSurface(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
  // Children are collected under the lock and painted after it is released, because UpdateWindow
  // and the recursive call take the lock themselves.
  std::vector<HWND> children;
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return;
    for (HWND c : w->children) {
      WindowRecord* cw = FindWindowLocked(c);
      // Hidden children are skipped together with their whole subtrees.
      if (cw && (cw->style & WS_VISIBLE)) children.push_back(c);
    }
  }
  for (HWND c : children) PaintTree(c);
}

// Builds the picture recursively: the frame first, then the client surface, then each shown
// child's own composed picture, all clipped to the client rectangle.
PixelImage Compose(HWND hwnd) {
  RECT rect, insets;
  DWORD style, exStyle;
  std::string title;
  std::shared_ptr<PixelImage> surface;
  std::vector<std::pair<HWND, RECT>> children;
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return PixelImage();
    rect = w->rect;
    style = w->style;
    exStyle = w->exStyle;
    title = w->text;
    insets = NonClientInsets(style, exStyle);
    surface = w->surface;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {  // bottom of the z-order first
      WindowRecord* cw = FindWindowLocked(*it);
      if (cw && (cw->style & WS_VISIBLE)) children.emplace_back(*it, cw->rect);
    }
  }
  // The picture starts fully transparent at the window's outer size. A rectangle with right < left
  // gives width 0.
  PixelImage out(std::max<int>(0, rect.right - rect.left), std::max<int>(0, rect.bottom - rect.top), 0);
  DrawNonClient(out, style, exStyle, title, insets);
  const RECT client{insets.left, insets.top, out.width - insets.right, out.height - insets.bottom};
  if (surface) Blend(out, *surface, insets.left, insets.top, client);
  // A child's rect is relative to the parent's client area, so it is offset by the insets.
  // Clipping to client keeps a child from covering the frame.
  for (const auto& [child, r] : children) {
    Blend(out, Compose(child), insets.left + r.left, insets.top + r.top, client);
  }
  return out;
}

}  // namespace

// ---- internal ----

std::shared_ptr<PixelImage> WindowSurface(HWND hwnd) {
  // The client surface is replaced with a new image when the client size changes. A holder of the
  // previous pointer then draws into an image that is no longer composed.
  Lock guard(WinTable().lock);
  WindowRecord* w = FindWindowLocked(hwnd);
  if (!w) return nullptr;
  const SIZE s = ClientSizeLocked(*w);
  if (!w->surface || w->surface->width != s.cx || w->surface->height != s.cy) {
    auto fresh = std::make_shared<PixelImage>(s.cx, s.cy, 0);
    if (w->surface) {  // what was painted stays where it was until the window repaints
      const PixelImage& old = *w->surface;
      // Only the overlapping corner is copied, and the rest stays transparent. For example, 100x50
      // resized to 80x60 copies 80x50.
      for (int y = 0; y < std::min(old.height, fresh->height); ++y) {
        for (int x = 0; x < std::min(old.width, fresh->width); ++x) fresh->At(x, y) = old.At(x, y);
      }
    }
    w->surface = std::move(fresh);
  }
  return w->surface;
}

void InvalidateWhole(HWND hwnd, bool erase) {
  InvalidateRect(hwnd, nullptr, erase);
}

void InvalidateBehind(HWND hwnd) {
  HWND parent;
  RECT r;
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = FindWindowLocked(hwnd);
    // Only a shown child uncovers part of a parent. Its rect is already in the parent's client
    // coordinates, the space InvalidateRect clips against.
    if (!w || !w->child || !IsShownLocked(*w)) return;
    parent = w->parent;
    r = w->rect;
  }
  // This call is made after the lock is released, because InvalidateRect takes the lock itself.
  InvalidateRect(parent, &r, TRUE);
}

// A hidden window with an invalid area does not count, matching what PaintPendingWindows would
// paint.
bool AnyPaintPending() {
  Lock guard(WinTable().lock);
  for (auto& [key, w] : WinTable().windows) {
    if (w->updatePending && IsShownLocked(*w)) return true;
  }
  return false;
}

void PaintPendingWindows() {
  std::vector<HWND> pending;
  {
    Lock guard(WinTable().lock);
    for (auto& [key, w] : WinTable().windows) {
      if (w->updatePending && IsShownLocked(*w)) pending.push_back(reinterpret_cast<HWND>(key));
    }
  }
  // Handles are painted after the lock is released. A window destroyed in between is not found,
  // and the clearing step skips it.
  for (HWND h : pending) {
    UpdateWindow(h);
    // A procedure that neither painted nor validated is not asked again at once, so the pump cannot spin.
    Lock guard(WinTable().lock);
    if (WindowRecord* w = FindWindowLocked(h)) w->updatePending = false;
  }
}

// ---- invalidation ----

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Lock guard(WinTable().lock);
  WindowRecord* w = FindWindowLocked(hwnd);
  if (!w) return FALSE;
  // With redraw off, the call still succeeds but records nothing.
  if (w->noRedraw) return TRUE;
  RECT area = ClientRectLocked(*w);
  // The area is clipped to the client rectangle. With a 100x50 client, {90,40,120,70} becomes
  // {90,40,100,50}, and a rect wholly outside adds nothing.
  if (rect && !IntersectRect(&area, &area, rect)) return TRUE;
  if (IsRectEmpty(&area)) return TRUE;
  // Areas merge into their bounding box. For example, {0,0,10,10} and {20,20,30,30} become
  // {0,0,30,30}, so a paint may cover more than was invalidated.
  if (w->updatePending) {
    UnionRect(&w->update, &w->update, &area);
  } else {
    w->update = area;
  }
  w->updatePending = true;
  // The erase request sticks until BeginPaint or a full validation clears it.
  w->updateErase = w->updateErase || erase;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Lock guard(WinTable().lock);
  WindowRecord* w = FindWindowLocked(hwnd);
  if (!w) return FALSE;
  RECT covered;
  // Only a rectangle that covers all of the invalid one validates it: the invalid area is one rectangle.
  if (!rect || (IntersectRect(&covered, rect, &w->update) && EqualRect(&covered, &w->update))) {
    w->updatePending = false;
    w->updateErase = false;
  }
  return TRUE;
}

// The erase argument is ignored, and no WM_ERASEBKGND is sent.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  Lock guard(WinTable().lock);
  WindowRecord* w = FindWindowLocked(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->updatePending ? w->update : RECT{0, 0, 0, 0};
  return w->updatePending;
}

BOOL UpdateWindow(HWND hwnd) {
  bool due;
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    due = w->updatePending;
  }
  // Whether the window becomes valid depends on its procedure calling BeginPaint or ValidateRect.
  if (due) SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, void*, UINT flags) {
  // An unknown handle is rejected here, and the children lookup below relies on that.
  if (!IsWindow(hwnd)) return FALSE;
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & RDW_ALLCHILDREN) {
    std::vector<HWND> children;
    {
      Lock guard(WinTable().lock);
      children = FindWindowLocked(hwnd)->children;
    }
    // Children are invalidated or validated over their whole area, whatever rect was given.
    // RDW_UPDATENOW is dropped so that PaintTree paints the tree once below.
    for (HWND c : children) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  }
  if (flags & RDW_UPDATENOW) {
    if (flags & RDW_ALLCHILDREN) {
      PaintTree(hwnd);
    } else {
      UpdateWindow(hwnd);
    }
  }
  return TRUE;
}

// ---- DCs ----

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  RECT area{0, 0, 0, 0};
  bool erase = false;
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    if (w->updatePending) {
      area = w->update;
      erase = w->updateErase;
    }
    // The state is cleared before painting, so an invalidation made during the paint queues a new
    // WM_PAINT instead of being lost.
    w->updatePending = false;
    w->updateErase = false;
  }
  std::shared_ptr<PixelImage> surface = WindowSurface(hwnd);
  if (!surface) return nullptr;
  HDC hdc = CreateWindowDc(hwnd, surface, area);
  ps->hdc = hdc;
  ps->rcPaint = area;
  // fErase stays TRUE, asking the procedure to erase, unless WM_ERASEBKGND was sent and returned
  // nonzero.
  ps->fErase = TRUE;
  if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  // The window is already valid from BeginPaint, so only the DC is released.
  ReleaseWindowDc(ps->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) hwnd = GetDesktopWindow();
  std::shared_ptr<PixelImage> surface = WindowSurface(hwnd);
  if (!surface) return nullptr;
  // Unlike BeginPaint, this DC covers the whole client area and validates nothing.
  return CreateWindowDc(hwnd, surface, RECT{0, 0, surface->width, surface->height});
}

int ReleaseDC(HWND, HDC hdc) {
  ReleaseWindowDc(hdc);
  return 1;
}

// ---- pictures ----

PixelImage CaptureWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return PixelImage();
  // Waiting paints run first, so the picture reflects them.
  PaintTree(hwnd);
  return Compose(hwnd);
}

const PixelImage* GetWindowSurface(HWND hwnd) {
  Lock guard(WinTable().lock);
  WindowRecord* w = FindWindowLocked(hwnd);
  // The surface is read without being created, so a window that never painted gives null.
  return w ? w->surface.get() : nullptr;
}
