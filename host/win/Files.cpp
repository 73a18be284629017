/*
 * Answers the shell's Common Documents folder query with a directory taken from the environment,
 * creating it when missing. Creates single directories with mkdir, translating errno into Windows
 * error codes. The last-error value is thread_local, so each thread reads back only what its own
 * calls set.
 */
#include "host/win/Files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <filesystem>

#include "host/win/Path.h"

namespace {

thread_local DWORD gLastError = ERROR_SUCCESS;

std::string CommonDocumentsFolder() {
  // The first variable that is set and non-empty wins, and HOME gives its ".local/share"
  // subfolder.
  if (const char* v = std::getenv("KORVO3_COMMON_DOCUMENTS"); v && *v) return v;
  if (const char* v = std::getenv("XDG_DATA_HOME"); v && *v) return v;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
  return std::string();
}

}  // namespace

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
  if (path) path[0] = '\0';
  if (!path || csidl != CSIDL_COMMON_DOCUMENTS) return E_FAIL;
  std::string folder = CommonDocumentsFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A folder of 259 characters fits MAX_PATH with its terminator, and 260 does not. The
  // trailing-slash trim keeps a lone "/".
  if (folder.empty() || folder.size() >= MAX_PATH) return E_FAIL;
  std::error_code ec;
  // Errors while creating are ignored; the is_directory check alone decides success.
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return E_FAIL;
  std::memcpy(path, folder.c_str(), folder.size() + 1);
  return S_OK;
}

BOOL CreateDirectoryA(LPCSTR path, LPVOID) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string p = NormalizeWinPath(path);
  // mkdir makes one level only, so a missing parent fails with ENOENT and falls to
  // ERROR_PATH_NOT_FOUND below.
  if (::mkdir(p.c_str(), 0777) == 0) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  switch (errno) {
    case EEXIST:
      SetLastError(ERROR_ALREADY_EXISTS);
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    default:
      SetLastError(ERROR_PATH_NOT_FOUND);
      break;
  }
  return FALSE;
}

DWORD GetLastError() { return gLastError; }
void SetLastError(DWORD error) { gLastError = error; }
