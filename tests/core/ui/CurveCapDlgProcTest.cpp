// The reduction-curve rollout base and the curve clipboard on test maps: copy and paste by clipboard type, one
// undo step that puts block and curve back into the open rollout, independent pastes, the Enable switch with the
// greyed picture, Make Default, and the curve's place in its frame.

#include <gtest/gtest.h>

#include <vector>

#include "core/ui/DisabledCurvePicture.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Notify.h"
#include "host/win/Windows.h"
#include "tests/core/TestEnvironment.h"
#include "tests/core/ui/RolloutFixture.h"
#include "tests/host/win/WinPictures.h"

namespace rollouttest {
namespace {

// Reads the point list of the control's first curve (index 0); the tests compare these vectors to
// tell whether two curves have the same shape.
std::vector<CurvePoint> Points(ICurveCtl* c) { return c->GetControlCurve(0)->Points(); }

// Gives the curve a point of its own in the middle, so that copies can be told apart.
void Bend(ICurveCtl* c, float y) {
  std::vector<CurvePoint> pts = Points(c);
  // Inserting after the first point gives the curve one more point. MakeDefault later expects
  // three points after one Bend.
  pts.insert(pts.begin() + 1, CurvePoint(Point2(0.5f, y)));
  // The points go in with undo recording suspended, so Bend adds no step and leaves the Steps()
  // counts the tests take afterwards unchanged.
  HoldSuspendedScope noUndo;
  c->GetControlCurve(0)->SetPoints(0, pts);
}

// Adds lookups for a curve rollout's dialog procedure and for the frame its curve window sits in.
class CurveCapDlgProcTest : public RolloutTest {
 protected:
  CurveCapDlgProc* ProcOf(RolloutTestMap* m, BlockID id) {
    // dynamic_cast gives nullptr when the rollout's user procedure is not a CurveCapDlgProc, and
    // the callers dereference the result, so id must name a curve rollout.
    return dynamic_cast<CurveCapDlgProc*>(MapOf(m, id)->GetUserDlgProc());
  }
  HWND Frame(RolloutTestMap* m, BlockID id) { return Item(m, id, IDC_DAMP_CURVE_FRAME); }
};

TEST_F(CurveCapDlgProcTest, PasteReplacesWhatTheClipboardTypeAllows) {
  struct Case {
    const char* what;
    int copiedType;  // 0: copy through the source's rollout settings below
    CurveCapConfig source, target;
    // Whether the paste is expected to replace the target's parameter block and its curve, each on
    // its own.
    bool block, curve;
  };
  const Case cases[] = {
      {"same type: block and curve", 0, SizeConfig(), SizeConfig(), true, true},
      {"size to alpha: the curve only", 0, SizeConfig(), AlphaConfig(), false, true},
      {"brush-detail size to stroke alpha", 0, BrushSizeConfig(), AlphaConfig(), false, true},
      {"stroke alpha to brush-detail alpha", 0, AlphaConfig(), BrushAlphaConfig(), false, true},
      {"a brush-detail basic copy", kClipboardBrushDetailBasic, SizeConfig(), SizeConfig(), false, false},
      {"a line-set depth curve", kClipboardLinesetDepthSize, SizeConfig(), SizeConfig(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RolloutTestMap* from = NewMap();
    RolloutTestMap* to = NewMap();
    // 40 marks the source block; a target block that is not replaced keeps the 0 it started with.
    from->Block(c.source.blockRef)->SetValue(pDampRandom, 0, 40.0f);
    Bend(from->Curve(c.source.curveRef), 0.25f);
    TestDampProc copier(from, c.source);
    copier.Copy();
    // The last two cases overwrite the clipboard entry under a foreign type after Copy, so the
    // paste finds a type it takes neither block nor curve from.
    if (c.copiedType) {
      CopyToCurveClipboard(c.copiedType, from->Block(c.source.blockRef), from->Curve(c.source.curveRef));
    }
    // The pointers are kept so the checks below can tell a replaced object (a new pointer) from
    // one left in place.
    IParamBlock2* oldBlock = to->Block(c.target.blockRef);
    ICurveCtl* oldCurve = to->Curve(c.target.curveRef);
    const int before = Steps();
    TestDampProc paster(to, c.target);
    paster.Paste(0, nullptr);
    // A paste that changes anything makes exactly one undo step; one that changes nothing makes
    // none.
    EXPECT_EQ(Steps(), before + ((c.block || c.curve) ? 1 : 0));
    EXPECT_EQ(to->Block(c.target.blockRef) != oldBlock, c.block);
    EXPECT_EQ(to->Block(c.target.blockRef)->GetFloat(pDampRandom), c.block ? 40.0f : 0.0f);
    EXPECT_EQ(to->Curve(c.target.curveRef) != oldCurve, c.curve);
    EXPECT_EQ(Points(to->Curve(c.target.curveRef)) == Points(from->Curve(c.source.curveRef)), c.curve);
    // Even a replaced curve is a new object, never the source's own curve.
    EXPECT_NE(to->Curve(c.target.curveRef), from->Curve(c.source.curveRef)) << "a paste is a copy";
  }
}

TEST_F(CurveCapDlgProcTest, CopyAndPasteBetweenTwoOwnersIsOneStepThatUndoPutsBackIntoTheOpenRollout) {
  map->Block(kDampSizeBlock)->SetValue(pDampRandom, 0, 40.0f);
  Bend(map->Curve(kSizeCurveRef), 0.25f);
  // The copy goes through the rollout of the fixture's shown object, as a user click.
  ASSERT_TRUE(UserClickDlgItem(Dialog(map, kDampSizeBlock), IDC_COPY));

  RolloutTestMap* target = NewMap();
  // Showing the target opens its rollouts, so the paste has to swap what the open rollout
  // displays.
  Show(target);
  IParamBlock2* oldBlock = target->Block(kDampSizeBlock);
  ICurveCtl* oldCurve = target->Curve(kSizeCurveRef);
  IParamMap2* rollout = MapOf(target, kDampSizeBlock);
  HWND frame = Frame(target, kDampSizeBlock);
  ASSERT_TRUE(oldCurve->IsActive());
  const int before = Steps();
  ASSERT_TRUE(UserClickDlgItem(rollout->GetHWnd(), IDC_PASTE));
  // Lets queued messages be handled before anything is checked.
  PumpMessages();
  EXPECT_EQ(Steps(), before + 1);
  IParamBlock2* pasted = target->Block(kDampSizeBlock);
  ICurveCtl* pastedCurve = target->Curve(kSizeCurveRef);
  ASSERT_NE(pasted, oldBlock);
  EXPECT_FLOAT_EQ(pasted->GetFloat(pDampRandom), 40.0f);
  EXPECT_EQ(pasted->GetOwner(), target) << "the pasted block belongs to the object it went into";
  EXPECT_EQ(rollout->GetParamBlock(), pasted) << "the open rollout shows the pasted block";
  EXPECT_EQ(Points(pastedCurve), Points(map->Curve(kSizeCurveRef)));
  EXPECT_TRUE(pastedCurve->IsActive());
  // Only the pasted curve is live in the frame; the one it replaced is deactivated.
  EXPECT_FALSE(oldCurve->IsActive());
  EXPECT_EQ(pastedCurve->GetCustomParentWnd(), frame) << "the pasted curve sits in the rollout";

  // The single undo step restores both the block and the curve, and re-seats the old curve in the
  // same frame.
  ASSERT_TRUE(theHold.Undo());
  PumpMessages();
  EXPECT_EQ(target->Block(kDampSizeBlock), oldBlock);
  EXPECT_EQ(target->Curve(kSizeCurveRef), oldCurve);
  EXPECT_EQ(rollout->GetParamBlock(), oldBlock);
  EXPECT_TRUE(oldCurve->IsActive());
  EXPECT_EQ(oldCurve->GetCustomParentWnd(), frame);
  EXPECT_TRUE(IsChild(frame, oldCurve->GetHWND()));

  // Redo brings back the very objects the paste made, not fresh copies.
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(target->Block(kDampSizeBlock), pasted);
  EXPECT_EQ(target->Curve(kSizeCurveRef), pastedCurve);
  EXPECT_TRUE(pastedCurve->IsActive());
}

TEST_F(CurveCapDlgProcTest, EachPasteIsAnIndependentCopyAndTheSourceMayGoAfterCopy) {
  RolloutTestMap* source = NewMap();
  Bend(source->Curve(kSizeCurveRef), 0.75f);
  // A temporary procedure is enough to copy; nothing of it needs to outlive the call.
  TestDampProc(source, SizeConfig()).Copy();
  // Snapshot of the source shape, taken before the source is deleted.
  const std::vector<CurvePoint> copied = Points(source->Curve(kSizeCurveRef));
  // The scene drops the source; the clipboard keeps what was copied.
  source->DeleteMe();
  RolloutTestMap* first = NewMap();
  RolloutTestMap* second = NewMap();
  TestDampProc(first, SizeConfig()).Paste(0, nullptr);
  TestDampProc(second, SizeConfig()).Paste(0, nullptr);
  ASSERT_EQ(Points(first->Curve(kSizeCurveRef)), copied);
  // Changing the first paste afterwards must not reach the second paste or the clipboard.
  Bend(first->Curve(kSizeCurveRef), 0.1f);
  first->Block(kDampSizeBlock)->SetValue(pDampRandom, 0, 99.0f);
  EXPECT_EQ(Points(second->Curve(kSizeCurveRef)), copied);
  // The source block was never changed, so the copy holds 0, and the 99 set on the first paste
  // stays there.
  EXPECT_FLOAT_EQ(second->Block(kDampSizeBlock)->GetFloat(pDampRandom), 0.0f);
  RolloutTestMap* third = NewMap();
  TestDampProc(third, SizeConfig()).Paste(0, nullptr);
  // A third paste still matches the snapshot, which shows the clipboard kept its own copy.
  EXPECT_EQ(Points(third->Curve(kSizeCurveRef)), copied) << "the clipboard itself is untouched";
}

TEST_F(CurveCapDlgProcTest, AnEmptyClipboardSlotIsNotPasted) {
  RolloutTestMap* source = NewMap();
  source->Block(kDampSizeBlock)->SetValue(pDampRandom, 0, 12.0f);
  // Fills the slot the size configuration pastes from with a block but no curve.
  CopyToCurveClipboard(kClipboardStrokeDampSize, source->Block(kDampSizeBlock), nullptr);
  RolloutTestMap* target = NewMap();
  ICurveCtl* curve = target->Curve(kSizeCurveRef);
  TestDampProc(target, SizeConfig()).Paste(0, nullptr);
  // The block alone is pasted.
  EXPECT_FLOAT_EQ(target->Block(kDampSizeBlock)->GetFloat(pDampRandom), 12.0f);
  EXPECT_EQ(target->Curve(kSizeCurveRef), curve) << "the curve stays: there was none to paste";

  // A slot with neither block nor curve counts as empty.
  CopyToCurveClipboard(kClipboardStrokeDampSize, nullptr, nullptr);
  const int before = Steps();
  TestDampProc(target, SizeConfig()).Paste(0, nullptr);
  EXPECT_EQ(Steps(), before) << "nothing pasted, no undo step";
  // The target keeps its block after the empty paste.
  EXPECT_NE(target->Block(kDampSizeBlock), nullptr);
}

TEST_F(CurveCapDlgProcTest, AnUndoStepWhoseTargetWasDeletedDoesNothing) {
  RolloutTestMap* source = NewMap();
  TestDampProc(source, SizeConfig()).Copy();
  RolloutTestMap* target = NewMap();
  TestDampProc(target, SizeConfig()).Paste(0, nullptr);
  // The paste's undo step stays on the stack after its target is deleted.
  target->DeleteMe();
  EXPECT_TRUE(theHold.Undo());  // must not reach the deleted object
  // Redo likewise reports success without touching the deleted target.
  EXPECT_TRUE(theHold.Redo());
}

TEST_F(CurveCapDlgProcTest, EnableSwitchesBetweenTheLiveCurveAndTheGreyedPicture) {
  HWND dialog = Dialog(map, kDampSizeBlock);
  HWND frame = Frame(map, kDampSizeBlock);
  ICurveCtl* curve = map->Curve(kSizeCurveRef);
  ASSERT_TRUE(curve->IsActive());
  EXPECT_TRUE(IsChild(frame, curve->GetHWND()));
  // Screenshot of the rollout column with the curve live.
  SavePicture(CaptureWindow(editor->Column().Window()), "damp-curve-rollouts.png");

  // The first click switches the reduction off.
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_DAMP_ENABLE));
  PumpMessages();
  EXPECT_FALSE(curve->IsActive());
  // A disabled curve has no window at all, not just a hidden one.
  EXPECT_EQ(curve->GetHWND(), nullptr);
  // The frame shows bitmap IDB_DISABLED_CURVE from its top-left corner.
  const ResBitmap* bitmap = FindBitmapResource(TestLibInstance(), IDB_DISABLED_CURVE);
  ASSERT_NE(bitmap, nullptr);
  const PixelImage shown = CaptureWindow(frame);
  // Pixel indices below use each image's own width as its row stride, so the frame must be no
  // wider than the bitmap for the same (x, y) to exist in both.
  ASSERT_LE(shown.width, bitmap->width);
  // The points include the frame's bottom-right corner, so the whole frame is covered by the
  // bitmap.
  for (POINT p : {POINT{8, 31}, POINT{3, 5}, POINT{40, 60}, POINT{shown.width - 1, shown.height - 1}}) {
    SCOPED_TRACE(p.x);
    // The 0xFFFFFF mask compares only the low 24 bits of each pixel and ignores the top byte.
    EXPECT_EQ(shown.pixels[static_cast<std::size_t>(p.y * shown.width + p.x)] & 0xFFFFFFu,
              bitmap->pixels[static_cast<std::size_t>(p.y * bitmap->width + p.x)] & 0xFFFFFFu);
  }
  SavePicture(CaptureWindow(editor->Column().Window()), "damp-curve-rollouts-disabled.png");

  // A change of the interface colours drops the shared picture; the next paint loads it again.
  ASSERT_TRUE(IsDisabledCurvePictureLoaded());
  BroadcastNotification(NOTIFY_COLOR_CHANGE);
  EXPECT_FALSE(IsDisabledCurvePictureLoaded());
  // Invalidating the frame and pumping makes it repaint, and the repaint loads the picture again.
  InvalidateRect(frame, nullptr, FALSE);
  PumpMessages();
  EXPECT_TRUE(IsDisabledCurvePictureLoaded());

  // A second click turns the reduction back on and puts the curve window back in the frame.
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_DAMP_ENABLE));
  PumpMessages();
  EXPECT_TRUE(curve->IsActive());
  EXPECT_TRUE(IsChild(frame, curve->GetHWND()));
}

// The expected values fit zoomH = w - 56, zoomV = h - 64 and scrollV = -4 - (h - 64) / 2 in
// integer division. For example, h = 200 gives 136 and -4 - 68 = -72, and h = 61 gives -3 and -4 -
// (-1) = -3.
TEST_F(CurveCapDlgProcTest, TheCurveFillsItsFrameBelowTheToolbarWithFixedMargins) {
  CurveCapDlgProc* proc = ProcOf(map, kDampSizeBlock);
  HWND frame = Frame(map, kDampSizeBlock);
  ICurveCtl* curve = map->Curve(kSizeCurveRef);
  struct Case {
    int w, h;
    float zoomH, zoomV;
    int scrollV;
  };
  // The vertical scroll halves (h - 64) towards zero: -3 / 2 is -1.
  for (const Case& c : {Case{300, 200, 244, 136, -72}, Case{300, 201, 244, 137, -72}, Case{120, 61, 64, -3, -3}}) {
    SCOPED_TRACE(c.h);
    MoveWindow(frame, 0, 0, c.w, c.h, TRUE);
    // Layout is run directly after the resize so the values come from the new size.
    proc->LayoutCurve();
    float h = 0, v = 0;
    int sh = 0, sv = 0;
    curve->GetZoomValues(&h, &v);
    curve->GetScrollValues(&sh, &sv);
    EXPECT_FLOAT_EQ(h, c.zoomH);
    EXPECT_FLOAT_EQ(v, c.zoomV);
    EXPECT_EQ(sh, -16);
    EXPECT_EQ(sv, c.scrollV);
    // The curve sends its notifications to the rollout dialog but draws inside the frame.
    EXPECT_EQ(curve->GetMessageSink(), Dialog(map, kDampSizeBlock));
    EXPECT_EQ(curve->GetCustomParentWnd(), frame);
  }
}

TEST_F(CurveCapDlgProcTest, ShowingAnotherObjectMovesTheLiveCurveOver) {
  RolloutTestMap* other = NewMap();
  // The new object's size reduction is off before it is shown.
  other->Block(kDampSizeBlock)->SetValue(pDampEnable, 0, 0);
  // Switches the editor to the other object.
  editor->Dialog()->SetThing(other);
  PumpMessages();
  EXPECT_FALSE(map->Curve(kSizeCurveRef)->IsActive()) << "the old object's curve leaves the rollout";
  EXPECT_FALSE(other->Curve(kSizeCurveRef)->IsActive()) << "the new object's reduction is off";
  EXPECT_TRUE(ProcOf(other, kDampSizeBlock)->IsCurveDisabled());
  // The alpha block's enable is left as it was, so that curve is live in its own frame.
  EXPECT_TRUE(other->Curve(kAlphaCurveRef)->IsActive());
  EXPECT_EQ(other->Curve(kAlphaCurveRef)->GetCustomParentWnd(), Frame(other, kDampAlphaBlock));
}

TEST_F(CurveCapDlgProcTest, MakeDefaultStoresBlockAndCurveAndGivesNewObjectsTheBlock) {
  map->Block(kDampAlphaBlock)->SetValue(pDampRandom, 0, 25.0f);
  Bend(map->Curve(kAlphaCurveRef), 0.6f);
  const int before = Steps();
  ASSERT_TRUE(UserClickDlgItem(Dialog(map, kDampAlphaBlock), IDC_MAKE_DEFAULT));
  // Make Default writes defaults only and adds no undo step.
  EXPECT_EQ(Steps(), before);
  float random = -1.0f;
  int count = 0;
  EXPECT_TRUE(TestDefaults()->ReadFloat("TestDampAlpha", "dampAlphaRandom", random));
  // Three is the number of curve points after the one Bend added.
  EXPECT_TRUE(TestDefaults()->ReadInt("TestDampAlphaCurve", "num", count));
  EXPECT_FLOAT_EQ(random, 25.0f);
  EXPECT_EQ(count, 3);
  // A new object takes its block from the stored defaults.
  EXPECT_FLOAT_EQ(NewMap()->Block(kDampAlphaBlock)->GetFloat(pDampRandom), 25.0f);
  // Put the class's defaults back for the other tests.
  map->Block(kDampAlphaBlock)->SetValue(pDampRandom, 0, 0.0f);
  ASSERT_TRUE(UserClickDlgItem(Dialog(map, kDampAlphaBlock), IDC_MAKE_DEFAULT));
  EXPECT_FLOAT_EQ(NewMap()->Block(kDampAlphaBlock)->GetFloat(pDampRandom), 0.0f);
}

}  // namespace
}  // namespace rollouttest
