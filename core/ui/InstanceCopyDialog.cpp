/*
 * Runs the modal instance-or-copy dialog. The record travels as the creation parameter and is kept
 * in the window's user data at WM_INITDIALOG. On OK it is read back, the answer is written to it,
 * and the same answer becomes the dialog's result.
 */
#include "core/ui/InstanceCopyDialog.h"

#include "core/LibInstance.h"
#include "host/sdk/CustCtrl.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

int ShowInstanceCopyDialog(InstanceCopyChoice* record, HWND parent, const char* caption) {
  // With no record no dialog is made and -1 is returned, the same value as Cancel.
  if (!record) return -1;
  record->caption = caption;
  return static_cast<int>(DialogBoxParamA(GetLibInstance(), MAKEINTRESOURCEA(IDD_INSTANCE_COPY), parent,
                                          InstanceCopyDlgProc, reinterpret_cast<LPARAM>(record)));
}

INT_PTR InstanceCopyDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* record = reinterpret_cast<InstanceCopyChoice*>(lParam);
      SetWindowLongPtrA(hWnd, GWLP_USERDATA, lParam);
      if (record) {
        SetWindowTextA(hWnd, record->caption);
        // A stored choice other than 0 or 1 leaves both buttons unchecked; OK then answers 1,
        // since only a checked IDC_INSTANCE gives 0.
        CheckDlgButton(hWnd, IDC_INSTANCE, record->choice == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hWnd, IDC_COPY_METHOD, record->choice == 1 ? BST_CHECKED : BST_UNCHECKED);
      }
      CenterWindow(hWnd, GetParent(hWnd));
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          const int answer = IsDlgButtonChecked(hWnd, IDC_INSTANCE) == BST_CHECKED ? 0 : 1;
          if (auto* record = reinterpret_cast<InstanceCopyChoice*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA))) {
            record->choice = answer;
          }
          EndDialog(hWnd, answer);
          return TRUE;
        }
        case IDCANCEL:  // also Escape and the close box
          EndDialog(hWnd, -1);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}
