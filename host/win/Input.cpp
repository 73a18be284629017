// Focus, capture, the active window, cursors and the key state.

#include "host/win/Input.h"

#include <array>
#include <map>
#include <mutex>
#include <utility>

#include "host/win/Module.h"
#include "host/win/WindowState.h"
#include "host/win/WindowTable.h"

namespace {

// One state per process; every field is read and written under lock. down and toggled are indexed
// by virtual key, 0 to 255. icons gives each (module, id) pair one handle.
struct InputState {
  std::mutex lock;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  HCURSOR cursor = nullptr;
  POINT cursorPos{0, 0};
  std::array<bool, 256> down{};
  std::array<bool, 256> toggled{};
  std::map<std::pair<HINSTANCE, ULONG_PTR>, HICON> icons;
  std::uintptr_t nextIcon = 0x7FFD0000u;
};

InputState& S() {
  static InputState* s = new InputState;
  return *s;
}

using Lock = std::lock_guard<std::mutex>;

// Covers every IDC_ value in Input.h.
bool IsStandardCursor(ULONG_PTR id) {
  return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

// The caller holds the lock and passes a key from 0 to 255. A generic modifier is down when its
// own flag or either side's flag is, e.g. only VK_LSHIFT down still makes VK_SHIFT down.
bool KeyDown(int vk) {
  auto& d = S().down;
  switch (vk) {
    case VK_SHIFT:
      return d[VK_SHIFT] || d[VK_LSHIFT] || d[VK_RSHIFT];
    case VK_CONTROL:
      return d[VK_CONTROL] || d[VK_LCONTROL] || d[VK_RCONTROL];
    case VK_MENU:
      return d[VK_MENU] || d[VK_LMENU] || d[VK_RMENU];
    default:
      return d[static_cast<std::size_t>(vk)];
  }
}

}  // namespace

// Clears the state without sending any message.
void ForgetInputOf(HWND hwnd) {
  Lock guard(S().lock);
  if (S().focus == hwnd) S().focus = nullptr;
  if (S().capture == hwnd) S().capture = nullptr;
  if (S().active == hwnd) S().active = nullptr;
}

// The lock is released before SetActiveWindow and the messages, since handlers may call these
// functions again. Order: activate the top-level ancestor, then WM_KILLFOCUS to the old window,
// then WM_SETFOCUS. Setting the same window sends nothing.
HWND SetFocus(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  HWND old;
  {
    Lock guard(S().lock);
    old = S().focus;
    if (old == hwnd) return old;
    S().focus = hwnd;
  }
  if (hwnd) SetActiveWindow(GetAncestor(hwnd, GA_ROOT));
  // IsWindow is checked again because an earlier handler may have destroyed the window.
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  Lock guard(S().lock);
  return S().focus;
}

HWND SetCapture(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  HWND old;
  {
    Lock guard(S().lock);
    old = std::exchange(S().capture, hwnd);
  }
  // lParam carries the new capture window; setting the same window again sends nothing.
  if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

HWND GetCapture() {
  Lock guard(S().lock);
  return S().capture;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    Lock guard(S().lock);
    old = std::exchange(S().capture, nullptr);
  }
  if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  // Returns TRUE even when nothing had the capture.
  return TRUE;
}

// Only records the window; no activation message is sent.
HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  Lock guard(S().lock);
  return std::exchange(S().active, hwnd);
}

HWND GetActiveWindow() {
  Lock guard(S().lock);
  return S().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // TRUE when a window had been active before, or when hwnd is now the active window.
  return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd;
}

HWND GetForegroundWindow() {
  return GetActiveWindow();
}

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) {
  const auto id = reinterpret_cast<ULONG_PTR>(name);
  if (module || !IS_INTRESOURCE(name) || !IsStandardCursor(id)) return nullptr;
  // The handle is computed from the id, so the same cursor gives the same handle with no stored
  // state.
  return reinterpret_cast<HCURSOR>(0x7FFF0000u + id);
}

HICON LoadIconA(HINSTANCE module, LPCSTR name) {
  const auto id = reinterpret_cast<ULONG_PTR>(name);
  if (!IS_INTRESOURCE(name)) return nullptr;
  if (!module && (id < 32512 || id > 32518)) return nullptr;
  // Only checks that the bitmap resource exists; the icon handle does not load it.
  if (module && !FindBitmapResource(module, static_cast<int>(id))) return nullptr;
  Lock guard(S().lock);
  HICON& icon = S().icons[{module, id}];
  // Handles are made on first request and then reused, each new one 0x10 above the last.
  if (!icon) {
    icon = reinterpret_cast<HICON>(S().nextIcon);
    S().nextIcon += 0x10;
  }
  return icon;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Lock guard(S().lock);
  return std::exchange(S().cursor, cursor);
}

HCURSOR GetCursor() {
  Lock guard(S().lock);
  return S().cursor;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  Lock guard(S().lock);
  *point = S().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  Lock guard(S().lock);
  S().cursorPos = POINT{x, y};
  return TRUE;
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  Lock guard(S().lock);
  // Example: a press and release leaves 0x0001; a second press held gives 0x8000, because the
  // toggle flips back.
  int v = KeyDown(virtualKey) ? 0x8000 : 0;
  if (S().toggled[static_cast<std::size_t>(virtualKey)]) v |= 1;
  return static_cast<SHORT>(v);
}

SHORT GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  Lock guard(S().lock);
  return static_cast<SHORT>(KeyDown(virtualKey) ? 0x8000 : 0);
}

// The toggle flips only on an up-to-down change, so repeated down calls for a held key leave it
// alone.
void SetKeyDown(int virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey > 255) return;
  Lock guard(S().lock);
  const auto k = static_cast<std::size_t>(virtualKey);
  if (down && !S().down[k]) S().toggled[k] = !S().toggled[k];
  S().down[k] = down;
}

void ResetKeyState() {
  Lock guard(S().lock);
  S().down.fill(false);
  S().toggled.fill(false);
}
