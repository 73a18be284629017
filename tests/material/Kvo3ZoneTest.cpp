// The gradation zone as a host object: its block, its stroke list (setStroke, SetStrokeCount, undo and redo), stroke
// numbering, sub-maps, clone, scene file, change messages and the "Kvo3Zone" scripting interface.

#include "material/Kvo3Zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Texmap.h"
#include "material/Kvo3ZoneOwner.h"
#include "material/stroke/Kvo3Stroke.h"
#include "tests/core/TestEnvironment.h"

namespace {

// Class ID that TestMapDesc registers; scene-file loading uses it to create a TestMap again when
// it reads one back.
constexpr Class_ID kTestMapClassID(0x6B7A0001, 0x00000015);
// The one chunk TestMap writes. Load skips any other chunk ID it meets.
constexpr USHORT kTestMapValueChunk = 0x0010;

// A texture map of the host's kind: a value, copied by clones and kept by scene files.
class TestMap : public Texmap {
 public:
  // The default of 0 is what TestMapDesc::Create gives. The clone and scene-file tests then set
  // their own values so that copies can be told apart.
  explicit TestMap(float v = 0.0f) : value(v) {}
  Class_ID ClassID() override { return kTestMapClassID; }
  void GetClassName(CStr& s) override { s = "TestMap"; }
  // A clone carries the value and the name and is passed to BaseClone with the original. The clone
  // test relies on this to see a distinct object with equal contents.
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* copy = new TestMap(value);
    copy->SetName(GetName());
    BaseClone(this, copy, remap);
    return copy;
  }
  // The chunk is closed even when the write fails. The write's result is returned, so a failed
  // write still shows up to the caller.
  IOResult Save(ISave* isave) override {
    isave->BeginChunk(kTestMapValueChunk);
    IOResult r = WriteValue(isave, value);
    isave->EndChunk();
    return r;
  }
  // Chunks are read until OpenChunk stops returning IO_OK, and only IO_END counts as success. A
  // failed value read returns IO_ERROR at once, without closing the chunk. Chunks with other IDs
  // are closed unread.
  IOResult Load(ILoad* iload) override {
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
      if (iload->CurChunkID() == kTestMapValueChunk && ReadValue(iload, &value) != IO_OK) return IO_ERROR;
      iload->CloseChunk();
    }
    return r == IO_END ? IO_OK : IO_ERROR;
  }
  float value;
};

// Descriptor used only by the tests: it is not public and has an empty category.
class TestMapDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  // The new map is returned as a ReferenceTarget*, so a caller that reads the void* back as
  // ReferenceTarget* gets a correct pointer.
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new TestMap); }
  const char* ClassName() override { return "TestMap"; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return kTestMapClassID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "Kvo3ZoneTestMap"; }
};
// Registered with the test class directory once for the whole suite (see SetUpTestSuite), so that
// scene files can bring TestMaps back.
TestMapDesc gTestMapDesc;

// Holds one target as a material holds its zone, and records the messages it hears.
class Holder : public ReferenceMaker {
 public:
  // Goes through ReplaceReference rather than assigning `target`. The holder thereby becomes a
  // dependent of the target, and its messages reach NotifyRefChanged.
  explicit Holder(ReferenceTarget* t) { ReplaceReference(0, t); }
  // Dropping the reference is what lets the held zone go. TearDown resets the holder before it
  // counts live objects.
  ~Holder() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? target : nullptr; }
  // Every message is recorded and accepted. Tests clear `heard` before the step whose messages
  // they check.
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, BOOL) override {
    heard.push_back(m);
    return REF_SUCCEED;
  }
  ReferenceTarget* target = nullptr;
  std::vector<RefMessage> heard;

 protected:
  // Only slot 0 exists. The host calls this during ReplaceReference and DeleteAllRefs.
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) target = t;
  }
};

// Stands in for a zone's owner. It records each zone it is asked to clamp and counts grade-control
// refreshes, for RangeAndColourChangesReachTheOwner.
class RecordingOwner : public Kvo3ZoneOwner {
 public:
  void ClampZoneNeighbours(Kvo3Zone* zone) override { clamped.push_back(zone); }
  void RefreshGradCtrls() override { ++refreshed; }
  std::vector<Kvo3Zone*> clamped;
  int refreshed = 0;
};

// Each pointer is appended as given, so a nullptr becomes an empty entry in the list.
Tab<ReferenceTarget*> TabOf(std::initializer_list<ReferenceTarget*> targets) {
  Tab<ReferenceTarget*> tab;
  for (ReferenceTarget* t : targets) tab.Append(1, &t);
  return tab;
}

// A handle still names an object after that object is deleted. The lookup then gives null, which
// is how tests check that something was freed.
bool Alive(AnimHandle h) {
  return Animatable::GetAnimByHandle(h) != nullptr;
}

class Kvo3ZoneTest : public testing::Test {
 protected:
  // Registration lasts the whole suite, so that every case's scene-file and clone code can create
  // TestMaps by class ID.
  static void SetUpTestSuite() { TestClassDirectory().Register(&gTestMapDesc); }
  static void TearDownTestSuite() { TestClassDirectory().Unregister(&gTestMapDesc); }

  // The hold is reset before the live count is taken, so records left by an earlier case cannot
  // keep objects alive. The count is taken before the zone is made, so TearDown's check covers the
  // zone, its block and any maps a case adds.
  void SetUp() override {
    theHold.Reset();
    liveBefore = Animatable::LiveCount();
    zone = NewZone();
    holder = std::make_unique<Holder>(zone);
  }
  // Order matters. The holder goes first to drop the zone. The hold reset then frees what undo
  // records still keep (the undo test shows a dropped zone surviving while records exist). Only
  // after both is the live count compared.
  void TearDown() override {
    holder.reset();
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }

  // The void* from Create is read as a ReferenceTarget* before the downcast, as TestMapDesc
  // returns its own objects.
  static Kvo3Zone* NewZone() {
    return static_cast<Kvo3Zone*>(static_cast<ReferenceTarget*>(theKvo3ZoneDesc->Create(FALSE)));
  }
  // Block 0 is the "basic" block; the first test shows that GetParamBlockByID(kBasicBlock) returns
  // the same pointer.
  IParamBlock2* Block() { return zone->GetParamBlock(0); }

  // Gives the zone named test maps, index 0 first, and the enable flags given (one per stroke).
  std::vector<TestMap*> GiveStrokes(std::initializer_list<const char*> names, std::vector<int> flags) {
    std::vector<TestMap*> maps;
    Tab<ReferenceTarget*> list;
    // A nullptr name gives an empty list entry and a nullptr in the returned vector, so the
    // indices of `maps` match the stroke indices.
    for (const char* name : names) {
      ReferenceTarget* m = nullptr;
      if (name) {
        auto* map = new TestMap;
        map->SetName(name);
        maps.push_back(map);
        m = map;
      } else {
        maps.push_back(nullptr);
      }
      list.Append(1, &m);
    }
    // Expected to succeed because every entry is a TestMap or empty; setStroke refuses a list
    // holding anything that is not a texture map.
    EXPECT_TRUE(zone->setStroke(list));
    // Flags are set after setStroke because setStroke sizes strokeEnable to the new list. Entries
    // past `flags.size()` keep what setStroke gave them (1 for new entries, per the truncate and
    // extend test).
    for (size_t i = 0; i < flags.size(); ++i)
      Block()->SetValue(Kvo3Zone::kStrokeEnable, 0, flags[i], static_cast<int>(i));
    return maps;
  }

  // The strokes' names in list order ("-" for an empty entry).
  static std::vector<std::string> Names(Kvo3Zone* z) {
    std::vector<std::string> names;
    // GetStrokeMap is also null for an entry that holds something other than a map, so such an
    // entry reads as "-" too.
    for (int i = 0; i < z->getStrokeNum(); ++i) {
      Texmap* m = z->GetStrokeMap(i);
      names.push_back(m ? m->GetName().str() : "-");
    }
    return names;
  }

  // `strokeEnable` in list order; also checks that every list the zone keeps has the stroke count.
  static std::vector<int> Flags(Kvo3Zone* z) {
    IParamBlock2* b = z->GetParamBlock(0);
    EXPECT_EQ(b->Count(Kvo3Zone::kStrokeEnable), z->getStrokeNum());
    EXPECT_EQ(b->Count(Kvo3Zone::kStroke), z->getStrokeNum());
    // References are the block at 0, the colour map at 1 and the strokes from 2 up, so a zone with
    // n strokes has 2 + n references.
    EXPECT_EQ(z->NumRefs(), 2 + z->getStrokeNum());
    std::vector<int> flags;
    for (int i = 0; i < b->Count(Kvo3Zone::kStrokeEnable); ++i) flags.push_back(z->GetStrokeEnable(i, 0));
    return flags;
  }

  int liveBefore = 0;
  Kvo3Zone* zone = nullptr;
  std::unique_ptr<Holder> holder;
};

using NameList = std::vector<std::string>;
using FlagList = std::vector<int>;

TEST_F(Kvo3ZoneTest, StartsWithTheBlockDefaultsAndNoMapsOrStrokes) {
  IParamBlock2* b = Block();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(zone->GetParamBlockByID(Kvo3Zone::kBasicBlock), b);
  // The zone has one block; any other ID finds nothing.
  EXPECT_EQ(zone->GetParamBlockByID(1), nullptr);
  EXPECT_EQ(zone->GetReference(0), b);
  // Two references with no strokes: the block and the still-empty colour map slot.
  EXPECT_EQ(zone->NumRefs(), 2);
  EXPECT_EQ(zone->NumSubs(), 2);
  EXPECT_EQ(zone->GetColorMap(), nullptr);
  EXPECT_EQ(zone->getStrokeNum(), 0);
  EXPECT_TRUE(zone->Validity().Empty());

  // A row whose lo equals hi carries no range to check; the bools use 0, 0. `def` is a float so
  // that int and bool defaults fit in the same table.
  struct Row {
    const char* name;
    ParamID id;
    int type;
    float def;
    float lo, hi;
  };
  const Row rows[] = {
      {"ID", Kvo3Zone::kId, TYPE_INT, 1, 1, 8},
      {"posMin", Kvo3Zone::kPosMin, TYPE_FLOAT, 0, 0, 100},
      {"posMax", Kvo3Zone::kPosMax, TYPE_FLOAT, 100, 0, 100},
      {"enable", Kvo3Zone::kEnable, TYPE_BOOL, 1, 0, 0},
      {"mapOpacity", Kvo3Zone::kMapOpacity, TYPE_FLOAT, 100, 0, 100},
      {"mapEnable", Kvo3Zone::kMapEnable, TYPE_BOOL, 1, 0, 0},
      {"blend", Kvo3Zone::kBlend, TYPE_INT, 0, 0, 15},
      {"alpha", Kvo3Zone::kAlpha, TYPE_FLOAT, 100, 0, 100},
  };
  ParamBlockDesc2* desc = b->GetDesc();
  EXPECT_STREQ(desc->intName, "basic");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ParamDef* d = desc->FindParamByName(r.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id, r.id);
    EXPECT_EQ(d->type, r.type);
    if (r.type == TYPE_FLOAT) {
      EXPECT_EQ(b->GetFloat(r.id), r.def);
    } else {
      EXPECT_EQ(b->GetInt(r.id), static_cast<int>(r.def));
    }
    if (r.lo != r.hi) {
      ASSERT_TRUE(d->hasRange);
      EXPECT_EQ(d->rangeLow.f, r.lo);
      EXPECT_EQ(d->rangeHigh.f, r.hi);
    }
  }
  EXPECT_EQ(b->GetColor(Kvo3Zone::kColor), Color(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(desc->FindParamByName("strokeEnable")->type, TYPE_BOOL_TAB);
  ParamDef* strokes = desc->FindParamByName("stroke");
  EXPECT_EQ(strokes->type, TYPE_REFTARG_TAB);
  // P_OWNERS_REF with refNo 2 means the stroke table keeps its targets as the zone's own
  // references from index 2 up. This is why NumRefs grows with the stroke count.
  EXPECT_TRUE(strokes->flags & P_OWNERS_REF);
  EXPECT_EQ(strokes->refNo, 2);
}

TEST_F(Kvo3ZoneTest, StrokeNumbersCountDownFromTheTop) {
  auto maps = GiveStrokes({"a", "b", "c"}, {});
  // Index i of n carries number n - i, in sub-anim names and sub-map slot names alike.
  const char* expected[] = {"Zone", "COLOR MAP", "STROKE3", "STROKE2", "STROKE1", ""};
  // With three strokes the sub-anims are the block, the colour map and strokes 0 to 2. Index 5 is
  // one past the end and gives an empty name.
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(zone->SubAnimName(i), expected[i]) << "sub-anim " << i;
  EXPECT_STREQ(zone->SubAnimName(-1), "");
  // Sub-anim 2 is stroke index 0, whose number is 3.
  EXPECT_EQ(zone->SubAnim(2), maps[0]);
  // The colour map plus three strokes. The block is a sub-anim but not a sub-map.
  EXPECT_EQ(zone->NumSubTexmaps(), 4);
  EXPECT_STREQ(zone->GetSubTexmapSlotName(0), "COLOR MAP");
  EXPECT_STREQ(zone->GetSubTexmapSlotName(1), "STROKE3");
  EXPECT_STREQ(zone->GetSubTexmapSlotName(3), "STROKE1");
  EXPECT_STREQ(zone->GetSubTexmapSlotName(4), "");
  EXPECT_EQ(zone->GetSubTexmap(1), maps[0]);
  EXPECT_EQ(zone->GetSubTexmap(3), maps[2]);

  // Sub-map assignment goes to the slot's reference: 0 the colour map, i the stroke i - 1.
  auto* color = new TestMap;
  auto* top = new TestMap;
  zone->SetSubTexmap(0, color);
  zone->SetSubTexmap(1, top);
  EXPECT_EQ(zone->GetReference(1), color);
  EXPECT_EQ(zone->getStroke(0), top);
  // The new top map has no name set, so it reads as "" instead of "-". The other strokes are
  // untouched.
  EXPECT_EQ(Names(zone), (NameList{"", "b", "c"}));
}

TEST_F(Kvo3ZoneTest, IndicesOutsideTheListGiveNothingAndChangeNothing) {
  auto maps = GiveStrokes({"a", nullptr}, {});
  // With two entries, -1, 2 and 100 all fall outside the list.
  for (int i : {-1, 2, 100}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(zone->getStroke(i), nullptr);
    EXPECT_EQ(zone->GetStrokeMap(i), nullptr);
    EXPECT_EQ(zone->GetStrokeEnable(i, 0), 0);
    EXPECT_STREQ(zone->GetStrokeName(i), "");
  }
  EXPECT_EQ(zone->getStroke(1), nullptr);  // an empty entry
  // Three sub-maps exist (colour map plus two strokes), so 3 and 4 are out of range.
  for (int i : {-1, 3, 4}) EXPECT_EQ(zone->GetSubTexmap(i), nullptr) << "sub-map " << i;
  // References 0 to 3 exist (block, colour map, two strokes), so 4 and 5 are out of range.
  for (int i : {-1, 4, 5}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(zone->GetReference(i), nullptr);
    EXPECT_EQ(zone->SubAnim(i), nullptr);
  }
  auto* stray = new TestMap;
  // Both indices are outside the three sub-maps, so stray gains no dependent and the reference
  // count stays at 4.
  zone->SetSubTexmap(3, stray);
  zone->SetSubTexmap(-1, stray);
  EXPECT_FALSE(stray->HasDependents());
  EXPECT_EQ(zone->NumRefs(), 4);
  // Nothing references stray, so the case frees it itself; otherwise TearDown's live count would
  // not match.
  stray->DeleteThis();
}

TEST_F(Kvo3ZoneTest, SetStrokeTruncatesAndExtendsTheEnableFlags) {
  GiveStrokes({"a", "b", "c"}, {0, 1, 0});
  ReferenceTarget* x = new TestMap;
  ReferenceTarget* y = new TestMap;
  Tab<ReferenceTarget*> shorter = TabOf({x, y});
  ASSERT_TRUE(zone->setStroke(shorter));
  // Shrinking from three to two entries keeps the first two flags, {0, 1}, unchanged.
  EXPECT_EQ(Flags(zone), (FlagList{0, 1}));

  ReferenceTarget* z = new TestMap;
  Tab<ReferenceTarget*> longer = TabOf({x, y, nullptr, z});
  ASSERT_TRUE(zone->setStroke(longer));
  // Growing from two to four entries adds flag 1 at indices 2 and 3, including the empty entry at
  // 2.
  EXPECT_EQ(Flags(zone), (FlagList{0, 1, 1, 1}));
  EXPECT_EQ(zone->getStroke(0), x);
  EXPECT_EQ(zone->getStroke(2), nullptr);
  EXPECT_EQ(zone->getStroke(3), z);
  EXPECT_EQ(Block()->GetReferenceTarget(Kvo3Zone::kStroke, 0, 3), z);  // the table reads the references

  // Dropped strokes that nothing else holds go.
  AnimHandle gone = x->GetHandle();
  Tab<ReferenceTarget*> none;
  ASSERT_TRUE(zone->setStroke(none));
  EXPECT_FALSE(Alive(gone));
  EXPECT_EQ(Flags(zone), FlagList{});
}

TEST_F(Kvo3ZoneTest, OneStrokeEditIsOneUndoRecordThatUndoesAndRedoes) {
  auto maps = GiveStrokes({"a", "b"}, {0, 1});
  AnimHandle b = maps[1]->GetHandle();
  ReferenceTarget* c = new TestMap;
  ReferenceTarget* d = new TestMap;
  static_cast<TestMap*>(c)->SetName("c");
  static_cast<TestMap*>(d)->SetName("d");

  // Same length: the block's flags do not change, so the edit puts exactly one record.
  const unsigned before = theHold.GetGlobalPutCount();
  theHold.Begin();
  Tab<ReferenceTarget*> swap = TabOf({c, maps[0]});
  ASSERT_TRUE(zone->setStroke(swap));
  theHold.Accept("Param Change");
  EXPECT_EQ(theHold.GetGlobalPutCount() - before, 1u);
  ASSERT_EQ(theHold.NumUndoSteps(), 1);
  // The replaced stroke b is no longer in the list, but the recorded step still references it.
  EXPECT_TRUE(Alive(b)) << "the undo buffer keeps the replaced stroke";

  // Longer: the block records the new flag in the same step.
  theHold.Begin();
  Tab<ReferenceTarget*> longer = TabOf({c, maps[0], d});
  ASSERT_TRUE(zone->setStroke(longer));
  theHold.Accept("Param Change");
  EXPECT_EQ(Names(zone), (NameList{"c", "a", "d"}));
  EXPECT_EQ(Flags(zone), (FlagList{0, 1, 1}));

  // Even a zone that its material dropped stays alive while its records can undo it.
  AnimHandle zoneHandle = zone->GetHandle();
  holder.reset();
  ASSERT_TRUE(Alive(zoneHandle));

  const unsigned puts = theHold.GetGlobalPutCount();
  // The first undo reverts the longer list, removing d and its flag.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Names(zone), (NameList{"c", "a"}));
  EXPECT_EQ(Flags(zone), (FlagList{0, 1}));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Names(zone), (NameList{"a", "b"}));
  // The second undo brings back the same object b, found again by its handle.
  EXPECT_EQ(zone->getStroke(1), Animatable::GetAnimByHandle(b));
  EXPECT_EQ(Flags(zone), (FlagList{0, 1}));
  ASSERT_TRUE(theHold.Redo());
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Names(zone), (NameList{"c", "a", "d"}));
  EXPECT_EQ(Flags(zone), (FlagList{0, 1, 1}));
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts) << "undo and redo record nothing new";
  // Redo keeps both steps available.
  EXPECT_EQ(theHold.NumUndoSteps(), 2);

  theHold.Reset();
  // The reset drops the records, and with the holder already gone nothing keeps the zone.
  // TearDown's own holder reset is then a no-op.
  EXPECT_FALSE(Alive(zoneHandle));
}

TEST_F(Kvo3ZoneTest, SetStrokeRefusesWhatIsNotATextureMap) {
  auto maps = GiveStrokes({"a"}, {0});
  Kvo3Zone* other = NewZone();
  Holder otherHolder(other);
  // Cleared so the refused call can be shown to send nothing.
  holder->heard.clear();
  const unsigned puts = theHold.GetGlobalPutCount();
  theHold.Begin();
  // The list mixes a valid map with another zone, which is not a texture map. The whole list is
  // refused, including the valid entry.
  Tab<ReferenceTarget*> bad = TabOf({maps[0], other});
  EXPECT_FALSE(zone->setStroke(bad));
  theHold.Accept("Param Change");
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts);
  EXPECT_TRUE(holder->heard.empty());
  EXPECT_EQ(Names(zone), (NameList{"a"}));
  EXPECT_EQ(Flags(zone), (FlagList{0}));

  // A script can still put one into a slot through the block's table: the zone holds it but never uses it as a
  // map, and a recount drops it.
  ASSERT_TRUE(Block()->SetValue(Kvo3Zone::kStroke, 0, static_cast<ReferenceTarget*>(other), 0));
  EXPECT_EQ(zone->getStroke(0), other);
  EXPECT_EQ(zone->GetStrokeMap(0), nullptr);
  EXPECT_EQ(zone->GetSubTexmap(1), nullptr);
  // Growing from one to two puts a new stroke at index 0 and shifts the old entry to index 1.
  // There the entry that is not a map comes back empty, and `other` loses its dependency on the
  // zone.
  zone->SetStrokeCount(2);
  EXPECT_EQ(zone->getStroke(1), nullptr);
  EXPECT_FALSE(other->DependsOn(zone));
}

TEST_F(Kvo3ZoneTest, SetStrokeCountShrinksFromTheTopAndKeepsFlags) {
  // Numbers 5 to 1 at indices 0 to 4.
  GiveStrokes({"n5", "n4", "n3", "n2", "n1"}, {1, 0, 1, 1, 0});
  // Shrinking drops the top of the list. Indices 0 and 1 (n5, n4) go, and indices 2 to 4 keep
  // their flags 1, 1, 0 from {1, 0, 1, 1, 0}.
  zone->SetStrokeCount(3);
  EXPECT_EQ(Names(zone), (NameList{"n3", "n2", "n1"}));
  EXPECT_EQ(Flags(zone), (FlagList{1, 1, 0}));
}

TEST_F(Kvo3ZoneTest, SetStrokeCountGrowsOnTopWithNewEnabledStrokes) {
  GiveStrokes({"n3", "n2", "n1"}, {0, 1, 0});
  // Going from 3 to 5 adds two new strokes at indices 0 and 1, named #5 and #4 by their numbers
  // and enabled. The old entries shift down by two with their flags.
  zone->SetStrokeCount(5);
  EXPECT_EQ(Names(zone), (NameList{"#5", "#4", "n3", "n2", "n1"}));
  EXPECT_EQ(Flags(zone), (FlagList{1, 1, 0, 1, 0}));
  for (int i : {0, 1}) EXPECT_TRUE(zone->getStroke(i)->ClassID() == kKvo3StrokeClassID) << i;

  // Growing past the old count again keeps everyone's flag (the shift overlaps the old entries).
  zone->SetStrokeCount(6);
  EXPECT_EQ(Names(zone), (NameList{"#6", "#5", "#4", "n3", "n2", "n1"}));
  EXPECT_EQ(Flags(zone), (FlagList{1, 1, 1, 0, 1, 0}));
}

TEST_F(Kvo3ZoneTest, SetStrokeCountLimits) {
  struct Case {
    int start;
    int request;
    int expected;
  };
  // 150 is capped at 100. -1 is ignored. An equal count does nothing, and 100 cannot grow to 101.
  // 0 empties the list.
  const Case cases[] = {{0, 150, 100}, {2, -1, 2}, {2, 2, 2}, {100, 101, 100}, {3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " -> " + std::to_string(c.request));
    zone->SetStrokeCount(c.start);
    ASSERT_EQ(zone->getStrokeNum(), c.start);
    std::vector<ReferenceTarget*> kept;
    for (int i = 0; i < c.start; ++i) kept.push_back(zone->getStroke(i));
    holder->heard.clear();
    zone->SetStrokeCount(c.request);
    EXPECT_EQ(zone->getStrokeNum(), c.expected);
    EXPECT_EQ(Flags(zone).size(), static_cast<size_t>(c.expected));
    // Wherever the count ends where it started, the zone must send no message and keep the same
    // stroke objects.
    if (c.expected == c.start) {
      EXPECT_TRUE(holder->heard.empty()) << "an unchanged count sends nothing";
      for (int i = 0; i < c.start; ++i) EXPECT_EQ(zone->getStroke(i), kept[static_cast<size_t>(i)]);
    }
    // Emptied again so the next case starts from zero.
    zone->SetStrokeCount(0);
  }
}

TEST_F(Kvo3ZoneTest, FirstVisibleStrokeStaysWithinTheList) {
  zone->SetStrokeCount(8);
  zone->SetFirstVisibleStroke(6);
  // With eight strokes and five rows, the first row can be at most 8 - 5 = 3, so 6 is pulled back
  // to 3.
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 3);  // five rows from index 3 show the last stroke
  zone->SetFirstVisibleStroke(-4);
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 0);
  zone->SetFirstVisibleStroke(3);
  zone->SetStrokeCount(6);  // a shorter list pulls the first row up
  // Six strokes allow a first row of at most 6 - 5 = 1, so 3 becomes 1. Two strokes give max(2 -
  // 5, 0) = 0.
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 1);
  zone->SetStrokeCount(2);
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 0);
}

TEST_F(Kvo3ZoneTest, CloneCopiesEverythingAndStaysIndependent) {
  Block()->SetValue(Kvo3Zone::kPosMin, 0, 20.0f);
  Block()->SetValue(Kvo3Zone::kColor, 0, Color(1, 0, 0));
  auto* color = new TestMap(0.25f);
  zone->SetSubTexmap(0, color);
  auto maps = GiveStrokes({"a", nullptr, "b"}, {0, 1, 1});
  maps[0]->value = 3.0f;

  const unsigned puts = theHold.GetGlobalPutCount();
  theHold.Begin();
  // The remap directory is needed only for the clone call and is disposed of right after it.
  RemapDir& remap = NewRemapDir();
  auto* copy = static_cast<Kvo3Zone*>(remap.CloneRef(zone));
  remap.DeleteThis();
  theHold.Accept("Clone");
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts) << "a clone is no edit";
  ASSERT_NE(copy, nullptr);
  // Keeps the copy alive for the rest of the case and releases it before TearDown counts live
  // objects.
  Holder copyHolder(copy);

  ASSERT_NE(copy->GetParamBlock(0), nullptr);
  EXPECT_NE(copy->GetParamBlock(0), Block());
  EXPECT_EQ(copy->GetParamBlock(0)->GetFloat(Kvo3Zone::kPosMin), 20.0f);
  EXPECT_EQ(copy->GetParamBlock(0)->GetColor(Kvo3Zone::kColor), Color(1, 0, 0));
  auto* copiedColor = dynamic_cast<TestMap*>(copy->GetColorMap());
  ASSERT_NE(copiedColor, nullptr);
  // The colour map is copied rather than shared, and the copy keeps its value.
  EXPECT_NE(copiedColor, color);
  EXPECT_EQ(copiedColor->value, 0.25f);
  EXPECT_EQ(Names(copy), (NameList{"a", "-", "b"}));
  // Strokes are copied too. The empty middle entry stays empty ("-"), and the flags come along.
  EXPECT_NE(copy->getStroke(0), maps[0]);
  EXPECT_EQ(static_cast<TestMap*>(copy->getStroke(0))->value, 3.0f);
  EXPECT_EQ(Flags(copy), (FlagList{0, 1, 1}));

  // Editing the copy's block and list must leave the original's block, names and flags as they
  // were.
  copy->GetParamBlock(0)->SetValue(Kvo3Zone::kPosMin, 0, 50.0f);
  copy->SetStrokeCount(1);
  EXPECT_EQ(Block()->GetFloat(Kvo3Zone::kPosMin), 20.0f);
  EXPECT_EQ(Names(zone), (NameList{"a", "-", "b"}));
  EXPECT_EQ(Flags(zone), (FlagList{0, 1, 1}));
}

TEST_F(Kvo3ZoneTest, SceneFileKeepsParametersEmptyEntriesAndMaps) {
  Block()->SetValue(Kvo3Zone::kId, 0, 4);
  Block()->SetValue(Kvo3Zone::kPosMax, 0, 62.5f);
  Block()->SetValue(Kvo3Zone::kBlend, 0, 7);
  Block()->SetValue(Kvo3Zone::kColor, 0, Color(0.1f, 0.2f, 0.3f));
  zone->SetSubTexmap(0, new TestMap(0.75f));
  auto maps = GiveStrokes({"a", nullptr, "b", nullptr}, {1, 0, 0, 1});
  maps[0]->value = 1.5f;
  maps[2]->value = 2.5f;

  MemorySink sink;
  std::string error;
  // Saved into memory and loaded from the same bytes. The test directory is passed so that
  // TestMaps can be created again by class ID.
  ASSERT_TRUE(SaveSceneFile({zone}, TestClassDirectory(), sink, &error)) << error;
  MemorySource source(sink.Bytes());
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadSceneFile(source, TestClassDirectory(), &roots, &error)) << error;
  ASSERT_EQ(roots.size(), 1u);
  auto* loaded = dynamic_cast<Kvo3Zone*>(roots[0]);
  ASSERT_NE(loaded, nullptr);
  // Lets the loaded zone go when the case ends, so the live count still matches.
  Holder loadedHolder(loaded);

  IParamBlock2* b = loaded->GetParamBlock(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetInt(Kvo3Zone::kId), 4);
  EXPECT_EQ(b->GetFloat(Kvo3Zone::kPosMax), 62.5f);
  EXPECT_EQ(b->GetInt(Kvo3Zone::kBlend), 7);
  EXPECT_EQ(b->GetColor(Kvo3Zone::kColor), Color(0.1f, 0.2f, 0.3f));
  auto* color = dynamic_cast<TestMap*>(loaded->GetColorMap());
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->value, 0.75f);
  ASSERT_EQ(loaded->getStrokeNum(), 4);
  // Empty entries at 1 and 3 survive the round trip, and the list keeps its length of 4.
  EXPECT_EQ(loaded->getStroke(1), nullptr);
  EXPECT_EQ(loaded->getStroke(3), nullptr);
  auto* a = dynamic_cast<TestMap*>(loaded->GetStrokeMap(0));
  auto* s2 = dynamic_cast<TestMap*>(loaded->GetStrokeMap(2));
  ASSERT_TRUE(a && s2);
  EXPECT_EQ(a->value, 1.5f);
  EXPECT_EQ(s2->value, 2.5f);
  // The reloaded stroke is reachable both through the zone and through the block's table.
  EXPECT_EQ(b->GetReferenceTarget(Kvo3Zone::kStroke, 0, 2), s2);
  EXPECT_EQ(Flags(loaded), (FlagList{1, 0, 0, 1}));
}

// The zone's own chunks: a count chunk holding `countBytes`, then the reference-maker chunk.
std::vector<std::uint8_t> ZoneChunks(const std::vector<std::uint8_t>& countBytes) {
  ChunkWriter w;
  w.BeginChunk(Kvo3Zone::kStrokeCountChunk);
  // An empty `countBytes` writes a count chunk with no data, for the "missing" case.
  if (!countBytes.empty()) w.Write(countBytes.data(), static_cast<ULONG>(countBytes.size()), nullptr);
  w.EndChunk();
  w.BeginChunk(0x7777);  // a chunk the zone does not know
  w.EndChunk();
  // Left empty, so a successful load gets its length from the count chunk but no stroke targets.
  w.BeginChunk(Kvo3Zone::kRefMakerChunk);
  w.EndChunk();
  return w.Bytes();
}

TEST_F(Kvo3ZoneTest, LoadSizesTheListOnlyFromACountItCouldRead) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> count;
    IOResult result;
    int strokes;
  };
  // The count is read with its low byte first: {3, 0, 0, 0} is 3, and {0, 0, 1, 0} is 65536, over
  // the limit. All 0xFF reads as -1. Short or missing data fails, and every failure must leave the
  // one-stroke list as it was.
  const Case cases[] = {
      {"three", {3, 0, 0, 0}, IO_OK, 3},
      {"none", {0, 0, 0, 0}, IO_OK, 0},
      {"cut short", {3, 0}, IO_ERROR, 1},
      {"missing", {}, IO_ERROR, 1},
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF}, IO_ERROR, 1},
      {"more than a scene can hold", {0x00, 0x00, 0x01, 0x00}, IO_ERROR, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zone->SetStrokeCount(1);  // what a failed load must leave as it was
    ReferenceTarget* kept = zone->getStroke(0);
    MemorySource source(ZoneChunks(c.count));
    ChunkReader reader(source);
    EXPECT_EQ(zone->Load(&reader), c.result);
    ASSERT_EQ(zone->getStrokeNum(), c.strokes);
    EXPECT_EQ(zone->NumRefs(), 2 + c.strokes);
    if (c.result == IO_OK) {
      // After a good load the list has the stored length, but every entry is empty because the
      // reference-maker chunk holds none.
      for (int i = 0; i < c.strokes; ++i) EXPECT_EQ(zone->getStroke(i), nullptr);
      EXPECT_EQ(Block()->Count(Kvo3Zone::kStroke), c.strokes);
    } else {
      EXPECT_EQ(zone->getStroke(0), kept);
    }
    zone->SetStrokeCount(0);
  }

  // A stream that breaks off inside the zone's chunks fails as well.
  std::vector<std::uint8_t> bytes = ZoneChunks({2, 0, 0, 0});
  // Dropping the last three bytes cuts into the final chunk, so reading stops inside the zone's
  // data.
  bytes.resize(bytes.size() - 3);
  MemorySource cut(bytes);
  ChunkReader reader(cut);
  EXPECT_EQ(zone->Load(&reader), IO_ERROR);
}

TEST_F(Kvo3ZoneTest, ScriptsCallTheInterfaceByName) {
  // The interface is looked up by its script name and must be the zone's own interface with its
  // descriptor.
  FPInterface* fpi = GetObjectInterface(zone, theKvo3ZoneDesc.get(), "Kvo3Zone");
  ASSERT_NE(fpi, nullptr);
  EXPECT_TRUE(fpi->GetID() == kKvo3ZoneInterfaceID);
  EXPECT_EQ(fpi->GetDesc(), theKvo3ZoneInterfaceDesc.get());

  auto* a = new TestMap;
  auto* b = new TestMap;
  Tab<ReferenceTarget*> list = TabOf({a, nullptr, b});
  FPParams set;
  FPValue arg;
  // The list is passed by reference, as a script passes an array argument.
  arg.LoadRefTargTabBR(&list);
  set.params.Append(1, &arg);
  FPValue result;
  ASSERT_EQ(fpi->Invoke("setStroke", 0, result, &set), FPS_OK);
  EXPECT_EQ(result.type, TYPE_VOID);

  ASSERT_EQ(fpi->Invoke("getStrokeNum", 0, result, nullptr), FPS_OK);
  EXPECT_EQ(result.type, TYPE_INT);
  EXPECT_EQ(result.i, 3);

  struct Get {
    int index;
    ReferenceTarget* expected;
  };
  // Out-of-range indices still succeed as calls but return no target, as getStroke does when
  // called directly.
  for (const Get& g : {Get{0, a}, Get{1, nullptr}, Get{2, b}, Get{-1, nullptr}, Get{3, nullptr}}) {
    SCOPED_TRACE(g.index);
    FPParams get;
    FPValue index;
    index.LoadInt(g.index);
    get.params.Append(1, &index);
    ASSERT_EQ(fpi->Invoke("getStroke", 0, result, &get), FPS_OK);
    EXPECT_EQ(result.type, TYPE_REFTARG);
    EXPECT_EQ(result.r, g.expected);
  }

  // Refused or malformed calls fail and change nothing; an unknown function is reported as such.
  Kvo3Zone* other = NewZone();
  Holder otherHolder(other);
  Tab<ReferenceTarget*> bad = TabOf({other});
  // The same parameter slot is reused with a list that holds another zone, which setStroke
  // refuses.
  arg.LoadRefTargTabBR(&bad);
  set.params[0] = arg;
  EXPECT_EQ(fpi->Invoke("setStroke", 0, result, &set), FPS_FAIL);
  // Calls by ID with no parameters at all fail rather than read a missing argument, and the list
  // keeps its three strokes.
  EXPECT_EQ(fpi->Invoke(Kvo3ZoneInterface::kSetStroke, 0, result, nullptr), FPS_FAIL);
  EXPECT_EQ(fpi->Invoke(Kvo3ZoneInterface::kGetStroke, 0, result, nullptr), FPS_FAIL);
  EXPECT_EQ(zone->getStrokeNum(), 3);
  EXPECT_EQ(fpi->Invoke(FunctionID(3), 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(fpi->Invoke("getZone", 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
}

TEST_F(Kvo3ZoneTest, RangeAndColourChangesReachTheOwner) {
  RecordingOwner owner;
  // While an owner is set, the zone reports to it. Position changes clamp this zone's neighbours
  // and refresh the controls, a colour change only refreshes, and alpha or ID changes report
  // nothing.
  zone->SetOwner(&owner);
  struct Case {
    ParamID id;
    size_t clamps;
    int refreshes;
  };
  for (const Case& c : {Case{Kvo3Zone::kPosMin, 1, 1}, Case{Kvo3Zone::kPosMax, 1, 1}, Case{Kvo3Zone::kColor, 0, 1},
                        Case{Kvo3Zone::kAlpha, 0, 0}, Case{Kvo3Zone::kId, 0, 0}}) {
    SCOPED_TRACE(c.id);
    owner.clamped.clear();
    owner.refreshed = 0;
    if (c.id == Kvo3Zone::kColor)
      Block()->SetValue(c.id, 0, Color(1, 1, 0));
    else if (c.id == Kvo3Zone::kId)
      Block()->SetValue(c.id, 0, 3);
    else
      Block()->SetValue(c.id, 0, 30.0f);
    EXPECT_EQ(owner.clamped.size(), c.clamps);
    if (c.clamps) {
      EXPECT_EQ(owner.clamped[0], zone);
    }
    EXPECT_EQ(owner.refreshed, c.refreshes);
  }
  // Once the owner is detached, a position change reaches no one.
  zone->SetOwner(nullptr);
  Block()->SetValue(Kvo3Zone::kPosMin, 0, 10.0f);
  EXPECT_EQ(owner.clamped.size(), 0u);
}

TEST_F(Kvo3ZoneTest, StrokeChangesReachTheMaterial) {
  auto maps = GiveStrokes({"a"}, {});
  holder->heard.clear();
  // A structural change inside a stroke arrives at the material as REFMSG_CHANGE.
  maps[0]->NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  EXPECT_NE(std::find(holder->heard.begin(), holder->heard.end(), REFMSG_CHANGE), holder->heard.end());

  // A stroke deleted elsewhere leaves its entry empty; the list keeps its length.
  maps[0]->DeleteMe();
  EXPECT_EQ(zone->getStrokeNum(), 1);
  EXPECT_EQ(zone->getStroke(0), nullptr);
  EXPECT_EQ(zone->GetStrokeMap(0), nullptr);
}

TEST_F(Kvo3ZoneTest, InitBringsBackANewZone) {
  Block()->SetValue(Kvo3Zone::kPosMin, 0, 40.0f);
  zone->SetSubTexmap(0, new TestMap);
  GiveStrokes({"a", "b"}, {0, 0});
  zone->SetFirstVisibleStroke(1);
  // Init brings back the block defaults, drops the colour map and every stroke, and resets the
  // first visible row and the validity interval.
  zone->Init();
  EXPECT_EQ(Block()->GetFloat(Kvo3Zone::kPosMin), 0.0f);
  EXPECT_EQ(zone->GetColorMap(), nullptr);
  EXPECT_EQ(zone->getStrokeNum(), 0);
  EXPECT_EQ(Flags(zone), FlagList{});
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 0);
  EXPECT_TRUE(zone->Validity().Empty());
}

}  // namespace
