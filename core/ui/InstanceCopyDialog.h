#pragma once
// The instance-or-copy question, asked when a stroke set or a brush setting is pasted or dropped onto another slot.
// Each caller keeps one static InstanceCopyChoice, so the dialog reopens with that caller's last answer.
//
// User-interface thread only; the dialog is modal.

#include "host/sdk/CStr.h"
#include "host/win/WinTypes.h"

struct InstanceCopyChoice {
  int choice = 0;  // 0 instance, 1 copy; read when the dialog opens, written on OK
  CStr caption;    // the dialog's title
};

// Runs dialog IDD_INSTANCE_COPY modally, owned by parent, with caption as its title (kept in the record): 0 for
// instance, 1 for copy, -1 when the user cancelled or the dialog could not be made. Cancel leaves the record's
// choice as it was.
int ShowInstanceCopyDialog(InstanceCopyChoice* record, HWND parent, const char* caption);

// The dialog's procedure; the creation parameter is the record.
INT_PTR InstanceCopyDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
