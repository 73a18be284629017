// The gradation control as it shows a material: its geometry, the painted gradient and markers (pixels worked out
// by hand), its hit tests, how it re-reads the material, and its life on a script's window: made, refreshed,
// released, outliving its material, and released from inside its own callback.

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "host/sdk/Notify.h"
#include "host/sdk/StdMat.h"
#include "tests/material/GradCtrlFixture.h"

namespace kvo3mtltest {
namespace {

// Pure colours, so each painted channel is exactly 0 or 255 unless it is blended.
const Color kRed(1, 0, 0), kGreen(0, 1, 0), kBlue(0, 0, 1);
// The window's background colour, which the expected pixels use for unpainted areas.
constexpr COLORREF kBackground = RGB(240, 240, 240);
constexpr COLORREF kDimmed = RGB(180, 180, 180);  // (3 x 240 + 2) / 4
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Reads one pixel of a captured picture as a COLORREF.
COLORREF At(const PixelImage& image, int x, int y) {
  return ColorRefFromPixel(image.At(x, y));
}

// Writes a colour as six hex digits, so a failed comparison prints a readable colour.
std::string Hex(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// The shared fixture, used as it is.
class GradCtrlTest : public GradCtrlFixture {};

TEST_F(GradCtrlTest, A245PixelControlPlacesZonesAndMarkersAsWorkedOutByHand) {
  ASSERT_NE(Show({{0, 25, kRed}, {25, 100, kBlue}}), nullptr);
  const GradCtrlGeometry g = Geometry();
  // The bar is 215 columns: the 245-pixel width less 15 on each side.
  EXPECT_EQ(g.W, 215);
  // Boxes run from the left and top edges to exclusive right and bottom edges: the bar covers x 15
  // to 229 and y 30 to 67.
  EXPECT_EQ(g.bar, Box2(15, 30, 230, 68));
  EXPECT_EQ(g.markerStrip, Box2(10, 70, 235, 100));
  // A copy of the control's view data, passed to the geometry's rectangle functions.
  const GradCtrlData view = control->View();
  // A zone from 0 to 25 % covers bar columns 0 to 53; its upper marker's centre is 15 + truncate(216 x 0.25 + 0.5).
  EXPECT_EQ(g.ZoneRect(view, 0), Box2(15, 30, 69, 68));
  // The marker is 10 pixels wide around its centre at column 69: 15 + truncate(216 × 0.25 + 0.5) =
  // 15 + 54. It is 20 rows tall.
  EXPECT_EQ(g.MarkerRect(view, 0, true), Box2(64, 70, 74, 90));
  // A zone index past the table gives an empty box.
  EXPECT_EQ(g.MarkerRect(view, 2, true), Box2()) << "no zone 2";

  const PixelImage picture = Picture();
  EXPECT_EQ(Hex(At(picture, 15 + 53, kBodyY)), "ff0000") << "column 53 (24.7 %) is the first zone";
  EXPECT_EQ(Hex(At(picture, 15 + 54, kBodyY)), "0000ff") << "column 54 (25.1 %) is the second";
  EXPECT_EQ(Hex(At(picture, 15 + 214, kBodyY)), "0000ff");
  // Column 230 lies just right of the bar.
  EXPECT_EQ(At(picture, 15 + 215, kBodyY), kBackground) << "the bar has 215 columns";
  EXPECT_EQ(At(picture, 15, 29), kBackground) << "a row of background between the bar and its frame";
}

TEST_F(GradCtrlTest, AResizedWindowIsPaintedAtItsNewSize) {
  ASSERT_NE(Show({{0, 100, kBlue}}), nullptr);
  // The first paint happens at the old size.
  Picture();
  SetWindowPos(window, nullptr, 0, 0, 300, 120, SWP_NOMOVE | SWP_NOZORDER);
  // The resize alone may not repaint the whole window, so the window is invalidated to force a
  // full paint at the new size.
  InvalidateRect(window, nullptr, FALSE);
  const PixelImage p = Picture();
  ASSERT_EQ(p.width, 300);
  // At 300 pixels the bar has 300 − 30 = 270 columns, so its last column is 15 + 269.
  EXPECT_EQ(Hex(At(p, 15 + 269, 50)), "0000ff") << "the bar's last column at the new width";
  EXPECT_EQ(At(p, 15 + 270, 50), kBackground);
}

TEST_F(GradCtrlTest, TheGradientBlendsAcrossGapsNormalisesOverlapsAndClamps) {
  // Column 86 shows 40 %, column 107 shows 49.77 %, column 0 shows 0 %.
  struct Case {
    const char* what;
    std::vector<ZoneSpec> zones;
    int column;
    COLORREF expected;
  };
  // Each case names its check, gives a zone table, a bar column and the colour expected there.
  const Case cases[] = {
      {"a gap's middle weighs both neighbours S(S(0.5)) = 0.5", {{0, 30, kRed}, {50, 100, kBlue}}, 86,
       RGB(128, 0, 128)},
      {"overlapping zones are normalised", {{0, 60, kRed}, {40, 100, kBlue}}, 107, RGB(128, 0, 128)},
      {"before the first zone's ramp nothing weighs", {{20, 60, kRed}, {60, 100, kBlue}}, 0, kBackground},
      {"colours are clamped, then rounded", {{0, 100, Color(2.0f, -1.0f, 0.5f)}}, 86, RGB(255, 0, 128)},
  };
  // ForceRanges writes the ranges exactly as given, so gaps, overlaps and a first zone starting
  // above 0 % reach the painter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Show(c.zones), nullptr);
    ForceRanges(c.zones);
    EXPECT_EQ(Hex(At(Picture(), 15 + c.column, kBodyY)), Hex(c.expected));
    // Each case's control is released before the next Show. Clearing the pointer keeps TearDown
    // from releasing the last one again.
    material->releaseGradCtrlWnd(reinterpret_cast<INT_PTR>(control));
    control = nullptr;
  }
}

TEST_F(GradCtrlTest, MarkersAreBlackAndHollowUntilOneIsSelectedThenTheOthersDim) {
  // Zone markers at 0, 30 | 40, 70 | 80, 100 %; zone 2 is the current one.
  ASSERT_NE(Show({{0, 30, kRed}, {40, 70, kGreen}, {80, 100, kBlue}}, 2), nullptr);
  const GradCtrlGeometry g = Geometry();
  // The top row of the marker strip, row 70.
  const int T = g.markerStrip.top;
  // upper0 = 15 + truncate(216 × 0.3 + 0.5) = 15 + 65 = 80. lower2 = 15 + truncate(216 × 0.8 +
  // 0.5) = 15 + 173 = 188.
  const int lower0 = g.MarkerX(0), upper0 = g.MarkerX(30), lower2 = g.MarkerX(80);
  ASSERT_EQ(upper0, 80);
  ASSERT_EQ(lower2, 188);

  // No marker is selected yet, so every marker is drawn in plain black.
  PixelImage p = Picture();
  // The widest row of the triangle (T + 9) spans E - 5 .. E + 4; hollow inside.
  EXPECT_EQ(At(p, upper0 - 5, T + 9), kBlack);
  EXPECT_EQ(At(p, upper0 + 4, T + 9), kBlack);
  EXPECT_EQ(At(p, upper0, T + 9), kBackground);
  EXPECT_EQ(At(p, upper0, T + 1), kBlack) << "the apex row is two pixels wide";
  // Row T + 11 is inside the square below the triangle.
  EXPECT_EQ(Hex(At(p, upper0 - 4, T + 11)), "ff0000") << "the square shows the zone colour";
  EXPECT_EQ(At(p, upper0 - 5, T + 15), kBlack) << "inside a black outline";
  // The current zone's markers carry a diamond at the bar's lower edge: black with a white inside.
  EXPECT_EQ(At(p, lower2, g.bar.bottom - 2), RGB(255, 255, 255));
  EXPECT_EQ(At(p, lower2 - 4, g.bar.bottom - 2), kBlack);
  // Zone 0 is not the current zone, so its marker has no diamond.
  EXPECT_NE(At(p, upper0, g.bar.bottom - 2), kBlack) << "no diamond under another zone";

  // Flags are set directly: only zone 0's lower marker is selected.
  const int flags[] = {kLowerMarkerBit, 0, 0};
  control->SetMarkerFlags(flags, 3);
  p = Picture();
  EXPECT_EQ(At(p, lower0, T + 9), kBlack) << "the selected marker is solid";
  EXPECT_EQ(At(p, upper0 - 5, T + 9), kDimmed) << "the others are dimmed";
  EXPECT_EQ(At(p, upper0, T + 9), kBackground);
  EXPECT_EQ(Hex(At(p, upper0 - 4, T + 11)), Hex(RGB(244, 180, 180))) << "(255 + 3 x 240 + 2) / 4";
  EXPECT_EQ(At(p, lower2 - 5, T + 9), kDimmed);
  SavePicture(p, "gradation-control.png");
}

TEST_F(GradCtrlTest, HitTestsPreferTheCurrentZone) {
  ASSERT_NE(Show({{0, 40, kRed}, {40, 100, kBlue}}), nullptr);
  struct Case {
    int current;
    // Passed straight to HitMarker.
    bool preferSelected;
    // Written into a copy of the view before the hit test.
    int lowerFlagOfZone1;
    int zone;
    bool upper;
  };
  // Two zones touch at 40 %: their markers lie on one spot.
  const Case cases[] = {
      {0, true, 0, 0, true},
      {1, true, 0, 1, false},
      // Leftwards from the current zone, its selected lower marker gives way to the upper marker before it.
      {1, false, kLowerMarkerBit, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "current " << c.current << ", prefer " << c.preferSelected);
    material->SelectZone(c.current);
    // A copy: changing its flags does not change the control's own view.
    GradCtrlData view = control->View();
    view.markerFlags[1] = c.lowerFlagOfZone1;
    // At 40 %, zone 0's upper marker and zone 1's lower marker lie on the same spot.
    const GradCtrlHit hit = control->HitMarker(view, MarkerAt(40), c.preferSelected);
    EXPECT_EQ(hit.zone, c.zone);
    EXPECT_EQ(hit.upper, c.upper);
    EXPECT_EQ(hit.lower, !c.upper);
  }
  const GradCtrlData view = control->View();
  // The marker at 0 % is still found even though the outer ends are checked last.
  EXPECT_EQ(control->HitMarker(view, MarkerAt(0), true).zone, 0) << "the outer ends are found last";
  // Row 60 is above the marker strip, which starts at row 70.
  EXPECT_EQ(control->HitMarker(view, POINT{MarkerAt(0).x, 60}, true).zone, -1) << "above the marker strip";

  // Zones now overlap from 40 to 60 %, so a point at 50 % lies inside both.
  ForceRanges({{0, 60, kRed}, {40, 100, kBlue}});
  for (int current : {0, 1}) {
    material->SelectZone(current);
    EXPECT_EQ(control->HitZone(control->View(), BodyAt(50)), current) << "overlapping zones: the current wins";
  }
  // Row 20 is above the bar, which starts at row 30.
  EXPECT_EQ(control->HitZone(control->View(), POINT{BodyAt(50).x, 20}), -1) << "above the bar";
}

TEST_F(GradCtrlTest, AReloadWithAnotherZoneCountDropsTheSelectionAndStaleFlagsAreIgnored) {
  ASSERT_NE(Show({{0, 50, kRed}, {50, 100, kBlue}}), nullptr);
  const int two[] = {kLowerMarkerBit, kUpperMarkerBit};
  control->SetMarkerFlags(two, 2);
  // A reload that keeps the zone count keeps the selection.
  control->Refresh(true, false);
  EXPECT_EQ(Flags(), (std::vector<int>{kLowerMarkerBit, kUpperMarkerBit})) << "same count: kept";

  const int three[] = {kUpperMarkerBit, kUpperMarkerBit, kUpperMarkerBit};
  // Three flags for a two-zone table are ignored; the previous flags stay.
  control->SetMarkerFlags(three, 3);
  EXPECT_EQ(Flags(), (std::vector<int>{kLowerMarkerBit, kUpperMarkerBit})) << "flags for another table";

  // A table with another zone count clears every flag.
  SetZones(material, {{0, 30, kRed}, {30, 60, kGreen}, {60, 100, kBlue}});
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0}));
}

TEST_F(GradCtrlTest, AScriptedControlRepaintsWhenTheTableChangesAndOnADisplayChange) {
  ASSERT_NE(Show({{0, 100, kRed}}), nullptr);
  EXPECT_EQ(Hex(At(Picture(), 100, kBodyY)), "ff0000");
  // Callbacks recorded during setup are cleared.
  heard.clear();

  SetZones(material, {{0, 100, kGreen}});
  EXPECT_GE(HeardCount(kGradCtrlViewChanged), 1);
  EXPECT_EQ(heard.back().material, material);
  EXPECT_EQ(Hex(At(Picture(), 100, kBodyY)), "00ff00");

  // Nothing changed: no call. The host's display changed: one call and one complete repaint.
  heard.clear();
  // A refresh that finds nothing changed makes no callback.
  material->RefreshGradCtrls();
  EXPECT_EQ(HeardCount(kGradCtrlViewChanged), 0);
  // A display change makes one callback and invalidates the whole window.
  Core().DisplayChanged();
  EXPECT_EQ(HeardCount(kGradCtrlViewChanged), 1);
  RECT dirty;
  // GetUpdateRect reports whether a paint is still pending. Picture pumps that paint, after which
  // none is left.
  EXPECT_TRUE(GetUpdateRect(window, &dirty, FALSE));
  Picture();
  EXPECT_FALSE(GetUpdateRect(window, &dirty, FALSE));
}

TEST_F(GradCtrlTest, OnlyAToonMaterialWithAWindowGetsAControl) {
  Kvo3Mtl* m = NewMtl();
  auto* other = Keep(NewDefaultStdMat());
  // The window procedure is remembered to check that none of the failed calls replaced it.
  const LONG_PTR proc = GetWindowLongPtrA(window, GWLP_WNDPROC);
  EXPECT_EQ(CreateGradCtrl(nullptr, window, nullptr, 0), nullptr);
  EXPECT_EQ(CreateGradCtrl(other, window, nullptr, 0), nullptr);
  EXPECT_EQ(CreateGradCtrl(m->GetZone(0), window, nullptr, 0), nullptr);
  EXPECT_EQ(CreateGradCtrl(m, nullptr, nullptr, 0), nullptr);
  // A handle that names no window gives 0.
  EXPECT_EQ(m->setupGradCtrlWnd(reinterpret_cast<HWND>(0x7FFF0), 0, 0), 0) << "not a window";
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), proc);
  // None of the failed calls registered a control with the material.
  EXPECT_EQ(m->NumGradCtrls(), 0);
}

TEST_F(GradCtrlTest, ReleaseGivesTheWindowItsOwnProcedureBack) {
  const LONG_PTR own = GetWindowLongPtrA(window, GWLP_WNDPROC);
  ASSERT_NE(Show({{0, 50, kRed}, {50, 100, kBlue}}), nullptr);
  // While shown, the control replaces the window's procedure and keeps itself in the window's user
  // data.
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&GradCtrlWndProc));
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(control));
  EXPECT_EQ(material->NumGradCtrls(), 1);

  // The pointer is cleared at once so TearDown does not release the control again.
  material->releaseGradCtrlWnd(reinterpret_cast<INT_PTR>(control));
  control = nullptr;
  EXPECT_EQ(material->NumGradCtrls(), 0);
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), own);
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 0);
  // The window is a plain one again: clicks and paints reach no control.
  const int steps = theHold.NumUndoSteps();
  Click(MarkerAt(50));
  InvalidateRect(window, nullptr, TRUE);
  PumpMessages();
  EXPECT_EQ(theHold.NumUndoSteps(), steps);
}

TEST_F(GradCtrlTest, AWindowWithTheProcedureButNoControlIsAnOrdinaryWindow) {
  // The procedure is installed on a window whose user data holds no control.
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GradCtrlWndProc));
  // Without a control, the press is answered with 0.
  EXPECT_EQ(SendMessageA(window, WM_LBUTTONDOWN, 0, MAKELPARAM(20, 80)), 0);
  EXPECT_EQ(SendMessageA(window, WM_KEYDOWN, VK_DELETE, 0), 0);
  InvalidateRect(window, nullptr, FALSE);
  // The paint is sent directly so the test can check that it validates the window.
  SendMessageA(window, WM_PAINT, 0, 0);
  RECT dirty;
  EXPECT_FALSE(GetUpdateRect(window, &dirty, FALSE)) << "a paint is validated, or it would come back for ever";
  // The press may have taken the mouse capture; it is released so it does not reach later tests.
  ReleaseCapture();
}

TEST_F(GradCtrlTest, ScriptControlsLearnThatTheirMaterialWasDeleted) {
  ASSERT_NE(Show({{0, 50, kRed}, {50, 100, kBlue}}), nullptr);
  // A second control on the holder window, with no callback.
  GradCtrl* second = reinterpret_cast<GradCtrl*>(material->setupGradCtrlWnd(holder, 0, 0));
  ASSERT_NE(second, nullptr);
  const PixelImage before = Picture();

  holders.clear();  // the scene lets the material go
  // The pointer is cleared so TearDown does not release through a deleted material.
  material = nullptr;
  // Both controls report that they have no material.
  EXPECT_EQ(control->Material(), nullptr);
  EXPECT_EQ(second->Material(), nullptr);

  // The script's window still works: it shows what it showed, and a user's gestures do nothing.
  Drag(MarkerAt(50), {MarkerAt(20)});
  UserDoubleClick(window, MarkerAt(75).x, kMarkerY);
  SendMessageA(window, WM_KEYDOWN, VK_SHIFT, 0);
  Core().UserPressDelete();
  Core().DisplayChanged();
  control->Refresh(true, true);
  InvalidateRect(window, nullptr, FALSE);
  // The picture is unchanged pixel for pixel.
  EXPECT_EQ(Picture().pixels, before.pixels);
  EXPECT_EQ(theHold.NumUndoSteps(), 0);

  // With no material left, the controls are released directly.
  ReleaseGradCtrl(second);
  ReleaseGradCtrl(control);
  control = nullptr;
}

// A script that lets its control go from inside the control's own callback.
struct Releaser {
  // The material whose release function the callback calls.
  Kvo3Mtl* material = nullptr;
  // The control to release, cleared by the first callback.
  GradCtrl* control = nullptr;
  // How many callbacks arrived.
  int calls = 0;
  // The control's callback, registered with the Releaser's address as user data.
  static void OnCall(int, Kvo3Mtl*, INT_PTR self) {
    auto* r = reinterpret_cast<Releaser*>(self);
    ++r->calls;
    // Clearing the pointer before the release makes only the first call release, even if more
    // callbacks come.
    if (r->control) r->material->releaseGradCtrlWnd(reinterpret_cast<INT_PTR>(std::exchange(r->control, nullptr)));
  }
};

// A control released from inside its own callback is torn down after that callback returns.
TEST_F(GradCtrlTest, AControlReleasedFromItsOwnCallbackGoesOnceTheCallIsOver) {
  Kvo3Mtl* m = NewMtl();
  // One pass is triggered by a display change, the other by a marker drag.
  for (int trigger = 0; trigger < 2; ++trigger) {
    SCOPED_TRACE(trigger == 0 ? "display change" : "a drag");
    // Brace initialisation sets the first member, the material.
    Releaser r{m};
    r.control = reinterpret_cast<GradCtrl*>(
        m->setupGradCtrlWnd(window, reinterpret_cast<INT_PTR>(&Releaser::OnCall), reinterpret_cast<INT_PTR>(&r)));
    ASSERT_NE(r.control, nullptr);
    // Callbacks made while the control was set up are not counted.
    r.calls = 0;
    if (trigger == 0) {
      Core().DisplayChanged();
    } else {
      // A drag from 25 to 35 % over the marker row; its first callback releases the control
      // mid-gesture.
      Drag(MarkerAt(25), {MarkerAt(35)});
    }
    // Exactly one callback: once the control is released, the same gesture makes no further calls.
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.control, nullptr);
    EXPECT_EQ(m->NumGradCtrls(), 0);
    // The window's user data no longer points to the released control.
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 0);
    EXPECT_EQ(theHold.Depth(), 0) << "a gesture cut short still closes its hold";
  }
}

}  // namespace
}  // namespace kvo3mtltest
