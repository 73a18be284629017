#pragma once
// Dialogs: windows built from a module's dialog templates (Module.h), their dialog procedures, and the modal
// loop.
//
// A dialog is a window of the system class "#32770" whose window procedure is DefDlgProcA: every message goes to
// the dialog procedure first, and what it leaves (a FALSE answer) gets the default handling: WM_CLOSE becomes a
// click of IDCANCEL, the background is painted with the WM_CTLCOLORDLG brush, DM_GETDEFID and DM_SETDEFID keep the
// default button. A message the procedure handles answers with the value it put in DWLP_MSGRESULT, except
// WM_INITDIALOG and the WM_CTLCOLOR* messages, which answer with what the procedure returned.
//
// Building: the template's dialog units become pixels through the dialog font (6 x 13 base units); the dialog is
// created hidden, gets WM_SETFONT, then its controls in template order (each also gets WM_SETFONT; edit fields and
// list boxes with WS_BORDER get a sunken client edge instead, as three-dimensional dialogs show them), then
// WM_INITDIALOG with the first tab stop in wParam and the creation parameter in lParam; a TRUE answer gives that
// control the focus. A control whose class does not exist fails the whole dialog. DS_CONTROL makes a child dialog
// (a panel inside another window) without caption or frame.
//
// Modal dialogs run a loop of their own until EndDialog: it pumps the posted messages, timers and paints, and
// lets the dialog user (SetDialogUser) act on the dialog once. A dialog the user leaves open is answered as if
// Escape were pressed (a click of IDCANCEL), and one that still stays open is ended with -1, so that a headless
// host never hangs on a dialog nobody answers. The owner is disabled while the dialog runs.

#include <functional>
#include <string>
#include <vector>

#include "host/win/MessageBox.h"
#include "host/win/Module.h"
#include "host/win/Window.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr const char* WC_DIALOGA = "#32770";

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// The dialog's extra bytes, read and written with Get/SetWindowLongPtrA.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
constexpr int DLGWINDOWEXTRA = 32;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// Standard control ids of dialogs (also the answers of message boxes, MessageBox.h).
constexpr int IDC_STATIC = -1;

// A modeless dialog from the module's template (MAKEINTRESOURCE(id)); null when there is no such template or the
// dialog cannot be built. With WS_VISIBLE in the template it is shown once initialised.
HWND CreateDialogParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParamA(HINSTANCE module, const ResDialog* dialog, HWND parent, DLGPROC proc, LPARAM param);
// Runs the dialog modally and gives the value passed to EndDialog; -1 when it cannot be built.
INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamA(HINSTANCE module, const ResDialog* dialog, HWND parent, DLGPROC proc, LPARAM param);
// Ends a modal dialog's loop with the result (the loop destroys the window); a modeless dialog is only hidden.
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The direct child with this control id.
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buf, int bufferMax);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The control's text as a number (blanks around it allowed); *ok tells whether it was one that fits.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks the button check and unchecks every other child whose id lies in first .. last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
// The next (or previous) visible, enabled WS_TABSTOP control after ctl, wrapping round.
HWND GetNextDlgTabItem(HWND dialog, HWND ctl, BOOL previous);
// Dialog units to pixels with the dialog's font.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// The base units of the dialog font: MAKELONG(horizontal, vertical).
LONG GetDialogBaseUnits();

#define CreateDialogParam CreateDialogParamA
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define DialogBoxParam DialogBoxParamA
#define DialogBoxIndirectParam DialogBoxIndirectParamA
#define DefDlgProc DefDlgProcA
#define SendDlgItemMessage SendDlgItemMessageA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA

// ---- The stand-in's side ----

// Who acts on modal dialogs: called once per modal dialog, after its WM_INITDIALOG and the messages that were
// waiting, with the dialog and its template id (0 when it has none). An empty user restores the default (Escape).
struct ModalDialog {
  HWND dialog;
  int templateId;
};
using DialogUser = std::function<void(const ModalDialog&)>;
void SetDialogUser(DialogUser user);

// The template id a dialog was built from (0 for none or a window that is not a dialog).
int GetDialogTemplateId(HWND dialog);

// Dialog units to pixels with the dialog font, as the dialog manager converts templates.
RECT DialogUnitsToPixels(int x, int y, int width, int height);

// What is wrong with a template's layout, one line per fault: a control outside the dialog, two controls that
// overlap (group boxes may hold others), a caption wider or taller than its control (with the dialog font), a
// title wider than the caption bar. A drop-down combo box counts with the height of its field, not of its list.
std::vector<std::string> CheckDialogTemplate(const ResDialog& dialog);
