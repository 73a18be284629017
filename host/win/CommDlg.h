#pragma once
// The common file dialogs. Nothing is shown: the file dialog user (SetFileDialogUser) answers each request with a
// path or with nothing (cancel), as a person would at the screen, and every request is recorded.
//
// The answer is completed as the system completes what a user types: the default extension is added to a name
// without one; a save dialog with OFN_OVERWRITEPROMPT asks through a message box whether an existing file may be
// replaced (any answer but Yes cancels); an open dialog with OFN_FILEMUSTEXIST cancels for a file that does not
// exist. A path that does not fit nMaxFile fails with FNERR_BUFFERTOOSMALL, its needed size in the buffer's first
// two bytes.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/win/Window.h"

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of description and pattern, each ending in a NUL, the list in a second NUL
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;  // in: the initial name; out: the chosen path
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;  // out: the chosen file's name
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};
using OPENFILENAME = OPENFILENAMEA;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
// Why the last file dialog gave FALSE: 0 for a cancel.
DWORD CommDlgExtendedError();
#define GetSaveFileName GetSaveFileNameA
#define GetOpenFileName GetOpenFileNameA

// ---- The stand-in's side ----
struct FileDialogRequest {
  bool save;
  HWND owner;
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
  DWORD filterIndex;
  std::string initialFile;
  std::string initialDir;
  std::string title;
  DWORD flags;
  std::string defaultExtension;
};
using FileDialogUser = std::function<std::optional<std::string>(const FileDialogRequest&)>;
// An empty user cancels every file dialog.
void SetFileDialogUser(FileDialogUser user);
std::vector<FileDialogRequest> FileDialogLog();
void ClearFileDialogLog();
