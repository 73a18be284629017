/*
 * Drives the file-output rollout of Kvo3Fileout. It shows the file name and type held in the
 * parameter block, opens the system save dialog to choose a name, clears the name, and writes a
 * changed type back. A single FileOutDlgProc lives in a LibStatic built by ConstructFileOutDlgProc
 * and returned by TheFileOutDlgProc. Values are written at time 0, while the display reads them at
 * the rollout's time.
 */
#include "lineui/fileout/FileOutDlgProc.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "core/LibStatic.h"
#include "core/Settings.h"
#include "host/sdk/IParamBlock2.h"
#include "host/win/ComboBox.h"
#include "host/win/CommDlg.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "lineui/fileout/Kvo3Fileout.h"
#include "resources/resource.h"

namespace {

using F = Kvo3Fileout;

constinit LibStatic<FileOutDlgProc> theFileOutDlgProc;

std::string Text(UINT id) {
  const char* s = LoadResString(id);
  // A missing resource string gives an empty string.
  return s ? s : "";
}

std::string TypeDescription(int fileType) {
  // Any type other than kFileTypeEPS gets the AI8 description.
  return Text(fileType == F::kFileTypeEPS ? IDS_FILEOUT_TYPE_EPS : IDS_FILEOUT_TYPE_AI8);
}

// What the dialog's buffer starts with: the whole name, else its last part, else nothing.
std::string InitialName(const char* current) {
  const std::string name = current ? current : "";
  // Only '/' is searched. An over-long name that has no '/', or whose last part is also too long,
  // starts the dialog empty.
  constexpr std::size_t fits = kFileOutNameBuffer - 1;
  if (name.size() <= fits) return name;
  const std::size_t slash = name.find_last_of('/');
  const std::string last = slash == std::string::npos ? std::string() : name.substr(slash + 1);
  return last.size() <= fits ? last : std::string();
}

}  // namespace

void ConstructFileOutDlgProc() { theFileOutDlgProc.Construct("FileOutDlgProc"); }

FileOutDlgProc* TheFileOutDlgProc() { return theFileOutDlgProc.get(); }

std::string FileOutFilter(int fileType) {
  const std::string description = TypeDescription(fileType);
  const std::string all = Text(IDS_FILEOUT_ALL_FILES);
  // Room for both texts plus 32 characters for the fixed parts; a negative snprintf result leaves
  // the filter empty.
  std::string line(description.size() + all.size() + 32, '\0');
  const int n = std::snprintf(line.data(), line.size(), "%s\n*.%s\n%s\n*.*\n\n", description.c_str(), "eps",
                              all.c_str());
  line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  // The newlines become NULs, giving pairs of description and pattern ended by two NULs. Both
  // pairs are built; only the pattern "*.eps" depends on nothing, since every type gets it.
  for (char& c : line) {
    if (c == '\n') c = '\0';
  }
  return line;
}

std::string ChooseFileOutName(HWND owner, IParamBlock2* block) {
  if (!block) return "";
  const int fileType = block->GetInt(F::kFileType, 0);
  const std::string filter = FileOutFilter(fileType);
  std::array<char, kFileOutNameBuffer> file{};
  std::array<char, kFileOutNameBuffer> title{};
  const std::string initial = InitialName(block->GetStr(F::kFileName, 0));
  // InitialName keeps the name within the buffer, and the +1 copies its terminator.
  std::memcpy(file.data(), initial.c_str(), initial.size() + 1);

  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrFileTitle = title.data();
  ofn.nMaxFileTitle = static_cast<DWORD>(title.size());
  ofn.Flags = OFN_OVERWRITEPROMPT;
  ofn.lpstrDefExt = "eps";
  // Cancelling or failing returns an empty string, which the caller treats as no change.
  if (!GetSaveFileNameA(&ofn)) return "";
  // Ensures the name is terminated even if the buffer was filled.
  file.back() = '\0';
  return file.data();
}

void ShowFileOutName(HWND dialog, const char* name) {
  const bool none = !name || !*name;
  SetDlgItemTextA(dialog, IDC_FILEOUT_NAME, none ? Text(IDS_FILEOUT_NONE_AVAILABLE).c_str() : name);
}

void RefreshFileOutRollout(HWND dialog, IParamBlock2* block, TimeValue t) {
  if (!dialog || !block) return;
  ShowFileOutName(dialog, block->GetStr(F::kFileName, t));
  // The combo box entries were added in type order, so the type value is the index to select.
  SendDlgItemMessageA(dialog, IDC_FILEOUT_TYPE, CB_SETCURSEL, static_cast<WPARAM>(block->GetInt(F::kFileType, t)), 0);
}

INT_PTR FileOutDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
  switch (msg) {
    case WM_INITDIALOG:
      // In file-type order: the entry's index is the type.
      for (UINT id : {IDS_FILEOUT_TYPE_AI8, IDS_FILEOUT_TYPE_EPS}) {
        SendDlgItemMessageA(hWnd, IDC_FILEOUT_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadResString(id)));
      }
      RefreshFileOutRollout(hWnd, block, t);
      break;
    case WM_SHOWWINDOW:
      // Refreshes only when the rollout is being shown, not when it is hidden.
      if (wParam) RefreshFileOutRollout(hWnd, block, t);
      break;
    case WM_COMMAND: {
      if (!block) break;
      const int id = LOWORD(wParam);
      if (id == IDC_FILEOUT_FILES && HIWORD(wParam) == BN_CLICKED) {
        const std::string chosen = ChooseFileOutName(hWnd, block);
        if (!chosen.empty()) {
          // The name is stored at time 0 and shown at once, without waiting for a refresh.
          block->SetValue(F::kFileName, 0, chosen.c_str());
          ShowFileOutName(hWnd, chosen.c_str());
        }
      } else if (id == IDC_FILEOUT_CLEAR && HIWORD(wParam) == BN_CLICKED) {
        block->SetValue(F::kFileName, 0, "");
        ShowFileOutName(hWnd, "");
      } else if (id == IDC_FILEOUT_TYPE && HIWORD(wParam) == CBN_SELCHANGE) {
        const auto index = static_cast<int>(SendDlgItemMessageA(hWnd, IDC_FILEOUT_TYPE, CB_GETCURSEL, 0, 0));
        // A negative result means no selection, and it is ignored.
        if (index >= 0) block->SetValue(F::kFileType, 0, index);
      }
      break;
    }
    default:
      break;
  }
  // Every message returns 0.
  return 0;
}

void FileOutDlgProc::Update(TimeValue t, Interval&, IParamMap2* map) {
  // Refreshes from the map's own window and block.
  if (map) RefreshFileOutRollout(map->GetHWnd(), map->GetParamBlock(), t);
}
