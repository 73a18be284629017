/*
 * Dialog procedures and runners for the two stroke dialogs. Each runner passes its data struct by
 * address as the dialog's creation parameter. The procedure keeps that pointer in the window's
 * user data and reads it back when OK is pressed, so the struct must outlive the modal call, which
 * the caller's own object does.
 */
#include "material/ZoneStrokeDialogs.h"

#include <cstdio>

#include "core/LibInstance.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Mtl.h"
#include "host/win/Controls.h"
#include "host/win/Windows.h"
#include "material/Kvo3Zone.h"
#include "resources/resource.h"

namespace {

template <class Data>
Data* DataOf(HWND hWnd) {
  return reinterpret_cast<Data*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
}

}  // namespace

INT_PTR SetNumberDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* data = reinterpret_cast<SetNumberDlgData*>(lParam);
      SetWindowLongPtrA(hWnd, GWLP_USERDATA, lParam);
      if (data) {
        SetWindowTextA(hWnd, data->title.c_str());
        SetDlgItemTextA(hWnd, IDC_SET_NUMBER_LABEL, data->label.c_str());
        if (ISpinnerControl* spin = GetISpinner(GetDlgItem(hWnd, IDC_SET_NUMBER_SPIN))) {
          spin->LinkToEdit(GetDlgItem(hWnd, IDC_SET_NUMBER_EDIT), EDITTYPE_INT);
          spin->SetLimits(data->minimum, data->maximum, FALSE);
          spin->SetValue(data->value, FALSE);
          ReleaseISpinner(spin);
        }
      }
      CenterWindow(hWnd, GetParent(hWnd));
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          // The value stays -1 when no spinner is found, which is the same result as cancel.
          int value = -1;
          if (ISpinnerControl* spin = GetISpinner(GetDlgItem(hWnd, IDC_SET_NUMBER_SPIN))) {
            value = spin->GetIVal();
            ReleaseISpinner(spin);
          }
          EndDialog(hWnd, value);
          return TRUE;
        }
        case IDCANCEL:  // Escape and the close box: the dialog has no Cancel button
          EndDialog(hWnd, -1);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

INT_PTR DeleteStrokesDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The list is looked up on every message, so the handlers below share it without keeping any
  // state.
  HWND list = GetDlgItem(hWnd, IDC_DELETE_STROKES_LIST);
  switch (msg) {
    case WM_INITDIALOG: {
      auto* data = reinterpret_cast<DeleteStrokesDlgData*>(lParam);
      // Without a zone or a list, the list stays empty and no data pointer is stored, so OK
      // records nothing.
      if (data && list && data->zone) {
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, lParam);
        const int c = data->zone->getStrokeNum();
        for (int i = 0; i < c; ++i) {
          MtlBase* stroke = data->zone->GetStrokeMap(i);
          char row[300];
          // Row i is stroke i, labelled c - i: with three strokes the rows read 3, 2, 1, so the
          // highest number comes first. Names longer than the buffer are cut off.
          std::snprintf(row, sizeof row, "%d : %s", c - i, stroke ? stroke->GetFullName().data() : "None");
          SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        }
      }
      CenterWindow(hWnd, GetParent(hWnd));
      return TRUE;
    }
    case WM_COMMAND: {
      const int rows = list ? static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)) : 0;
      switch (LOWORD(wParam)) {
        case IDC_DELETE_STROKES_ALL:
        case IDC_DELETE_STROKES_NONE:
          // Index -1 applies the selection state to every row at once; wParam is TRUE for All and
          // FALSE for None.
          SendMessageA(list, LB_SETSEL, LOWORD(wParam) == IDC_DELETE_STROKES_ALL, static_cast<LPARAM>(-1));
          return TRUE;
        case IDC_DELETE_STROKES_INVERT:
          for (int i = 0; i < rows; ++i)
            SendMessageA(list, LB_SETSEL, SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0 ? FALSE : TRUE,
                         i);
          return TRUE;
        case IDOK:
          if (auto* data = DataOf<DeleteStrokesDlgData>(hWnd)) {
            // The bits are sized to the row count, which equals the zone's stroke count at the
            // time the list was filled.
            data->selected.SetSize(rows);
            for (int i = 0; i < rows; ++i)
              if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) data->selected.Set(i);
          }
          EndDialog(hWnd, 0);
          return TRUE;
        case IDCANCEL:
          EndDialog(hWnd, -1);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// Returns whatever EndDialog was given, or -1 when the dialog cannot be created.
int RunSetNumberDialog(HWND parent, SetNumberDlgData& data) {
  return static_cast<int>(DialogBoxParamA(GetLibInstance(), MAKEINTRESOURCEA(IDD_SET_NUMBER), parent,
                                          SetNumberDlgProc, reinterpret_cast<LPARAM>(&data)));
}

int RunDeleteStrokesDialog(HWND parent, DeleteStrokesDlgData& data) {
  return static_cast<int>(DialogBoxParamA(GetLibInstance(), MAKEINTRESOURCEA(IDD_DELETE_STROKES), parent,
                                          DeleteStrokesDlgProc, reinterpret_cast<LPARAM>(&data)));
}
