/*
 * Implements the version panel's procedure, writing the text built from the two version constants
 * into IDC_VERSION_TEXT on WM_INITDIALOG or WM_USER and returning 0 for every message.
 */
#include "core/ui/VersionDlgProc.h"

#include <cstdio>

#include "host/win/Windows.h"
#include "resources/resource.h"

VersionDlgProc::~VersionDlgProc() = default;

void VersionDlgProc::DeleteThis() { delete this; }

INT_PTR VersionDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG || msg == WM_USER) {
    char text[64];
    std::snprintf(text, sizeof text, "Version %d.%d", kKorvo3MajorVersion, kKorvo3MinorVersion);
    SetDlgItemTextA(hWnd, IDC_VERSION_TEXT, text);
  }
  return 0;
}
