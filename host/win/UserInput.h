#pragma once
// The host's user: mouse, keyboard and the choices a person makes in controls, as the system would deliver them.
// Tests and the host's scripted sessions drive the user interface through these, so that dialog procedures and
// controls see the messages a real user would cause, in the order the system sends them. Modal dialogs, pop-up
// menus, message boxes and file dialogs are answered by their own users (Dialog.h, Menu.h, MessageBox.h,
// CommDlg.h).
//
// Coordinates are in the client area of the window named. A mouse message goes to the window that has the capture,
// or else to the deepest shown window under the point that does not let the mouse through (group boxes and plain
// static text do); a disabled window takes no mouse input, and the message is dropped. Functions that name a
// control give false when it is hidden or disabled (nothing happens then) or when what they ask for does not exist.

#include <string>

#include "host/win/Window.h"

// Sends one mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN ...) with the keys and buttons held; the cursor moves to
// the point. Gives the window it reached, or null.
HWND UserMouse(HWND hwnd, UINT msg, int x, int y);
// The window a mouse message at the point would reach now (the capture aside), without sending anything; null
// when that window is disabled.
HWND UserWindowAt(HWND hwnd, int x, int y);
// Left button down and up; a double click adds the double-click message (for classes with CS_DBLCLKS; others get a
// second press) and a release.
HWND UserClick(HWND hwnd, int x, int y);
HWND UserDoubleClick(HWND hwnd, int x, int y);
HWND UserRightClick(HWND hwnd, int x, int y);
// Presses at from, moves in steps to to, releases there.
void UserDrag(HWND hwnd, POINT from, POINT to, int steps);

// A click at the control's centre.
bool UserClickControl(HWND control);
bool UserClickDlgItem(HWND dialog, int id);
// Focuses the field, selects its text and types text over it, one WM_CHAR per byte.
bool UserType(HWND control, const std::string& text);
// A key pressed and released at the focus window. In a dialog, Escape clicks IDCANCEL, Enter clicks the focused
// push button or else the default button, and Tab moves the focus to the next tab stop, unless the focus wants
// those keys itself (WM_GETDLGCODE).
void UserPressKey(int virtualKey);
// Holds the modifier keys (MK_CONTROL, MK_SHIFT, MK_ALT) while fn runs. Mouse messages carry no Alt flag: code
// reads it from the keyboard state (the left Alt key is held).
constexpr WPARAM MK_ALT = 0x1000;
void UserWithKeys(WPARAM keys, void (*fn)(void*), void* context);

// Opens a drop-down combo box (CBN_DROPDOWN), chooses item index from its list (CBN_SELCHANGE, CBN_SELENDOK) and
// closes it (CBN_CLOSEUP).
bool UserChooseComboItem(HWND combo, int index);
// Clicks row index of a list box with the modifier keys given (MK_CONTROL, MK_SHIFT), scrolling it into view
// first; the double-click form also sends LBN_DBLCLK.
bool UserClickListItem(HWND list, int index, WPARAM keys = 0);
bool UserDoubleClickListItem(HWND list, int index);
// Clicks tab index of a tab control.
bool UserSelectTab(HWND tab, int index);
// Clicks the arrow (code SB_LINEUP / SB_LINEDOWN) or the trough (SB_PAGEUP / SB_PAGEDOWN) of a scroll bar.
bool UserScroll(HWND scrollBar, int code);
// Resizes a top-level window as dragging its frame would: the size is held within what WM_GETMINMAXINFO allows.
bool UserResizeWindow(HWND hwnd, int width, int height);
// The close box: WM_CLOSE to the window.
void UserCloseWindow(HWND hwnd);
