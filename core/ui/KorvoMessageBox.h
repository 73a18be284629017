#pragma once
// The plug-in's message boxes: caption "Korvo 3", owned by the host's main window. While the host is in quiet mode
// (or when no host is installed) no user could answer one, so none is shown: the text goes to the host's log
// instead, as an error, a warning or a note by the box's icon, and the host tells the user from there.

#include "host/win/WinTypes.h"

// Shows text with the buttons and icon of type (MB_* flags). The button the user chose, or 0 when nothing was
// shown.
int ShowKorvoMessageBox(const char* text, UINT type);
