#pragma once
// The library's module handle: null until the entry point has recorded it. Every resource load of the plug-in
// goes through it, and every class descriptor reports it as its instance handle.

#include "host/win/WinTypes.h"

HINSTANCE GetLibInstance();
void SetLibInstance(HINSTANCE instance);
