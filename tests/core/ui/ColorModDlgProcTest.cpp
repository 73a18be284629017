// The colour-range rollout base on a test map: the swatch's pixels against values worked out by hand, when it is
// drawn again, the mode switch under undo, Make Default, and mouse messages passed on to the rollout.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/ini/IniSerializers.h"
#include "host/win/Windows.h"
#include "tests/core/ui/RolloutFixture.h"
#include "tests/host/win/WinPictures.h"

namespace rollouttest {
namespace {

class ColorModDlgProcTest : public RolloutTest {
 protected:
  // Swatch pixels are stored row by row, so pixel (x, y) is at y * width + x. PreviewPixel pumps
  // messages first so a pending repaint lands before the capture.
  HWND Preview() { return Item(map, kColorModBlock, IDC_COLOR_RANGE_PREVIEW); }
  IParamBlock2* Mod() { return map->Block(kColorModBlock); }
  COLORREF PreviewPixel(int x, int y) {
    PumpMessages();
    const PixelImage image = CaptureWindow(Preview());
    return ColorRefFromPixel(image.pixels[static_cast<std::size_t>(y * image.width + x)]);
  }
  std::string Label(int id) {
    char text[8] = "";
    GetDlgItemTextA(Dialog(map, kColorModBlock), id, text, sizeof text);
    return text;
  }
};

TEST_F(ColorModDlgProcTest, AZeroRangeShowsTheBaseColourInsideABlackTopRowAndLeftColumn) {
  const PixelImage image = CaptureWindow(Preview());
  ASSERT_GT(image.width, 2);
  // 0.8 * 255 + 0.5 = 204.5 gives 204, and 0.2 * 255 + 0.5 = 51.5 gives 51.
  const COLORREF base = RGB(204, 51, 51);  // (0.8, 0.2, 0.2), each channel as trunc(c * 255 + 0.5)
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const COLORREF want = (x == 0 || y == 0) ? RGB(0, 0, 0) : base;
      ASSERT_EQ(ColorRefFromPixel(image.pixels[static_cast<std::size_t>(y * image.width + x)]), want)
          << "at " << x << ", " << y;
    }
  }
}

TEST_F(ColorModDlgProcTest, RgbOffsetsFollowTheGeneratorFromZeroWithTheThirdChannelDrawnFirst) {
  Mod()->SetValue(pColorModR, 0, 40.0f);
  Mod()->SetValue(pColorModB, 0, 20.0f);
  // By hand: the generator gives 7, 14434, 60673 for pixel (1, 1) and 28838, 60553, 48790 for pixel (2, 1); the
  // first value of each pixel offsets blue (range 0.2), the third red (range 0.4), each (x / 65536 - 0.5) * 2 * r.
  // (1, 1): red 0.8 + 0.3406 -> 1 (clamped), blue 0.2 - 0.19996 -> 0.00004; (2, 1): red 0.99558, blue 0.02668.
  EXPECT_EQ(PreviewPixel(1, 1), RGB(255, 51, 0));
  // Red 0.99558 * 255 + 0.5 = 254.37 gives 254, and blue 0.02668 * 255 + 0.5 = 7.30 gives 7. Green
  // has range 0 and stays 51.
  EXPECT_EQ(PreviewPixel(2, 1), RGB(254, 51, 7));
  // Saves a picture of the whole column; nothing is checked against it.
  SavePicture(CaptureWindow(editor->Column().Window()), "color-range-rollout.png");
}

TEST_F(ColorModDlgProcTest, AHueRangeMovesTheHueByHalfOfItEitherWayAndWrapsRound) {
  Mod()->SetValue(pColorModType, 0, 1);
  // The base (0.8, 0.2, 0.2) has hue 0, saturation (0.8 - 0.2) / 0.8 = 0.75 and value 0.8. A range
  // of 40 gives 0.4, half of it either way.
  Mod()->SetValue(pColorModR, 0, 40.0f);  // hue offsets within +-0.2 of the base hue 0
  PumpMessages();
  const PixelImage image = CaptureWindow(Preview());
  int wrapped = 0, forward = 0;
  for (int y = 1; y < image.height; ++y) {
    for (int x = 1; x < image.width; ++x) {
      const COLORREF c = ColorRefFromPixel(image.pixels[static_cast<std::size_t>(y * image.width + x)]);
      const Color hsv = RGBtoHSV(Color(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f));
      ASSERT_NEAR(hsv.b, 0.8f, 0.01f) << "value untouched at " << x << ", " << y;
      ASSERT_NEAR(hsv.g, 0.75f, 0.02f) << "saturation untouched at " << x << ", " << y;
      // Hue wraps at 1, so 0.95 is as near to 0 as 0.05. Row 0 and column 0 are the black border
      // and are skipped.
      const float distance = std::min(hsv.r, 1.0f - hsv.r);
      ASSERT_LE(distance, 0.2f + 0.01f) << "at " << x << ", " << y;
      wrapped += hsv.r > 0.5f;
      forward += hsv.r > 0.01f && hsv.r < 0.5f;
    }
  }
  EXPECT_GT(wrapped, 100) << "hues below 0 come back from 1";
  EXPECT_GT(forward, 100);
  EXPECT_EQ(Label(IDC_COLOR_RANGE_LABEL0), "H");
  EXPECT_EQ(Label(IDC_COLOR_RANGE_LABEL2), "V");
}

// Counts the swatch's paints.
class CountingColorModProc : public TestColorModProc {
 public:
  using TestColorModProc::TestColorModProc;
  void PaintPreview(HWND preview) override {
    ++paints;
    TestColorModProc::PaintPreview(preview);
  }
  int paints = 0;
};

TEST_F(ColorModDlgProcTest, TheSwatchIsDrawnAgainOnlyWhenAValueChanges) {
  // SetUserDlgProc hands ownership of the new proc to the map, but not of the old one, which must
  // be deleted here.
  auto* proc = new CountingColorModProc(map);
  ParamMap2UserDlgProc* old = MapOf(map, kColorModBlock)->GetUserDlgProc();
  MapOf(map, kColorModBlock)->SetUserDlgProc(proc);  // the map owns the new one; the old one is ours
  old->DeleteThis();
  PumpMessages();
  const int opened = proc->paints;
  EXPECT_EQ(opened, 1) << "a new panel paints its swatch once";
  // Moving time with no animated values must not repaint; changing a spinner must repaint exactly
  // once. Time is set back to 0 for the later tests.
  Core().SetTime(GetTicksPerFrame() * 5);
  PumpMessages();
  EXPECT_EQ(proc->paints, opened) << "values that do not move with time do not repaint";
  ASSERT_TRUE(UserSetSpinner(Item(map, kColorModBlock, IDC_COLOR_RANGE_SPIN1), 50.0f));
  PumpMessages();
  EXPECT_EQ(proc->paints, opened + 1);
  EXPECT_NE(PreviewPixel(1, 1), RGB(204, 51, 51));
  Core().SetTime(0);
}

TEST_F(ColorModDlgProcTest, SwitchingTheModeIsOneUndoStepAndTheRadioThatIsOnRecordsNone) {
  HWND dialog = Dialog(map, kColorModBlock);
  const int before = Steps();
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_COLOR_RANGE_HSV));
  // A click on the radio that is already on records no step, so three clicks give two steps;
  // undoing the last goes back to HSV (type 1).
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_COLOR_RANGE_HSV));
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_COLOR_RANGE_RGB));
  EXPECT_EQ(Steps(), before + 2);
  EXPECT_EQ(std::string(theHold.UndoLabel(0).data()), "Param Change");
  ASSERT_TRUE(theHold.Undo());
  PumpMessages();
  EXPECT_EQ(Mod()->GetInt(pColorModType), 1);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_COLOR_RANGE_HSV), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_COLOR_RANGE_RGB), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(Label(IDC_COLOR_RANGE_LABEL1), "S");
}

TEST_F(ColorModDlgProcTest, MakeDefaultGivesNewObjectsTheRangeAndKeepsExistingOnes) {
  RolloutTestMap* existing = NewMap();
  Mod()->SetValue(pColorModType, 0, 1);
  Mod()->SetValue(pColorModG, 0, 30.0f);
  const int before = Steps();
  // Make Default writes to the defaults file and records no undo step. New maps take the stored
  // values, while maps that already exist keep type 0.
  ASSERT_TRUE(UserClickDlgItem(Dialog(map, kColorModBlock), IDC_MAKE_DEFAULT));
  EXPECT_EQ(Steps(), before);
  int stored = -1;
  float g = -1.0f;
  EXPECT_TRUE(TestDefaults()->ReadInt("TestColorRange", "colorModType", stored));
  EXPECT_TRUE(TestDefaults()->ReadFloat("TestColorRange", "colorModG", g));
  EXPECT_EQ(stored, 1);
  EXPECT_FLOAT_EQ(g, 30.0f);
  RolloutTestMap* fresh = NewMap();
  EXPECT_EQ(fresh->Block(kColorModBlock)->GetInt(pColorModType), 1);
  EXPECT_FLOAT_EQ(fresh->Block(kColorModBlock)->GetFloat(pColorModG), 30.0f);
  EXPECT_EQ(existing->Block(kColorModBlock)->GetInt(pColorModType), 0);
  // The next start reads the file into the class's defaults as well.
  Mod()->SetValue(pColorModType, 0, 0);
  Mod()->SetValue(pColorModG, 0, 0.0f);
  // The block is zeroed first, so the type 1 of the next new map can only come from the file.
  LoadParamDefaultsFromIni(TestDefaults(), "TestColorRange", Mod()->GetDesc());
  EXPECT_EQ(NewMap()->Block(kColorModBlock)->GetInt(pColorModType), 1);
  // Put the class's defaults back for the other tests.
  ASSERT_TRUE(UserClickDlgItem(Dialog(map, kColorModBlock), IDC_MAKE_DEFAULT));
  EXPECT_EQ(NewMap()->Block(kColorModBlock)->GetInt(pColorModType), 0);
}

// Records the last mouse message a window received.
LPARAM gLastPoint = -1;
// Only the three mouse messages below are recorded, with their packed point.
UINT gLastMessage = 0;
LRESULT RecordingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN || msg == WM_MOUSEMOVE || msg == WM_RBUTTONDOWN) {
    gLastMessage = msg;
    gLastPoint = lParam;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

TEST(ForwardMouseToParentTest, APointMovesIntoTheParentsFrame) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "ForwardMouseTestParent";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, "ForwardMouseTestParent", "", WS_POPUP, 100, 50, 200, 200, nullptr, nullptr,
                                nullptr, nullptr);
  // The borderless popup's client area starts at its window origin. The child sits at (10, 20) in
  // it, so a child point (5, 5) becomes (15, 25) in the parent.
  HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD, 10, 20, 40, 40, parent, nullptr, nullptr, nullptr);
  struct Case {
    UINT msg;
    int x, y, wantX, wantY;
  };
  for (const Case& c : {Case{WM_LBUTTONDOWN, 5, 5, 15, 25}, Case{WM_MOUSEMOVE, 0, 39, 10, 59},
                        Case{WM_RBUTTONDOWN, -3, 2, 7, 22}}) {
    SCOPED_TRACE(c.msg);
    ForwardMouseToParent(child, c.msg, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(gLastMessage, c.msg);
    EXPECT_EQ(GET_X_LPARAM(gLastPoint), c.wantX);
    EXPECT_EQ(GET_Y_LPARAM(gLastPoint), c.wantY);
  }
  // Without a parent nothing is sent.
  gLastMessage = 0;
  // The popup has no parent, so nothing is forwarded and the zeroed message stays 0.
  ForwardMouseToParent(parent, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(gLastMessage, 0u);
  DestroyWindow(parent);
  UnregisterClassA("ForwardMouseTestParent", nullptr);
}

}  // namespace
}  // namespace rollouttest
