#pragma once
// The common controls: the tab control, the progress bar and image lists. Like the standard controls they are
// system classes with real state that paint themselves; the tab control tells its parent about a user's choice
// through WM_NOTIFY (TCN_SELCHANGING, which the parent may refuse by answering TRUE, then TCN_SELCHANGE).

#include "host/win/Gdi.h"
#include "host/win/Window.h"

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
// The classes are always registered; these only answer TRUE.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
void InitCommonControls();

// ---- Tab control ----
constexpr const char* WC_TABCONTROLA = "SysTabControl32";
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEMA = TCM_FIRST + 5;
constexpr UINT TCM_SETITEMA = TCM_FIRST + 6;
constexpr UINT TCM_INSERTITEMA = TCM_FIRST + 7;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCN_FIRST = static_cast<UINT>(-550);
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_PARAM = 0x0008;

struct TCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
using TCITEM = TCITEMA;

// Tabs in a row along the top, each as wide as its text. The first tab inserted becomes the selected one;
// TCM_SETCURSEL gives the previous selection and notifies nobody; deleting the selected tab leaves none selected.
// TCM_ADJUSTRECT (wParam FALSE) turns the control's rectangle into its display area, (TRUE) the reverse.
LRESULT TabControlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

inline int TabCtrl_GetItemCount(HWND tab) {
  return static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
}
inline int TabCtrl_InsertItem(HWND tab, int index, const TCITEMA* item) {
  return static_cast<int>(SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(item)));
}
inline BOOL TabCtrl_DeleteItem(HWND tab, int index) {
  return static_cast<BOOL>(SendMessageA(tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0));
}
inline BOOL TabCtrl_DeleteAllItems(HWND tab) {
  return static_cast<BOOL>(SendMessageA(tab, TCM_DELETEALLITEMS, 0, 0));
}
inline int TabCtrl_GetCurSel(HWND tab) {
  return static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
}
inline int TabCtrl_SetCurSel(HWND tab, int index) {
  return static_cast<int>(SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0));
}
inline BOOL TabCtrl_GetItem(HWND tab, int index, TCITEMA* item) {
  return static_cast<BOOL>(SendMessageA(tab, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
}
inline BOOL TabCtrl_GetItemRect(HWND tab, int index, RECT* rect) {
  return static_cast<BOOL>(
      SendMessageA(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

// ---- Progress bar ----
constexpr const char* PROGRESS_CLASSA = "msctls_progress32";
constexpr DWORD PBS_SMOOTH = 0x01;
constexpr UINT PBM_SETRANGE = WM_USER + 1;  // lParam: MAKELPARAM(low, high), 16-bit unsigned each
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;  // wParam TRUE: the low end, FALSE: the high end
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;
struct PBRANGE {
  int iLow;
  int iHigh;
};

// Range 0 .. 100 and step 10 at first. Positions stay within the range; PBM_SETPOS, PBM_DELTAPOS and PBM_STEPIT
// give the previous position, and a step past the high end starts again from the low end, as on the system.
// Setting the range gives the previous one packed as PBM_SETRANGE takes it.
LRESULT ProgressBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Image lists ----
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

// Images of one size. Null for a size below 1.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the images the bitmap holds side by side (as many whole images as fit its width); with ILC_MASK the mask
// bitmap marks transparent pixels white. Gives the first new index, -1 when nothing was added.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add, with the pixels of the given colour transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor);
BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1 removes all
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Draws image index at (x, y), leaving its transparent pixels alone.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
// Draws image index the way the system shows a disabled picture: its shape (the pixels that are not transparent)
// in the shadow colour over the same shape in the highlight colour one pixel down and to the right.
BOOL ImageList_DrawDisabled(HIMAGELIST list, int index, HDC hdc, int x, int y);
