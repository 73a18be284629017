#pragma once
// Headless windows: window classes, window procedures, sent and posted messages, geometry, visibility and
// enabled state. Nothing reaches a screen: a window is an entry of one process-wide table with its class,
// procedure, text, styles, parent or owner, children, rectangle, user data and extra bytes, and it paints into a
// pixel surface of its own (Paint.h).
//
// Geometry: a child's window rectangle is kept in its parent's client coordinates, a top-level window's in screen
// coordinates; the client area is the window rectangle less the frame its styles give it (a caption and a
// border for WS_CAPTION, a thick frame, a one-pixel border, a sunken client edge). Children are kept in z-order,
// the first created on top, as the dialog manager relies on for tab order.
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
// for a window that is destroyed before they are dispatched are dropped. After the posted messages the pump
// delivers WM_TIMER for timers that are due (Timer.h) and then WM_PAINT to every shown window with an invalid area,
// as the system does when a thread's queue runs empty.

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

// A class name given as an atom (IS_INTRESOURCE tells it from a name).
inline LPCSTR MAKEINTATOM(ATOM atom) {
  return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(atom));
}

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_GROUP = 0x00020000;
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
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;  // lParam: the client origin in the parent's client (or screen) coordinates
constexpr UINT WM_SIZE = 0x0005;  // wParam SIZE_RESTORED, lParam: the new client width and height
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;   // wParam: the window that lost the focus
constexpr UINT WM_KILLFOCUS = 0x0008;  // wParam: the window that gets the focus
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;  // wParam: the DC; nonzero when the background was erased
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_SETFONT = 0x0030;  // wParam: the font; LOWORD(lParam): redraw
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;  // wParam: the timer id; lParam: its TIMERPROC or 0
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;  // lParam: the window that gets the capture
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
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
// GetAncestor relations.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;
// GetClassLongPtrA indexes.
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCL_STYLE = -26;
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HICON = -14;
constexpr int GCLP_WNDPROC = -24;
constexpr int GCLP_HICONSM = -34;
constexpr int GCW_ATOM = -32;
// WM_SETICON and WM_GETICON.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
// WM_SIZE.
constexpr WPARAM SIZE_RESTORED = 0;
// WM_NCHITTEST answers.
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTBORDER = 18;
// Mouse message key flags (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// What WM_GETMINMAXINFO carries: the limits a user's resizing keeps to.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// The header of every WM_NOTIFY.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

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
// Destroys the window: first the windows it owns, then the focus leaves it (WM_KILLFOCUS to the window or child
// that had it), then WM_DESTROY to the window and then to its children (parents
// before children), then WM_NCDESTROY to the children and last to the window (children before parents). Messages
// still queued for these windows are dropped. FALSE for a handle that is not a window or is already being
// destroyed. The window counts as a window until its WM_NCDESTROY has returned.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The parent of a child window, the owner of a top-level window, or null.
HWND GetParent(HWND hwnd);
// GW_OWNER: the owner of a top-level window (null for a child or an unowned window); GW_CHILD: the topmost child;
// GW_HWNDFIRST, GW_HWNDLAST, GW_HWNDNEXT, GW_HWNDPREV: siblings of a child in z-order. Null when there is none.
HWND GetWindow(HWND hwnd, UINT relation);
// GA_PARENT: the parent of a child (the desktop for a top-level window); GA_ROOT: the top-level window a child
// belongs to; GA_ROOTOWNER: that window's last owner.
HWND GetAncestor(HWND hwnd, UINT relation);
// True when child is a descendant of parent.
BOOL IsChild(HWND parent, HWND child);
// Moves a child under another parent (on top of its new siblings), keeping its rectangle's numbers; gives the old
// parent. Null when either is not a window, the window is not a child, or the new parent lies below the window.
HWND SetParent(HWND child, HWND newParent);
// The control id of a child window.
int GetDlgCtrlID(HWND hwnd);
// Calls proc for every descendant, parents before their children, until it gives FALSE.
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);

// Calls the window's current procedure at once and gives its result; 0 when hwnd is not a window.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message for PumpMessages; FALSE when hwnd is not a window. Safe from any thread.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default handling: WM_NCCREATE takes the window text from the creation arguments and gives TRUE; WM_SETTEXT,
// WM_GETTEXT (wParam: buffer size including the terminator) and WM_GETTEXTLENGTH work on the window text; WM_CLOSE
// destroys the window; WM_PAINT validates; WM_ERASEBKGND fills with the class background; WM_SETREDRAW switches
// invalidation off and on; WM_SETICON and WM_GETICON keep the window's icons; WM_NCHITTEST gives HTCLIENT inside
// the client area; WM_RBUTTONUP sends WM_CONTEXTMENU, which goes on to the parent when unhandled; WM_CTLCOLOR*
// set the system colours and give their brush; everything else gives 0.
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

// Class data by index (GCLP_*); 0 for a bad handle or index.
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
// The class name of the window in lower case; gives its length. Only the A name exists: the SDK's objects have a
// GetClassName of their own, which a macro would rename.
int GetClassNameA(HWND hwnd, LPSTR buf, int bufferMax);

// WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH sent to the window.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buf, int bufferMax);
int GetWindowTextLengthA(HWND hwnd);

// The host's side of the posted-message queue. PumpMessages dispatches every message that was queued when it was
// called, in posting order, and gives how many reached a window; messages posted meanwhile stay for the next call.
// A procedure that pumps again (a modal loop) continues the same queue in the same order.
int PumpMessages();
// What a window's own message loop does (peeking at messages for one window): dispatches, in posting order, the
// queued messages for hwnd and its descendants that were queued when it was called, and leaves every other
// message waiting. Gives how many reached a window.
int PumpWindowMessages(HWND hwnd);
// Messages waiting in the queue.
std::size_t NumPostedMessages();

#define GetClassLongPtr GetClassLongPtrA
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
