/*
 * Exercises the curve control and its curves: point-based evaluation with and without a sampled
 * lookup table, table building from several threads, limits on point count and values, checked and
 * unchecked point edits, notifications and grouped undo, X and Y ranges with rescaling, cloning,
 * and save/load including corrupt streams. The fixture records Animatable::LiveCount before each
 * case. After resetting the undo hold, it requires the count to be the same again, so every case
 * must release every object it creates.
 */
#include "host/sdk/ICurveCtl.h"

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "tests/host/sdk/TestObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Builds a point with both handles zero and no flags unless they are given; zero handles make
// straight segments.
CurvePoint Pt(float x, float y, Point2 in = {}, Point2 out = {}, int flags = 0) {
  return CurvePoint(Point2(x, y), in, out, flags);
}

class CurveCtlTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBefore = Animatable::LiveCount(); }
  void TearDown() override {
    // The hold is reset before the count is compared, so that undo records left by a case are
    // cleared first.
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }
  int liveBefore = 0;
};

TEST_F(CurveCtlTest, PeakCurveEvaluatesThroughItsPointsAndTheTableAgrees) {
  ICurveCtl ctl;
  ICurve* c = ctl.GetControlCurve(0);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->SetPoints(0, {Pt(0, 0), Pt(0.5f, 1), Pt(1, 0)}));
  EXPECT_FLOAT_EQ(c->GetValue(0, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(c->GetValue(0, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(c->GetValue(0, 1.0f), 0.0f);
  // With straight segments, x = 0.25 is halfway from (0, 0) to (0.5, 1), so y = 0.5.
  EXPECT_NEAR(c->GetValue(0, 0.25f), 0.5f, 1e-5f) << "zero handles make straight segments";
  EXPECT_FLOAT_EQ(c->GetValue(0, -3.0f), 0.0f) << "outside the points the end values hold";

  // The third argument of GetValue picks the 128-entry table. The table must agree with direct
  // evaluation within 1e-3 at all 1001 samples, and must hit the peak at 0.5.
  c->SetLookupTableSize(128);
  EXPECT_EQ(c->GetLookupTableSize(), 128);
  float worst = 0;
  for (int i = 0; i <= 1000; ++i) {
    float x = static_cast<float>(i) / 1000.0f;
    worst = std::max(worst, std::fabs(c->GetValue(0, x, TRUE) - c->GetValue(0, x, FALSE)));
  }
  EXPECT_LT(worst, 1e-3f);
  EXPECT_NEAR(c->GetValue(0, 0.5f, TRUE), 1.0f, 1e-6f) << "the table keeps the peak between its samples";
}

// The table is built by the first read that needs it, which may come from several render threads at once; an
// edit drops it and the next read follows the new points.
TEST_F(CurveCtlTest, TheTableIsBuiltByItsFirstReadsOnAnyThreadAndFollowsEdits) {
  ICurveCtl ctl;
  // The two curves are identical. The table of alone is built on this thread and gives the
  // reference values. The table of shared is first needed by eight threads at once.
  ctl.SetNumCurves(2);
  ICurve* shared = ctl.GetControlCurve(0);
  ICurve* alone = ctl.GetControlCurve(1);
  const std::vector<CurvePoint> points = {Pt(0, 0.2f), Pt(0.3f, 0.9f, {-0.1f, 0}, {0.1f, 0}), Pt(0.71f, 0.1f), Pt(1, 1)};
  for (ICurve* c : {shared, alone}) {
    ASSERT_TRUE(c->SetPoints(0, points));
    c->SetLookupTableSize(64);
  }
  constexpr int kSamples = 997;
  std::vector<float> expected(kSamples);
  // i / (kSamples - 1.0f) runs from 0 to exactly 1 over the 997 samples.
  for (int i = 0; i < kSamples; ++i) expected[static_cast<size_t>(i)] = alone->GetValue(0, i / (kSamples - 1.0f), TRUE);
  std::vector<std::vector<float>> seen(8, std::vector<float>(kSamples));
  std::vector<std::thread> threads;
  for (auto& values : seen) {
    threads.emplace_back([&values, shared] {
      for (int i = 0; i < kSamples; ++i) values[static_cast<size_t>(i)] = shared->GetValue(0, i / (kSamples - 1.0f), TRUE);
    });
  }
  for (auto& t : threads) t.join();
  // Equality is exact: each thread's values must match the single-threaded table bit for bit.
  for (const auto& values : seen) EXPECT_EQ(values, expected);

  ASSERT_TRUE(shared->SetPoints(0, {Pt(0, 1), Pt(1, 1)}));
  // The new flat curve at y = 1 must show through the table at once.
  EXPECT_FLOAT_EQ(shared->GetValue(0, 0.3f, TRUE), 1.0f) << "an edit drops the old table";
}

TEST_F(CurveCtlTest, HandlesShapeTheSegmentAndTheTableFollowsThem) {
  ICurveCtl ctl;
  ICurve* c = ctl.GetControlCurve(0);
  // Handles a third of the span along x: x runs linearly with the parameter and y follows 3x^2 - 2x^3.
  ASSERT_TRUE(c->SetPoints(0, {Pt(0, 0, {}, {1.0f / 3, 0}), Pt(1, 1, {-1.0f / 3, 0}, {})}));
  // Worked values: at x = 0.5 the curve gives 0.75 - 0.25 = 0.5; at x = 0.25 it gives 0.1875 -
  // 0.03125 = 0.15625.
  for (float x : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f})
    EXPECT_NEAR(c->GetValue(0, x), 3 * x * x - 2 * x * x * x, 1e-5f) << x;

  c->SetLookupTableSize(128);
  float worst = 0;
  for (int i = 0; i <= 2000; ++i) {
    float x = static_cast<float>(i) / 2000.0f;
    worst = std::max(worst, std::fabs(c->GetValue(0, x, TRUE) - c->GetValue(0, x)));
  }
  EXPECT_LT(worst, 1e-3f);

  // Handles that reach past their span in x and overshoot in y still give one finite value per x, and the table
  // passes through every point.
  ASSERT_TRUE(
      c->SetPoints(0, {Pt(0, 1, {}, {0.9f, -3}), Pt(0.3f, 0.2f, {-2, 0.3f}, {5, -0.4f}), Pt(1, 0.1f, {-9, 4}, {})}));
  // Only finiteness is required here, not any particular shape.
  for (int i = 0; i <= 100; ++i) {
    float x = static_cast<float>(i) / 100.0f;
    ASSERT_TRUE(std::isfinite(c->GetValue(0, x))) << x;
  }
  // x = 0.3 is a stored point, so the table must return its y, 0.2, exactly.
  EXPECT_FLOAT_EQ(c->GetValue(0, 0.3f, TRUE), 0.2f);
}

TEST_F(CurveCtlTest, PointCountIsBoundedAndNewCountsSpreadOverTheRange) {
  ICurveCtl ctl;
  ICurve* c = ctl.GetControlCurve(0);
  ASSERT_TRUE(c->SetPoints(0, {Pt(0, 0), Pt(1, 1)}));
  // Counts below 2 or above kMaxPoints are refused, and the curve keeps its 2 points.
  for (int bad : {-1, 0, 1, ICurve::kMaxPoints + 1, 1000000000}) {
    EXPECT_FALSE(c->SetNumPts(bad)) << bad;
    EXPECT_EQ(c->GetNumPts(), 2);
  }
  // Five points are spread evenly at x = 0, 0.25, 0.5, 0.75 and 1. Each takes its y from the old
  // line y = x.
  ASSERT_TRUE(c->SetNumPts(5));
  ASSERT_EQ(c->GetNumPts(), 5);
  for (int i = 0; i < 5; ++i) {
    CurvePoint p = c->GetPoint(0, i);
    EXPECT_FLOAT_EQ(p.p.x, 0.25f * static_cast<float>(i));
    EXPECT_NEAR(p.p.y, p.p.x, 1e-6f) << "the new points keep the curve's shape";
  }
  std::vector<CurvePoint> tooMany(static_cast<size_t>(ICurve::kMaxPoints + 1), Pt(0, 0));
  // Too many points, a NaN y, an infinite x and an index past the last point (0 to 4) are all
  // refused, and the count stays 5.
  EXPECT_FALSE(c->SetPoints(0, tooMany));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(c->SetPoints(0, {Pt(0, nan), Pt(1, 1)}));
  CurvePoint inf = Pt(std::numeric_limits<float>::infinity(), 0);
  EXPECT_FALSE(c->SetPoint(0, 1, &inf));
  EXPECT_FALSE(c->SetPoint(0, 5, &inf)) << "index outside the points";
  EXPECT_EQ(c->GetNumPts(), 5);
  // Even a NaN x must evaluate to a finite value.
  EXPECT_TRUE(std::isfinite(c->GetValue(0, nan)));
}

TEST_F(CurveCtlTest, CheckedEditsKeepLockedAndOrderedCoordinatesUncheckedOnesDoNot) {
  ICurveCtl ctl;
  ICurve* c = ctl.GetControlCurve(0);
  ASSERT_TRUE(c->SetPoints(0, {Pt(0, 0), Pt(0.5f, 0.5f, {}, {}, kCurvePointLockedX), Pt(1, 1)}));

  CurvePoint moved = Pt(0.8f, 0.2f, {0.3f, 0}, {-0.1f, 0});
  // A checked edit keeps x at 0.5 because of the lock. An in handle pointing forward (0.3) and an
  // out handle pointing back (-0.1) both come back as 0 in x. The flags are replaced, which clears
  // the lock for the next edit.
  ASSERT_TRUE(c->SetPoint(0, 1, &moved, TRUE));
  CurvePoint got = c->GetPoint(0, 1);
  EXPECT_FLOAT_EQ(got.p.x, 0.5f) << "locked in x";
  EXPECT_FLOAT_EQ(got.p.y, 0.2f);
  EXPECT_FLOAT_EQ(got.in.x, 0.0f);
  EXPECT_FLOAT_EQ(got.out.x, 0.0f);
  EXPECT_EQ(got.flags, 0) << "the new flags are taken";

  CurvePoint pastNeighbour = Pt(3.0f, 0.2f);
  // Now unlocked, x = 3 is held at 1.0, the x of the next point.
  ASSERT_TRUE(c->SetPoint(0, 1, &pastNeighbour, TRUE));
  EXPECT_FLOAT_EQ(c->GetPoint(0, 1).p.x, 1.0f) << "x stays between the neighbours";

  // Unchecked, as a loader sets points: a locked point still takes its stored position.
  CurvePoint locked = Pt(0.5f, 0.5f, {}, {}, kCurvePointLockedX);
  // The lock is set again through a checked edit, so the unchecked edit below is tested against a
  // locked point.
  ASSERT_TRUE(c->SetPoint(0, 1, &locked, TRUE));
  CurvePoint stored = Pt(0.7f, 0.4f, {}, {}, kCurvePointLockedX);
  ASSERT_TRUE(c->SetPoint(0, 1, &stored, FALSE));
  EXPECT_EQ(c->GetPoint(0, 1), stored);
}

TEST_F(CurveCtlTest, EditsNotifyDependentsAndUndoAsOneStep) {
  auto* ctl = new ICurveCtl;
  testobj::Node owner(1);
  // The owner holds a reference to ctl, so it hears the REFMSG_CHANGE that the fifth argument of
  // SetPoint asks for.
  owner.ReplaceReference(0, ctl);
  ICurve* c = ctl->GetControlCurve(0);
  const std::vector<CurvePoint> original = c->Points();

  CurvePoint p = Pt(0, 0.25f);
  ASSERT_TRUE(c->SetPoint(0, 0, &p, TRUE, FALSE));
  EXPECT_TRUE(owner.heard.empty()) << "notify off";
  ASSERT_TRUE(c->SetPoint(0, 0, &p, TRUE, TRUE));
  ASSERT_EQ(owner.heard.size(), 1u);
  EXPECT_EQ(owner.heard[0].message, REFMSG_CHANGE);
  // Puts the first point back, so the undo below returns to original.
  ASSERT_TRUE(c->SetPoint(0, 0, &original[0]));

  // Both edits between Begin and Accept form one undo step, so one Undo returns to original and
  // one Redo brings back 0.75 at x = 0.5.
  theHold.Begin();
  ASSERT_TRUE(c->SetPoints(0, {Pt(0, 1), Pt(0.5f, 0), Pt(1, 1)}));
  CurvePoint q = Pt(0.5f, 0.75f);
  ASSERT_TRUE(c->SetPoint(0, 1, &q));
  theHold.Accept("Curve");
  c->SetLookupTableSize(16);
  EXPECT_FLOAT_EQ(c->GetValue(0, 0.5f, TRUE), 0.75f);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(c->Points(), original);
  // The table was sized after the edits, yet after the undo it must match direct evaluation of the
  // restored points.
  EXPECT_FLOAT_EQ(c->GetValue(0, 0.5f, TRUE), c->GetValue(0, 0.5f)) << "the table follows an undo";
  ASSERT_TRUE(theHold.Redo());
  EXPECT_FLOAT_EQ(c->GetValue(0, 0.5f), 0.75f);
  // Drops the owner's reference to ctl before the fixture's live count is checked.
  owner.DeleteAllRefs();
}

TEST_F(CurveCtlTest, CurveCountRangesAndRescaling) {
  ICurveCtl ctl;
  EXPECT_EQ(ctl.GetNumCurves(), 1);
  // The Y range is set before the curves are added, so curve 2 starts at y = -1 and ends at y = 2.
  ctl.SetYRange(-1, 2);
  ctl.SetNumCurves(3);
  ASSERT_EQ(ctl.GetNumCurves(), 3);
  EXPECT_FLOAT_EQ(ctl.GetControlCurve(2)->GetPoint(0, 0).p.y, -1.0f) << "a new curve spans the Y range";
  EXPECT_FLOAT_EQ(ctl.GetControlCurve(2)->GetPoint(0, 1).p.y, 2.0f);
  EXPECT_EQ(ctl.GetControlCurve(3), nullptr);
  // Counts above kMaxCurves are held at kMaxCurves.
  ctl.SetNumCurves(1000);
  EXPECT_EQ(ctl.GetNumCurves(), ICurveCtl::kMaxCurves);
  ctl.SetNumCurves(1);

  ICurve* c = ctl.GetControlCurve(0);
  ASSERT_TRUE(c->SetPoints(0, {Pt(0, 0), Pt(0.25f, 1, {-0.1f, 0}, {0.1f, 0}), Pt(1, 0)}));
  // Rescaling from 0..1 to 0..2 doubles x for points and handles: 0.25 becomes 0.5, the handle 0.1
  // becomes 0.2, and 1 becomes 2.
  ctl.SetXRange(0, 2, TRUE);
  EXPECT_FLOAT_EQ(c->GetPoint(0, 1).p.x, 0.5f);
  EXPECT_FLOAT_EQ(c->GetPoint(0, 1).out.x, 0.2f);
  EXPECT_FLOAT_EQ(c->GetPoint(0, 2).p.x, 2.0f);
  // An empty range is refused, so xMax stays 2.
  ctl.SetXRange(5, 5, TRUE);  // refused
  EXPECT_FLOAT_EQ(ctl.GetXMax(), 2.0f);
  ctl.SetXRange(0, 4, FALSE);
  EXPECT_FLOAT_EQ(c->GetPoint(0, 2).p.x, 2.0f) << "without rescaling the points stay";
}

TEST_F(CurveCtlTest, CloneIsIndependent) {
  auto* ctl = new ICurveCtl;
  ctl->SetActive(TRUE);
  ctl->SetCCFlags(527);
  ICurve* c = ctl->GetControlCurve(0);
  ASSERT_TRUE(c->SetPoints(0, {Pt(0, 1), Pt(1, 0)}));
  c->SetLookupTableSize(128);
  // The remap directory is used for the one CloneRef call and then given back with DeleteThis.
  RemapDir& remap = NewRemapDir();
  auto* copy = static_cast<ICurveCtl*>(remap.CloneRef(ctl));
  remap.DeleteThis();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsActive());
  EXPECT_EQ(copy->GetCCFlags(), 527u);
  ICurve* cc = copy->GetControlCurve(0);
  EXPECT_EQ(cc->Points(), c->Points());
  EXPECT_EQ(cc->GetLookupTableSize(), 128);
  CurvePoint p = Pt(0, 0.5f);
  // Editing the copy must leave the original's first point at y = 1.
  ASSERT_TRUE(cc->SetPoint(0, 0, &p));
  EXPECT_FLOAT_EQ(c->GetPoint(0, 0).p.y, 1.0f);
  EXPECT_EQ(cc->GetControl(), copy);
  // Neither control is referenced by another object, so both are deleted here.
  delete copy;
  delete ctl;
}

// Writes the control and expects the writer to report itself complete before the bytes are taken.
std::vector<std::uint8_t> Saved(ICurveCtl& ctl) {
  ChunkWriter w;
  EXPECT_EQ(ctl.Save(&w), IO_OK);
  EXPECT_TRUE(w.Complete());
  return w.Bytes();
}

// Reads from an in-memory copy of the bytes and returns the control's load result.
IOResult LoadInto(ICurveCtl& ctl, const std::vector<std::uint8_t>& bytes) {
  MemorySource src(bytes);
  ChunkReader r(src);
  return ctl.Load(&r);
}

TEST_F(CurveCtlTest, SaveAndLoadRoundTripAndCorruptDataChangesNothing) {
  ICurveCtl ctl;
  ctl.SetXRange(0, 2);
  ctl.SetYRange(-1, 1);
  ctl.SetActive(TRUE);
  // The value only has to survive the round trip.
  ctl.SetCCFlags(0x5FB77);
  BitArray shown(32);
  shown.Set(0);
  ctl.SetDisplayMode(shown);
  ctl.SetNumCurves(2);
  ASSERT_TRUE(
      ctl.GetControlCurve(1)->SetPoints(0, {Pt(0, 1, {}, {0.05f, -1}, 0xB), Pt(2, 0.1f, {-0.5f, 0.1f}, {}, 0xB)}));
  ctl.GetControlCurve(1)->SetLookupTableSize(128);
  const std::vector<std::uint8_t> bytes = Saved(ctl);

  ICurveCtl loaded;
  ASSERT_EQ(LoadInto(loaded, bytes), IO_OK);
  EXPECT_EQ(loaded.GetNumCurves(), 2);
  EXPECT_FLOAT_EQ(loaded.GetXMax(), 2.0f);
  EXPECT_FLOAT_EQ(loaded.GetYMin(), -1.0f);
  EXPECT_TRUE(loaded.IsActive());
  EXPECT_EQ(loaded.GetCCFlags(), 0x5FB77u);
  EXPECT_EQ(loaded.GetDisplayMode(), shown);
  EXPECT_EQ(loaded.GetControlCurve(1)->Points(), ctl.GetControlCurve(1)->Points());
  EXPECT_EQ(loaded.GetControlCurve(1)->GetLookupTableSize(), 128);
  // Matching table values at x = 1.3 show that both the points and the table size were loaded.
  EXPECT_FLOAT_EQ(loaded.GetControlCurve(1)->GetValue(0, 1.3f, TRUE), ctl.GetControlCurve(1)->GetValue(0, 1.3f, TRUE));

  // Every truncation fails, and so does a curve that claims 10^9 points; the control keeps what it had.
  ICurveCtl target;
  const std::vector<CurvePoint> before = target.GetControlCurve(0)->Points();
  // Cuts the stream at lengths 7, 14 and so on; each prefix must fail to load.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    if (cut == 0) continue;  // an empty stream has no control chunk: checked below
    EXPECT_EQ(LoadInto(target, part), IO_ERROR) << cut;
  }
  EXPECT_EQ(LoadInto(target, {}), IO_ERROR);

  // A stream written by hand: a chunk 0x0100 with the listed fields, then a chunk 0x0110 whose
  // count is 1000000000.
  ChunkWriter w;
  w.BeginChunk(0x0100);
  for (std::uint32_t v : {1u, 0u, 0u}) WriteValue(&w, v);
  for (float f : {0.0f, 1.0f, 0.0f, 1.0f}) WriteValue(&w, f);
  WriteValue(&w, 0xFFFFFFFFu);
  WriteValue(&w, 1u);
  w.EndChunk();
  w.BeginChunk(0x0110);
  WriteValue(&w, std::int32_t{0});
  WriteValue(&w, 1000000000u);
  w.EndChunk();
  EXPECT_EQ(LoadInto(target, w.Bytes()), IO_ERROR);
  // Nothing from the failed loads is kept: still one curve with its first points.
  EXPECT_EQ(target.GetNumCurves(), 1);
  EXPECT_EQ(target.GetControlCurve(0)->Points(), before);
}

}  // namespace
