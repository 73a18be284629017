#pragma once
// Keyboard focus, mouse capture, the active window, the cursor and the key state.
//
// Focus changes send WM_KILLFOCUS to the window that loses it and WM_SETFOCUS to the one that gets it; capture
// changes send WM_CAPTURECHANGED to the window that loses it. A destroyed window gives up focus and capture.
// There is no hardware: the cursor position and the key state are what the host's user (UserInput.h) or a test
// made them.

#include "host/win/Window.h"

HWND SetFocus(HWND hwnd);  // gives the window that had the focus; null hwnd removes the focus
HWND GetFocus();
HWND SetCapture(HWND hwnd);  // gives the window that had the capture
HWND GetCapture();
BOOL ReleaseCapture();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// Standard cursors (LoadCursorA with a null module).
inline LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);
inline LPCSTR IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline LPCSTR IDC_WAIT = MAKEINTRESOURCEA(32514);
inline LPCSTR IDC_CROSS = MAKEINTRESOURCEA(32515);
inline LPCSTR IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline LPCSTR IDC_SIZEWE = MAKEINTRESOURCEA(32644);
inline LPCSTR IDC_SIZENS = MAKEINTRESOURCEA(32645);
inline LPCSTR IDC_NO = MAKEINTRESOURCEA(32648);
inline LPCSTR IDC_HAND = MAKEINTRESOURCEA(32649);
// A standard cursor (module null); one handle per cursor for the life of the process. Null for anything else.
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name);
#define LoadCursor LoadCursorA
// Standard icons (LoadIconA with a null module).
inline LPCSTR IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline LPCSTR IDI_ERROR = MAKEINTRESOURCEA(32513);
inline LPCSTR IDI_QUESTION = MAKEINTRESOURCEA(32514);
inline LPCSTR IDI_WARNING = MAKEINTRESOURCEA(32515);
inline LPCSTR IDI_INFORMATION = MAKEINTRESOURCEA(32516);
// A standard icon (module null), or the module's icon, which its resource table holds as a bitmap of that id; one
// handle per icon for the life of the process. Null when there is no such icon.
HICON LoadIconA(HINSTANCE module, LPCSTR name);
#define LoadIcon LoadIconA
// Gives the cursor that was set.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// Virtual keys.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
// Bit 15 set while the key is down (the value is negative), bit 0 toggled at each press. The generic VK_SHIFT,
// VK_CONTROL and VK_MENU are down while either side is.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// The stand-in's side: a key goes down or up (a press toggles it), and the cursor that was last set.
void SetKeyDown(int virtualKey, bool down);
// Releases every key and mouse button (a fresh user).
void ResetKeyState();
