// The brush and brush-detail rollouts in the brush editor window: the window's rollouts run their procedures, the
// "Brush Details" button turns the window to the detail (inside a line set: opens the brush's window on its
// detail), and the detail's rollouts work there as they do standalone.
#include <gtest/gtest.h>

#include "host/win/ComboBox.h"
#include "host/win/Paint.h"
#include "host/win/Timer.h"
#include "lineui/brush/BrushEditorWindow.h"
#include "tests/host/win/WinPictures.h"
#include "tests/lineui/brush/BrushRolloutFixture.h"

namespace brushrollouttest {
namespace {

class BrushEditorRolloutsTest : public BrushRolloutTest {
 protected:
  void TearDown() override {
    for (BrushEditorWindow* e : std::vector<BrushEditorWindow*>(OpenBrushEditors())) DestroyWindow(e->hwnd);
    PumpMessages();
    BrushRolloutTest::TearDown();
  }
};

TEST_F(BrushEditorRolloutsTest, TheEditorRunsTheRolloutsAndDetailsTurnsItToTheDetail) {
  Kvo3Brush* brush = NewBrush();
  Kvo3BrushDetail* detail = brush->GetBrushDetail();
  OpenBrushEditor(brush, brush);
  PumpMessages();
  ASSERT_NE(brush->GetEditorMap(), nullptr);
  ASSERT_NE(dynamic_cast<Kvo3BrushDlgProc*>(brush->GetEditorMap()->GetUserDlgProc()), nullptr);
  HWND dlg = brush->GetEditorMap()->GetHWnd();
  EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_BRUSH_BLEND, CB_GETCOUNT, 0, 0), 16);

  ASSERT_TRUE(UserClickDlgItem(dlg, IDC_BRUSH_DETAILS));
  PumpMessages();
  BrushEditorWindow* e = FindBrushEditorByOwner(brush);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->shown, static_cast<BrushModelessDlgUser*>(detail));
  EXPECT_NE(dynamic_cast<Kvo3BrushDetailBasicDlgProc*>(OpenBrushDetailProc(detail, D::kBasicBlock)), nullptr);
  EXPECT_NE(dynamic_cast<Kvo3BrushDetailStrokeDlgProc*>(OpenBrushDetailProc(detail, D::kStrokeBlock)), nullptr);
  EXPECT_NE(dynamic_cast<Kvo3BrushDetailNoiseDlgProc*>(OpenBrushDetailProc(detail, D::kNoiseBlock)), nullptr);
  EXPECT_NE(dynamic_cast<Kvo3BrushDetailDampAlphaDlgProc*>(OpenBrushDetailProc(detail, D::kDampAlphaBlock)), nullptr);
  EXPECT_NE(dynamic_cast<Kvo3BrushDetailColorModDlgProc*>(OpenBrushDetailProc(detail, D::kColorModBlock)), nullptr);

  HWND basic = DetailDialog(detail, D::kBasicBlock);
  ASSERT_TRUE(UserChooseComboItem(GetDlgItem(basic, IDC_BRUSHDETAIL_TYPE), D::kTipMultiple));
  EXPECT_EQ(detail->GetParamBlock(D::kBasicBlock)->GetInt(D::kType, 0), D::kTipMultiple);
  EXPECT_TRUE(ParamEnabled(detail, D::kBasicBlock, D::kHSpace));
  AdvanceTimerClock(300);
  PumpMessages();
  SavePicture(CaptureWindow(e->hwnd), "brush-editor-with-rollouts.png");
}

TEST_F(BrushEditorRolloutsTest, InsideALineSetDetailsOpensTheBrushsWindowOnItsDetail) {
  Kvo3Brush* brush = NewBrush();
  Kvo3Brush* parentBrush = NewBrush();
  IParamMap2* parent = OpenBrush(parentBrush);
  IParamMap2* child = brush->CreateLinesetChildMap(parent, nullptr, IPoint2(0, 0));
  ASSERT_NE(child, nullptr);
  maps.push_back(child);
  // The child lies over the parent's own controls here, so the click is sent rather than aimed.
  HWND button = GetDlgItem(child->GetHWnd(), IDC_BRUSH_DETAILS);
  SendMessageA(child->GetHWnd(), WM_COMMAND, MAKEWPARAM(IDC_BRUSH_DETAILS, BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  PumpMessages();
  EXPECT_EQ(FindBrushEditorByOwner(parentBrush), nullptr);
  BrushEditorWindow* e = FindBrushEditorByOwner(brush);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->shown, static_cast<BrushModelessDlgUser*>(brush->GetBrushDetail()));
}

}  // namespace
}  // namespace brushrollouttest
