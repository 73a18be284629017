// The toon material's zone table: setZone with its undo record and the zone limit, zone insertion, neighbour
// clamping, the current zone, the gradation controls reached through the editors' link, and the "Kvo3Mtl"
// scripting interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlUiLink.h"
#include "material/ZoneRestore.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

class Kvo3MtlZoneTableTest : public Kvo3MtlFixture {
 protected:
  // Splits [lo, hi] into n equal ranges in order; for example, Even(10, 10, 90) gives {10, 18},
  // {18, 26} and so on up to {82, 90}.
  static Ranges Even(int n, float lo, float hi) {
    Ranges r;
    for (int i = 0; i < n; ++i) r.push_back({lo + (hi - lo) * i / n, lo + (hi - lo) * (i + 1) / n});
    return r;
  }
  // Makes one new zone per range, in the same order; zones that setZone does not take stay the
  // caller's to delete.
  static Tab<ReferenceTarget*> NewZones(const Ranges& ranges) {
    Tab<ReferenceTarget*> tab;
    for (const Range& r : ranges) {
      ReferenceTarget* z = NewZone(r.lo, r.hi);
      tab.Append(1, &z);
    }
    return tab;
  }
  // Takes the current zone pointers in table order, so a test can compare the objects themselves
  // across undo and redo, not just their ranges.
  static std::vector<Kvo3Zone*> ZonesOf(Kvo3Mtl* m) {
    std::vector<Kvo3Zone*> v;
    for (int i = 0; i < m->getZoneNum(); ++i) v.push_back(m->GetZone(i));
    return v;
  }
};

TEST_F(Kvo3MtlZoneTableTest, SetZoneFromFourToTenAndBackUndoesAndRedoes) {
  Kvo3Mtl* m = NewMtl();
  // Zone 3 is made current first so the test can check that the index survives the swap to ten
  // zones and both undos back to four.
  m->SelectZone(3);
  const std::vector<Kvo3Zone*> four = ZonesOf(m);
  Listener listener(m);

  // Ten zones handed in spanning 10 % to 90 %.
  Tab<ReferenceTarget*> ten = NewZones(Even(10, 10, 90));
  // The global put count is read before the change so the check after it can show exactly one
  // restore record was added.
  const unsigned puts = theHold.GetGlobalPutCount();
  theHold.Begin();
  m->setZone(ten);
  theHold.Accept("Zone Change");
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts + 1) << "one ZoneRestore";
  EXPECT_GE(listener.Heard(REFMSG_SUBANIM_STRUCTURE_CHANGED), 1);

  // setZone stretches the first zone down to 0 and the last up to 100, so {10, 18} becomes {0, 18}
  // and {82, 90} becomes {82, 100}; the inner bounds are kept.
  Ranges applied = Even(10, 10, 90);
  applied.front().lo = 0;
  applied.back().hi = 100;
  ASSERT_EQ(m->getZoneNum(), 10);
  EXPECT_EQ(RangesOf(m), applied);
  // The material has 11 references with no zones (see the empty-table case) and one more per zone,
  // so ten zones give 11 + 10 = 21.
  EXPECT_EQ(m->NumRefs(), 21);
  EXPECT_EQ(m->GetParamBlock(0)->Count(Kvo3Mtl::kZone), 10);
  EXPECT_EQ(m->getZoneSelected(), 3);
  for (Kvo3Zone* z : four) EXPECT_EQ(z->GetOwner(), nullptr) << "the old zones left";

  // Undo puts back the same four zone objects with their quarter ranges, and they are owned by the
  // material again.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(ZonesOf(m), four);
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
  EXPECT_EQ(m->GetParamBlock(0)->Count(Kvo3Mtl::kZone), 4);
  for (Kvo3Zone* z : four) EXPECT_EQ(z->GetOwner(), m);
  // The new zones are kept by the record, with the outer bounds they were handed in with.
  EXPECT_EQ(RangeOf(static_cast<Kvo3Zone*>(ten[0])).lo, 10.0f);
  EXPECT_EQ(RangeOf(static_cast<Kvo3Zone*>(ten[9])).hi, 90.0f);
  EXPECT_EQ(static_cast<Kvo3Zone*>(ten[0])->GetOwner(), nullptr);

  // Redo reinstalls the very objects that were handed in, not copies.
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(RangesOf(m), applied);
  EXPECT_EQ(m->GetZone(0), ten[0]);
  EXPECT_EQ(m->GetZone(0)->GetOwner(), m);

  // And back to the four old zones in one more step, which undoes to the ten again.
  Tab<ReferenceTarget*> back;
  // The old zone pointers are handed back as a new table, to show a table can return to zones it
  // held before.
  for (Kvo3Zone* z : four) {
    ReferenceTarget* r = z;
    back.Append(1, &r);
  }
  theHold.Begin();
  m->setZone(back);
  theHold.Accept("Zone Change");
  EXPECT_EQ(ZonesOf(m), four);
  // Two undos walk back through both steps: first to the ten zones, then to the original four with
  // zone 3 still current.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(RangesOf(m), applied);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(ZonesOf(m), four);
  EXPECT_EQ(m->getZoneSelected(), 3);
}

TEST_F(Kvo3MtlZoneTableTest, SetZoneOutsideAHoldLeavesNoRecordAndFreesTheOldZones) {
  Kvo3Mtl* m = NewMtl();
  const AnimHandle old = m->GetZone(0)->GetHandle();
  const unsigned puts = theHold.GetGlobalPutCount();
  // No hold is open here, so the table is replaced without a restore record and nothing keeps the
  // old zones alive.
  GiveZones(m, Even(3, 0, 100));
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts);
  // The old first zone's handle no longer finds an object, so it was deleted once it left the
  // table.
  EXPECT_EQ(Animatable::GetAnimByHandle(old), nullptr);
  EXPECT_EQ(m->getZoneSelected(), 0);
}

TEST_F(Kvo3MtlZoneTableTest, MoreThanTwoHundredZonesAreCutWithOneWarning) {
  struct Case {
    const char* what;
    bool quiet;
    int warnings;
  };
  // In interactive mode exactly one warning is shown for the cut, and in quiet mode none is shown.
  for (const Case& c : {Case{"interactive", false, 1}, Case{"quiet", true, 0}}) {
    SCOPED_TRACE(c.what);
    Kvo3Mtl* m = NewMtl();
    ClearMessageBoxLog();
    Core().SetQuietMode(c.quiet);
    // Each zone is 0.4 wide, so zone 199 ends at 200 × 0.4 = 80; it is expected to end at 100
    // after the cut because setZone stretches the last kept zone.
    Tab<ReferenceTarget*> many = NewZones(Even(250, 0, 100));
    m->setZone(many);
    EXPECT_EQ(WarningsShown(), c.warnings);
    if (c.warnings) {
      EXPECT_EQ(MessageBoxLog()[0].caption, "Korvo 3");
      EXPECT_EQ(MessageBoxLog()[0].owner, Core().GetMAXHWnd());
    }
    EXPECT_EQ(m->getZoneNum(), 200);
    // The kept zones are the objects that were handed in, in their original order.
    EXPECT_EQ(m->GetZone(199), many[199]);
    EXPECT_EQ(RangeOf(m->GetZone(199)).hi, 100.0f);
    // Nothing holds the 50 that were left out: they belong to whoever made them.
    for (int i = 200; i < 250; ++i) many[i]->DeleteThis();
  }
}

TEST_F(Kvo3MtlZoneTableTest, AnEmptyTableKeepsTheCurrentIndexAndOutOfRangeReadsGiveNothing) {
  Kvo3Mtl* m = NewMtl();
  m->SelectZone(2);
  Tab<ReferenceTarget*> none;
  m->setZone(none);
  EXPECT_EQ(m->getZoneNum(), 0);
  // With no zones only the 11 fixed references remain.
  EXPECT_EQ(m->NumRefs(), 11);
  EXPECT_EQ(m->getZone(0), nullptr);
  // Emptying the table leaves the current index at 2 even though it now points at nothing, and
  // selecting zone 0 fails because there is nothing to select.
  EXPECT_EQ(m->getZoneSelected(), 2);
  EXPECT_FALSE(m->SelectZone(0));

  // Once three zones exist, the kept index 2 is valid again.
  GiveZones(m, Even(3, 0, 100));
  EXPECT_EQ(m->getZoneSelected(), 2);
  // Indexes below 0 or at getZoneNum() and above return null.
  EXPECT_EQ(m->getZone(-1), nullptr);
  EXPECT_EQ(m->getZone(3), nullptr);
  EXPECT_NE(m->getZone(2), nullptr);
}

// In each case the zone at position p is inserted at index k, with the range added, the ID id and
// the colour color; the table afterwards is after. Splitting a zone gives the new zone that zone's
// ID (5 or 4), and the other cases give 1. For the first case, 60 lies in {50, 100} below its
// middle of 75, so that zone splits at 60 and the new zone gets grey 0.4, between its neighbours'
// 0.2 and 0.6.
TEST_F(Kvo3MtlZoneTableTest, InsertZoneAtSplitsOrFillsAndTakesColoursFromItsNeighbours) {
  struct Case {
    const char* what;
    Ranges table;
    float p;
    int k;
    Range added;
    int id;
    Color color;
    Ranges after;
  };
  // The tables' zones are coloured 0.2, 0.6, 1.0, ... in order and carry IDs 4, 5, 6, ...
  const Case cases[] = {
      {"inside a zone, below its middle",
       {{0, 50}, {50, 100}},
       60,
       1,
       {50, 60},
       5,
       Color(0.4f, 0.4f, 0.4f),
       {{0, 50}, {50, 60}, {60, 100}}},
      {"inside a zone, above its middle",
       {{0, 50}, {50, 100}},
       30,
       1,
       {30, 50},
       4,
       Color(0.4f, 0.4f, 0.4f),
       {{0, 30}, {30, 50}, {50, 100}}},
      {"at the start of the first zone",
       {{0, 50}, {50, 100}},
       0,
       0,
       {0, 0},
       1,
       Color(0.1f, 0.1f, 0.1f),
       {{0, 0}, {0, 50}, {50, 100}}},
      {"in a gap, nearer the next zone",
       {{0, 20}, {60, 100}},
       50,
       1,
       {50, 60},
       1,
       Color(0.4f, 0.4f, 0.4f),
       {{0, 20}, {50, 60}, {60, 100}}},
      {"in a gap, nearer the previous zone",
       {{0, 20}, {60, 100}},
       30,
       1,
       {20, 30},
       1,
       Color(0.4f, 0.4f, 0.4f),
       {{0, 20}, {20, 30}, {60, 100}}},
      {"past the last zone",
       {{0, 40}, {40, 80}},
       90,
       2,
       {90, 100},
       1,
       Color(0.8f, 0.8f, 0.8f),
       {{0, 40}, {40, 80}, {90, 100}}},
      {"into no zones", {}, 35, 0, {0, 100}, 1, Color(0.5f, 0.5f, 0.5f), {{0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Mtl* m = NewMtl();
    Tab<ReferenceTarget*> tab;
    for (size_t i = 0; i < c.table.size(); ++i) {
      const float grey = 0.2f + 0.4f * static_cast<float>(i);
      ReferenceTarget* z = NewZone(c.table[i].lo, c.table[i].hi, Color(grey, grey, grey), 4 + static_cast<int>(i));
      tab.Append(1, &z);
    }
    m->setZone(tab);
    // The last zone of a table ends at 100 % after setZone; put back what the case needs.
    if (!c.table.empty()) ZoneBlock(m->GetZone(m->getZoneNum() - 1))->SetValue(Kvo3Zone::kPosMax, 0, c.table.back().hi);

    // InsertZoneAt returns the new zone's index in the table.
    ASSERT_EQ(m->InsertZoneAt(c.p), c.k);
    ASSERT_EQ(m->getZoneNum(), static_cast<int>(c.table.size()) + 1);
    Kvo3Zone* added = m->GetZone(c.k);
    Ranges expected = c.after;
    expected.back().hi = 100;  // setZone again makes the table end at 100 %
    EXPECT_EQ(RangesOf(m), expected);
    // A zone inserted at index 0 becomes the table's first zone, so setZone pulls its start to 0.
    EXPECT_EQ(RangeOf(added).lo, c.k == 0 ? 0.0f : c.added.lo);
    EXPECT_EQ(ZoneBlock(added)->GetInt(Kvo3Zone::kId), c.id);
    const Color got = ZoneBlock(added)->GetColor(Kvo3Zone::kColor);
    // Every colour here is a grey, so only the red and blue channels are compared.
    EXPECT_NEAR(got.r, c.color.r, 1e-6f);
    EXPECT_NEAR(got.b, c.color.b, 1e-6f);
    // The inserted zone becomes the current zone and is owned by the material.
    EXPECT_EQ(m->getZoneSelected(), c.k);
    EXPECT_EQ(added->GetOwner(), m);
  }
}

TEST_F(Kvo3MtlZoneTableTest, InsertZoneAtRefusesWhatItCannotDo) {
  Kvo3Mtl* m = NewMtl();
  // Positions below 0 or above 100, and NaN, are refused with -1.
  for (float p : {-1.0f, 101.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(m->InsertZoneAt(p), -1) << p;
  }
  // An empty entry met while searching.
  Tab<ReferenceTarget*> holey = TabOf({NewZone(0, 50), nullptr, NewZone(50, 100)});
  m->setZone(holey);
  // Searching for 80 reaches the null entry, so the insertion is refused and the count stays 3.
  EXPECT_EQ(m->InsertZoneAt(80), -1);
  EXPECT_EQ(m->getZoneNum(), 3);

  // A full table, with the warning (not in quiet mode).
  GiveZones(m, Even(200, 0, 100));
  // A table of 200 zones is full, so the insertion is refused with the warning.
  EXPECT_EQ(m->InsertZoneAt(50), -1);
  EXPECT_EQ(WarningsShown(), 1);
  Core().SetQuietMode(true);
  // In quiet mode the refusal shows no further warning.
  EXPECT_EQ(m->InsertZoneAt(50), -1);
  EXPECT_EQ(WarningsShown(), 1);
  EXPECT_EQ(m->getZoneNum(), 200);
  // No hold was opened and each insertion was refused, so no undo step exists.
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
}

TEST_F(Kvo3MtlZoneTableTest, InsertZoneAtIsOneUndoStepWhenTheCallerOpensOne) {
  Kvo3Mtl* m = NewMtl();
  const Ranges before = RangesOf(m);
  theHold.Begin();
  // 30 lies in {25, 50} below its middle of 37.5, so that zone splits at 30 and the new zone takes
  // index 1.
  ASSERT_EQ(m->InsertZoneAt(30), 1);
  theHold.Accept("Zone Change");
  ASSERT_EQ(theHold.NumUndoSteps(), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(RangesOf(m), before);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 25}, {25, 30}, {30, 50}, {50, 75}, {75, 100}}));
}

// A moved bound pushes only its direct neighbour and never past that neighbour's far bound. For
// example, zone 0's end set to 90 stops at zone 1's end of 60, leaving zone 1 as {60, 60} and zone
// 2 untouched. A start moved back into a gap pushes nothing.
TEST_F(Kvo3MtlZoneTableTest, MovingAZoneKeepsItsNeighboursFromOverlapping) {
  struct Case {
    const char* what;
    int zone;
    ParamID which;
    float value;
    Ranges after;
  };
  const Case cases[] = {
      {"start moved before the predecessor's start", 1, Kvo3Zone::kPosMin, 10, {{20, 20}, {20, 60}, {60, 80}}},
      {"start moved into the predecessor", 1, Kvo3Zone::kPosMin, 25, {{20, 25}, {25, 60}, {60, 80}}},
      {"end moved past the successor's end", 1, Kvo3Zone::kPosMax, 95, {{20, 30}, {30, 80}, {80, 80}}},
      {"end moved into the successor", 1, Kvo3Zone::kPosMax, 70, {{20, 30}, {30, 70}, {70, 80}}},
      {"start moved back into a gap", 1, Kvo3Zone::kPosMin, 40, {{20, 30}, {40, 60}, {60, 80}}},
      {"end moved past the successor's end stops there", 0, Kvo3Zone::kPosMax, 90, {{20, 60}, {60, 60}, {60, 80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Mtl* m = NewMtl();
    GiveZones(m, {{20, 30}, {30, 60}, {60, 80}});
    // setZone stretched the table to 0 and 100, so the outer bounds are set back to 20 and 80 to
    // make clamping against them visible.
    ZoneBlock(m->GetZone(0))->SetValue(Kvo3Zone::kPosMin, 0, 20.0f);
    ZoneBlock(m->GetZone(2))->SetValue(Kvo3Zone::kPosMax, 0, 80.0f);
    ZoneBlock(m->GetZone(c.zone))->SetValue(c.which, 0, c.value);
    EXPECT_EQ(RangesOf(m), c.after);
  }
}

TEST_F(Kvo3MtlZoneTableTest, NonFinitePositionsNeitherRecurseNorSpread) {
  Kvo3Mtl* m = NewMtl();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (ParamID which : {Kvo3Zone::kPosMin, Kvo3Zone::kPosMax}) {
    // A NaN bound on zone 1 leaves both of its neighbours unchanged.
    ZoneBlock(m->GetZone(1))->SetValue(which, 0, nan);
    EXPECT_EQ(RangeOf(m->GetZone(0)), (Range{0, 25}));
    EXPECT_EQ(RangeOf(m->GetZone(2)), (Range{50, 75}));
    // The bound is restored before the next pass so each pass begins from the quarter table.
    ZoneBlock(m->GetZone(1))->SetValue(which, 0, which == Kvo3Zone::kPosMin ? 25.0f : 50.0f);
  }
  // An infinite end on zone 1 does not push zone 2.
  ZoneBlock(m->GetZone(1))->SetValue(Kvo3Zone::kPosMax, 0, std::numeric_limits<float>::infinity());
  EXPECT_EQ(RangeOf(m->GetZone(2)), (Range{50, 75}));
  // A neighbour of a non-finite zone still clamps against finite ones.
  ZoneBlock(m->GetZone(2))->SetValue(Kvo3Zone::kPosMax, 0, 99.0f);
  // Zone 2's end of 99 pushes zone 3's start to 99, even though zone 2's other neighbour is
  // non-finite.
  EXPECT_EQ(RangeOf(m->GetZone(3)), (Range{99, 100}));
}

TEST_F(Kvo3MtlZoneTableTest, ClampingStaysOutOfUndoAndRedo) {
  Kvo3Mtl* m = NewMtl();
  theHold.Begin();
  ZoneBlock(m->GetZone(1))->SetValue(Kvo3Zone::kPosMin, 0, 10.0f);  // zone 0 shrinks to meet it
  theHold.Accept("Param Change");
  // Zone 0's end follows zone 1's new start of 10. A single undo returns both zones to 25, and
  // redo returns both to 10.
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 10}, {10, 50}, {50, 75}, {75, 100}}));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 10}, {10, 50}, {50, 75}, {75, 100}}));
}

// A recording stand-in for the gradation control and the zone rollup.
struct FakeEditors {
  // Records one refresh: the control it reached and a copy of the flags passed in, or an empty
  // list when none were passed.
  struct Refresh {
    GradCtrl* control;
    std::vector<int> flags;
  };
  // The static link functions reach the live fake through this pointer, so only one FakeEditors
  // can be in use at a time.
  static FakeEditors* current;
  // A null window makes no control. Otherwise the call is recorded, and the address of the next
  // slot in controls serves as the control, so each control made is distinct.
  static GradCtrl* Create(Kvo3Mtl* m, HWND hwnd, INT_PTR cb, INT_PTR ud) {
    if (!hwnd) return nullptr;
    current->created.push_back({m, cb, ud});
    return reinterpret_cast<GradCtrl*>(&current->controls[current->created.size() - 1]);
  }
  static void Release(GradCtrl* c) { current->released.push_back(c); }
  static void RefreshOne(GradCtrl* c, const int* flags, int n) {
    current->refreshes.push_back({c, flags ? std::vector<int>(flags, flags + n) : std::vector<int>{}});
  }
  // Gives the rollup's control only for the material set as rollupOwner.
  static GradCtrl* Rollup(Kvo3Mtl* m) { return m == current->rollupOwner ? current->rollup : nullptr; }
  // Records the zone and returns bindAnswer, so a test can make binding fail.
  static bool Bind(Kvo3Zone* z, IParamMap2*) {
    current->bound.push_back(z);
    return current->bindAnswer;
  }
  static void SetRanges(IParamMap2*, Kvo3Zone* prev, Kvo3Zone* next) { current->ranges.push_back({prev, next}); }

  struct Made {
    Kvo3Mtl* material;
    INT_PTR callback;
    INT_PTR userData;
  };
  int controls[8] = {};
  std::vector<Made> created;
  std::vector<GradCtrl*> released;
  std::vector<Refresh> refreshes;
  Kvo3Mtl* rollupOwner = nullptr;
  // The rollup's control uses the last slot, which Create never reaches in these tests.
  GradCtrl* rollup = reinterpret_cast<GradCtrl*>(&controls[7]);
  std::vector<Kvo3Zone*> bound;
  bool bindAnswer = true;
  std::vector<std::pair<Kvo3Zone*, Kvo3Zone*>> ranges;
  // The link is built from the static functions, in the order Kvo3MtlUiLink takes them.
  Kvo3MtlUiLink link{Create, Release, RefreshOne, Rollup, Bind, SetRanges};

  // The link that was installed before is saved here and put back by the destructor, so later
  // cases get it again.
  FakeEditors() : installed(GetKvo3MtlUiLink()) {
    current = this;
    SetKvo3MtlUiLink(&link);
  }
  ~FakeEditors() {
    SetKvo3MtlUiLink(installed);
    current = nullptr;
  }
  const Kvo3MtlUiLink* installed;
};
FakeEditors* FakeEditors::current = nullptr;

TEST_F(Kvo3MtlZoneTableTest, SelectZoneClampsTheIndexAndHandsTheZoneToTheEditors) {
  Kvo3Mtl* m = NewMtl();
  {
    // Without editors the selection still moves, but no rollup took the zone.
    struct Case {
      int index;
      int selected;
    };
    // Out-of-range indexes are clamped: -5 to 0 and 99 to 3, the last of four zones; with no
    // rollup map, each call returns false.
    for (Case c : {Case{-5, 0}, Case{99, 3}, Case{2, 2}}) {
      EXPECT_FALSE(m->SelectZone(c.index));
      EXPECT_EQ(m->getZoneSelected(), c.selected) << c.index;
    }
  }

  FakeEditors editors;
  editors.rollupOwner = m;
  const int flags[] = {1, 0, 0, 1};
  // The rollup's control is refreshed with the flags given, but with no map set nothing is bound,
  // so the call returns false.
  EXPECT_FALSE(m->SelectZone(1, flags, 4)) << "no zone rollup is open";
  ASSERT_EQ(editors.refreshes.size(), 1u);
  EXPECT_EQ(editors.refreshes[0].control, editors.rollup);
  EXPECT_EQ(editors.refreshes[0].flags, (std::vector<int>{1, 0, 0, 1}));
  EXPECT_TRUE(editors.bound.empty());

  // Any non-null pointer serves as the rollup's map here, because the fake only passes it through.
  auto* map = reinterpret_cast<IParamMap2*>(&editors.controls[6]);
  m->SetZoneRollupMap(map);
  // Zone 3 is bound to the map, and its neighbours go to SetRanges as zone 2 and none.
  EXPECT_TRUE(m->SelectZone(3));
  EXPECT_EQ(editors.bound, (std::vector<Kvo3Zone*>{m->GetZone(3)}));
  ASSERT_EQ(editors.ranges.size(), 1u);
  EXPECT_EQ(editors.ranges[0], std::make_pair(m->GetZone(2), static_cast<Kvo3Zone*>(nullptr)));
  // When binding fails, SelectZone returns false, but the index still moves to 0.
  editors.bindAnswer = false;
  EXPECT_FALSE(m->SelectZone(0));
  EXPECT_EQ(m->getZoneSelected(), 0);

  // Moving the current zone keeps the open rollup's spinners within its neighbours.
  editors.ranges.clear();
  // Zone 0 is current, so editing its end resends its neighbours, none and zone 1, to the open
  // rollup.
  ZoneBlock(m->GetZone(0))->SetValue(Kvo3Zone::kPosMax, 0, 20.0f);
  ASSERT_FALSE(editors.ranges.empty());
  EXPECT_EQ(editors.ranges.back(), std::make_pair(static_cast<Kvo3Zone*>(nullptr), m->GetZone(1)));

  // An empty entry cannot become current.
  Tab<ReferenceTarget*> holey = TabOf({NewZone(0, 50), nullptr});
  m->setZone(holey);
  // Index 1 is a null entry, so it cannot become current and the index stays 0.
  EXPECT_FALSE(m->SelectZone(1));
  EXPECT_EQ(m->getZoneSelected(), 0);
  // The map is cleared before the fake editors go out of scope.
  m->SetZoneRollupMap(nullptr);
}

TEST_F(Kvo3MtlZoneTableTest, ScriptsCallTheInterfaceByName) {
  FakeEditors editors;
  Kvo3Mtl* m = NewMtl();
  FPInterface* fpi = GetObjectInterface(m, theKvo3MtlDesc.get(), "Kvo3Mtl");
  ASSERT_NE(fpi, nullptr);
  EXPECT_TRUE(fpi->GetID() == kKvo3MtlInterfaceID);
  EXPECT_EQ(fpi->GetDesc(), theKvo3MtlInterfaceDesc.get());
  EXPECT_EQ(fpi->GetDesc()->descriptionId, 0);

  FPValue result;
  // Functions are invoked by name; getZoneNum takes no parameters and returns an int.
  ASSERT_EQ(fpi->Invoke("getZoneNum", 0, result, nullptr), FPS_OK);
  EXPECT_EQ(result.type, TYPE_INT);
  EXPECT_EQ(result.i, 4);

  Tab<ReferenceTarget*> two = NewZones({{0, 50}, {50, 100}});
  FPParams set;
  FPValue arg;
  // The table is passed by reference, and setZone returns void.
  arg.LoadRefTargTabBR(&two);
  set.params.Append(1, &arg);
  ASSERT_EQ(fpi->Invoke("setZone", 0, result, &set), FPS_OK);
  EXPECT_EQ(result.type, TYPE_VOID);
  EXPECT_EQ(m->getZoneNum(), 2);

  FPParams index;
  FPValue i;
  i.LoadInt(1);
  index.params.Append(1, &i);
  ASSERT_EQ(fpi->Invoke("getZone", 0, result, &index), FPS_OK);
  EXPECT_EQ(result.type, TYPE_REFTARG);
  // getZone returns the very zone object that was handed in.
  EXPECT_EQ(result.r, two[1]);
  index.params[0].LoadInt(2);
  ASSERT_EQ(fpi->Invoke("getZone", 0, result, &index), FPS_OK);
  // Index 2 is past the two zones, so the result is null while the call still succeeds.
  EXPECT_EQ(result.r, nullptr);

  m->SelectZone(1);
  ASSERT_EQ(fpi->Invoke("getZoneSelected", 0, result, nullptr), FPS_OK);
  EXPECT_EQ(result.i, 1);

  // A control on the script's window, reached by every refresh until the script releases it.
  FPParams setup;
  FPValue a[3];
  // Any non-null window passes the fake's Create; the two INT_PTRs must reach it as the callback
  // and user data.
  a[0].LoadHWND(reinterpret_cast<HWND>(0x10));
  a[1].LoadIntPtr(77);
  a[2].LoadIntPtr(88);
  setup.params.Append(3, a);
  ASSERT_EQ(fpi->Invoke("setupGradCtrlWnd", 0, result, &setup), FPS_OK);
  EXPECT_EQ(result.type, TYPE_INTPTR);
  // The control is returned to the script as an INT_PTR handle.
  const INT_PTR control = result.intptr;
  ASSERT_NE(control, 0);
  ASSERT_EQ(editors.created.size(), 1u);
  EXPECT_EQ(editors.created[0].material, m);
  EXPECT_EQ(editors.created[0].callback, 77);
  EXPECT_EQ(editors.created[0].userData, 88);
  EXPECT_EQ(m->NumGradCtrls(), 1);

  editors.refreshes.clear();
  // A zone's colour change refreshes each registered control, here just the one.
  ZoneBlock(m->GetZone(0))->SetValue(Kvo3Zone::kColor, 0, Color(1, 0, 0));
  ASSERT_EQ(editors.refreshes.size(), 1u);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(editors.refreshes[0].control), control);

  // No window: no control, and 0.
  setup.params[0].LoadHWND(nullptr);
  // A null window makes no control; the call succeeds with 0 and the count stays 1.
  ASSERT_EQ(fpi->Invoke("setupGradCtrlWnd", 0, result, &setup), FPS_OK);
  EXPECT_EQ(result.intptr, 0);
  EXPECT_EQ(m->NumGradCtrls(), 1);

  FPParams release;
  FPValue r;
  r.LoadIntPtr(12345);  // not a control of this material
  release.params.Append(1, &r);
  // An unknown handle is ignored without failing the call.
  ASSERT_EQ(fpi->Invoke("releaseGradCtrlWnd", 0, result, &release), FPS_OK);
  EXPECT_TRUE(editors.released.empty());
  release.params[0].LoadIntPtr(control);
  ASSERT_EQ(fpi->Invoke("releaseGradCtrlWnd", 0, result, &release), FPS_OK);
  ASSERT_EQ(editors.released.size(), 1u);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(editors.released[0]), control);
  EXPECT_EQ(m->NumGradCtrls(), 0);
  editors.refreshes.clear();
  // After the release, a refresh reaches no control.
  m->RefreshGradCtrls();
  EXPECT_TRUE(editors.refreshes.empty());

  // Ids it does not have, and arguments that do not fit.
  EXPECT_EQ(fpi->Invoke(FunctionID{7}, 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(fpi->Invoke(FunctionID{0}, 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(fpi->Invoke("addZone", 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(fpi->Invoke(Kvo3MtlInterface::kSetZone, 0, result, nullptr), FPS_FAIL);
  EXPECT_EQ(fpi->Invoke(Kvo3MtlInterface::kGetZone, 0, result, &release), FPS_FAIL);
  EXPECT_EQ(m->getZoneNum(), 2);
}

TEST_F(Kvo3MtlZoneTableTest, WithoutTheControlNoneIsMadeOrRefreshed) {
  Kvo3Mtl* m = NewMtl();
  // With the default link, no control is made and 0 is returned; the refresh and release calls are
  // then made with nothing registered.
  EXPECT_EQ(m->setupGradCtrlWnd(reinterpret_cast<HWND>(0x10), 0, 0), 0);
  EXPECT_EQ(m->NumGradCtrls(), 0);
  m->RefreshGradCtrls();
  m->releaseGradCtrlWnd(0);
}

}  // namespace
}  // namespace kvo3mtltest
