// The host's user-interface services: the material editor's panels and their pictures, the select-by-name dialog,
// the browser, pick modes and the scene notifications that rollouts listen for.

#include <gtest/gtest.h>

#include <filesystem>

#include "UiFixture.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Notify.h"
#include "host/sdk/PixelImagePng.h"
#include "host/sdk/PickMode.h"
#include "host/win/Paint.h"
#include "host/win/UserInput.h"

using namespace uitest;

namespace {

std::string SavePicture(const PixelImage& image, const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(KORVO3_PICTURE_DIR);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::string error;
  EXPECT_TRUE(WritePixelImagePng(image, path, &error)) << error;
  return path;
}

}  // namespace

TEST_F(UiTest, PanelOfABlockWithoutTemplateIsLaidOutFromItsParameters) {
  IRollupWindow* r = GetIRollup(editor->GetRollupWindow());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->GetNumPanels(), 1);
  EXPECT_EQ(r->GetPanelTitle(0), "Test Parameters") << "the descriptor's title string";
  HWND panel = r->GetPanelWindow(0);
  ReleaseIRollup(r);
  // A label per parameter, with the name from the module's strings.
  HWND dialog = Map()->GetHWnd();
  int labels = 0;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char text[64] = "";
    GetWindowTextA(c, text, sizeof text);
    labels += std::string(text) == "Amount" || std::string(text) == "Flags 2";
  }
  EXPECT_EQ(labels, 2);
  PumpMessages();
  const PixelImage picture = CaptureWindow(panel);
  EXPECT_GT(picture.width, 300);
  EXPECT_GT(picture.height, 150);
  SavePicture(picture, "auto-layout-panel.png");
}
