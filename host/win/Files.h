#pragma once
// Folders and the last-error value.
//
// The Common Documents folder of Windows (shared by all users) has no counterpart on Linux that every user may
// write. It stands in per user: $KORVO3_COMMON_DOCUMENTS when set, else $XDG_DATA_HOME, else ~/.local/share. As on
// Windows, the folder exists once it is named: the query creates it when missing.

#include "host/win/WinTypes.h"

using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// Writes the folder (at most MAX_PATH characters with the terminator, no trailing separator) into path. Only
// CSIDL_COMMON_DOCUMENTS is known; anything else, or no usable folder, gives E_FAIL and an empty path.
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);

// Creates one folder level. FALSE with ERROR_ALREADY_EXISTS when it exists, ERROR_PATH_NOT_FOUND when its
// parent does not. Backslashes in the path are separators.
BOOL CreateDirectoryA(LPCSTR path, LPVOID securityAttributes);

DWORD GetLastError();
void SetLastError(DWORD error);

#define SHGetFolderPath SHGetFolderPathA
#define CreateDirectory CreateDirectoryA
