// The dialog manager: building dialogs from templates, DefDlgProcA, the modal loop and the dialog helpers.

#include "host/win/Dialog.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/win/Controls.h"
#include "host/win/Gdi.h"
#include "host/win/Input.h"
#include "host/win/MessageBox.h"
#include "host/win/WindowState.h"
#include "host/win/WindowTable.h"

namespace {

// The slot holds the DialogState pointer. It is null until WM_NCCREATE and again after
// WM_NCDESTROY, which is how IsDialogWindow and Ended tell a live dialog.
constexpr int kStateOffset = 24;  // past DWLP_USER, inside DLGWINDOWEXTRA

// modal decides whether EndDialog hides the window. ended and result are what the modal loop
// polls. defId answers DM_GETDEFID.
struct DialogState {
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  int templateId = 0;
  int defId = IDOK;
  HFONT font = nullptr;
};

// What CreateWindowExA carries to the dialog class's WM_NCCREATE.
struct DialogCreation {
  DLGPROC proc;
  int templateId;
};

DialogState* StateOf(HWND hwnd) {
  return reinterpret_cast<DialogState*>(GetWindowLongPtrA(hwnd, kStateOffset));
}

struct UserState {
  std::mutex lock;
  DialogUser user;
};

// The state is allocated once and never freed, so it is still usable while other statics are being
// destroyed.
UserState& Users() {
  static UserState* s = new UserState;
  return *s;
}

// The class name must equal WC_DIALOGA exactly and the state slot must be set.
bool IsDialogWindow(HWND hwnd) {
  char name[16];
  return GetClassNameA(hwnd, name, sizeof name) && std::string(name) == WC_DIALOGA && StateOf(hwnd);
}

// For these messages the dialog procedure's return value is the answer itself (focus flag or
// brush), not DWLP_MSGRESULT.
bool AnswersWithReturnValue(UINT msg) {
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC);
}

// Class names compare without regard to case ("Edit" becomes "edit"); a null class gives an empty
// key.
std::string ClassKey(const char* cls) {
  std::string k = cls ? cls : "";
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

// Where a top-level dialog goes: centred on the work area, at its place in screen coordinates, or at its place
// relative to its owner's client area.
POINT TopLevelPosition(const ResDialog& t, HWND owner, const RECT& window) {
  const RECT place = DialogUnitsToPixels(t.x, t.y, 0, 0);
  if (t.style & DS_CENTER) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Centring example: a work area 1024 wide and a window 300 wide give left = (1024 - 300) / 2 =
    // 362.
    return POINT{work.left + (work.right - work.left - (window.right - window.left)) / 2,
                 work.top + (work.bottom - work.top - (window.bottom - window.top)) / 2};
  }
  POINT p{place.left, place.top};
  // With DS_ABSALIGN the template position is already in screen coordinates; otherwise it is
  // relative to the owner's client area.
  if (owner && !(t.style & DS_ABSALIGN)) ClientToScreen(owner, &p);
  return p;
}

HWND Build(HINSTANCE module, const ResDialog* t, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
  if (!t) return nullptr;
  // The dialog stays hidden while its controls are built and WM_INITDIALOG runs. Only a modeless
  // dialog is shown at the end here; the modal loop shows modal ones.
  DWORD style = t->style & ~WS_VISIBLE;
  DWORD exStyle = WS_EX_CONTROLPARENT;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  // DS_CONTROL makes an embeddable child dialog, so caption, system menu and popup bits are
  // dropped.
  if (style & DS_CONTROL) {
    style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
  }
  // The template size is the client area; AdjustWindowRectEx grows it by the frame and caption.
  const RECT client = DialogUnitsToPixels(0, 0, t->width, t->height);
  RECT window = client;
  AdjustWindowRectEx(&window, style, FALSE, exStyle);
  const int w = window.right - window.left, h = window.bottom - window.top;
  POINT at;
  if (style & WS_CHILD) {
    const RECT place = DialogUnitsToPixels(t->x, t->y, 0, 0);
    at = POINT{place.left, place.top};
  } else {
    at = TopLevelPosition(*t, parent ? GetAncestor(parent, GA_ROOT) : nullptr, window);
  }
  // This travels through lpCreateParams to DialogClassProc's WM_NCCREATE. There the procedure and
  // template id are stored before any other message reaches the dialog procedure. It only has to
  // outlive CreateWindowExA.
  DialogCreation creation{proc, t->id};
  HWND dialog = CreateWindowExA(exStyle, WC_DIALOGA, t->title ? t->title : "", style, at.x, at.y, w, h, parent,
                                nullptr, module, &creation);
  if (!dialog) return nullptr;
  DialogState* state = StateOf(dialog);
  state->modal = modal;
  HFONT font = GetDialogFont();
  SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (std::size_t i = 0; i < t->numItems; ++i) {
    const ResDialogItem& item = t->items[i];
    const RECT r = DialogUnitsToPixels(item.x, item.y, item.width, item.height);
    DWORD itemStyle = item.style | WS_CHILD;
    DWORD itemEx = item.exStyle;
    const std::string cls = ClassKey(item.windowClass);
    // A bordered edit field or list box gets the sunken client edge instead of a flat border.
    if ((cls == "edit" || cls == "listbox") && (itemStyle & WS_BORDER)) {
      itemStyle &= ~WS_BORDER;
      itemEx |= WS_EX_CLIENTEDGE;
    }
    HWND ctl = CreateWindowExA(itemEx, item.windowClass, item.text ? item.text : "", itemStyle, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, dialog,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), module, nullptr);
    // One control that cannot be created destroys the whole dialog; the dialog procedure then
    // never sees WM_INITDIALOG.
    if (!ctl) {
      std::fprintf(stderr, "host: dialog %d: control %d of class \"%s\" cannot be created\n", t->id, item.id,
                   item.windowClass ? item.windowClass : "");
      DestroyWindow(dialog);
      return nullptr;
    }
    SendMessageA(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // When several buttons are BS_DEFPUSHBUTTON the last one in template order becomes the
    // default; with none it stays IDOK.
    if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && cls == "button") state->defId = item.id;
  }
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  // A nonzero answer asks for focus on the first tab stop; zero means the procedure placed focus
  // itself.
  const LRESULT focus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The dialog procedure may destroy the dialog inside WM_INITDIALOG.
  if (!IsWindow(dialog)) return nullptr;
  if (focus && first) SetFocus(first);
  if ((t->style & WS_VISIBLE) && !modal) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

const ResDialog* FindTemplate(HINSTANCE module, LPCSTR name) {
  // Only integer template ids are looked up; a string name yields null, and Build then gives null
  // too.
  if (!IS_INTRESOURCE(name)) return nullptr;
  return FindDialogResource(module, static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
}

// A destroyed window counts as ended, so loops waiting on it stop.
bool Ended(HWND dialog) {
  DialogState* s = IsWindow(dialog) ? StateOf(dialog) : nullptr;
  return !s || s->ended;
}

}  // namespace

// The dialog class's window procedure: the state comes with WM_NCCREATE and goes after WM_NCDESTROY.
LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    const auto* creation = static_cast<const DialogCreation*>(cs->lpCreateParams);
    auto* state = new (std::nothrow) DialogState;
    // Answering FALSE to WM_NCCREATE makes CreateWindowExA fail.
    if (!state) return FALSE;
    // Without a DialogCreation, which happens when the class is created by name, the template id
    // is 0 and there is no dialog procedure.
    state->templateId = creation ? creation->templateId : 0;
    SetWindowLongPtrA(hwnd, kStateOffset, reinterpret_cast<LONG_PTR>(state));
    SetWindowLongPtrA(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(creation ? creation->proc : nullptr));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  // The state is deleted only after WM_NCDESTROY has been handled, so the dialog procedure can
  // still use it then. The slot is cleared so StateOf gives null afterwards.
  const LRESULT r = DefDlgProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    delete StateOf(hwnd);
    SetWindowLongPtrA(hwnd, kStateOffset, 0);
  }
  return r;
}

LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
  if (proc) {
    // DWLP_MSGRESULT is cleared before each call so an answer left from an earlier message is not
    // returned. A zero return from the procedure falls through to the default handling below.
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
    const INT_PTR r = proc(hwnd, msg, wParam, lParam);
    if (r) return AnswersWithReturnValue(msg) ? r : GetWindowLongPtrA(hwnd, DWLP_MSGRESULT);
  }
  DialogState* s = StateOf(hwnd);
  switch (msg) {
    case WM_CLOSE:
      // Closing acts as a click on IDCANCEL; lParam is null when the dialog has no such control.
      SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
      return 0;
    case WM_ERASEBKGND: {
      auto hdc = reinterpret_cast<HDC>(wParam);
      // The brush is asked of the dialog itself, so its procedure can answer WM_CTLCOLORDLG; zero
      // falls back to the default brush.
      LRESULT brush = SendMessageA(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd));
      if (!brush) brush = DefWindowProcA(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd));
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(hdc, &rc, reinterpret_cast<HBRUSH>(brush));
      return 1;
    }
    case WM_SETFONT:
      // The font is only recorded; nothing repaints, whatever lParam says.
      if (s) s->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s ? s->font : nullptr);
    case DM_GETDEFID:
      return s ? MAKELRESULT(s->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (s) s->defId = static_cast<int>(wParam);
      // Only the id is recorded; no button's style is changed.
      return TRUE;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

HWND CreateDialogParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  return Build(module, FindTemplate(module, templateName), parent, proc, param, false);
}

HWND CreateDialogIndirectParamA(HINSTANCE module, const ResDialog* dialog, HWND parent, DLGPROC proc, LPARAM param) {
  return Build(module, dialog, parent, proc, param, false);
}

INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  return DialogBoxIndirectParamA(module, FindTemplate(module, templateName), parent, proc, param);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE module, const ResDialog* t, HWND parent, DLGPROC proc, LPARAM param) {
  // An invalid parent gives 0 while a failed build gives -1, so callers can tell the two apart.
  if (parent && !IsWindow(parent)) return 0;
  HWND dialog = Build(module, t, parent, proc, param, true);
  if (!dialog) return -1;
  HWND owner = GetWindow(dialog, GW_OWNER);
  // disabledOwner is true only when this call disables an owner that was enabled, so only that
  // owner is re-enabled afterwards.
  const bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  // A dialog that ended during WM_INITDIALOG is never shown.
  if (!Ended(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
  DialogUser user;
  {
    std::lock_guard<std::mutex> guard(Users().lock);
    // The user is copied under the lock and called without it, so it may call SetDialogUser itself
    // without deadlock.
    user = Users().user;
  }
  bool userActed = false, escaped = false;
  // Each round pumps messages first. The first round with the dialog still open calls the user
  // once. The next sends IDCANCEL as Escape would. A third logs and ends the dialog with -1. A
  // user that does nothing, with a procedure that ignores IDCANCEL, therefore yields -1.
  while (!Ended(dialog)) {
    PumpMessages();
    if (Ended(dialog)) break;
    if (!userActed) {
      userActed = true;
      if (user) user(ModalDialog{dialog, GetDialogTemplateId(dialog)});
    } else if (!escaped) {
      escaped = true;
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    } else {
      std::fprintf(stderr, "host: modal dialog %d was left open; ended with -1\n", GetDialogTemplateId(dialog));
      EndDialog(dialog, -1);
    }
  }
  INT_PTR result = -1;
  // The result is read before DestroyWindow, because WM_NCDESTROY frees the state; a dialog
  // already destroyed gives -1.
  if (IsWindow(dialog)) result = StateOf(dialog)->result;
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!IsDialogWindow(dialog)) return FALSE;
  DialogState* s = StateOf(dialog);
  // This only records the end. The modal loop destroys a modal dialog, while a modeless one is
  // hidden here and is not destroyed.
  s->ended = true;
  s->result = result;
  if (!s->modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  // Only direct children are searched, in sibling order, and the first match wins; controls inside
  // a nested child dialog are not found.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(c) == id) return c;
  }
  return nullptr;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  // A missing control gives 0, the same as a control that answers 0.
  return c ? SendMessageA(c, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buf, int bufferMax) {
  // The buffer is emptied first, so a missing control leaves an empty string.
  if (buf && bufferMax > 0) buf[0] = '\0';
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(GetWindowTextA(c, buf, bufferMax)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char text[16];
  if (isSigned) {
    // The signed form reinterprets the bits: UINT 4294967295 is written as "-1".
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  } else {
    std::snprintf(text, sizeof text, "%u", value);
  }
  return SetDlgItemTextA(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned) {
  if (ok) *ok = FALSE;
  char text[64];
  // A missing control or empty text gives 0 with *ok FALSE; text longer than the buffer is cut
  // short.
  if (!GetDlgItem(dialog, id) || GetDlgItemTextA(dialog, id, text, sizeof text) == 0) return 0;
  const char* p = text;
  while (*p == ' ') ++p;
  // Only leading spaces are skipped; a minus sign fails the unsigned form, while a leading "+"
  // passes through to strtoll.
  if (!isSigned && *p == '-') return 0;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p, &end, 10);
  if (end == p || errno == ERANGE) return 0;
  while (*end == ' ') ++end;
  // Trailing spaces are allowed; any other character after the digits fails.
  if (*end) return 0;
  // Example: "  -12 " in signed mode passes and returns -12 cast to UINT with *ok TRUE; in
  // unsigned mode it already fails at the minus sign.
  if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > static_cast<long long>(UINT32_MAX))) return 0;
  if (ok) *ok = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  // A missing control gives 0, which reads the same as BST_UNCHECKED.
  return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool found = false;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    if (id < first || id > last) continue;
    // Every child whose id is in range gets BM_SETCHECK, whatever its class; the result is TRUE
    // only if check itself was among them.
    SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    found = found || id == check;
  }
  return found;
}

HWND GetNextDlgTabItem(HWND dialog, HWND ctl, BOOL previous) {
  std::vector<HWND> stops;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(c, GWL_STYLE));
    // A tab stop is a direct child with WS_TABSTOP and WS_VISIBLE set and WS_DISABLED clear, taken
    // in sibling order.
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(c);
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), ctl);
  // A null ctl, or one that is not a tab stop, starts at the last stop going back and at the first
  // going forward.
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  const auto n = static_cast<std::ptrdiff_t>(stops.size());
  const std::ptrdiff_t i = it - stops.begin();
  // The step wraps round: with three stops, forward from index 2 gives (2 + 1) % 3 = 0, and back
  // from 0 gives (0 + 2) % 3 = 2.
  return stops[static_cast<std::size_t>((i + (previous ? n - 1 : 1)) % n)];
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect || !IsWindow(dialog)) return FALSE;
  // Each corner is converted as a point with the same conversion the templates use; the dialog's
  // own font plays no part.
  const RECT corner = DialogUnitsToPixels(rect->left, rect->top, 0, 0);
  const RECT far = DialogUnitsToPixels(rect->right, rect->bottom, 0, 0);
  *rect = RECT{corner.left, corner.top, far.left, far.top};
  return TRUE;
}

void SetDialogUser(DialogUser user) {
  std::lock_guard<std::mutex> guard(Users().lock);
  // A modal loop that is already running keeps the user it copied when it started.
  Users().user = std::move(user);
}

int GetDialogTemplateId(HWND dialog) {
  // Gives 0 for windows that are not dialogs and for dialogs made without a template id.
  return IsDialogWindow(dialog) ? StateOf(dialog)->templateId : 0;
}
