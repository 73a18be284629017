#pragma once
// Modules and their resources. Every module (the host program, each plug-in library, a test executable) has a
// handle; its resources — string table, dialog templates, menus, bitmaps — are one table that the module exports
// under the symbol kModuleResourcesSymbol and that is bound to its handle when the module is registered.

#include <cstddef>
#include <cstdint>

#include "host/win/WinTypes.h"

struct ResString {
  UINT id;
  const char* text;  // UTF-8
};

// One control of a dialog template. As in the system's templates, coordinates are dialog units of the dialog's
// client area: a horizontal unit is a quarter of the dialog font's average character width, a vertical unit an
// eighth of its height (Dialog.h converts them). The style is taken as written: a control without WS_VISIBLE
// starts hidden.
struct ResDialogItem {
  int id;
  const char* windowClass;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX", ... or a custom control class
  DWORD style;
  int x, y, width, height;
  const char* text;
  DWORD exStyle = 0;
};

// A dialog template: its style (DS_* and WS_* bits), its place (relative to its owner's client area, or to its
// parent's for a child dialog; DS_CENTER centres it on the work area), the size of its client area and its
// caption, all in dialog units.
struct ResDialog {
  int id;
  DWORD style;
  int x, y, width, height;
  const char* title;
  const ResDialogItem* items;
  std::size_t numItems;
};

struct ResMenuItem {
  int id;  // 0 for a separator
  const char* text;
  UINT flags = 0;  // MF_CHECKED, MF_GRAYED as the item starts
};

struct ResMenu {
  int id;
  const ResMenuItem* items;  // the items of the menu's one popup
  std::size_t numItems;
};

// A bitmap of 32-bit 0xAARRGGBB pixels, rows top to bottom.
struct ResBitmap {
  int id;
  int width, height;
  const std::uint32_t* pixels;
};

struct ModuleResources {
  const ResString* strings;
  std::size_t numStrings;
  const ResDialog* dialogs;
  std::size_t numDialogs;
  const ResMenu* menus;
  std::size_t numMenus;
  const ResBitmap* bitmaps;
  std::size_t numBitmaps;
};

// Name of the data symbol (a `const ModuleResources`) through which a library exports its resources.
constexpr const char* kModuleResourcesSymbol = "ModuleResourceTable";

// Entry-point reasons of a library's DllMain.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

using DllMainProc = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// Registers a module and binds its resources (null: none); returns its new handle. Handles are never reused.
HINSTANCE RegisterModule(const char* name, const ModuleResources* resources);
void UnregisterModule(HINSTANCE module);
// The resources and name of a registered module; null for an unknown handle.
const ModuleResources* GetModuleResources(HINSTANCE module);
const char* GetModuleName(HINSTANCE module);

// The module's thread attach and detach calls are switched off; the stand-in starts no such calls, but remembers
// the request. FALSE for an unknown handle.
BOOL DisableThreadLibraryCalls(HMODULE module);
bool ThreadLibraryCallsDisabled(HMODULE module);

// Copies string `id` of the module into buf: at most bufferMax - 1 characters, NUL-terminated; returns the number
// copied. A missing or empty entry, an unknown module or bufferMax < 1 copies nothing, leaves buf untouched and
// returns 0.
int LoadStringA(HINSTANCE module, UINT id, LPSTR buf, int bufferMax);
#define LoadString LoadStringA

// Resource lookups by id; null when the module has no such resource.
const ResDialog* FindDialogResource(HINSTANCE module, int id);
const ResMenu* FindMenuResource(HINSTANCE module, int id);
const ResBitmap* FindBitmapResource(HINSTANCE module, int id);
