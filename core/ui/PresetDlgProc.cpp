/*
 * Runs a rollout's preset combo box. DlgProc turns Copy, Paste and Make Default into virtual
 * calls. It fills the combo on WM_INITDIALOG and on each drop-down, and loads the preset picked in
 * the list. Add and Delete change the shared store and both end in SaveStore, which writes the
 * whole store to its file and warns when that fails. Texts are read into buffers sized from the
 * length the control reports first.
 */
#include "core/ui/PresetDlgProc.h"

#include <cstdio>
#include <vector>

#include "core/Settings.h"
#include "core/ui/KorvoMessageBox.h"
#include "host/sdk/Interface.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

namespace {

// A resource text with one "%s" filled in; the text itself is kept when the entry is missing.
std::string FormatResText(UINT id, const char* arg) {
  const CStr format = LoadResText(id);
  // snprintf with a null buffer returns the length the filled text would have; a negative answer
  // (a format error) or zero gives back the format unfilled.
  const int n = std::snprintf(nullptr, 0, format.data(), arg);
  if (n <= 0) return format.data();
  std::vector<char> text(static_cast<std::size_t>(n) + 1);
  std::snprintf(text.data(), text.size(), format.data(), arg);
  return text.data();
}

std::string ListEntryText(HWND combo, int i) {
  // For a row that does not exist the length is CB_ERR, which is negative, so the text is empty.
  const LRESULT n = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return {};
  std::vector<char> text(static_cast<std::size_t>(n) + 1, '\0');
  SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

}  // namespace

std::string GetComboText(HWND combo) {
  const int n = GetWindowTextLengthA(combo);
  // An empty field or a failed length query gives an empty string.
  if (n <= 0) return {};
  std::vector<char> text(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowTextA(combo, text.data(), n + 1);
  return text.data();
}

PresetDlgProc::~PresetDlgProc() = default;

void PresetDlgProc::SetThing(ReferenceTarget*) {}
void PresetDlgProc::Update(TimeValue t, Interval&, IParamMap2*) { Update(t); }
void PresetDlgProc::Update(TimeValue) {}
void PresetDlgProc::SetParamBlock(IParamBlock2*) {}
void PresetDlgProc::Copy() {}
void PresetDlgProc::Paste(TimeValue, IParamMap2*) {}
void PresetDlgProc::MakeDefault() {}
void PresetDlgProc::LoadPreset(const char*) {}
void PresetDlgProc::SavePreset(const char*) {}

INT_PTR PresetDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  // Copy, Paste and Make Default return 1 so the subclass stops there; every other command falls
  // through to the second switch.
  const int id = LOWORD(wParam);
  if (msg == WM_COMMAND) {
    switch (id) {
      case IDC_COPY:
        Copy();
        return 1;
      case IDC_PASTE:
        Paste(t, map);
        return 1;
      case IDC_MAKE_DEFAULT:
        MakeDefault();
        return 1;
      default:
        break;
    }
  }
  if (msg == WM_INITDIALOG) {
    // Returning 0 after the fill lets the subclass handle WM_INITDIALOG as well.
    SendDlgItemMessageA(hWnd, IDC_PRESET_COMBO, CB_LIMITTEXT, kPresetNameMax, 0);
    FillPresetList(hWnd);
    return 0;
  }
  if (msg != WM_COMMAND) return 0;
  switch (id) {
    case IDC_PRESET_COMBO: {
      HWND combo = GetDlgItem(hWnd, IDC_PRESET_COMBO);
      switch (HIWORD(wParam)) {
        case CBN_SELCHANGE: {
          const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
          // The name is read from the list row, because at CBN_SELCHANGE the edit field may still
          // show the previous text.
          if (sel != CB_ERR) LoadPreset(ListEntryText(combo, static_cast<int>(sel)).c_str());
          break;
        }
        case CBN_SETFOCUS:
          // Typing a preset name must not trigger the host's keyboard shortcuts.
          if (Interface* ip = GetCOREInterface()) ip->DisableAccelerators();
          break;
        case CBN_KILLFOCUS:
          if (Interface* ip = GetCOREInterface()) ip->EnableAccelerators();
          break;
        case CBN_DROPDOWN:
          // Presets added from another rollout of the class show up.
          FillPresetList(hWnd);
          break;
        default:
          break;
      }
      return 0;
    }
    case IDC_PRESET_ADD:
      AddPreset(hWnd);
      return 1;
    case IDC_PRESET_DELETE:
      DeletePreset(hWnd);
      return 1;
    default:
      return 0;
  }
}

void PresetDlgProc::FillPresetList(HWND hWnd) {
  if (!hWnd || !presetStore) return;
  HWND combo = GetDlgItem(hWnd, IDC_PRESET_COMBO);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < presetStore->GetSectionCount(); ++i) {
    const char* name = presetStore->GetSectionName(i);
    if (name && name[0]) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
}

void PresetDlgProc::AddPreset(HWND hWnd) {
  if (!presetStore) return;
  HWND combo = GetDlgItem(hWnd, IDC_PRESET_COMBO);
  const std::string name = GetComboText(combo);
  // An empty field adds nothing and writes nothing.
  if (name.empty()) return;
  // The store would refuse every key of such a section, and the preset would vanish without a word.
  if (!IniHandler::Storable(name.c_str(), "Name", nullptr)) {
    ShowKorvoMessageBox(FormatResText(IDS_PRESET_NAME_REFUSED, name.c_str()).c_str(), MB_OK | MB_ICONWARNING);
    return;
  }
  SavePreset(name.c_str());
  FillPresetList(hWnd);
  // Refilling emptied the field; the saved name's row is found by its text in the sorted list and
  // selected, which shows the name again. The loop stops at the smaller of the section count and
  // the row count.
  const LRESULT rows = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < presetStore->GetSectionCount() && i < rows; ++i) {
    // Exact and case-sensitive: "abc" and "ABC" are two presets.
    if (ListEntryText(combo, i) == name) {
      SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      break;
    }
  }
  SaveStore();
}

void PresetDlgProc::DeletePreset(HWND hWnd) {
  if (!presetStore) return;
  // The file may have changed since it was read; a failed read keeps what memory holds.
  presetStore->LoadFile(presetStore->GetPath());
  const std::string name = GetComboText(GetDlgItem(hWnd, IDC_PRESET_COMBO));
  if (!name.empty()) presetStore->RemoveSection(name.c_str());
  // The list is refilled and the store written even when the field was empty, so a reload of the
  // file still reaches the combo and the file.
  FillPresetList(hWnd);
  SaveStore();
}

void PresetDlgProc::SaveStore() {
  // An empty path means there was no settings folder to put the file in, which gets its own
  // message instead of the file name.
  if (presetStore->SaveFile(presetStore->GetPath())) return;
  const char* path = presetStore->GetPath();
  const std::string text =
      path[0] ? FormatResText(IDS_PRESET_FILE_NOT_SAVED, path) : LoadResText(IDS_PRESET_NO_SETTINGS_FOLDER).data();
  ShowKorvoMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
}
