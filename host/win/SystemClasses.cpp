// The standard controls every module can create without registering them.

#include "host/win/ComboBox.h"
#include "host/win/WindowTable.h"

const SystemClass* SystemClasses(std::size_t* count) {
  static const SystemClass kClasses[] = {
      {WC_COMBOBOXA, ComboBoxWndProc, kComboBoxWndExtra, CS_DBLCLKS, nullptr},
  };
  *count = sizeof kClasses / sizeof kClasses[0];
  return kClasses;
}
