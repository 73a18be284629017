#pragma once
// The library's exports. Linux has no export ordinals: the host finds these by name.

#include "host/win/WinTypes.h"

class ClassDesc;

#define KORVO3_EXPORT __attribute__((visibility("default")))

extern "C" {
KORVO3_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
// String 1 of the string table in the shared string buffer; null before DllMain has run.
KORVO3_EXPORT const char* LibDescription();
// 0 before LibInitialize, 19 after.
KORVO3_EXPORT int LibNumberClasses();
// Null for i < 0 and i >= LibNumberClasses().
KORVO3_EXPORT ClassDesc* LibClassDesc(int i);
// The version of the host SDK the library is built for: release << 16 | API << 8.
KORVO3_EXPORT ULONG LibVersion();
// Registers the classes (once); returns 1.
KORVO3_EXPORT int LibInitialize();
}
