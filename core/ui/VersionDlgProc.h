#pragma once
// VersionDlgProc: the procedure of the version panel, which shows the plug-in's version ("Version 3.0") in control
// IDC_VERSION_TEXT when the panel opens and whenever it is sent WM_USER.

#include "host/sdk/IParamMap2.h"

constexpr int kKorvo3MajorVersion = 3;
constexpr int kKorvo3MinorVersion = 0;

class VersionDlgProc : public ParamMap2UserDlgProc {
 public:
  ~VersionDlgProc() override;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;
};
