#include "core/Settings.h"

#include "core/LibInstance.h"
#include "host/sdk/CStr.h"
#include "host/win/Files.h"
#include "host/win/Module.h"

namespace {

// Built on first use and destroyed when the library unloads.
CStr& MakerPath() {
  static CStr path;
  return path;
}
CStr& SettingsPath() {
  static CStr path;
  return path;
}

char gStringBuffer[256];

}  // namespace

const char* GetMakerFolder() {
  CStr& path = MakerPath();
  if (!path.isNull()) return path;
  char folder[MAX_PATH] = {};
  // Without the folder there is no path to build: leave it empty rather than one rooted at "/".
  if (SHGetFolderPathA(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK ||
      folder[0] == '\0')
    return path;
  path = folder;
  path += "/VELTRA";
  CreateDirectoryA(path, nullptr);  // an existing folder is the normal case
  return path;
}

const char* GetSettingsFolder() {
  CStr& path = SettingsPath();
  if (!path.isNull()) return path;
  const char* maker = GetMakerFolder();
  if (maker[0] == '\0') return path;
  path = maker;
  path += "/Korvo3/";
  CreateDirectoryA(path, nullptr);
  return path;
}

const char* LoadResString(UINT id) {
  HINSTANCE instance = GetLibInstance();
  if (!instance) return nullptr;
  return LoadStringA(instance, id, gStringBuffer, sizeof gStringBuffer) > 0 ? gStringBuffer : nullptr;
}

CStr LoadResText(UINT id) {
  const char* s = LoadResString(id);
  return CStr(s ? s : "");
}
