// The line progress window: where it opens, quiet mode, its bar and text, and its Cancel, alone and in a render.

#include <gtest/gtest.h>

#include <filesystem>

#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/PixelImagePng.h"
#include "host/win/Windows.h"
#include "lines/engine/LineCheckAbort.h"
#include "resources/resource.h"
#include "tests/core/TestEnvironment.h"
#include "tests/lines/engine/LineEngineFixture.h"

namespace enginetest {
namespace {

// The fixture reads the remembered window position in SetUp and writes it back in TearDown. That
// position is read and set through static calls, so a case that moves or closes a window would
// otherwise leave its place to later tests.
class LineCheckAbortTest : public LineEngineFixture {
 protected:
  void SetUp() override {
    LineEngineFixture::SetUp();
    saved = LineCheckAbortCallback::RememberedPosition();
  }
  void TearDown() override {
    // Restored before the base TearDown, while the fixture's environment is still up.
    LineCheckAbortCallback::SetRememberedPosition(saved);
    LineEngineFixture::TearDown();
  }
  // Screen coordinates of the whole window, frame included; the rect stays zeroed if GetWindowRect
  // fails.
  static RECT Rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
  // Reads at most 255 characters plus the terminator, so a longer title comes back cut.
  static std::string Text(HWND w) {
    char buf[256] = {};
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
  }
  LineCheckAbortCallback::Position saved{};
};

// The cases fix the reachable range for a 300-wide window on 1920 x 1080. A left of -251 leaves
// 300 - 251 = 49 columns on screen and fits; -252 leaves 48 and does not. A left of 1871 leaves
// 1920 - 1871 = 49 and fits. The top may lie 32 pixels above the desktop but not 33. A top of 1031
// leaves 1080 - 1031 = 49 rows and fits; 1032 does not.
TEST(ProgressPositionTest, ARememberedPlaceIsUsedOnlyWhileTheWindowWouldStillBeReachable) {
  struct Case {
    int left, top;
    bool fits;
  };
  // A window 300 wide on a 1920 x 1080 desktop.
  const Case cases[] = {
      {-9999, -999, false},  // never remembered
      {100, 100, true},      {-251, 100, true},  // 49 pixels on screen
      {-252, 100, false},    // 48
      {100, -32, true},      {100, -33, false},  {1871, 100, true},   {1872, 100, false},
      {100, 1031, true},     {100, 1032, false},
  };
  for (const Case& c : cases) {
    // Tags any failure with the case's coordinates.
    SCOPED_TRACE(std::to_string(c.left) + ", " + std::to_string(c.top));
    EXPECT_EQ(ProgressPositionFits(c.left, c.top, 300, 1920, 1080), c.fits);
  }
}

TEST_F(LineCheckAbortTest, TheWindowOpensWhereTheLastOneClosedWhileThatPlaceIsOnTheDesktop) {
  // The "never remembered" marker, so the first window takes the centred place its template gives
  // it.
  LineCheckAbortCallback::SetRememberedPosition({-9999, -999});
  RECT first{};
  {
    // Each block opens one window and closes it on leaving the block; closing is what stores the
    // position read at 79.
    LineCheckAbortCallback progress;
    HWND w = progress.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetDialogTemplateId(w), IDD_LINE_PROGRESS);
    EXPECT_EQ(Text(w), "Korvo 3");
    EXPECT_TRUE(IsWindowVisible(w));
    // The window is owned by the host's main window.
    EXPECT_EQ(GetWindow(w, GW_OWNER), Core().GetMAXHWnd());
    first = Rect(w);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // A tolerance of 1 absorbs the integer halving of odd widths.
    EXPECT_NEAR((first.left + first.right) / 2, (work.left + work.right) / 2, 1) << "the template centres it";
    MoveWindow(w, 300, 200, first.right - first.left, first.bottom - first.top, TRUE);  // the user moves it
  }
  EXPECT_EQ(LineCheckAbortCallback::RememberedPosition().left, 300);
  EXPECT_EQ(LineCheckAbortCallback::RememberedPosition().top, 200);
  {
    // The second window opens at the stored corner with the first one's size.
    LineCheckAbortCallback progress;
    const RECT r = Rect(progress.Window());
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right - r.left, first.right - first.left) << "its size given back";
    EXPECT_EQ(r.bottom - r.top, first.bottom - first.top);
  }
  // ProgressPositionFits rejects a left of 5000, so the window falls back to the template's
  // centred place, the same left as the first window.
  LineCheckAbortCallback::SetRememberedPosition({5000, 200});  // off the desktop now
  {
    LineCheckAbortCallback progress;
    EXPECT_EQ(Rect(progress.Window()).left, first.left);
  }
}

TEST_F(LineCheckAbortTest, InQuietModeTheWindowExistsButIsNeverShown) {
  Core().SetQuietMode(true);
  LineCheckAbortCallback progress;
  ASSERT_NE(progress.Window(), nullptr);
  EXPECT_FALSE(IsWindowVisible(progress.Window()));
  // A hidden window takes no click, so the pass can never see a Cancel.
  EXPECT_FALSE(UserClickDlgItem(progress.Window(), IDCANCEL)) << "nobody can press Cancel";
  EXPECT_FALSE(progress.Check());
}

// Progress brings a range above the 16 bits of the bar down by halving. 200000 halves to 100000,
// still above 65535, then to 50000; the position 100000 halves alike to 25000. Progress returns
// false while nothing is cancelled.
TEST_F(LineCheckAbortTest, TheBarShowsProgressInSixteenBitsTheTextLineTheTitleAndCancelAbortsTheRender) {
  LineCheckAbortCallback progress;
  HWND w = progress.Window();
  HWND bar = GetDlgItem(w, IDC_LINE_PROGRESS_BAR);
  EXPECT_FALSE(progress.Progress(100000, 200000));
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 50000) << "halved twice";
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 25000);
  // A range of 10 already fits and is kept as given.
  progress.Progress(3, 10);
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 10);
  progress.SetTitle("[Korvo 3] Line Rendering (2/5)");
  EXPECT_EQ(Text(GetDlgItem(w, IDC_LINE_PROGRESS_TEXT)), "[Korvo 3] Line Rendering (2/5)");
  const std::filesystem::path dir(KORVO3_PICTURE_DIR);
  std::filesystem::create_directories(dir);
  std::string error;
  // Writes a picture of the window, so its look can be checked by eye; the error text explains a
  // failed write.
  EXPECT_TRUE(WritePixelImagePng(CaptureWindow(w), (dir / "line_progress.png").string(), &error)) << error;

  EXPECT_FALSE(progress.Check());
  // A Cancel click sets the host's render abort flag, which Check then reports.
  ASSERT_TRUE(UserClickDlgItem(w, IDCANCEL));
  EXPECT_TRUE(Core().CheckForRenderAbort());
  EXPECT_TRUE(progress.Check());
}

TEST_F(LineCheckAbortTest, CancelDuringWeldingAbortsTheRenderAndNoFrameOfItIsWritten) {
  RecordingStages stages;
  HWND seen = nullptr;
  // Runs inside the weld stage with the abort callback the frame-end pass handed it, so the click
  // lands in mid-pipeline.
  stages.onWeld = [&](CheckAbortCallback* abort) {
    auto* progress = dynamic_cast<LineCheckAbortCallback*>(abort);
    ASSERT_NE(progress, nullptr) << "the frame-end pass reports to the progress window";
    seen = progress->Window();
    EXPECT_TRUE(IsWindowVisible(seen));
    UserClickDlgItem(seen, IDCANCEL);
  };
  RenderSettings settings;
  std::string error;
  // Two frames and two line sets, S and T, over the same box. S welds first, so a Cancel during
  // its weld stops the frame before T.
  ASSERT_TRUE(LoadSceneDescriptionText(
      R"({"render": {"width": 8, "height": 6, "frames": [0, 1]},
          "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": 40}},
                     "position": [0, 0, 100]},
                    {"name": "Box", "object": {"class": "Box", "params": {"width": 10, "length": 10, "height": 10}}}],
          "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
              "args": [[{"class": "Korvo3_LineSet", "params": {"name": "S", "objects": ["Box"]}},
                        {"class": "Korvo3_LineSet", "params": {"name": "T", "objects": ["Box"]}}]]}]}]})",
      "cancel.json", "", TestClassDirectory(), Core().GetScene(), settings, &error))
      << error;
  int written = 0;
  RoadOptions options;
  options.threads = 1;
  // Counts frames that reach the sink; an aborted frame must never get there.
  options.sink = [&](int, const Bitmap&, std::string*) {
    ++written;
    return true;
  };
  RenderRoad road(Core());
  // Run reports failure for an aborted render, and Aborted tells that apart from other failures.
  EXPECT_FALSE(road.Run(settings, options, &error));
  EXPECT_TRUE(road.Aborted());
  EXPECT_EQ(written, 0);
  EXPECT_EQ(stages.events, (std::vector<std::string>{"extract", "isect", "weld S/0"}))
      << "T is not welded, nothing is drawn";
  // The window belongs to the frame-end pass and is destroyed when the pass ends, even when the
  // pass ends by abort.
  EXPECT_FALSE(IsWindow(seen)) << "the window goes with the pass";
}

}  // namespace
}  // namespace enginetest
