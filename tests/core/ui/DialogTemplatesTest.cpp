// The plug-in's dialog templates: laid out so that every control fits, and built into working dialogs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sdk/CustCtrl.h"
#include "host/sdk/Interface.h"
#include "host/win/Windows.h"
#include "resources/resource.h"
#include "tests/core/TestEnvironment.h"
#include "tests/host/win/WinPictures.h"

namespace {

TEST(DialogTemplatesTest, EveryTemplateKeepsItsControlsInsideApartAndReadable) {
  const ModuleResources* res = GetModuleResources(TestLibInstance());
  ASSERT_NE(res, nullptr);
  ASSERT_GT(res->numDialogs, 0u);
  InitCustomControls();  // rollouts hold the host's spinners, edits and swatches
  for (std::size_t i = 0; i < res->numDialogs; ++i) {
    const ResDialog& d = res->dialogs[i];
    SCOPED_TRACE("dialog " + std::to_string(d.id));
    EXPECT_EQ(CheckDialogTemplate(d), std::vector<std::string>{});
    // Every control's class exists: the dialog builds (a rollout's panel inside a window, as a rollup holds it).
    HWND holder = (d.style & WS_CHILD) ? CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 400, nullptr,
                                                         nullptr, nullptr, nullptr)
                                       : nullptr;
    HWND dialog = CreateDialogParamA(TestLibInstance(), MAKEINTRESOURCEA(d.id), holder, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetDialogTemplateId(dialog), d.id);
    DestroyWindow(dialog);
    if (holder) DestroyWindow(holder);
  }
}

INT_PTR ProgressProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && wParam == MAKEWPARAM(IDCANCEL, 0)) {
    SetWindowLongPtrA(dialog, DWLP_USER, 1);  // what the render's abort request would be
    return TRUE;
  }
  return FALSE;
}

TEST(DialogTemplatesTest, TheLineProgressWindowShowsTextAndProgressAndItsCancelReachesTheProcedure) {
  HWND dialog = CreateDialogParamA(TestLibInstance(), MAKEINTRESOURCEA(IDD_LINE_PROGRESS), nullptr, ProgressProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowVisible(dialog));  // its user decides whether to show it
  char caption[32];
  GetWindowTextA(dialog, caption, sizeof caption);
  EXPECT_STREQ(caption, "Korvo 3");
  SetDlgItemTextA(dialog, IDC_LINE_PROGRESS_TEXT, "Drawing lines: frame 3, Set1");
  HWND bar = GetDlgItem(dialog, IDC_LINE_PROGRESS_BAR);
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 200));
  SendMessageA(bar, PBM_SETPOS, 80, 0);
  ShowWindow(dialog, SW_SHOW);
  SavePicture(CaptureWindow(dialog), "line-progress.png");
  EXPECT_TRUE(UserClickDlgItem(dialog, IDCANCEL));
  EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_USER), 1);
  DestroyWindow(dialog);
}

}  // namespace
