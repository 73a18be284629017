/*
 * Shows a modeless progress window for line passes and polls the host for a render abort. The
 * constructor creates the dialog and moves it to the position the last destroyed window had, which
 * is kept in one file-scope value shared by every instance; the destructor stores it again. Check
 * and Progress pump the dialog's messages before asking the host, so its Cancel button, which asks
 * the host to abort, is handled during long loops. DummyCheckAbort polls the host the same way
 * with no window.
 */
#include "lines/engine/LineCheckAbort.h"

#include <cstdio>

#include "core/LibInstance.h"
#include "core/Settings.h"
#include "host/sdk/Interface.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

namespace {

BOOL HostAborted() {
  Interface* core = GetCOREInterface();
  return core && core->CheckForRenderAbort() ? TRUE : FALSE;
}

// Starts far off-screen, so ProgressPositionFits rejects it and the first window shows at its
// template's place.
LineCheckAbortCallback::Position gRemembered = {-9999, -999};

}  // namespace

void SetPassProgressTitle(CheckAbortCallback* abort, UINT what, int n, int total) {
  if (!abort) return;
  const CStr text = LoadResText(what);
  char title[320];
  std::snprintf(title, sizeof(title), "%s (%d/%d)", text.data(), n, total);
  abort->SetTitle(title);
}

// Keeps at least 48 pixels of the window on the desktop; with a 1920-wide desktop, left 1900 fails
// since it is not below 1872.
bool ProgressPositionFits(int left, int top, int width, int desktopRight, int desktopBottom) {
  return left + width > 48 && top >= -32 && left < desktopRight - 48 && top < desktopBottom - 48;
}

// A null callback counts as no abort, without asking the host.
bool AbortRaised(const CheckAbortCallback* abort) {
  return abort && HostAborted();
}

LineCheckAbortCallback::Position LineCheckAbortCallback::RememberedPosition() {
  return gRemembered;
}

void LineCheckAbortCallback::SetRememberedPosition(Position p) {
  gRemembered = p;
}

LineCheckAbortCallback::LineCheckAbortCallback() {
  Interface* core = GetCOREInterface();
  dialog_ = CreateDialogParamA(GetLibInstance(), MAKEINTRESOURCEA(IDD_LINE_PROGRESS), core ? core->GetMAXHWnd() : nullptr,
                               DialogProc, 0);
  if (!dialog_) return;
  bar_ = GetDlgItem(dialog_, IDC_LINE_PROGRESS_BAR);
  text_ = GetDlgItem(dialog_, IDC_LINE_PROGRESS_TEXT);
  // A batch render shows no window, though the window exists.
  if (core && core->GetQuietMode()) return;
  Place();
}

LineCheckAbortCallback::~LineCheckAbortCallback() {
  if (!dialog_) return;
  RECT r{};
  // Saved before the window goes, for the next instance's Place.
  if (GetWindowRect(dialog_, &r)) gRemembered = {r.left, r.top};
  DestroyWindow(dialog_);
}

void LineCheckAbortCallback::Place() {
  RECT r{}, desktop{};
  GetWindowRect(dialog_, &r);
  GetWindowRect(GetDesktopWindow(), &desktop);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const Position p = gRemembered;
  if (ProgressPositionFits(p.left, p.top, width, desktop.right, desktop.bottom)) {
    // Moved there before it shows, so that it never flashes at its template's place.
    MoveWindow(dialog_, p.left, p.top, 0, 0, FALSE);
    ShowWindow(dialog_, SW_SHOW);
    MoveWindow(dialog_, p.left, p.top, width, height, TRUE);
  } else {
    ShowWindow(dialog_, SW_SHOW);
    UpdateWindow(dialog_);
  }
}

BOOL LineCheckAbortCallback::Check() {
  if (dialog_) PumpWindowMessages(dialog_);
  return HostAborted();
}

BOOL LineCheckAbortCallback::Progress(int done, int total) {
  // The bar's range is 16-bit.
  while (total > 65535) {
    done >>= 1;
    total >>= 1;
  }
  if (bar_) {
    SendMessageA(bar_, PBM_SETRANGE, 0, MAKELPARAM(0, total));
    SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(done), 0);
  }
  return Check();
}

void LineCheckAbortCallback::SetTitle(const char* title) {
  if (text_) SetWindowTextA(text_, title ? title : "");
}

INT_PTR LineCheckAbortCallback::DialogProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      // Notification code 0 is a button click; the dialog stays open until the destructor destroys
      // it.
      if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == 0) {
        if (Interface* core = GetCOREInterface()) core->AbortRender();
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The same host query as the windowed callback, with no messages to pump.
BOOL DummyCheckAbort::Check() {
  return HostAborted();
}

BOOL DummyCheckAbort::Progress(int, int) {
  return Check();
}

void DummyCheckAbort::SetTitle(const char*) {}
