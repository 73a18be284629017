#pragma once
// Menus and pop-up menus. A menu is a list of items (commands, separators, pop-ups) kept in a process-wide table;
// LoadMenuA builds one from the module's menu resource (a menu bar holding one pop-up with the resource's items).
//
// Nothing is shown: TrackPopupMenu asks the menu user (SetPopupMenuUser) which command to choose, as a person
// would at the screen. A choice that is not an enabled command of the menu counts as dismissing it. Without
// TPM_RETURNCMD the chosen command is posted to the owner as WM_COMMAND (low word the id, high word 0), so it
// arrives at the next pump, after the menu has closed; with it, the id is returned and nothing is sent.

#include <functional>
#include <string>

#include "host/win/Window.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and the pop-ups it holds.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// With MF_POPUP, idOrPopup is the pop-up menu the item opens.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
// Inserts before the item at position (MF_BYPOSITION; -1 appends) or before the item with that command.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
// Removes the item; DeleteMenu also destroys the pop-up it opens, RemoveMenu does not.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
// The command of the item at pos; -1 (as UINT) for a pop-up or a bad position, 0 for a separator.
UINT GetMenuItemID(HMENU menu, int pos);
HMENU GetSubMenu(HMENU menu, int pos);
// Give the previous state (MF_CHECKED, or MF_GRAYED | MF_DISABLED) or -1 (as DWORD) when there is no such item.
// Items given by command are looked for in the pop-ups too.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buf, int bufferMax, UINT flags);
// The module's menu resource (MAKEINTRESOURCE(id)); null when it has none of that id.
HMENU LoadMenuA(HINSTANCE module, LPCSTR name);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define GetMenuString GetMenuStringA
#define LoadMenu LoadMenuA

// ---- The stand-in's side ----
struct PopupMenuCall {
  HMENU menu;
  int x;
  int y;
  HWND owner;
  UINT flags;
};
// Who chooses from pop-up menus: gives the command chosen, 0 to dismiss. An empty user dismisses every menu.
using PopupMenuUser = std::function<UINT(const PopupMenuCall&)>;
void SetPopupMenuUser(PopupMenuUser user);
// The command of the first enabled item whose text (without "&" marks) is text, searching pop-ups too; 0 if none.
UINT FindMenuCommand(HMENU menu, const std::string& text);
