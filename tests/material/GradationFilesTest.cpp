// Gradation sections: a material's zone table written as ini keys and read back as new zones, with undo, bounds
// and damaged input.

#include "material/GradationFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini/MemIniHandler.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

// Fixture for round trips through an in-memory ini store. Its helpers read the store and the
// material back, so each test can compare keys, values and zone pointers.
class GradationFilesTest : public Kvo3MtlFixture {
 protected:
  // Returns the section's keys in stored order. A section that is not there gives an empty list,
  // so comparing it with an expected list fails instead of crashing.
  static std::vector<std::string> Keys(MemIniHandler& store, const char* section) {
    std::vector<std::string> keys;
    if (IniSection* s = store.FindSection(section, false)) {
      for (const auto& e : s->entries) keys.push_back(e->key);
    }
    return keys;
  }
  // A key that is not there reads as "<missing>". That value differs from anything the writer puts
  // out, so an absent key fails the comparison.
  static std::string Value(MemIniHandler& store, const char* section, const char* key) {
    IniEntry* e = store.FindKey(section, key, false);
    return e ? e->value : "<missing>";
  }
  // Collects the zone pointers in index order. Comparing these lists checks that the very same
  // objects came back, not only equal values.
  static std::vector<Kvo3Zone*> ZonesOf(Kvo3Mtl* m) {
    std::vector<Kvo3Zone*> v;
    for (int i = 0; i < m->getZoneNum(); ++i) v.push_back(m->GetZone(i));
    return v;
  }
};

// The material starts with four evenly spaced zones. The test expects ZoneNum first, then nine
// keys per zone, index by index (0_ID … 0_alpha, 1_ID …), for 1 + 4 × 9 = 37 keys.
TEST_F(GradationFilesTest, ASectionHoldsTheCountThenNineKeysPerZoneInBlockOrder) {
  Kvo3Mtl* m = NewMtl();
  // A blend of 7 on the last zone differs from the default, so the 3_blend value shows the zone's
  // own block was read, not a default.
  ZoneBlock(m->GetZone(3))->SetValue(Kvo3Zone::kBlend, 0, 7);
  MemIniHandler store;
  WriteGradationSection(&store, m, "Default");

  std::vector<std::string> want = {"ZoneNum"};
  for (int i = 0; i < 4; ++i) {
    for (const char* name : {"ID", "posMin", "posMax", "enable", "color", "mapOpacity", "mapEnable", "blend", "alpha"})
      want.push_back(std::to_string(i) + "_" + name);
  }
  EXPECT_EQ(Keys(store, "Default"), want);
  EXPECT_EQ(Value(store, "Default", "ZoneNum"), "4");
  // Floats are written with six decimals, and a colour as three of them separated by spaces. Zone
  // 3 is expected to carry the ID 4.
  EXPECT_EQ(Value(store, "Default", "1_posMin"), "25.000000");
  EXPECT_EQ(Value(store, "Default", "2_color"), "0.500000 0.500000 0.500000");
  EXPECT_EQ(Value(store, "Default", "3_ID"), "4");
  EXPECT_EQ(Value(store, "Default", "3_blend"), "7");
  EXPECT_EQ(Value(store, "Default", "0_enable"), "1");

}

// An empty entry writes a new zone's keys, also over the keys an older gradation left at its index, so reading the
// section back gives a new zone there and nothing of the older one.
TEST_F(GradationFilesTest, AnEmptyEntryWritesANewZonesKeysOverAnOlderSection) {
  MemIniHandler store;
  Kvo3Mtl* old = NewMtl();
  Tab<ReferenceTarget*> two = TabOf({NewZone(0, 40), NewZone(40, 100, Color(1, 0, 0), 7)});
  old->setZone(two);
  // The older second zone gets a blend of 5, so a leftover value at index 1 would show up when the
  // section is read back.
  ZoneBlock(old->GetZone(1))->SetValue(Kvo3Zone::kBlend, 0, 5);
  WriteGradationSection(&store, old, "G");

  Kvo3Mtl* m = NewMtl();
  // The second entry is null, so the writer has no zone at index 1.
  Tab<ReferenceTarget*> holey = TabOf({NewZone(0, 50), nullptr});
  m->setZone(holey);
  WriteGradationSection(&store, m, "G");
  EXPECT_EQ(Value(store, "G", "ZoneNum"), "2");
  // 1 + 2 × 9 = 19 keys: the second write reused the older keys and added none.
  EXPECT_EQ(Keys(store, "G").size(), 1u + 2u * 9u);

  Kvo3Mtl* back = NewMtl();
  ASSERT_EQ(ReadGradationSection(&store, back, "G", false), 1);
  ASSERT_EQ(back->getZoneNum(), 2);
  // A freshly created zone supplies the defaults that the zone read back at index 1 must match.
  Kvo3Zone* fresh = static_cast<Kvo3Zone*>(static_cast<ReferenceTarget*>(theKvo3ZoneDesc->Create(FALSE)));
  Keep(fresh);
  IParamBlock2* read = ZoneBlock(back->GetZone(1));
  IParamBlock2* def = ZoneBlock(fresh);
  EXPECT_EQ(read->GetInt(Kvo3Zone::kId), def->GetInt(Kvo3Zone::kId));
  EXPECT_EQ(read->GetInt(Kvo3Zone::kBlend), def->GetInt(Kvo3Zone::kBlend));
  EXPECT_EQ(read->GetColor(Kvo3Zone::kColor), def->GetColor(Kvo3Zone::kColor));
  EXPECT_EQ(read->GetFloat(Kvo3Zone::kPosMax), 100.0f);
  EXPECT_EQ(Value(store, "G", "1_ID"), std::to_string(def->GetInt(Kvo3Zone::kId)));
}

// Three zones written over six. Expects ZoneNum 3 and new values at indexes 0–2; the keys of
// indexes 3–5 are not removed (1 + 6 × 9 = 55 keys).
TEST_F(GradationFilesTest, ASmallerGradationOverwritesInPlaceAndReadsBackAtItsOwnSize) {
  MemIniHandler store;
  Kvo3Mtl* six = NewMtl();
  GiveZones(six, {{0, 10}, {10, 20}, {20, 30}, {30, 40}, {40, 50}, {50, 100}});
  WriteGradationSection(&store, six, "P");
  Kvo3Mtl* three = NewMtl();
  GiveZones(three, {{0, 5}, {5, 60}, {60, 100}});
  WriteGradationSection(&store, three, "P");

  EXPECT_EQ(Value(store, "P", "ZoneNum"), "3");
  EXPECT_EQ(Value(store, "P", "1_posMax"), "60.000000");
  EXPECT_EQ(Value(store, "P", "5_posMin"), "50.000000") << "keys of the older, larger gradation stay";
  EXPECT_EQ(Keys(store, "P").size(), 1u + 6u * 9u);

  Kvo3Mtl* m = NewMtl();
  ASSERT_EQ(ReadGradationSection(&store, m, "P", false), 1);
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 5}, {5, 60}, {60, 100}}));
  EXPECT_EQ(m->getZoneSelected(), 0);
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
}

// Zone 1 gets a colour map and a stroke, and zone 2 is selected. This lets the test see that
// reading drops them and that undo brings them back.
TEST_F(GradationFilesTest, ReadingReplacesTheZonesAsOneUndoStep) {
  Kvo3Mtl* m = NewMtl();
  Kvo3Zone* striped = m->GetZone(1);
  striped->SetSubTexmap(0, new TestMap("colour"));
  Tab<ReferenceTarget*> strokes = TabOf({new TestMap("hatch")});
  striped->setStroke(strokes);
  m->SelectZone(2);
  const std::vector<Kvo3Zone*> before = ZonesOf(m);

  MemIniHandler store;
  // Only some keys are written. Every key that is missing must leave the new zone's default in
  // place.
  store.Write("Two", "ZoneNum", "2");
  store.Write("Two", "0_posMax", "30.000000");
  store.Write("Two", "1_posMin", "30.000000");
  store.Write("Two", "1_color", "1.000000 0.000000 0.000000");

  // Passing true wraps the whole replacement in one undo step, labelled "Param Change".
  ASSERT_EQ(ReadGradationSection(&store, m, "Two", true), 1);
  ASSERT_EQ(m->getZoneNum(), 2);
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 30}, {30, 100}}));
  EXPECT_EQ(ZoneBlock(m->GetZone(1))->GetColor(Kvo3Zone::kColor), Color(1, 0, 0));
  EXPECT_EQ(ZoneBlock(m->GetZone(0))->GetColor(Kvo3Zone::kColor), Color(0.5f, 0.5f, 0.5f)) << "a new zone's default";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m->GetZone(i)->GetColorMap(), nullptr);
    EXPECT_EQ(m->GetZone(i)->getStrokeNum(), 0);
  }
  EXPECT_EQ(m->getZoneSelected(), 0);
  ASSERT_EQ(theHold.NumUndoSteps(), 1);
  EXPECT_EQ(theHold.UndoLabel(0), "Param Change");

  // Undo restores the very zone objects from before, with their map, stroke and selection. Redo
  // then applies the read zones again.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(ZonesOf(m), before);
  EXPECT_EQ(striped->getStrokeNum(), 1);
  EXPECT_NE(striped->GetColorMap(), nullptr);
  EXPECT_EQ(m->getZoneSelected(), 2);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 30}, {30, 100}}));
}

// Each case lacks a usable count: no section, zero, a negative number, or text. The read must
// return 0, keep the zones and leave no undo step, not even an open one.
TEST_F(GradationFilesTest, WithoutAUsableCountNothingChanges) {
  struct Case {
    const char* what;
    const char* zoneNum;  // null: no such key
  };
  const Case cases[] = {{"no section", nullptr}, {"zero", "0"}, {"negative", "-3"}, {"not a number", "four"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Mtl* m = NewMtl();
    const std::vector<Kvo3Zone*> before = ZonesOf(m);
    MemIniHandler store;
    if (c.zoneNum) {
      store.Write("G", "ZoneNum", c.zoneNum);
      // A zone key sits next to the bad count, so the read is refused because of the count and not
      // because the section is empty.
      store.Write("G", "0_ID", "3");
    }
    EXPECT_EQ(ReadGradationSection(&store, m, "G", true), 0);
    EXPECT_EQ(ZonesOf(m), before);
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    EXPECT_EQ(theHold.Depth(), 0) << "no undo step left open";
  }
}

// Damaged values: an ID of 99 is expected to come out as 8, and an alpha of −20 as 0. "red" leaves
// the default grey, and "nan" leaves a map opacity of 100. Readable values such as blend 7 and
// enable 0 are taken as written.
TEST_F(GradationFilesTest, DamagedValuesKeepANewZonesDefaultsOrAreClamped) {
  MemIniHandler store;
  store.Write("G", "ZoneNum", "2");
  store.Write("G", "0_ID", "99");
  store.Write("G", "0_color", "red");
  store.Write("G", "0_alpha", "-20");
  store.Write("G", "1_mapOpacity", "nan");
  store.Write("G", "1_blend", "7");
  store.Write("G", "1_enable", "0");
  Kvo3Mtl* m = NewMtl();
  ASSERT_EQ(ReadGradationSection(&store, m, "G", false), 1);
  IParamBlock2* a = ZoneBlock(m->GetZone(0));
  IParamBlock2* b = ZoneBlock(m->GetZone(1));
  EXPECT_EQ(a->GetInt(Kvo3Zone::kId), 8);
  EXPECT_EQ(a->GetColor(Kvo3Zone::kColor), Color(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(a->GetFloat(Kvo3Zone::kAlpha), 0.0f);
  EXPECT_EQ(b->GetFloat(Kvo3Zone::kMapOpacity), 100.0f);
  EXPECT_EQ(b->GetInt(Kvo3Zone::kBlend), 7);
  EXPECT_EQ(b->GetInt(Kvo3Zone::kEnable), 0);
}

// A count of ten million is capped at kMaxZones. Only an interactive session shows the one
// warning; quiet mode shows none.
TEST_F(GradationFilesTest, AHugeCountBuildsNoMoreZonesThanTheTableTakes) {
  struct Case {
    const char* what;
    bool quiet;
    int warnings;
  };
  for (const Case& c : {Case{"interactive", false, 1}, Case{"quiet", true, 0}}) {
    SCOPED_TRACE(c.what);
    ClearMessageBoxLog();
    Core().SetQuietMode(c.quiet);
    MemIniHandler store;
    store.Write("G", "ZoneNum", "10000000");
    Kvo3Mtl* m = NewMtl();
    // The live-object count is taken just before the read, so the difference covers only the
    // objects the read built and freed.
    const int live = Animatable::LiveCount();
    ASSERT_EQ(ReadGradationSection(&store, m, "G", false), 1);
    EXPECT_EQ(m->getZoneNum(), Kvo3Mtl::kMaxZones);
    EXPECT_EQ(WarningsShown(), c.warnings);
    // 200 zones with their blocks came, the four old ones with theirs went.
    EXPECT_EQ(Animatable::LiveCount(), live + 2 * (Kvo3Mtl::kMaxZones - 4));
  }
}

}  // namespace
}  // namespace kvo3mtltest
