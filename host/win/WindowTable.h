#pragma once
// The window table, shared by the files that implement windows, painting, input and timers. Not for callers
// outside host/win.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/win/Gdi.h"
#include "host/win/Window.h"

struct ClassRecord {
  std::string key;  // the name in lower case
  ATOM atom;
  HINSTANCE instance;
  WNDPROC proc;
  UINT style;
  int wndExtra;
  bool system;
  HBRUSH background = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  int windows = 0;  // live windows of the class; it cannot be removed while there are any
};

struct WindowRecord {
  ClassRecord* cls;
  WNDPROC proc;
  HINSTANCE instance;
  HWND parent;  // of a child window
  HWND owner;   // of a top-level window
  bool child;   // WS_CHILD at creation; a later style change does not re-parent the window
  DWORD style;
  DWORD exStyle;
  LONG_PTR id;
  LONG_PTR userData = 0;
  std::string text;
  std::vector<unsigned char> extra;
  bool destroying = false;
  // The window rectangle: in the parent's client coordinates for a child, in screen coordinates otherwise.
  RECT rect{0, 0, 0, 0};
  std::vector<HWND> children;  // in z-order, topmost first (creation order unless moved)
  // Painting: the part of the client area waiting for WM_PAINT, and whether it is to be erased first.
  bool updatePending = false;
  bool updateErase = false;
  RECT update{0, 0, 0, 0};
  bool noRedraw = false;  // WM_SETREDRAW FALSE
  std::shared_ptr<PixelImage> surface;
  HICON iconSmall = nullptr;
  HICON iconBig = nullptr;
  // A standard control's state, freed when the window goes even if a subclass kept WM_NCDESTROY from the
  // control's own procedure (on the system such state lives in the window's extra bytes and needs no freeing).
  void* controlState = nullptr;
  void (*freeControlState)(void*) = nullptr;
};

struct Posted {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::uint64_t seq;
};

// Handles are numbers dressed as pointers and never dereferenced; the map keeps windows in creation order.
struct WindowTable {
  WindowTable();

  std::mutex lock;
  std::vector<std::unique_ptr<ClassRecord>> classes;
  std::map<std::string, ATOM> atoms;
  std::map<ATOM, std::string> atomNames;
  ATOM nextAtom = 0xC000;
  std::map<std::uintptr_t, std::unique_ptr<WindowRecord>> windows;
  std::uintptr_t nextHandle = 0x20000;
  std::deque<Posted> queue;
  std::uint64_t nextSeq = 0;
  HWND desktop = nullptr;
  RECT workArea{0, 0, 0, 0};
};

WindowTable& WinTable();

// The functions whose names end in Locked expect the table's lock to be held.
WindowRecord* FindWindowLocked(HWND hwnd);
// The client area's size and where it sits inside the window rectangle.
RECT NonClientInsets(DWORD style, DWORD exStyle);
SIZE ClientSizeLocked(const WindowRecord& w);
// The screen position of the window's client origin.
POINT ClientOriginLocked(const WindowRecord& w);
// The window and its ancestors have WS_VISIBLE.
bool IsShownLocked(const WindowRecord& w);

// The stand-in's standard controls, registered as system classes when the table is made.
struct SystemClass {
  const char* name;
  WNDPROC proc;
  int wndExtra;
  UINT style;
  HBRUSH background;
};
const SystemClass* SystemClasses(std::size_t* count);
LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // Dialog.cpp

// Hooks of the other files into the life of a window and into the pump.
void ForgetInputOf(HWND hwnd);    // Input.cpp: focus, capture, active window
void KillTimersOf(HWND hwnd);     // Timer.cpp
int DispatchDueTimers();          // Timer.cpp: WM_TIMER for every timer due; gives how many
void PaintPendingWindows();       // Paint.cpp: WM_PAINT for every shown window with something to paint
void InvalidateWhole(HWND hwnd, bool erase);  // Paint.cpp
void InvalidateBehind(HWND hwnd);  // Paint.cpp: what a shown child covers of its parent
// A window's surface at its current client size (made or resized on demand); null for a bad handle.
std::shared_ptr<PixelImage> WindowSurface(HWND hwnd);

// Records (or, with null, forgets) the control state that the window table frees with the window.
void SetControlState(HWND hwnd, void* state, void (*freeState)(void*));

// Standard controls that keep their state in the window's first extra bytes: the state object is made at
// WM_NCCREATE and freed at WM_NCDESTROY, or with the window when a subclass keeps that message from the control.
// Handle sees every other message with the state.
template <class State>
LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                    LRESULT (*handle)(HWND, State&, UINT, WPARAM, LPARAM)) {
  if (msg == WM_NCCREATE) {
    auto* s = new (std::nothrow) State;
    if (!s) return FALSE;
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
    SetControlState(hwnd, s, [](void* p) { delete static_cast<State*>(p); });
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  auto* s = reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, 0));
  if (msg == WM_NCDESTROY) {
    SetControlState(hwnd, nullptr, nullptr);
    delete s;
    SetWindowLongPtrA(hwnd, 0, 0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  return s ? handle(hwnd, *s, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}
constexpr int kControlWndExtra = sizeof(LONG_PTR);
