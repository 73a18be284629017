// The standard and common controls every module can create without registering them.

#include "host/win/ComboBox.h"
#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/WindowTable.h"

// Returns the built-in class table and writes its size to count, which must not be null. The table
// is a function-local static, so the pointer stays valid for the rest of the program. Controls
// reserve kControlWndExtra bytes and the dialog class reserves DLGWINDOWEXTRA. All but the
// progress bar get CS_DBLCLKS.
const SystemClass* SystemClasses(std::size_t* count) {
  static const SystemClass kClasses[] = {
      {WC_BUTTONA, ButtonWndProc, kControlWndExtra, CS_DBLCLKS, nullptr},
      {WC_STATICA, StaticWndProc, kControlWndExtra, CS_DBLCLKS, nullptr},
      {WC_EDITA, EditWndProc, kControlWndExtra, CS_DBLCLKS, nullptr},
      {WC_COMBOBOXA, ComboBoxWndProc, kControlWndExtra, CS_DBLCLKS, nullptr},
      {WC_LISTBOXA, ListBoxWndProc, kControlWndExtra, CS_DBLCLKS, nullptr},
      {WC_SCROLLBARA, ScrollBarWndProc, kControlWndExtra, CS_DBLCLKS, nullptr},
      {WC_TABCONTROLA, TabControlWndProc, kControlWndExtra, CS_DBLCLKS, nullptr},
      {PROGRESS_CLASSA, ProgressBarWndProc, kControlWndExtra, 0, nullptr},
      {WC_DIALOGA, DialogClassProc, DLGWINDOWEXTRA, CS_DBLCLKS, nullptr},
  };
  *count = sizeof kClasses / sizeof kClasses[0];
  return kClasses;
}
