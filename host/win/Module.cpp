/*
 * Registers modules under numeric handles and records each one's name, resource table and
 * thread-call flag. Resource lookups scan the registered arrays for the first entry with a
 * matching id. Each table access takes the mutex. Resource searches fetch the table pointer under
 * the lock and then scan without it.
 */
#include "host/win/Module.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct ModuleRecord {
  std::string name;
  const ModuleResources* resources;
  // Set by DisableThreadLibraryCalls and read back by ThreadLibraryCallsDisabled.
  bool threadCallsDisabled = false;
};

// Handles are small integers dressed as pointers; they are never dereferenced.
struct ModuleTable {
  std::mutex lock;
  std::map<std::uintptr_t, ModuleRecord> modules;
  // Handles start at 0x1000 and step by 0x10, so every registration gets a new one and
  // unregistered handles are not reused.
  std::uintptr_t next = 0x1000;
};

ModuleTable& Table() {
  static ModuleTable* table = new ModuleTable;  // outlives static destruction: libraries unload late
  return *table;
}

ModuleRecord* Find(HINSTANCE module) {
  auto& mods = Table().modules;
  auto it = mods.find(reinterpret_cast<std::uintptr_t>(module));
  return it == mods.end() ? nullptr : &it->second;
}

}  // namespace

HINSTANCE RegisterModule(const char* name, const ModuleResources* resources) {
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  std::uintptr_t h = t.next;
  t.next += 0x10;
  // A null name is stored as an empty string; the resources pointer is stored as given.
  t.modules.emplace(h, ModuleRecord{name ? name : "", resources});
  return reinterpret_cast<HINSTANCE>(h);
}

void UnregisterModule(HINSTANCE module) {
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.modules.erase(reinterpret_cast<std::uintptr_t>(module));
}

const ModuleResources* GetModuleResources(HINSTANCE module) {
  std::lock_guard<std::mutex> guard(Table().lock);
  ModuleRecord* r = Find(module);
  return r ? r->resources : nullptr;
}

const char* GetModuleName(HINSTANCE module) {
  std::lock_guard<std::mutex> guard(Table().lock);
  ModuleRecord* r = Find(module);
  // The pointer refers to the record's own string and stays valid until UnregisterModule erases
  // that record.
  return r ? r->name.c_str() : nullptr;
}

BOOL DisableThreadLibraryCalls(HMODULE module) {
  std::lock_guard<std::mutex> guard(Table().lock);
  ModuleRecord* r = Find(module);
  if (!r) return FALSE;
  r->threadCallsDisabled = true;
  return TRUE;
}

bool ThreadLibraryCallsDisabled(HMODULE module) {
  std::lock_guard<std::mutex> guard(Table().lock);
  ModuleRecord* r = Find(module);
  return r && r->threadCallsDisabled;
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buf, int bufferMax) {
  if (!buf || bufferMax < 1) return 0;
  const ModuleResources* res = GetModuleResources(module);
  if (!res || !res->strings) return 0;
  for (std::size_t i = 0; i < res->numStrings; ++i) {
    const ResString& s = res->strings[i];
    if (s.id != id) continue;
    // A null or empty string counts as missing: buf is left untouched and 0 is returned.
    if (!s.text || !*s.text) return 0;
    std::size_t n = std::strlen(s.text);
    // Truncates to bufferMax - 1 characters: with bufferMax 4, a 5-character string copies 3
    // characters plus the terminator and returns 3.
    if (n > static_cast<std::size_t>(bufferMax - 1)) n = static_cast<std::size_t>(bufferMax - 1);
    std::memcpy(buf, s.text, n);
    buf[n] = '\0';
    return static_cast<int>(n);
  }
  return 0;
}

// Returns the first dialog with the id, or null when the module is unknown or has no dialog array;
// the menu and bitmap searches below work the same way.
const ResDialog* FindDialogResource(HINSTANCE module, int id) {
  const ModuleResources* res = GetModuleResources(module);
  for (std::size_t i = 0; res && res->dialogs && i < res->numDialogs; ++i) {
    if (res->dialogs[i].id == id) return &res->dialogs[i];
  }
  return nullptr;
}

const ResMenu* FindMenuResource(HINSTANCE module, int id) {
  const ModuleResources* res = GetModuleResources(module);
  for (std::size_t i = 0; res && res->menus && i < res->numMenus; ++i) {
    if (res->menus[i].id == id) return &res->menus[i];
  }
  return nullptr;
}

const ResBitmap* FindBitmapResource(HINSTANCE module, int id) {
  const ModuleResources* res = GetModuleResources(module);
  for (std::size_t i = 0; res && res->bitmaps && i < res->numBitmaps; ++i) {
    if (res->bitmaps[i].id == id) return &res->bitmaps[i];
  }
  return nullptr;
}
