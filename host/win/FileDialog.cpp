// The common file dialogs, answered by the file dialog user.

#include <cstring>
#include <filesystem>
#include <mutex>

#include "host/win/CommDlg.h"
#include "host/win/MessageBox.h"

namespace {

struct FileDialogState {
  std::mutex lock;
  FileDialogUser user;
  std::vector<FileDialogRequest> log;
  DWORD lastError = 0;
};

FileDialogState& S() {
  // Allocated once and never deleted, so calls made while static objects are being destroyed still
  // find it.
  static FileDialogState* s = new FileDialogState;
  return *s;
}

// The filter's pairs; the list ends at an empty description.
std::vector<std::pair<std::string, std::string>> Filters(const char* p) {
  std::vector<std::pair<std::string, std::string>> out;
  // Each entry is a description and then a pattern, each NUL-terminated, and an empty description
  // ends the list. For example "Text\0*.txt\0\0" gives one pair ("Text", "*.txt"). A null filter
  // gives no pairs.
  while (p && *p) {
    std::string description = p;
    p += description.size() + 1;
    std::string pattern = p;
    p += pattern.size() + 1;
    out.emplace_back(std::move(description), std::move(pattern));
  }
  return out;
}

std::size_t NameOffset(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  // Index of the first character after the last slash or backslash. "C:\a\b.txt" gives 5, and a
  // path with no separator gives 0.
  return slash == std::string::npos ? 0 : slash + 1;
}

// Run passes 0 when no file was chosen, so CommDlgExtendedError then reports 0, as for a cancelled
// dialog.
BOOL Fail(DWORD error) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().lastError = error;
  return FALSE;
}

BOOL Run(OPENFILENAMEA* ofn, bool save) {
  // A bad structure or no output buffer is rejected before the request is logged.
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEA) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
    return Fail(CDERR_STRUCTSIZE);
  }
  FileDialogRequest request{save,
                            ofn->hwndOwner,
                            Filters(ofn->lpstrFilter),
                            ofn->nFilterIndex,
                            std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)),
                            ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "",
                            ofn->lpstrTitle ? ofn->lpstrTitle : "",
                            ofn->Flags,
                            ofn->lpstrDefExt ? ofn->lpstrDefExt : ""};
  // The callback is copied under the lock and called outside it, so it may call SetFileDialogUser
  // or FileDialogLog without deadlocking on the non-recursive mutex.
  FileDialogUser user;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    S().log.push_back(request);
    user = S().user;
  }
  std::optional<std::string> answer = user ? user(request) : std::nullopt;
  if (!answer || answer->empty()) return Fail(0);
  std::string path = *answer;
  std::size_t name = NameOffset(path);
  // The dot is searched for only in the file name, so "dir.v1/report" with extension "txt" becomes
  // "dir.v1/report.txt".
  if (!request.defaultExtension.empty() && path.find('.', name) == std::string::npos) {
    path += "." + request.defaultExtension;
  }
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  // An error while checking counts as the file not existing.
  if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists) return Fail(0);
  if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists) {
    const std::string question = path.substr(name) + " already exists.\nDo you want to replace it?";
    if (MessageBoxA(ofn->hwndOwner, question.c_str(), "Confirm Save As", MB_YESNO | MB_ICONWARNING) != IDYES) {
      return Fail(0);
    }
  }
  // When the buffer is too short, its first two bytes receive the length needed, terminator
  // included. For example, a 300-character path with nMaxFile 260 stores 301.
  if (path.size() + 1 > ofn->nMaxFile) {
    if (ofn->nMaxFile >= 2) {
      const auto needed = static_cast<WORD>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(ofn->lpstrFile, &needed, sizeof needed);
    }
    return Fail(FNERR_BUFFERTOOSMALL);
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  name = NameOffset(path);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    const std::string title = path.substr(name);
    // The title is cut to fit nMaxFileTitle with its terminator.
    const std::size_t n = std::min<std::size_t>(title.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, title.data(), n);
    ofn->lpstrFileTitle[n] = '\0';
  }
  const std::size_t dot = path.find_last_of('.');
  ofn->nFileOffset = static_cast<WORD>(name);
  // For "C:\a\b.txt", nFileOffset is 5 and nFileExtension is 7. A dot found only in a folder name
  // gives 0.
  ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot >= name ? dot + 1 : 0);
  std::lock_guard<std::mutex> guard(S().lock);
  S().lastError = 0;
  return TRUE;
}

}  // namespace

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) {
  return Run(ofn, true);
}

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
  return Run(ofn, false);
}

DWORD CommDlgExtendedError() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().lastError;
}

void SetFileDialogUser(FileDialogUser user) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().user = std::move(user);
}

std::vector<FileDialogRequest> FileDialogLog() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().log;
}

void ClearFileDialogLog() {
  std::lock_guard<std::mutex> guard(S().lock);
  S().log.clear();
}
