#pragma once
// The plug-in's message boxes: caption "Korvo 3", owned by the host's main window, and never shown while the host
// is in quiet mode (or when no host is installed), where no user could answer them.

#include "host/win/WinTypes.h"

// Shows text with the buttons and icon of type (MB_* flags). The button the user chose, or 0 when nothing was
// shown.
int ShowKorvoMessageBox(const char* text, UINT type);
