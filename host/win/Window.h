#pragma once
// Headless windows: window classes, window procedures, sent and posted messages. Nothing is drawn or shown; a
// window is an entry of one process-wide table with its class, procedure, text, styles, parent or owner, user data
// and extra bytes.
//
// Handles are never reused, so a stale handle is simply not a window: IsWindow gives FALSE, and sending or posting
// to it does nothing. Class names compare without regard to case. A class is keyed by its name and the instance
// handle it was registered with; creating a window looks for the class of the given instance first, then for a
// class registered with CS_GLOBALCLASS, then for a system class (the stand-in's standard controls, such as
// "COMBOBOX"). Every registration of one name shares one atom, and atoms are never reused.
//
// Threads: the table is shared by the whole process. PostMessageA, IsWindow and the Get queries may be called from
// any thread. Creating, destroying, sending and pumping belong on the user-interface thread; no lock is held while a
// window procedure runs, so procedures may create, destroy, send and post freely.
//
// Posted messages wait in one queue until the host's user-interface loop (or a test) calls PumpMessages, which
// dispatches them in posting order, each after the previous one has returned. A message posted while the pump runs
// waits for the next call, so a handler that posts again cannot keep one call of the pump busy for ever. Messages
// for a window that is destroyed before they are dispatched are dropped.

#include <cstddef>

#include "host/win/WinTypes.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;  // bytes of per-window storage, read and written through Get/SetWindowLongPtrA at offsets >= 0
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct WNDCLASSEXA {
  UINT cbSize;  // sizeof(WNDCLASSEXA)
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

// What WM_NCCREATE and WM_CREATE carry in lParam: the arguments of CreateWindowExA.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

// A class name given as an atom, and the test for it: values below 0x10000 are atoms, not pointers.
inline LPCSTR MAKEINTATOM(ATOM atom) {
  return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(atom));
}
inline bool IS_INTRESOURCE(LPCSTR p) {
  return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0;
}

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Get/SetWindowLongPtrA indexes; offsets >= 0 address the window's extra bytes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// GetWindow relations.
constexpr UINT GW_OWNER = 4;

// Last-error values of this file's functions.
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;

// Registers a class; gives its atom, or 0 when the name is missing or longer than 255 characters, the procedure is
// null, the extra byte counts are negative, or the name is already registered for that instance handle.
ATOM RegisterClassA(const WNDCLASSA* wc);
// As RegisterClassA; cbSize must be sizeof(WNDCLASSEXA).
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
// Removes the class registered under this name (or atom) with this instance handle. FALSE when there is none or
// while windows of the class exist. System classes cannot be removed.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Creates a window of the class (a name or MAKEINTATOM). With WS_CHILD, parent is the window's parent and must be a
// window; without it, a given parent makes the top-level window owning that one the new window's owner. The window
// is in the table before WM_NCCREATE is sent: a FALSE answer to WM_NCCREATE or -1 to WM_CREATE destroys it again
// and gives null. DefWindowProcA's WM_NCCREATE sets the window text from windowName.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
// Destroys the window: first the windows it owns, then WM_DESTROY to the window and then to its children (parents
// before children), then WM_NCDESTROY to the children and last to the window (children before parents). Messages
// still queued for these windows are dropped. FALSE for a handle that is not a window or is already being
// destroyed. The window counts as a window until its WM_NCDESTROY has returned.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The parent of a child window, the owner of a top-level window, or null.
HWND GetParent(HWND hwnd);
// GW_OWNER: the owner of a top-level window (null for a child or an unowned window). Other relations give null.
HWND GetWindow(HWND hwnd, UINT relation);

// Calls the window's current procedure at once and gives its result; 0 when hwnd is not a window.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message for PumpMessages; FALSE when hwnd is not a window. Safe from any thread.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default handling: WM_NCCREATE takes the window text from the creation arguments and gives TRUE; WM_SETTEXT,
// WM_GETTEXT (wParam: buffer size including the terminator) and WM_GETTEXTLENGTH work on the window text; WM_CLOSE
// destroys the window; everything else gives 0.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls proc, typically the procedure a subclass replaced; 0 for a null proc.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window data by index (see GWLP_*); offsets >= 0 read a LONG_PTR of the extra bytes. 0 with the last error set
// for a bad handle or index.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
// Sets the value and gives the previous one. GWLP_WNDPROC subclasses the window (a null procedure is refused);
// GWLP_HWNDPARENT cannot be changed. Like Windows, success leaves the last error alone: a caller that must tell a
// previous value of 0 from a failure clears it first.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);

// WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH sent to the window.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buf, int bufferMax);
int GetWindowTextLengthA(HWND hwnd);

// The host's side of the posted-message queue. PumpMessages dispatches every message that was queued when it was
// called, in posting order, and gives how many reached a window; messages posted meanwhile stay for the next call.
// A procedure that pumps again (a modal loop) continues the same queue in the same order.
int PumpMessages();
// Messages waiting in the queue.
std::size_t NumPostedMessages();

#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#define CreateWindowEx CreateWindowExA
#define CreateWindow CreateWindowA
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define DefWindowProc DefWindowProcA
#define CallWindowProc CallWindowProcA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
