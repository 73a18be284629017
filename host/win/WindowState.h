#pragma once
// Where windows are and whether they show and take input: rectangles, moving and sizing, showing and hiding,
// enabling, z-order, coordinates, hit testing, and the desktop with its metrics.
//
// The desktop is one screen, by default 1920 x 1080 with the whole screen as work area; the host (or a test) may
// set another. Moving or sizing a window sends WM_MOVE and WM_SIZE when they change; showing and hiding send
// WM_SHOWWINDOW; enabling and disabling send WM_ENABLE. A window that becomes shown, or changes size, is invalidated
// whole; what it uncovers of its parent is invalidated too, unless the caller asked for no redraw.

#include <vector>

#include "host/win/Window.h"

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags and z-order places.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);

// Gives the previous visibility (nonzero when the window was visible).
BOOL ShowWindow(HWND hwnd, int command);
// WS_VISIBLE on the window and on every ancestor.
BOOL IsWindowVisible(HWND hwnd);
// Gives nonzero when the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// x and y are in the parent's client coordinates for a child, screen coordinates otherwise; width and height are
// the window's (frame included). Negative sizes count as 0.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// after: HWND_TOP, HWND_BOTTOM or a sibling to go below (children only; top-level windows keep no z-order).
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags);
// The window rectangle in screen coordinates, and the client rectangle (always at 0, 0).
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// Moves points from from's client coordinates into to's (null: the screen); gives the offset as
// MAKELONG(dx, dy), as the system does.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// The window rectangle a client rectangle needs with these styles.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// The topmost child whose rectangle holds the point (parent's client coordinates), honouring the flags; the
// parent itself when the point lies in its client area and no child takes it; null outside.
constexpr UINT CWP_ALL = 0x0000;
constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
constexpr UINT CWP_SKIPDISABLED = 0x0002;
constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
// The deepest shown window under a screen point, skipping windows that answer WM_NCHITTEST with HTTRANSPARENT
// (group boxes, static text); top-level windows are searched newest first.
HWND WindowFromPoint(POINT point);

HWND GetDesktopWindow();
// The stand-in's side: every top-level window (shown or not, the desktop left out), oldest first.
std::vector<HWND> TopLevelWindows();
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
int GetSystemMetrics(int index);
constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA writes the work area (a RECT) to param; anything else gives FALSE.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID param, UINT winIni);
#define SystemParametersInfo SystemParametersInfoA

// The stand-in's side: the screen and the part of it windows may use.
void SetDesktopRect(const RECT& screen, const RECT& workArea);
