// Editing a gradation through its control with the user's mouse and keys: moving markers and zones within their
// limits, selection by click, Shift, Ctrl and rubber band, substitution, duplication, deletion (dragging out and
// the Delete key), insertion by double click, the modifier hints, and the undo steps all of these make.

#include <gtest/gtest.h>

#include "tests/material/GradCtrlFixture.h"

namespace kvo3mtltest {
namespace {

// Four colours that differ from one another, so Colors() and the pixel checks can tell which zone
// ended up where after a swap, a copy or a mix.
const Color kRed(1, 0, 0), kGreen(0, 1, 0), kBlue(0, 0, 1), kWhite(1, 1, 1);

// Adds to the shared fixture a four-zone layout, marker points given by pixel column, and a count
// of the undo steps on the global hold.
class GradCtrlEditTest : public GradCtrlFixture {
 protected:
  // Four zones meeting at 25, 50 and 75 %.
  GradCtrl* ShowQuarters(int current = 0) {
    return Show({{0, 25, kRed}, {25, 50, kGreen}, {50, 75, kBlue}, {75, 100, kWhite}}, current);
  }
  // A point on the marker row at an exact pixel column, for drag paths built from XAt columns
  // rather than from positions.
  POINT MarkerAtX(int x) const { return POINT{x, kMarkerY}; }
  // Tests read this before a gesture and compare it afterwards, to see whether the gesture made an
  // undo step.
  int Steps() const { return theHold.NumUndoSteps(); }
};

// Neither the 0 % edge of the first zone nor the 100 % edge of the last can be dragged inwards.
TEST_F(GradCtrlEditTest, TheOuterEdgesNeverMove) {
  struct Case {
    const char* what;
    int current;
    float from, to;
  };
  // Each case makes the grabbed marker's zone the current one: zone 0 for the 0 % marker and zone
  // 3 for the 100 % marker.
  const Case cases[] = {{"the lower marker of the first zone", 0, 0, 10}, {"the upper marker of the last", 3, 100, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(ShowQuarters(c.current), nullptr);
    const int steps = Steps();
    // The pointer passes the midpoint before reaching the target, so the drag makes at least two
    // moves; from 0 to 10 it goes through 5 % and then 10 %.
    Drag(MarkerAt(c.from), {MarkerAtX(XAt((c.from + c.to) / 2)), MarkerAtX(XAt(c.to))});
    EXPECT_EQ(RangesOf(material), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
    EXPECT_EQ(Steps(), steps) << "a gesture that changed nothing leaves no undo step";
    // The press still selected the grabbed marker, so the flags are not all zero even though no
    // range changed.
    EXPECT_NE(Flags(), (std::vector<int>{0, 0, 0, 0})) << "but its selection stays";
    // Each case shows a new material with its own control, so the previous one is released here
    // before Show replaces the pointer.
    material->releaseGradCtrlWnd(reinterpret_cast<INT_PTR>(control));
  }
  // The last case's control is already released; clearing the pointer keeps TearDown from
  // releasing it a second time.
  control = nullptr;
}

TEST_F(GradCtrlEditTest, ALowerMarkerDraggedLeftStopsAtThePreviousZonesLowerEdgeOrWithShiftAtItsUpperEdge) {
  // Zone 1's lower marker at 30 % (the current zone's markers win the press).
  ASSERT_NE(Show({{0, 20, kRed}, {30, 50, kGreen}, {50, 75, kBlue}, {75, 100, kWhite}}, 1), nullptr);
  // Columns are fixed once, and the expectations use PosAt of each column, the position the column
  // really maps to, not the exact percentage.
  const int at10 = XAt(10), atMinus10 = XAt(-10);
  // Pressing at 30 grabs zone 1's lower marker. On the way to 10 % it crosses zone 0's upper edge
  // at 20 and pushes that edge along, so both edges end at the same column.
  Drag(MarkerAt(30), {MarkerAtX(XAt(25)), MarkerAtX(at10)});
  EXPECT_EQ(RangesOf(material), (Ranges{{0, PosAt(at10)}, {PosAt(at10), 50}, {50, 75}, {75, 100}}))
      << "the zone before gives way";
  // Only the grabbed marker is flagged; zone 0's pushed upper marker moved but was not selected.
  EXPECT_EQ(Flags(), (std::vector<int>{0, kLowerMarkerBit, 0, 0}));

  // Past the limit and back: the marker follows again only once the pointer is back at its grab point (0 %).
  const int at5 = XAt(5);
  // The marker is grabbed again at its new column and dragged to -10 %. It stops at 0 %, the lower
  // edge of zone 0, which is squeezed to nothing.
  Drag(MarkerAtX(Geometry().MarkerX(PosAt(at10))), {MarkerAtX(atMinus10), MarkerAtX(XAt(-5))});
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 0}, {0, 50}, {50, 75}, {75, 100}}));
  // The grab point is now 0 %. Both points on the path lie left of it, so the marker, already at
  // its limit, stays where it is.
  Drag(MarkerAt(0), {MarkerAtX(atMinus10), MarkerAtX(XAt(-5))});
  EXPECT_EQ(RangeOf(material->GetZone(1)).lo, 0.0f) << "the pointer has not come back yet";
  // The pointer reaches 5 %, right of the grab point, so the marker follows it again.
  Drag(MarkerAt(0), {MarkerAtX(atMinus10), MarkerAtX(at5)});
  EXPECT_EQ(RangeOf(material->GetZone(1)).lo, PosAt(at5));

  // The same material and control get a fresh table, and zone 1 is made current again so its
  // markers win the press.
  SetZones(material, {{0, 20, kRed}, {30, 50, kGreen}, {50, 75, kBlue}, {75, 100, kWhite}});
  material->SelectZone(1);
  // With Shift held, the same drag stops at zone 0's upper edge (20 %) instead of pushing it, so
  // zone 1's lower edge ends at 20.
  Keys(MK_SHIFT);
  Drag(MarkerAt(30), {MarkerAtX(XAt(25)), MarkerAtX(at10)});
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 20}, {20, 50}, {50, 75}, {75, 100}})) << "Shift: the facing edge holds";
}

TEST_F(GradCtrlEditTest, ShiftAltMovesWholeSelectedZonesWithTheirWidthUpToTheFacingEdge) {
  ASSERT_NE(Show({{0, 20, kRed}, {30, 50, kGreen}, {60, 75, kBlue}, {75, 100, kWhite}}, 1), nullptr);
  Keys(MK_SHIFT, true);
  // Zone 1 is 20 % wide (30 to 50). Following the pointer from 40 to 10 would shift it by 30 to
  // 0–20, but it stops where its lower edge meets zone 0's upper edge at 20, keeping its width:
  // 20–40.
  Drag(BodyAt(40), {BodyAt(35), BodyAt(25), BodyAt(10)});
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 20}, {20, 40}, {60, 75}, {75, 100}}));
  // Moving a body selects both markers of that zone and nothing else.
  EXPECT_EQ(Flags(), (std::vector<int>{0, kZoneMarkerBits, 0, 0}));
}

TEST_F(GradCtrlEditTest, ADragUndoesWithItsSelectionAndRedoes) {
  ASSERT_NE(ShowQuarters(), nullptr);
  const int to = XAt(85);
  // Leftwards from the current zone 0, the marker at 75 % is zone 3's lower one.
  Drag(MarkerAt(75), {MarkerAtX(XAt(80)), MarkerAtX(to)});
  // Dragging right leaves zone 2's upper edge at 75 %, so a gap opens before zone 3.
  const Ranges moved{{0, 25}, {25, 50}, {50, 75}, {PosAt(to), 100}};
  EXPECT_EQ(RangesOf(material), moved);
  // The zone whose marker was grabbed becomes the current zone.
  EXPECT_EQ(material->getZoneSelected(), 3);
  ASSERT_EQ(Steps(), 1);
  // The whole drag, press to release, is recorded as a single labelled step, not one step per
  // move.
  EXPECT_STREQ(theHold.UndoLabel(0).data(), "Zone Change");

  // Undo restores the ranges, the current zone and the empty selection as they were before the
  // press.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
  EXPECT_EQ(material->getZoneSelected(), 0);
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0}));
  // Redo brings back the selection the drag left behind as well as the ranges.
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(RangesOf(material), moved);
  EXPECT_EQ(material->getZoneSelected(), 3);
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, kLowerMarkerBit}));
}

TEST_F(GradCtrlEditTest, ClicksShiftCtrlAndTheRubberBandSelect) {
  // Markers apart from each other: 0, 20 | 30, 50 | 60, 80 | 90, 100.
  ASSERT_NE(Show({{0, 20, kRed}, {30, 50, kGreen}, {60, 80, kBlue}, {90, 100, kWhite}}), nullptr);
  // Short names for the expected flag values, so each expected vector reads as one entry per zone.
  const int none = 0, lo = kLowerMarkerBit, hi = kUpperMarkerBit;
  // A plain click selects that marker alone and makes its zone current.
  Click(MarkerAt(30));
  EXPECT_EQ(Flags(), (std::vector<int>{none, lo, none, none}));
  EXPECT_EQ(material->getZoneSelected(), 1);
  Keys(MK_SHIFT);
  // The marker at 80 % is zone 2's upper one.
  Click(MarkerAt(80));
  EXPECT_EQ(Flags(), (std::vector<int>{none, lo, hi, none})) << "Shift adds";
  Keys(MK_CONTROL);
  Click(MarkerAt(30));
  EXPECT_EQ(Flags(), (std::vector<int>{none, none, hi, none})) << "Ctrl on a selected marker deselects it";
  Click(MarkerAt(90));
  EXPECT_EQ(Flags(), (std::vector<int>{none, none, hi, lo})) << "Ctrl on another adds it";
  Keys(0);
  Click(BodyAt(40));
  // Without keys, a click on a zone's body selects both of its markers and clears every other
  // flag.
  EXPECT_EQ(Flags(), (std::vector<int>{none, lo | hi, none, none})) << "a click on a zone selects the zone alone";

  // A band over the markers at 30 and 50 % (below the bar: it touches no zone body).
  const POINT from{XAt(25), 95}, to{XAt(55), 85};
  // A click first selects zone 0's upper marker, so the test can see whether the band replaces
  // that selection or adds to it.
  Click(MarkerAt(20));
  Drag(from, {to});
  EXPECT_EQ(Flags(), (std::vector<int>{none, lo | hi, none, none})) << "without keys the band replaces";
  Click(MarkerAt(20));
  Keys(MK_SHIFT);
  Drag(from, {to});
  EXPECT_EQ(Flags(), (std::vector<int>{hi, lo | hi, none, none})) << "with Shift it adds";
  Keys(0);
  // Row 97 lies below the markers (rows 70 to 90) and outside the bar, so this click hits nothing.
  Click(POINT{XAt(45), 97});
  EXPECT_EQ(Flags(), (std::vector<int>{none, none, none, none})) << "a click on nothing deselects";
  EXPECT_EQ(Steps(), 0) << "selecting changes no zone";
}

TEST_F(GradCtrlEditTest, DraggingOutOfTheControlPreviewsDeletionAndReleasingThereDeletes) {
  ASSERT_NE(ShowQuarters(), nullptr);
  const POINT press = BodyAt(12);
  // Row -40 lies above the window, outside the control.
  const POINT outside{press.x, -40};
  // Out and back in: nothing happens.
  Drag(press, {outside, press});
  EXPECT_EQ(material->getZoneNum(), 4);
  EXPECT_EQ(Steps(), 0);

  // The button stays down outside the control so the preview can be checked before the release.
  Mouse(WM_LBUTTONDOWN, press);
  Mouse(WM_MOUSEMOVE, outside);
  EXPECT_EQ(control->View().viewMode, GradCtrlData::kDeletePreview);
  const PixelImage preview = Picture();
  // The column at 12 % was in red zone 0. In the preview it shows zone 1's green, because that
  // neighbour is widened to 0 %.
  EXPECT_EQ(ColorRefFromPixel(preview.At(XAt(12), kBodyY)), RGB(0, 255, 0)) << "the preview shows zone 1 from 0 %";
  SavePicture(preview, "gradation-delete-preview.png");
  Mouse(WM_LBUTTONUP, outside);
  // Only a release while the pointer is still outside deletes the zone.
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 50}, {50, 75}, {75, 100}})) << "the outer edges go to 0 and 100 %";
  ASSERT_EQ(Steps(), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
}

TEST_F(GradCtrlEditTest, TheDeleteKeyDeletesTheSelectedZonesAndDeletingAllLeavesOneNewZone) {
  ASSERT_NE(ShowQuarters(), nullptr);
  // Delete does nothing and returns false until a click has given the control the focus.
  EXPECT_FALSE(Core().UserPressDelete()) << "the control has not had the focus yet";
  // The click selects zone 2 (50 to 75 %) and gives the control the focus.
  Click(BodyAt(60));
  EXPECT_TRUE(Core().UserPressDelete());
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 25}, {25, 50}, {75, 100}}));
  EXPECT_EQ(material->getZoneSelected(), 1) << "the zone before the deleted one";

  // After a deletion nothing is selected, so this press changes nothing and records no step.
  Core().UserPressDelete();
  EXPECT_EQ(material->getZoneNum(), 3) << "nothing is selected any more";

  // Every zone selected by a band over the whole bar.
  Drag(POINT{2, 2}, {POINT{kWidth - 2, kHeight - 2}});
  EXPECT_EQ(Flags(), (std::vector<int>(3, kZoneMarkerBits)));
  Core().UserPressDelete();
  // Deleting every zone leaves one new zone spanning 0 to 100 %.
  ASSERT_EQ(material->getZoneNum(), 1);
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 100}}));
  // Two steps: the first deletion and the delete-all. The press with nothing selected added none.
  EXPECT_EQ(Steps(), 2);
}

TEST_F(GradCtrlEditTest, CtrlAltDraggingRightCutsTheZoneAndTheCopyKeepsItsColour) {
  ASSERT_NE(Show({{0, 20, kRed}, {20, 60, kBlue}, {60, 100, kGreen}}), nullptr);
  // The pointer is kept so the test can check that zone 1 stays the same object and the second
  // half is a new one.
  Kvo3Zone* original = material->GetZone(1);
  const int at50 = XAt(50);
  Keys(MK_CONTROL, true);
  Mouse(WM_LBUTTONDOWN, BodyAt(30));
  Mouse(WM_MOUSEMOVE, BodyAt(40));
  Mouse(WM_MOUSEMOVE, POINT{at50, kBodyY});
  // The ratio is measured from the zone's lower edge over its width: (50 − 20) / 40 = 0.75, using
  // the column's real position.
  EXPECT_FLOAT_EQ(control->View().duplicateRatio, (PosAt(at50) - 20) / 40) << "0.75 at 50 %";
  SavePicture(Picture(), "gradation-duplicate-preview.png");
  Mouse(WM_LBUTTONUP, POINT{at50, kBodyY});

  const float cut = PosAt(at50);
  ASSERT_EQ(material->getZoneNum(), 4);
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 20}, {20, cut}, {cut, 60}, {60, 100}}));
  EXPECT_EQ(material->GetZone(1), original);
  EXPECT_NE(material->GetZone(2), original);
  const std::vector<Color> colors = Colors();
  // Red (1, 0, 0) and blue (0, 0, 1) averaged give (0.5, 0, 0.5).
  EXPECT_EQ(colors[1], Color(0.5f, 0, 0.5f)) << "the zone mixes its colour with its left neighbour's";
  EXPECT_EQ(colors[2], kBlue) << "the copy keeps the colour";
  EXPECT_EQ(Flags(), (std::vector<int>{0, kZoneMarkerBits, kZoneMarkerBits, 0})) << "both stay selected";
  // The new zone belongs to the material like the others.
  EXPECT_EQ(material->GetZone(2)->GetOwner(), material);

  // The cut makes one step. Undoing it brings back three zones and zone 1's original blue.
  ASSERT_EQ(Steps(), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 20}, {20, 60}, {60, 100}}));
  EXPECT_EQ(Colors()[1], kBlue);
}

TEST_F(GradCtrlEditTest, CtrlDraggingAZoneSwapsItWithTheZoneAheadOnceThePointerPassesItsLeadingEdge) {
  ASSERT_NE(ShowQuarters(), nullptr);
  Kvo3Zone* blue = material->GetZone(2);
  Kvo3Zone* green = material->GetZone(1);
  Keys(MK_CONTROL);
  // The press at 62 % is inside zone 2 (50 to 75 %). Moving left, its leading edge is 50 %.
  Mouse(WM_LBUTTONDOWN, BodyAt(62));
  Mouse(WM_MOUSEMOVE, BodyAt(55));
  EXPECT_EQ(material->GetZone(2), blue) << "not yet past its leading edge (50 %)";
  // At 45 % the pointer has passed 50 %, so zones 1 and 2 trade places while the button is still
  // down.
  Mouse(WM_MOUSEMOVE, BodyAt(45));
  EXPECT_EQ(material->GetZone(1), blue);
  EXPECT_EQ(material->GetZone(2), green);
  Mouse(WM_LBUTTONUP, BodyAt(45));
  // Ranges belong to places, not zones, so blue now covers 25 to 50 %.
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}})) << "the places keep their ranges";
  EXPECT_EQ(Colors()[1], kBlue) << "the zone keeps its colour";
  // The current zone follows the moved zone to its new index.
  EXPECT_EQ(material->getZoneSelected(), 1);
  EXPECT_EQ(Flags(), (std::vector<int>{0, kZoneMarkerBits, 0, 0}));
  EXPECT_EQ(blue->GetOwner(), material);
  EXPECT_EQ(green->GetOwner(), material);
  ASSERT_EQ(Steps(), 1);
  // Undo puts the blue zone back at index 2.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(material->GetZone(2), blue);
}

TEST_F(GradCtrlEditTest, KeysPressedDuringADragSwitchBetweenMovingAndSubstitution) {
  ASSERT_NE(ShowQuarters(), nullptr);
  Kvo3Zone* blue = material->GetZone(2);
  Mouse(WM_LBUTTONDOWN, BodyAt(62));
  // Keys sets the key state, and the WM_KEYDOWN that follows makes the control read it. Ctrl
  // pressed after the button switches the drag that has already begun into substitution.
  Keys(MK_CONTROL);
  SendMessageA(window, WM_KEYDOWN, VK_CONTROL, 0);
  EXPECT_EQ(control->View().viewMode, GradCtrlData::kSubstitution);
  // This is the same hint id the modifier-key test expects for Ctrl alone.
  EXPECT_EQ(control->View().hintTextId, 176);
  Mouse(WM_MOUSEMOVE, BodyAt(45));
  EXPECT_EQ(material->GetZone(1), blue);
  // Releasing Ctrl returns the drag to normal mode. The swap already made stays, and the release
  // that follows changes no range.
  Keys(0);
  SendMessageA(window, WM_KEYUP, VK_CONTROL, 0);
  EXPECT_EQ(control->View().viewMode, GradCtrlData::kNormal);
  Mouse(WM_LBUTTONUP, BodyAt(45));
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
  // The swap and the rest of the gesture form one step.
  EXPECT_EQ(Steps(), 1);
}

TEST_F(GradCtrlEditTest, ADoubleClickBelowTheBarInsertsAZoneAndGrabsItsMarkerInOneUndoStep) {
  ASSERT_NE(ShowQuarters(), nullptr);
  const int x = XAt(60);
  const float p = PosAt(x);
  const int to = XAt(65);
  // A double click arrives as down, up and then a double-click message, the order Windows sends.
  Mouse(WM_LBUTTONDOWN, POINT{x, 95});
  Mouse(WM_LBUTTONUP, POINT{x, 95});
  // The double click splits zone 2 at p, giving 50–p and p–75.
  Mouse(WM_LBUTTONDBLCLK, POINT{x, 95});
  ASSERT_EQ(material->getZoneNum(), 5);
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 25}, {25, 50}, {50, p}, {p, 75}, {75, 100}}));
  // The new shared marker is already grabbed, so moving to 65 % carries the edge between the two
  // halves.
  Mouse(WM_MOUSEMOVE, POINT{to, 95});
  Mouse(WM_LBUTTONUP, POINT{to, 95});
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 25}, {25, 50}, {50, PosAt(to)}, {PosAt(to), 75}, {75, 100}}));
  // The insertion and the move are a single undo step.
  ASSERT_EQ(Steps(), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(RangesOf(material), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
}

TEST_F(GradCtrlEditTest, ADoubleClickOnAZoneTellsTheScript) {
  ASSERT_NE(ShowQuarters(), nullptr);
  // Callbacks recorded while the control was set up are cleared.
  heard.clear();
  // The message on the next check counts one edit-ended callback for each of the double click's
  // two releases.
  UserDoubleClick(window, BodyAt(30).x, kBodyY);
  EXPECT_EQ(HeardCount(kGradCtrlDoubleClicked), 1);
  EXPECT_EQ(HeardCount(kGradCtrlEditEnded), 2) << "each release ends an edit";
  // A double click on a zone body inserts nothing.
  EXPECT_EQ(material->getZoneNum(), 4);
  EXPECT_EQ(Steps(), 0);
}

TEST_F(GradCtrlEditTest, ModifierKeysShowTheirHintWhileTheControlHasTheFocus) {
  ASSERT_NE(ShowQuarters(), nullptr);
  // The click gives the control the focus, which the hints need.
  Click(MarkerAt(50));
  struct Case {
    WPARAM keys;
    bool alt;
    int hint;
  };
  // Shift with Ctrl gives the same hint as Ctrl alone. Alt alone, or no key, shows no hint (0).
  const Case cases[] = {{MK_SHIFT, false, 175},  {MK_CONTROL, false, 176}, {MK_CONTROL, true, 177},
                        {MK_SHIFT, true, 178},   {MK_SHIFT | MK_CONTROL, false, 176}, {0, true, 0},
                        {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    Keys(c.keys, c.alt);
    // The key sent is the same every time; it only prompts the control to re-read the key state
    // that Keys set.
    SendMessageA(window, WM_KEYDOWN, VK_SHIFT, 0);
    EXPECT_EQ(control->View().hintTextId, c.hint);
  }
  // Ctrl is held so a hint is drawn for the picture.
  Keys(MK_CONTROL);
  SendMessageA(window, WM_KEYDOWN, VK_CONTROL, 0);
  const PixelImage withHint = Picture();
  SavePicture(withHint, "gradation-control-hint.png");
  int ink = 0;
  // Counts pixels that differ from the background in rows 1 to 27, above the bar (which starts at
  // row 30), and between columns 13 and the width minus 13.
  for (int y = 1; y < 28; ++y) {
    for (int x = 13; x < kWidth - 13; ++x) ink += ColorRefFromPixel(withHint.At(x, y)) != RGB(240, 240, 240);
  }
  EXPECT_GT(ink, 50) << "the hint is drawn";
  // The focus moves to the holder window.
  SetFocus(holder);
  EXPECT_EQ(control->View().hintTextId, 0) << "losing the focus hides it";
}

}  // namespace
}  // namespace kvo3mtltest
