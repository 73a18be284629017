// The brush previews in a dialog of their own: the tip and stroke pictures against golden images, repaints counted
// on the virtual clock, the pure mappings, and the panes that get black.
//
// KORVO3_UPDATE_GOLDEN=1 rewrites the golden pictures (tests/lineui/brush/golden/*.png) from the panes and fails the
// case.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/util/ReferenceHolder.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/MapImage.h"
#include "host/sdk/PixelImagePng.h"
#include "host/win/Windows.h"
#include "lineui/brush/BrushPreviewDlgProc.h"
#include "lineui/brush/Kvo3DrawBrushForPreview.h"
#include "lines/Kvo3BrushDetail.h"
#include "tests/GoldenUpdate.h"

namespace {

constexpr int kPaneId = 1089;

class TestPreview : public BrushPreviewDlgProc {
 public:
  using BrushPreviewDlgProc::BrushPreviewDlgProc;
  Kvo3BrushDetail* GetOwner() override { return owner; }
  Kvo3BrushDetail* owner = nullptr;
};

class TestStrokePreview : public StrokePreviewDlgProc {
 public:
  using StrokePreviewDlgProc::StrokePreviewDlgProc;
  Kvo3BrushDetail* GetOwner() override { return owner; }
  Kvo3BrushDetail* owner = nullptr;
};

BrushPreviewDlgProc* gPreview = nullptr;

LRESULT DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (gPreview && gPreview->HandleMessage(hWnd, msg, wParam, lParam)) return 0;
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

class BrushPreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DialogProc;
      wc.lpszClassName = "BrushPreviewTestDialog";
      return RegisterClassA(&wc);
    }();
    ASSERT_NE(atom, 0);
    detail = static_cast<Kvo3BrushDetail*>(static_cast<ReferenceTarget*>(theKvo3BrushDetailDesc->Create(FALSE)));
    holder.SetSingle(detail);
  }
  void TearDown() override {
    theHold.Reset();  // the edits' steps hold the detail's old values
    if (dialog) DestroyWindow(dialog);
    gPreview = nullptr;
    preview.reset();
    holder.SetSingle(nullptr);
  }

  // Opens a dialog whose pane shows p at w x h, as a rollout does.
  void Open(std::unique_ptr<BrushPreviewDlgProc> p, int w, int h) {
    preview = std::move(p);
    gPreview = preview.get();
    dialog = CreateWindowExA(0, "BrushPreviewTestDialog", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    pane = CreateWindowExA(0, WC_STATICA, "", WS_CHILD | WS_VISIBLE, 10, 10, w, h, dialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPaneId)), nullptr, nullptr);
    SendMessageA(dialog, WM_INITDIALOG, 0, 0);
    PumpMessages();
  }
  template <class P>
  void OpenWith(Kvo3BrushDetail* owner, int w, int h) {
    auto p = std::make_unique<P>(kPaneId);
    p->owner = owner;
    Open(std::move(p), w, h);
  }
  // Lets the clock run past the longest refresh delay and paints what is due.
  void Settle() {
    AdvanceTimerClock(BrushPreviewDlgProc::kIdleDelay + 10);
    PumpMessages();
  }
  PixelImage Pane() {
    PumpMessages();
    return CaptureWindow(pane);
  }
  static int Grey(const PixelImage& image, int x, int y) {
    return GetRValue(ColorRefFromPixel(image.pixels[static_cast<std::size_t>(y * image.width + x)]));
  }
  // The pane against its golden picture, channel by channel within one level.
  static void ExpectGolden(const PixelImage& image, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path(KORVO3_SOURCE_DIR) / "tests/lineui/brush/golden" / name;
    UpdateGoldenIfAsked(golden, [&] { EXPECT_TRUE(WritePixelImagePng(image, golden.string())); });
    MapImage want;
    std::string error;
    ASSERT_TRUE(want.ReadPng(golden.string().c_str(), &error)) << error;
    ASSERT_EQ(want.Width(), image.width);
    ASSERT_EQ(want.Height(), image.height);
    int off = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int g = static_cast<int>(want.Texel(x, y).r * 255.0f + 0.5f);
        off += std::abs(g - Grey(image, x, y)) > 1;
      }
    }
    EXPECT_EQ(off, 0) << name << " differs from its golden picture";
  }

  ReferenceHolder holder;
  Kvo3BrushDetail* detail = nullptr;
  std::unique_ptr<BrushPreviewDlgProc> preview;
  HWND dialog = nullptr;
  HWND pane = nullptr;
};

TEST(BrushPreviewMapping, TipColumnsRowsAndGreys) {
  // A 42-pixel pane samples u from -1.5/37 in the first drawn column to 38.5/37 in the last.
  EXPECT_FLOAT_EQ(TipPreviewU(1, 42), -1.5f / 37.0f);
  EXPECT_FLOAT_EQ(TipPreviewU(41, 42), 38.5f / 37.0f);
  EXPECT_FLOAT_EQ(TipPreviewV(1, 42), 1.0f + 1.5f / 37.0f);
  EXPECT_FLOAT_EQ(TipPreviewV(41, 42), 1.0f - 38.5f / 37.0f);
  const struct {
    float coverage;
    int grey;
  } cases[] = {{0.0f, 255}, {1.0f, 0}, {0.5f, 128}, {-0.5f, 255}, {1.5f, 0}};
  for (const auto& c : cases) EXPECT_EQ(TipPreviewGrey(c.coverage), c.grey) << c.coverage;
}

TEST(BrushPreviewMapping, TheWaveRunsFromATenthToEightyFivePercentOverFifteenSegments) {
  EXPECT_FLOAT_EQ(Kvo3DrawBrushForPreview::WavePoint(0.0f, 200, 100).x, 20.0f);
  EXPECT_FLOAT_EQ(Kvo3DrawBrushForPreview::WavePoint(0.0f, 200, 100).y, 50.0f);
  const float end = static_cast<float>(Kvo3DrawBrushForPreview::kWaveSegments) / 16.0f;
  EXPECT_FLOAT_EQ(Kvo3DrawBrushForPreview::WavePoint(end, 200, 100).x, 170.0f);
  // Across, 1.2 periods of a sine of amplitude 0.3 of the height, rising first (y grows downwards): 2.4 pi a.
  const struct {
    float a, x, y;
  } wave[] = {
      {1.0f / 16.0f, 30.0f, 100.0f * (0.5f - 0.3f * 0.45399050f)},     // sin(0.15 pi)
      {5.0f / 24.0f, 200.0f * (0.8f * 5.0f / 24.0f + 0.1f), 20.0f},    // sin(pi / 2): the crest
      {5.0f / 12.0f, 200.0f * (0.8f * 5.0f / 12.0f + 0.1f), 50.0f},    // sin(pi)
      {15.0f / 24.0f, 200.0f * (0.8f * 15.0f / 24.0f + 0.1f), 80.0f},  // sin(3 pi / 2): the trough
      {end, 170.0f, 100.0f * (0.5f - 0.3f * 0.70710678f)},             // sin(2.25 pi)
  };
  for (const auto& w : wave) {
    SCOPED_TRACE(w.a);
    const Point2 p = Kvo3DrawBrushForPreview::WavePoint(w.a, 200, 100);
    EXPECT_NEAR(p.x, w.x, 1e-3f);
    EXPECT_NEAR(p.y, w.y, 1e-3f);
  }
}

TEST_F(BrushPreviewTest, TheDefaultTipMatchesItsGoldenPictureInsideABlackFrame) {
  OpenWith<TestPreview>(detail, 42, 42);
  const PixelImage image = Pane();
  ASSERT_EQ(image.width, 42);
  for (int i = 0; i < 42; ++i) {
    EXPECT_EQ(Grey(image, i, 0), 0) << "top row";
    EXPECT_EQ(Grey(image, 0, i), 0) << "left column";
  }
  EXPECT_EQ(Grey(image, 21, 21), 0) << "the default tip covers its centre";
  EXPECT_EQ(Grey(image, 1, 1), 255) << "and not its corner";
  ExpectGolden(image, "tip-default.png");
}

TEST_F(BrushPreviewTest, TheDefaultStrokeMatchesItsGoldenPicture) {
  OpenWith<TestStrokePreview>(detail, 160, 60);
  const PixelImage image = Pane();
  int inked = 0;
  for (int y = 1; y < image.height; ++y) {
    for (int x = 1; x < image.width; ++x) inked += Grey(image, x, y) < 128;
  }
  EXPECT_GT(inked, 200) << "the wave is drawn";
  // Nothing beyond 0.85 w plus the tip's reach, and nothing left of 0.1 w minus it.
  for (int y = 1; y < image.height; ++y) {
    EXPECT_EQ(Grey(image, 158, y), 255) << y;
    EXPECT_EQ(Grey(image, 2, y), 255) << y;
  }
  ExpectGolden(image, "stroke-default.png");
}

TEST_F(BrushPreviewTest, AnEditRepaintsOnceAfterTheTimerAndAnUnchangedScrubNever) {
  OpenWith<TestPreview>(detail, 42, 42);
  ASSERT_EQ(preview->RedrawCount(), 1);
  IParamBlock2* basic = detail->GetParamBlockByID(Kvo3BrushDetail::kBasicBlock);

  // Scrubbing the time slider with nothing animated: the timer runs, the snapshot is equal, no repaint.
  GetCOREInterface()->SetTime(10 * GetTicksPerFrame());
  GetCOREInterface()->SetTime(20 * GetTicksPerFrame());
  Settle();
  EXPECT_EQ(preview->RedrawCount(), 1);
  EXPECT_EQ(GetTimerPeriod(dialog, BrushPreviewDlgProc::kRefreshTimer), 0u) << "the timer stops after firing";

  // Two edits in a burst come down to one repaint, and only once the timer fires.
  basic->SetValue(Kvo3BrushDetail::kType, 0, Kvo3BrushDetail::kTipNormal);
  basic->SetValue(Kvo3BrushDetail::kAngle, 0, 30.0f);
  preview->Refresh(false, false);
  preview->Refresh(false, false);
  PumpMessages();
  EXPECT_EQ(preview->RedrawCount(), 1) << "not before the timer";
  Settle();
  EXPECT_EQ(preview->RedrawCount(), 2);
  Settle();
  EXPECT_EQ(preview->RedrawCount(), 2);

  // Forgetting the painted snapshot repaints unchanged values.
  RefreshBrushPreviewsOf(detail, true);
  Settle();
  EXPECT_EQ(preview->RedrawCount(), 3);
}

TEST_F(BrushPreviewTest, TheDelayIsShortWhileTheFocusIsInTheDialog) {
  OpenWith<TestPreview>(detail, 42, 42);
  SetFocus(pane);
  preview->ScheduleRefresh();
  EXPECT_EQ(GetTimerPeriod(dialog, BrushPreviewDlgProc::kRefreshTimer), BrushPreviewDlgProc::kFocusDelay);
  SetFocus(nullptr);
  preview->ScheduleRefresh();
  EXPECT_EQ(GetTimerPeriod(dialog, BrushPreviewDlgProc::kRefreshTimer), BrushPreviewDlgProc::kIdleDelay);
}

TEST_F(BrushPreviewTest, EditingAReductionCurvePointRepaintsTheStroke) {
  OpenWith<TestStrokePreview>(detail, 160, 60);
  ASSERT_EQ(preview->RedrawCount(), 1);
  ICurve* curve = detail->SizeCurveCtl()->GetControlCurve(0);
  ASSERT_NE(curve, nullptr);
  CurvePoint p = curve->GetPoint(0, 0);
  p.p.y = 0.1f;
  curve->SetPoint(0, 0, &p);
  preview->Refresh(false, false);
  Settle();
  EXPECT_EQ(preview->RedrawCount(), 2);
}

TEST_F(BrushPreviewTest, PanesWithoutADetailOrTooSmallForTheTipShowBlack) {
  const struct {
    bool withDetail;
    int w, h;
  } cases[] = {{false, 42, 42}, {true, 5, 42}, {true, 42, 4}, {true, 1, 1}};
  for (const auto& c : cases) {
    OpenWith<TestPreview>(c.withDetail ? detail : nullptr, c.w, c.h);
    const PixelImage image = Pane();
    for (std::uint32_t px : image.pixels) ASSERT_EQ(ColorRefFromPixel(px), RGB(0, 0, 0)) << c.w << " x " << c.h;
    DestroyWindow(dialog);
    dialog = nullptr;
  }
  OpenWith<TestStrokePreview>(nullptr, 60, 30);
  for (std::uint32_t px : Pane().pixels) ASSERT_EQ(ColorRefFromPixel(px), RGB(0, 0, 0)) << "stroke without a detail";
}

}  // namespace
