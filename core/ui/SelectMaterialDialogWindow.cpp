// The picker's window: its messages, its controls and the layout that lets the list take up the growth of the
// window.

#include <algorithm>

#include "core/LibInstance.h"
#include "core/ui/SelectMaterialDialog.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Mtl.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

// Shows the picker modally, owned by the host's main window when core is set, with this object
// passed as the dialog's creation parameter; the call returns only once EndDialog has run.
INT_PTR SelectMaterialDialog::DoModal() {
  HWND owner = core ? core->GetMAXHWnd() : nullptr;
  const INT_PTR r = DialogBoxParamA(GetLibInstance(), MAKEINTRESOURCEA(IDD_SELECT_MATERIAL), owner, DlgProc,
                                    reinterpret_cast<LPARAM>(this));
  // DialogBoxParamA gives -1 when the dialog cannot be created; that and any other result but IDOK
  // are reported as IDCANCEL, so callers see only two outcomes.
  return r == IDOK ? IDOK : IDCANCEL;
}

// The object pointer arrives only with WM_INITDIALOG and is kept in DWLP_USER for every later
// message; messages that come before it find no object and get FALSE.
INT_PTR SelectMaterialDialog::DlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* self = reinterpret_cast<SelectMaterialDialog*>(lParam);
    SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
    // Both handles are stored before Message runs, because SetUpControls and the list helpers use
    // them while WM_INITDIALOG is handled.
    self->dialogWindow = hWnd;
    self->listBox = GetDlgItem(hWnd, IDC_SELMTL_LIST);
  }
  auto* self = reinterpret_cast<SelectMaterialDialog*>(GetWindowLongPtrA(hWnd, DWLP_USER));
  return self ? self->Message(msg, wParam, lParam) : FALSE;
}

INT_PTR SelectMaterialDialog::Message(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // SetUpControls runs first: it reads the flat-list and sort settings from the callback,
      // which Refill then uses.
      SetUpControls();
      // The filter bits come from the callback and are sized to kMaterialFilterCount, so each
      // filter check box id has a bit before ApplyFilters reads them.
      filterBits = callback->GetFilterBits();
      filterBits.SetSize(kMaterialFilterCount, 1);
      ApplyFilters();
      Refill();
      return TRUE;
    case WM_SIZE:
      // Each resize re-places the anchored controls from their recorded template positions, then
      // repaints the whole client area without erasing it first.
      ApplyLayout();
      InvalidateRect(dialogWindow, nullptr, FALSE);
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The minimum tracking size never drops below the outer window size recorded in
      // SetUpControls, so the dialog cannot be dragged smaller than its template.
      info->ptMinTrackSize.x = std::max(static_cast<int>(info->ptMinTrackSize.x), minWidth);
      info->ptMinTrackSize.y = std::max(static_cast<int>(info->ptMinTrackSize.y), minHeight);
      return TRUE;
    }
    case WM_CLOSE:
      EndDialog(dialogWindow, IDCANCEL);
      return TRUE;
    case WM_DESTROY:
      // OnClose follows every ending, OK or Cancel; on OK it comes after OnOK.
      callback->OnClose();
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_SELMTL_LIST) {
        // Only selection changes of the list are passed on; other list notifications are swallowed
        // rather than treated as commands.
        if (HIWORD(wParam) == LBN_SELCHANGE) SyncSelection(true);
        return TRUE;
      }
      Command(LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

void SelectMaterialDialog::Command(int id) {
  switch (id) {
    case IDOK:
      // The result is rebuilt from scratch with the material of each selected item, in list order,
      // and handed to OnOK before the dialog ends.
      result.ZeroCount();
      for (const auto& item : listItems) {
        if (item->flags[ListItemData::kSelected]) result.Append(1, &item->material);
      }
      callback->OnOK(result);
      EndDialog(dialogWindow, IDOK);
      return;
    case IDCANCEL:
      EndDialog(dialogWindow, IDCANCEL);
      return;
    case IDC_SELMTL_SUBTREE: {
      // A checked box means a tree, so flatList becomes 0; the list is rebuilt only when the mode
      // really changes.
      const int flat = IsDlgButtonChecked(dialogWindow, IDC_SELMTL_SUBTREE) == BST_CHECKED ? 0 : 1;
      if (flat != flatList) {
        flatList = flat;
        Refill();
      }
      return;
    }
    case IDC_SELMTL_ALPHABETICAL:
    case IDC_SELMTL_BY_TYPE: {
      const int byType = id == IDC_SELMTL_BY_TYPE ? 1 : 0;
      if (byType != sortByType) {
        sortByType = byType;
        Refill();
      }
      return;
    }
    case IDC_SELMTL_ALL:
    case IDC_SELMTL_NONE:
      SetAllSelected(id == IDC_SELMTL_ALL);
      SyncSelection(false);
      return;
    case IDC_SELMTL_INVERT: {
      // Inversion works on the list box itself, row by row (LB_SETSEL takes the new state in
      // wParam and the row in lParam), then SyncSelection runs as after Select All or None.
      const int rows = static_cast<int>(SendMessageA(listBox, LB_GETCOUNT, 0, 0));
      for (int r = 0; r < rows; ++r) {
        const bool on = SendMessageA(listBox, LB_GETSEL, static_cast<WPARAM>(r), 0) > 0;
        SendMessageA(listBox, LB_SETSEL, on ? FALSE : TRUE, r);
      }
      SyncSelection(false);
      return;
    }
    default:
      // Filter check boxes have consecutive ids from IDC_SELMTL_FILTER0, so FILTER0 + 2 sets bit
      // 2; the filters are reapplied and the list refilled before the selection is synced.
      if (id >= IDC_SELMTL_FILTER0 && id < IDC_SELMTL_FILTER0 + kMaterialFilterCount) {
        const int bit = id - IDC_SELMTL_FILTER0;
        filterBits.Set(bit, IsDlgButtonChecked(dialogWindow, id) == BST_CHECKED);
        ApplyFilters();
        Refill();
        SyncSelection(false);
      }
      return;
  }
}

void SelectMaterialDialog::SetUpControls() {
  // The client size is recorded before any control or the window moves; ApplyLayout measures
  // growth against it, so every Anchor call must come before the MoveWindow below.
  GetClientRect(dialogWindow, &registeredClient);
  // The list keeps its place and stretches both ways, the subtree box follows the bottom edge, the
  // sort, selection and filter controls follow the right edge, and OK and Cancel follow the
  // bottom-right corner.
  Anchor(IDC_SELMTL_LIST, false, false, true);
  Anchor(IDC_SELMTL_SUBTREE, false, true, false);
  for (int id : {IDC_SELMTL_SORT_GROUP, IDC_SELMTL_ALPHABETICAL, IDC_SELMTL_BY_TYPE, IDC_SELMTL_SELECTION_GROUP,
                 IDC_SELMTL_ALL, IDC_SELMTL_NONE, IDC_SELMTL_INVERT}) {
    Anchor(id, true, false, false);
  }
  for (int i = 0; i < kMaterialFilterCount; ++i) Anchor(IDC_SELMTL_FILTER0 + i, true, false, false);
  Anchor(IDOK, true, true, false);
  Anchor(IDCANCEL, true, true, false);

  RECT window;
  GetWindowRect(dialogWindow, &window);
  minWidth = window.right - window.left;
  minHeight = window.bottom - window.top;
  // A rectangle from the callback restores an earlier placement; without one the dialog is centred
  // on the host window.
  if (const RECT* rc = callback->GetDialogRect()) {
    MoveWindow(dialogWindow, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, TRUE);
  } else {
    CenterWindow(dialogWindow, core ? core->GetMAXHWnd() : nullptr);
  }
  ApplyLayout();

  SetWindowTextA(dialogWindow, callback->GetTitle());
  if (HWND main = core ? core->GetMAXHWnd() : nullptr) {
    const auto icon = static_cast<LPARAM>(GetClassLongPtrA(main, GCLP_HICONSM));
    SendMessageA(dialogWindow, WM_SETICON, ICON_SMALL, icon);
    SendMessageA(dialogWindow, WM_SETICON, ICON_BIG, icon);
  }
  flatList = callback->GetFlatList();
  sortByType = callback->GetSortByType();
  SetDlgItemTextA(dialogWindow, IDOK, callback->GetOkText());
  // A filter count above kMaterialFilterCount shows every box and a negative one shows none; boxes
  // beyond the count are hidden and keep their template text.
  const int shown = std::clamp(callback->GetFilterCount(), 0, kMaterialFilterCount);
  for (int i = 0; i < kMaterialFilterCount; ++i) {
    HWND box = GetDlgItem(dialogWindow, IDC_SELMTL_FILTER0 + i);
    if (i < shown) SetWindowTextA(box, callback->GetFilterText(i));
    ShowWindow(box, i < shown ? SW_SHOW : SW_HIDE);
  }
}

// Records a control's rectangle in dialog client coordinates at the template size; one stretch
// flag serves both width and height, and a missing control id is skipped.
void SelectMaterialDialog::Anchor(int id, bool right, bool bottom, bool stretch) {
  HWND control = GetDlgItem(dialogWindow, id);
  if (!control) return;
  RECT rc;
  GetWindowRect(control, &rc);
  POINT topLeft{rc.left, rc.top};
  ScreenToClient(dialogWindow, &topLeft);
  const RECT place{topLeft.x, topLeft.y, topLeft.x + (rc.right - rc.left), topLeft.y + (rc.bottom - rc.top)};
  layout.push_back(Anchored{control, right, bottom, stretch, stretch, place});
}

void SelectMaterialDialog::ApplyLayout() {
  RECT client;
  GetClientRect(dialogWindow, &client);
  // Growth since the template: a client grown from 400 by 300 to 500 by 360 gives dw 100 and dh
  // 60, so OK at (320, 270) moves to (420, 330) and the list becomes 100 wider and 60 taller.
  const int dw = (client.right - client.left) - (registeredClient.right - registeredClient.left);
  const int dh = (client.bottom - client.top) - (registeredClient.bottom - registeredClient.top);
  for (const Anchored& a : layout) {
    const int x = a.right ? a.place.left + dw : a.place.left;
    const int y = a.bottom ? a.place.top + dh : a.place.top;
    // A control that follows the right or bottom edge is only moved along that axis, never
    // stretched along it.
    const int w = (a.place.right - a.place.left) + (!a.right && a.stretchWidth ? dw : 0);
    const int h = (a.place.bottom - a.place.top) + (!a.bottom && a.stretchHeight ? dh : 0);
    MoveWindow(a.control, x, y, w, h, TRUE);
  }
}
