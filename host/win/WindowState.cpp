// Window geometry, visibility, enabled state, relations, hit testing and the desktop.

#include "host/win/WindowState.h"

#include <algorithm>
#include <functional>

#include "host/win/Files.h"
#include "host/win/Paint.h"
#include "host/win/Rect.h"
#include "host/win/WindowTable.h"

namespace {

// The frame and caption sizes here feed both NonClientInsets, which sets every client area, and
// GetSystemMetrics, so what callers read from the metrics matches the geometry the windows really
// have.
constexpr int kCaptionHeight = 20;
constexpr int kThickFrame = 4;
constexpr int kDialogFrame = 3;
constexpr int kScrollBarSize = 17;
constexpr int kMinTrackWidth = 112;
constexpr int kMinTrackHeight = 27;

using Lock = std::lock_guard<std::mutex>;

// Must be called with the table's lock held; on a miss it also records ERROR_INVALID_WINDOW_HANDLE
// for GetLastError, while lookups whose miss is not the caller's error, such as a vanished parent,
// use FindWindowLocked directly.
WindowRecord* Find(HWND hwnd) {
  WindowRecord* w = FindWindowLocked(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Client origin in screen coordinates of a window given by handle; the desktop and null stand for the screen.
bool OriginOf(HWND hwnd, POINT* origin) {
  // Null gives the screen origin at once, without taking the lock.
  if (!hwnd) {
    *origin = POINT{0, 0};
    return true;
  }
  Lock guard(WinTable().lock);
  WindowRecord* w = Find(hwnd);
  if (!w) return false;
  *origin = ClientOriginLocked(*w);
  return true;
}

// Half-open test: the right and bottom edges are outside, so a rectangle from left 0 to right 10
// holds x from 0 to 9.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Moves, sizes and restacks a window; the common work of MoveWindow and SetWindowPos.
BOOL Place(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags) {
  // The lock is taken in two separate blocks and released around InvalidateBehind, InvalidateWhole
  // and every SendMessageA, because a window procedure reached from them may call back into these
  // functions, which lock the same non-recursive std::mutex.
  RECT oldRect, newRect;
  SIZE oldClient, newClient;
  POINT oldOrigin, newOrigin;
  bool shown;
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = Find(hwnd);
    if (!w || hwnd == WinTable().desktop) return FALSE;
    oldRect = w->rect;
    oldClient = ClientSizeLocked(*w);
    oldOrigin = ClientOriginLocked(*w);
    shown = IsShownLocked(*w);
  }
  // Example: old rect {10, 10, 110, 60} with x 30, y 20 is offset by 20, 10 to {30, 20, 130, 70};
  // then width 200 and height -5 make right 230 and bottom 20, an empty height.
  newRect = oldRect;
  if (!(flags & SWP_NOMOVE)) OffsetRect(&newRect, x - oldRect.left, y - oldRect.top);
  if (!(flags & SWP_NOSIZE)) {
    newRect.right = newRect.left + std::max(0, width);
    newRect.bottom = newRect.top + std::max(0, height);
  }
  const bool redraw = shown && !(flags & SWP_NOREDRAW);
  const bool changed = !EqualRect(&oldRect, &newRect);
  if (redraw && changed) InvalidateBehind(hwnd);
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = Find(hwnd);
    // Looked up again because the window may have been destroyed while the lock was released.
    if (!w) return FALSE;
    w->rect = newRect;
    newClient = ClientSizeLocked(*w);
    newOrigin = ClientOriginLocked(*w);
    // Only children are restacked; a top-level window, or a child whose parent is gone, keeps its
    // place whatever after says.
    WindowRecord* parent = w->child ? FindWindowLocked(w->parent) : nullptr;
    if (parent && !(flags & SWP_NOZORDER)) {
      std::vector<HWND>& siblings = parent->children;
      // An after equal to hwnd, or a handle that is not a sibling, leaves the order alone; since
      // HWND_TOP is null, a null after moves the window to the top.
      if (after != hwnd && (after == HWND_TOP || after == HWND_BOTTOM ||
                            std::find(siblings.begin(), siblings.end(), after) != siblings.end())) {
        std::erase(siblings, hwnd);
        auto at = after == HWND_TOP      ? siblings.begin()
                  : after == HWND_BOTTOM ? siblings.end()
                                         : std::find(siblings.begin(), siblings.end(), after) + 1;
        siblings.insert(at, hwnd);
      }
    }
  }
  if (redraw && changed) InvalidateWhole(hwnd, true);
  // WM_MOVE carries the new client origin mapped into the client coordinates of the window
  // GetAncestor names as parent, and is sent only when that origin moved; a resize that keeps the
  // origin sends none.
  if (oldOrigin.x != newOrigin.x || oldOrigin.y != newOrigin.y) {
    POINT p{0, 0};
    MapWindowPoints(hwnd, GetAncestor(hwnd, GA_PARENT), &p, 1);
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
  }
  if (oldClient.cx != newClient.cx || oldClient.cy != newClient.cy) {
    // Always SIZE_RESTORED; MAKELPARAM keeps 16 bits of each dimension.
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(newClient.cx, newClient.cy));
  }
  // Visibility goes through ShowWindow, so its messages and invalidation apply; with both flags
  // set the window ends hidden.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

// Children are copied under the lock and the recursion runs unlocked, since InvalidateWhole is
// called with the lock free.
void InvalidateTree(HWND hwnd) {
  InvalidateWhole(hwnd, true);
  std::vector<HWND> children;
  {
    Lock guard(WinTable().lock);
    if (WindowRecord* w = FindWindowLocked(hwnd)) children = w->children;
  }
  for (HWND c : children) InvalidateTree(c);
}

}  // namespace

// ---- internal ----

RECT NonClientInsets(DWORD style, DWORD exStyle) {
  // WS_CAPTION is compared whole because it is WS_BORDER plus WS_DLGFRAME. The result holds
  // widths, not a rectangle: caption plus thick frame plus WS_EX_CLIENTEDGE gives frame 4 + 2 = 6
  // and {6, 26, 6, 6}.
  int frame = 0, caption = 0;
  if ((style & WS_CAPTION) == WS_CAPTION) {
    frame = (style & WS_THICKFRAME) ? kThickFrame : kDialogFrame;
    caption = kCaptionHeight;
  } else if (style & WS_THICKFRAME) {
    frame = kThickFrame;
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    frame = kDialogFrame;
  } else if (style & WS_BORDER) {
    frame = 1;
  }
  if (exStyle & WS_EX_CLIENTEDGE) frame += 2;
  if (exStyle & WS_EX_STATICEDGE) frame += 1;
  return RECT{frame, frame + caption, frame, frame};
}

// Clamped at zero: a window 8 wide with insets of 6 on each side gets client width 0, not -4.
SIZE ClientSizeLocked(const WindowRecord& w) {
  const RECT in = NonClientInsets(w.style, w.exStyle);
  return SIZE{std::max<LONG>(0, w.rect.right - w.rect.left - in.left - in.right),
              std::max<LONG>(0, w.rect.bottom - w.rect.top - in.top - in.bottom)};
}

// Recurses up the parents: a top-level window at (100, 50) with insets {6, 26, 6, 6} has origin
// (106, 76), and a frameless child of it at (10, 10) has (116, 86). A missing parent counts as the
// screen.
POINT ClientOriginLocked(const WindowRecord& w) {
  const RECT in = NonClientInsets(w.style, w.exStyle);
  POINT base{0, 0};
  if (w.child) {
    if (const WindowRecord* p = FindWindowLocked(w.parent)) base = ClientOriginLocked(*p);
  }
  return POINT{base.x + w.rect.left + in.left, base.y + w.rect.top + in.top};
}

// A child whose parent record is gone counts as not shown.
bool IsShownLocked(const WindowRecord& w) {
  if (!(w.style & WS_VISIBLE)) return false;
  if (!w.child) return true;
  const WindowRecord* p = FindWindowLocked(w.parent);
  return p && IsShownLocked(*p);
}

// ---- visibility and enabled state ----

BOOL ShowWindow(HWND hwnd, int command) {
  // Every command other than SW_HIDE shows the window the same way; none changes size, position or
  // activation.
  const bool show = command != SW_HIDE;
  bool was;
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = Find(hwnd);
    if (!w || hwnd == WinTable().desktop) return FALSE;
    was = (w->style & WS_VISIBLE) != 0;
  }
  // No change means no message and no invalidation; the previous state is still returned.
  if (show == was) return was;
  // Sent before the style changes, and InvalidateBehind runs while the window still counts as
  // shown, so the area it covered is marked.
  SendMessageA(hwnd, WM_SHOWWINDOW, show, 0);
  if (!show) InvalidateBehind(hwnd);
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = FindWindowLocked(hwnd);
    // The window may have been destroyed by its WM_SHOWWINDOW handler.
    if (!w) return was;
    w->style = show ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
  }
  // A newly shown window is invalidated together with all its descendants.
  if (show) InvalidateTree(hwnd);
  return was;
}

BOOL IsWindowVisible(HWND hwnd) {
  Lock guard(WinTable().lock);
  WindowRecord* w = FindWindowLocked(hwnd);
  return w && IsShownLocked(*w);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = Find(hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // When the window already is in the requested state nothing is sent; otherwise WM_ENABLE
    // follows the style change, outside the lock.
    if (wasDisabled == !enable) return wasDisabled;
    w->style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
  }
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Lock guard(WinTable().lock);
  WindowRecord* w = FindWindowLocked(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// ---- geometry ----

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // The null after is never used, because SWP_NOZORDER is always set.
  return Place(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags) {
  return Place(hwnd, after, x, y, width, height, flags);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  Lock guard(WinTable().lock);
  WindowRecord* w = Find(hwnd);
  if (!w) return FALSE;
  // A child's stored rect is offset by its parent's client origin; a child whose parent is gone
  // gets its stored rect unchanged.
  POINT base{0, 0};
  if (w->child) {
    if (WindowRecord* p = FindWindowLocked(w->parent)) base = ClientOriginLocked(*p);
  }
  *rect = w->rect;
  OffsetRect(rect, base.x, base.y);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  Lock guard(WinTable().lock);
  WindowRecord* w = Find(hwnd);
  if (!w) return FALSE;
  const SIZE size = ClientSizeLocked(*w);
  *rect = RECT{0, 0, size.cx, size.cy};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  POINT origin;
  // Unlike MapWindowPoints, a null hwnd fails here rather than standing for the screen.
  if (!point || !hwnd || !OriginOf(hwnd, &origin)) return FALSE;
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  POINT origin;
  if (!point || !hwnd || !OriginOf(hwnd, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a, b;
  // With from at origin (116, 86) and to null, each point moves by (116, 86) and the result is 116
  // | 86 << 16; a negative offset keeps its low 16 bits. A null points array still gives the
  // offset.
  if (!OriginOf(from, &a) || !OriginOf(to, &b)) return 0;
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>((static_cast<DWORD>(dx) & 0xFFFF) | ((static_cast<DWORD>(dy) & 0xFFFF) << 16));
}

// The menu argument is ignored. Example: client {0, 0, 200, 100} with caption and thick frame
// grows to {-4, -24, 204, 104}.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  const RECT in = NonClientInsets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

// ---- relations ----

HWND GetWindow(HWND hwnd, UINT relation) {
  Lock guard(WinTable().lock);
  WindowRecord* w = Find(hwnd);
  if (!w) return nullptr;
  if (relation == GW_OWNER) return w->owner;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  // Sibling relations need a live parent, so a top-level window has no first, last, next or
  // previous window here.
  WindowRecord* p = w->child ? FindWindowLocked(w->parent) : nullptr;
  if (!p) return nullptr;
  const std::vector<HWND>& s = p->children;
  auto it = std::find(s.begin(), s.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return s.front();
    case GW_HWNDLAST:
      return s.back();
    case GW_HWNDNEXT:
      return it + 1 == s.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == s.begin() ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT relation) {
  Lock guard(WinTable().lock);
  WindowRecord* w = Find(hwnd);
  if (!w || hwnd == WinTable().desktop) return nullptr;
  // A top-level window's parent is reported as the desktop; for a child it is the recorded parent.
  if (relation == GA_PARENT) return w->child ? w->parent : WinTable().desktop;
  HWND root = hwnd;
  // GA_ROOT stops at the first window that is not a child; GA_ROOTOWNER then follows owners from
  // there. Any other relation gives null.
  while (w && w->child) {
    root = w->parent;
    w = FindWindowLocked(root);
  }
  if (relation == GA_ROOTOWNER) {
    while (w && w->owner) {
      root = w->owner;
      w = FindWindowLocked(root);
    }
  }
  return relation == GA_ROOT || relation == GA_ROOTOWNER ? root : nullptr;
}

BOOL IsChild(HWND parent, HWND child) {
  Lock guard(WinTable().lock);
  WindowRecord* w = FindWindowLocked(child);
  // Only the chain of parents counts; owners do not, and a window is not its own child.
  while (w && w->child) {
    if (w->parent == parent) return TRUE;
    w = FindWindowLocked(w->parent);
  }
  return FALSE;
}

HWND SetParent(HWND child, HWND newParent) {
  // Refused: a null parent, the window itself, and any window below child, since either would make
  // a loop in the parent chain.
  if (!newParent || IsChild(child, newParent) || child == newParent) return nullptr;
  InvalidateBehind(child);
  HWND old;
  {
    Lock guard(WinTable().lock);
    WindowRecord* w = Find(child);
    WindowRecord* np = Find(newParent);
    // Only windows made as children can be moved; the new parent takes child as its topmost.
    if (!w || !np || !w->child) return nullptr;
    old = w->parent;
    if (WindowRecord* op = FindWindowLocked(old)) std::erase(op->children, child);
    w->parent = newParent;
    np->children.insert(np->children.begin(), child);
  }
  InvalidateTree(child);
  return old;
}

int GetDlgCtrlID(HWND hwnd) {
  Lock guard(WinTable().lock);
  WindowRecord* w = Find(hwnd);
  // A top-level window gives 0 whatever id it holds.
  return w && w->child ? static_cast<int>(w->id) : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  // Depth-first, each window before its own children. Each level's list is copied under the lock
  // so proc may create or destroy windows; windows destroyed meanwhile are skipped. A FALSE from
  // proc stops the whole walk and the function returns FALSE.
  std::function<bool(HWND)> walk = [&](HWND h) {
    std::vector<HWND> children;
    {
      Lock guard(WinTable().lock);
      if (WindowRecord* w = FindWindowLocked(h)) children = w->children;
    }
    for (HWND c : children) {
      if (!IsWindow(c)) continue;
      if (!proc(c, lParam) || !walk(c)) return false;
    }
    return true;
  };
  return walk(parent) ? TRUE : FALSE;
}

// ---- hit testing ----

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  Lock guard(WinTable().lock);
  WindowRecord* p = Find(parent);
  if (!p) return nullptr;
  const SIZE client = ClientSizeLocked(*p);
  // The point is in the parent's client coordinates, like the children's rects; a point outside
  // the client area gives null even over the frame.
  if (!Inside(RECT{0, 0, client.cx, client.cy}, point)) return nullptr;
  // Children are stored topmost first, so the first match that the flags allow is the topmost.
  for (HWND c : p->children) {
    WindowRecord* w = FindWindowLocked(c);
    if (!w || !Inside(w->rect, point)) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(w->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (w->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (w->exStyle & WS_EX_TRANSPARENT)) continue;
    return c;
  }
  return parent;
}

HWND WindowFromPoint(POINT point) {
  HWND top = nullptr;
  {
    Lock guard(WinTable().lock);
    auto& windows = WinTable().windows;
    // The map is ordered by handle, and walking it backward tests the newest top-level windows
    // first; their rects are in screen coordinates, so the point is compared directly.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      const WindowRecord& w = *it->second;
      HWND h = reinterpret_cast<HWND>(it->first);
      if (w.child || h == WinTable().desktop || !(w.style & WS_VISIBLE) || !Inside(w.rect, point)) continue;
      top = h;
      break;
    }
    if (!top) return WinTable().desktop;
  }
  // Down through the children that the point falls on and that do not let it through.
  HWND at = top;
  for (;;) {
    // Candidates are gathered under the lock, then asked unlocked with WM_NCHITTEST in screen
    // coordinates; an HTTRANSPARENT answer lets the point fall to the next sibling, and when none
    // accepts, the window reached so far is the result.
    std::vector<HWND> candidates;
    {
      Lock guard(WinTable().lock);
      WindowRecord* w = FindWindowLocked(at);
      // The window may have been destroyed by an earlier WM_NCHITTEST handler, in which case
      // nothing is found.
      if (!w) return nullptr;
      const POINT origin = ClientOriginLocked(*w);
      const POINT local{point.x - origin.x, point.y - origin.y};
      for (HWND c : w->children) {
        WindowRecord* cw = FindWindowLocked(c);
        if (cw && (cw->style & WS_VISIBLE) && Inside(cw->rect, local)) candidates.push_back(c);
      }
    }
    HWND next = nullptr;
    for (HWND c : candidates) {
      if (SendMessageA(c, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)) != HTTRANSPARENT) {
        next = c;
        break;
      }
    }
    if (!next) return at;
    at = next;
  }
}

// ---- the desktop ----

HWND GetDesktopWindow() {
  Lock guard(WinTable().lock);
  return WinTable().desktop;
}

std::vector<HWND> TopLevelWindows() {
  Lock guard(WinTable().lock);
  std::vector<HWND> out;
  // In handle order; windows being destroyed are left out.
  for (const auto& [handle, w] : WinTable().windows) {
    HWND h = reinterpret_cast<HWND>(handle);
    if (!w->child && h != WinTable().desktop && !w->destroying) out.push_back(h);
  }
  return out;
}

int GetSystemMetrics(int index) {
  RECT screen;
  {
    Lock guard(WinTable().lock);
    // Reads the desktop's rect, so the desktop record must exist. The other metrics are fixed
    // numbers, and an unknown index gives 0.
    screen = FindWindowLocked(WinTable().desktop)->rect;
  }
  switch (index) {
    case SM_CXSCREEN:
      return screen.right - screen.left;
    case SM_CYSCREEN:
      return screen.bottom - screen.top;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return kScrollBarSize;
    case SM_CYCAPTION:
      return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kThickFrame;
    case SM_CXMINTRACK:
      return kMinTrackWidth;
    case SM_CYMINTRACK:
      return kMinTrackHeight;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    default:
      return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID param, UINT) {
  // Only SPI_GETWORKAREA is handled; uiParam and winIni are ignored.
  if (action != SPI_GETWORKAREA || !param) return FALSE;
  Lock guard(WinTable().lock);
  *static_cast<RECT*>(param) = WinTable().workArea;
  return TRUE;
}

void SetDesktopRect(const RECT& screen, const RECT& workArea) {
  // Both values change under one lock, so no reader sees a new screen with an old work area;
  // windows are neither moved nor invalidated.
  Lock guard(WinTable().lock);
  FindWindowLocked(WinTable().desktop)->rect = screen;
  WinTable().workArea = workArea;
}
