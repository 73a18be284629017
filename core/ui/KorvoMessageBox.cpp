#include "core/ui/KorvoMessageBox.h"

#include "host/sdk/Interface.h"
#include "host/win/MessageBox.h"

int ShowKorvoMessageBox(const char* text, UINT type) {
  Interface* core = GetCOREInterface();
  if (!core || core->GetQuietMode()) return 0;
  return MessageBoxA(core->GetMAXHWnd(), text ? text : "", "Korvo 3", type);
}
