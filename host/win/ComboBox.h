#pragma once
// The standard combo box, a system class ("COMBOBOX") that every module can create without registering it. It
// holds a list of items (text and one LONG_PTR of data each) and the index of the selected item; the window text
// is the selected item's text, as the closed box shows it.
//
// Indexes are passed in wParam as an int. Messages:
//   CB_ADDSTRING     lParam text; appends, or with CBS_SORT inserts in case-insensitive order after the items that
//                    compare equal. Gives the item's index.
//   CB_INSERTSTRING  wParam index (-1: at the end), lParam text; never sorts. Gives the index.
//   CB_DELETESTRING  wParam index. Gives the number of items left.
//   CB_RESETCONTENT  removes every item and the selection, and clears the window text.
//   CB_GETCOUNT      the number of items.
//   CB_SETCURSEL     wParam index; selects it and gives it. -1 or an index out of range clears the selection and
//                    gives CB_ERR.
//   CB_GETCURSEL     the selected index, CB_ERR when none.
//   CB_GETLBTEXT     wParam index, lParam buffer of at least CB_GETLBTEXTLEN + 1 characters; gives the length.
//   CB_GETLBTEXTLEN  wParam index; the length of its text.
//   CB_SETITEMDATA   wParam index, lParam data. CB_GETITEMDATA gives it back (0 until set).
//   CB_FINDSTRING, CB_FINDSTRINGEXACT  wParam: the index to search after (-1: from the start); lParam text. The
//                    first item that starts with (or is) the text, without regard to case, wrapping round; CB_ERR.
//   CB_SELECTSTRING  as CB_FINDSTRING, and selects what it finds.
//   CB_SHOWDROPDOWN  wParam TRUE opens the list (CBN_DROPDOWN to the parent first), FALSE closes it (CBN_CLOSEUP).
//   CB_GETDROPPEDSTATE  whether the list is open.
//   CB_LIMITTEXT     the most characters the edit field takes (0: no limit).
// A bad index or a null text gives CB_ERR and changes nothing; CB_ERRSPACE when memory runs out. The selection stays
// with its item when items are inserted or deleted before it; deleting the selected item clears the selection and the
// window text.
//
// As on the system, a drop-down box (CBS_DROPDOWN, CBS_DROPDOWNLIST) is only as high as its field: the height it is
// created with is the height of its open list. Focus changes send CBN_SETFOCUS and CBN_KILLFOCUS; a click on the box
// opens or closes the list; typing into the field of a CBS_DROPDOWN or CBS_SIMPLE box edits the window text and
// sends CBN_EDITUPDATE and CBN_EDITCHANGE. A user's choice from the open list (UserInput.h) sends CBN_SELCHANGE,
// CBN_SELENDOK and CBN_CLOSEUP.

#include "host/win/WinTypes.h"

constexpr const char* WC_COMBOBOXA = "COMBOBOX";

// Combo box styles.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;

// Combo box messages.
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;

// Notifications (the high word of WM_COMMAND's wParam).
constexpr int CBN_ERRSPACE = -1;
constexpr int CBN_SELCHANGE = 1;
constexpr int CBN_DBLCLK = 2;
constexpr int CBN_SETFOCUS = 3;
constexpr int CBN_KILLFOCUS = 4;
constexpr int CBN_EDITCHANGE = 5;
constexpr int CBN_EDITUPDATE = 6;
constexpr int CBN_DROPDOWN = 7;
constexpr int CBN_CLOSEUP = 8;
constexpr int CBN_SELENDOK = 9;
constexpr int CBN_SELENDCANCEL = 10;

// Results.
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;

// The class's procedure; the window table registers the class.
LRESULT ComboBoxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The height of a drop-down box's field with the given font (null: the dialog font).
int ComboFieldHeight(HFONT font);
