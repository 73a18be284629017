// The toon material as a host object: a new material's defaults, its reference slots and their rules, zone owners,
// sub-materials and their backups, the sub-map layout and names, the parameter cache, clone, and scene files.

#include "material/Kvo3Mtl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/StdMat.h"
#include "host/sdk/Texmap.h"
#include "material/Kvo3MtlShader.h"
#include "tests/core/TestEnvironment.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

// Builds on Kvo3MtlFixture, whose helpers (NewMtl, NewZone, GiveZones, ZoneBlock, RangeOf,
// RangesOf, TabOf, Keep, the message-box log) make and inspect the materials and zones that every
// test here uses.
class Kvo3MtlTest : public Kvo3MtlFixture {
 protected:
  // A TestMap under a chosen name gives each slot check a map it can tell apart from the others by
  // name.
  static Texmap* NewMap(const char* name) { return new TestMap(name); }
  // A null slot gives "-", so a name comparison on an empty slot prints a readable value instead
  // of dereferencing null.
  static CStr NameOf(MtlBase* m) { return m ? m->GetName() : CStr("-"); }
};

TEST_F(Kvo3MtlTest, NewMaterialHasFourGreyZonesWithoutAStoredDefault) {
  Kvo3Mtl* m = NewMtl();
  struct Want {
    Range range;
    int id;
    float grey;
  };
  // Four equal quarters: zone i spans 25*i to 25*(i+1) %, carries id i+1 and grey 0.25*i, so the
  // last zone is 75 to 100 % with grey 0.75.
  const Want want[] = {{{0, 25}, 1, 0.0f}, {{25, 50}, 2, 0.25f}, {{50, 75}, 3, 0.5f}, {{75, 100}, 4, 0.75f}};
  ASSERT_EQ(m->getZoneNum(), 4);
  IParamBlock2* basic = m->GetParamBlock(0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Kvo3Zone* z = m->GetZone(i);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(RangeOf(z), want[i].range);
    EXPECT_EQ(ZoneBlock(z)->GetInt(Kvo3Zone::kId), want[i].id);
    EXPECT_EQ(ZoneBlock(z)->GetColor(Kvo3Zone::kColor), Color(want[i].grey, want[i].grey, want[i].grey));
    EXPECT_EQ(z->GetOwner(), m);
    // Each zone is reachable two ways, through the zone accessors and through entry i of the basic
    // block's kZone table, and both must give the same object.
    EXPECT_EQ(basic->GetReferenceTarget(Kvo3Mtl::kZone, 0, i), z) << "the block's zone table is the zone slots";
  }
  EXPECT_EQ(m->getZoneSelected(), 0);
  // Four zone slots plus eleven other references; the load test derives the same count as 11 +
  // zones.
  EXPECT_EQ(m->NumRefs(), 15);
  EXPECT_EQ(m->NumSubs(), 15);
  EXPECT_EQ(basic->Count(Kvo3Mtl::kZone), 4);

  ASSERT_NE(m->GetSubMtl(0), nullptr);
  EXPECT_TRUE(m->GetSubMtl(0)->ClassID() == STD_MAT_CLASS_ID);
  // rfind with start position 0 only matches at the front, so this is a prefix check and any
  // number after "Material #" passes.
  EXPECT_EQ(std::string(NameOf(m->GetSubMtl(0))).rfind("Material #", 0), 0u) << "a new unique name from the host";
  ASSERT_NE(m->GetSubMtl(1), nullptr);
  EXPECT_TRUE(m->GetSubMtl(1)->ClassID() == kKvo3MtlExClassID);
  ASSERT_NE(m->GetSubMtl(2), nullptr);
  EXPECT_TRUE(m->GetSubMtl(2)->ClassID() == kKvo3MtlLineClassID);
  for (int i = 0; i < Kvo3Mtl::kNumOwnMaps; ++i) EXPECT_EQ(m->GetSubTexmap(i), nullptr);
  EXPECT_EQ(m->gbufID, 1u);
  EXPECT_NE(m->GetShader(), nullptr);
  EXPECT_EQ(m->GetExtBackup(), nullptr);
  EXPECT_EQ(m->GetLineBackup(), nullptr);

  // One float field holds both the float defaults and the int defaults; the int table casts it
  // back before comparing.
  struct Default {
    ParamID id;
    float value;
  };
  const Default floats[] = {
      {Kvo3Mtl::kShade, 0}, {Kvo3Mtl::kHiAlpha, 100}, {Kvo3Mtl::kHiMapOpacity, 100}, {Kvo3Mtl::kStrokeScale, 100}};
  for (const Default& d : floats) EXPECT_EQ(basic->GetFloat(d.id), d.value) << d.id;
  const Default ints[] = {{Kvo3Mtl::kHiGross, 10},        {Kvo3Mtl::kHiLevel, 0},     {Kvo3Mtl::kHiMapEnable, 1},
                          {Kvo3Mtl::kHiMapchChannel, 99}, {Kvo3Mtl::kBumpAmount, 30}, {Kvo3Mtl::kReflecAmount, 100},
                          {Kvo3Mtl::kRndInterval, 1},     {Kvo3Mtl::kStrokeOnly, 0},  {Kvo3Mtl::kHiBlend, 0}};
  for (const Default& d : ints) EXPECT_EQ(basic->GetInt(d.id), static_cast<int>(d.value)) << d.id;
  EXPECT_EQ(basic->GetColor(Kvo3Mtl::kHiColor), Color(1, 1, 1));
}

TEST_F(Kvo3MtlTest, NewAndResetMaterialsTakeTheStoredDefaultGradation) {
  Kvo3Mtl* source = NewMtl();
  Tab<ReferenceTarget*> three = TabOf(
      {NewZone(0, 10, Color(1, 0, 0), 5), NewZone(10, 70, Color(0, 1, 0), 6), NewZone(70, 100, Color(0, 0, 1), 7)});
  // The three zones go into the source material first, and that material's gradation is then
  // written to the store as the "Default" section, which the next NewMtl reads.
  source->setZone(three);
  WriteGradationSection(gradationIni.get(), source, "Default");

  Kvo3Mtl* m = NewMtl();
  ASSERT_EQ(m->getZoneNum(), 3);
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 10}, {10, 70}, {70, 100}}));
  for (int i = 0; i < 3; ++i) {
    // The new material builds its own zones from the stored values and does not reuse the source's
    // objects, yet they carry the same ids 5, 6 and 7.
    EXPECT_NE(m->GetZone(i), source->GetZone(i)) << "new zones, not the source's";
    EXPECT_EQ(ZoneBlock(m->GetZone(i))->GetInt(Kvo3Zone::kId), 5 + i);
  }
  EXPECT_EQ(ZoneBlock(m->GetZone(1))->GetColor(Kvo3Zone::kColor), Color(0, 1, 0));
  EXPECT_EQ(m->GetParamBlock(0)->Count(Kvo3Mtl::kZone), 3);
  // 11 + 3 zones = 14, so the reference count follows the stored zone count.
  EXPECT_EQ(m->NumRefs(), 14);

  // Reset reads the store again: without the section the built-in zones come back, and the blocks are reset.
  m->GetParamBlock(0)->SetValue(Kvo3Mtl::kShade, 0, 50.0f);
  // Clearing the store removes the "Default" section, so Reset cannot find it and falls back to
  // the four built-in quarters.
  gradationIni->Clear();
  m->Reset();
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
  EXPECT_EQ(m->GetParamBlock(0)->GetFloat(Kvo3Mtl::kShade), 0.0f);
  // Reset records nothing in the undo stack.
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
}

TEST_F(Kvo3MtlTest, ZoneSlotsTakeOnlyZonesThatNoOtherMaterialOwns) {
  Kvo3Mtl* other = NewMtl();

  // Something that is not a zone leaves the entry empty.
  Kvo3Mtl* m = NewMtl();
  // A map placed in a zone slot is not kept as a zone: the lowercase getZone reports the entry as
  // null.
  m->ReplaceReference(Kvo3Mtl::kFirstZoneRef, NewMap("not a zone"));
  EXPECT_EQ(m->getZone(0), nullptr);
  // Five own maps plus one colour map for each of the three remaining zones; the refused entry
  // contributes nothing.
  EXPECT_EQ(m->NumSubTexmaps(), 5 + 3) << "the empty entry has no sub-maps";

  struct Case {
    const char* what;
    bool quiet;
    size_t boxes;
  };
  // The slot refuses a zone that another material owns either way; quiet mode only decides whether
  // the failure is reported with one message box or with none.
  for (const Case& c : {Case{"interactive", false, 1}, Case{"quiet", true, 0}}) {
    SCOPED_TRACE(c.what);
    m = NewMtl();
    ClearMessageBoxLog();
    // Quiet mode is set on each pass, so the interactive case does not inherit the quiet flag from
    // an earlier run.
    Core().SetQuietMode(c.quiet);
    Kvo3Zone* theirs = other->GetZone(1);
    m->ReplaceReference(Kvo3Mtl::kFirstZoneRef + 1, theirs);
    ASSERT_EQ(MessageBoxLog().size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(MessageBoxLog()[0].text, "Kvo3Mtl::SetReference() failed");
      EXPECT_EQ(MessageBoxLog()[0].caption, "Korvo 3");
      EXPECT_EQ(MessageBoxLog()[0].owner, Core().GetMAXHWnd());
    }
    // The refused zone keeps its first owner.
    EXPECT_EQ(theirs->GetOwner(), other);
    // Moving it now changes nothing in m: only its owner keeps its neighbours apart.
    ZoneBlock(theirs)->SetValue(Kvo3Zone::kPosMax, 0, 99.0f);
    EXPECT_EQ(RangeOf(m->GetZone(2)), (Range{50, 75}));
    // Puts the zone's maximum back at 50 so the other material's gradation is unchanged for the
    // next case.
    ZoneBlock(theirs)->SetValue(Kvo3Zone::kPosMax, 0, 50.0f);
  }
}

TEST_F(Kvo3MtlTest, AZoneThatLeavesItsMaterialIsFreeForAnother) {
  Kvo3Mtl* a = NewMtl();
  // The zone is held through Keep so that it can still be used after a's table is emptied and a
  // lets it go.
  Kvo3Zone* z = Keep(a->GetZone(2));
  Tab<ReferenceTarget*> none;
  a->setZone(none);
  EXPECT_EQ(z->GetOwner(), nullptr);

  Kvo3Mtl* b = NewMtl();
  Tab<ReferenceTarget*> one = TabOf({z});
  b->setZone(one);
  // No message box: a zone without an owner is accepted.
  EXPECT_TRUE(MessageBoxLog().empty());
  EXPECT_EQ(b->GetZone(0), z);
  EXPECT_EQ(z->GetOwner(), b);

  // The zone outlives b: it must not call back into the deleted material when it moves.
  b->DeleteMe();
  EXPECT_EQ(z->GetOwner(), nullptr);
  ZoneBlock(z)->SetValue(Kvo3Zone::kPosMin, 0, 40.0f);
  // With no owner, only the zone's own minimum changes: 40 up to its unchanged maximum of 100.
  EXPECT_EQ(RangeOf(z), (Range{40, 100}));
}

TEST_F(Kvo3MtlTest, WrongSubMaterialsLeaveTheLastRightOneAsBackup) {
  Kvo3Mtl* m = NewMtl();
  struct Slot {
    int index;
    ReferenceTarget* (Kvo3Mtl::*backup)();
  };
  for (Slot s : {Slot{1, &Kvo3Mtl::GetExtBackup}, Slot{2, &Kvo3Mtl::GetLineBackup}}) {
    SCOPED_TRACE(s.index);
    Mtl* right = m->GetSubMtl(s.index);
    const AnimHandle handle = right->GetHandle();
    // A standard material in the Advanced or Line slot is the wrong class, and the sub-material it
    // replaces moves to the backup.
    m->SetSubMtl(s.index, NewDefaultStdMat());
    EXPECT_EQ((m->*s.backup)(), right);
    EXPECT_NE(Animatable::GetAnimByHandle(handle), nullptr) << "the backup keeps it";
    // Clearing the slot leaves the earlier backup in place, because null is not a right
    // sub-material to keep.
    m->SetSubMtl(s.index, nullptr);
    EXPECT_EQ((m->*s.backup)(), right) << "the slot held no right one to keep";
    // Putting the right sub-material back empties the backup again.
    m->SetSubMtl(s.index, right);
    EXPECT_EQ((m->*s.backup)(), nullptr);
    EXPECT_EQ(m->GetSubMtl(s.index), right);
  }
  StdMat* refused = NewDefaultStdMat();
  // Index 3 is past the three sub-material slots, so the material is not taken and the test
  // deletes it itself.
  m->SetSubMtl(3, refused);  // no such slot
  EXPECT_EQ(m->GetSubMtl(3), nullptr);
  refused->DeleteThis();
  EXPECT_EQ(m->GetSubMtl(-1), nullptr);
  // Any index past the last sub-material slot gets an empty slot name.
  const char* names[] = {"BASE MTL", "Advanced", "Line Functions", ""};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m->GetSubMtlSlotName(i), names[i]);
}

TEST_F(Kvo3MtlTest, SubMapsAreTheOwnMapsThenEachZonesColourMapAndStrokes) {
  Kvo3Mtl* m = NewMtl();
  // Two zones, 0 to 50 % and 50 to 100 %.
  GiveZones(m, {{0, 50}, {50, 100}});
  Kvo3Zone* second = m->GetZone(1);
  Tab<ReferenceTarget*> strokes = TabOf({NewMap("top"), NewMap("bottom")});
  ASSERT_TRUE(second->setStroke(strokes));

  // 5 own maps, plus the first zone's colour map (1), plus the second zone's colour map and its
  // two strokes (3), gives 9.
  EXPECT_EQ(m->NumSubTexmaps(), 9);
  Texmap* color = NewMap("colour of zone 1");
  // Index 5, the first index after the own maps, is the first zone's colour map, so setting it
  // through the material sets the zone's map.
  m->SetSubTexmap(5, color);
  EXPECT_EQ(m->GetZone(0)->GetColorMap(), color);
  EXPECT_EQ(m->GetSubTexmap(5), color);
  // Index 6 is the second zone's colour map, which is still empty; its strokes follow at 7 and 8.
  EXPECT_EQ(m->GetSubTexmap(6), nullptr);
  EXPECT_EQ(NameOf(m->GetSubTexmap(7)), "top");
  EXPECT_EQ(NameOf(m->GetSubTexmap(8)), "bottom");
  EXPECT_EQ(m->GetSubTexmap(9), nullptr);
  EXPECT_EQ(m->GetSubTexmap(-1), nullptr);

  const char* names[] = {"HIGH COLOR MAP", "HIGH LEVEL MAP", "HIGH GROSS MAP", "BUMP MAP",  "REFLECTION MAP",
                         "1-COLOR MAP",    "2-COLOR MAP",    "2-STROKE2",      "2-STROKE1", ""};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m->GetSubTexmapSlotName(i), names[i]) << i;

  // FindZoneSubTexmap turns a zone and its local index (0 for the colour map, then the strokes)
  // into the material's flat index: second zone, local 2, gives 6 + 2 = 8; a missing stroke or a
  // null zone gives -1.
  EXPECT_EQ(m->FindZoneSubTexmap(m->GetZone(0), 0), 5);
  EXPECT_EQ(m->FindZoneSubTexmap(m->GetZone(0), 1), -1);
  EXPECT_EQ(m->FindZoneSubTexmap(second, 2), 8);
  EXPECT_EQ(m->FindZoneSubTexmap(nullptr, 0), -1);

  // A bump or reflection map switches its effect on when given and off when taken away.
  struct Case {
    int slot;
    ParamID flag;
  };
  for (Case c : {Case{3, Kvo3Mtl::kBumpEnable}, Case{4, Kvo3Mtl::kReflecEnable}}) {
    SCOPED_TRACE(c.slot);
    Texmap* map = NewMap("effect");
    m->SetSubTexmap(c.slot, map);
    EXPECT_EQ(m->GetSubTexmap(c.slot), map);
    // Own map slot n is reference kHiMapRef + n.
    EXPECT_EQ(m->GetReference(Kvo3Mtl::kHiMapRef + c.slot), map);
    EXPECT_EQ(m->GetParamBlock(0)->GetInt(c.flag), 1);
    m->SetSubTexmap(c.slot, nullptr);
    EXPECT_EQ(m->GetParamBlock(0)->GetInt(c.flag), 0);
  }
  // The block's map parameters are the same slots.
  Texmap* hi = NewMap("highlight");
  // Setting kHiMap through the block lands in sub-map 0, so the block and the slot are one store.
  m->GetParamBlock(0)->SetValue(Kvo3Mtl::kHiMap, 0, hi);
  EXPECT_EQ(m->GetSubTexmap(0), hi);
}

TEST_F(Kvo3MtlTest, SubAnimsAreTheReferencesWithTheirNames) {
  Kvo3Mtl* m = NewMtl();
  const char* names[] = {"Basic Parameters", "Gradations", ""};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m->SubAnimName(i), names[i]);
    // The first sub-anims are the parameter blocks, found by index or by block id.
    EXPECT_EQ(m->SubAnim(i), m->GetParamBlock(i));
    EXPECT_EQ(m->GetParamBlockByID(static_cast<BlockID>(i)), m->GetParamBlock(i));
  }
  EXPECT_EQ(m->GetParamBlock(3), nullptr);
  EXPECT_EQ(m->GetParamBlockByID(3), nullptr);
  m->GetSubMtl(1)->SetName("More");
  // A sub-material's sub-anim name joins its slot name with the material's own name.
  EXPECT_EQ(m->SubAnimName(4), "Advanced: More");
  // Sub-anims run: blocks, then the sub-materials (Advanced at 4), then the own maps (map 3, BUMP
  // MAP, at 9), then the zones from 11, so the fourth zone is 14, the last of the 15.
  EXPECT_EQ(m->SubAnimName(9), "BUMP MAP");
  EXPECT_EQ(m->SubAnimName(11), "Zone1");
  EXPECT_EQ(m->SubAnimName(14), "Zone4");
  EXPECT_EQ(m->SubAnim(14), m->GetZone(3));
  EXPECT_EQ(m->SubAnimName(15), "");
  EXPECT_EQ(m->GetZoneName(4), "");
  CStr className;
  m->GetClassName(className);
  EXPECT_EQ(className, "Korvo 3");
  EXPECT_NE(m->GetInterface(kKvo3MtlInterfaceID), nullptr);
}

TEST_F(Kvo3MtlTest, TheCacheConvertsParametersForTheShading) {
  Kvo3Mtl* m = NewMtl();
  IParamBlock2* b = m->GetParamBlock(0);
  b->SetValue(Kvo3Mtl::kHiSharp, 0, 100);
  b->SetValue(Kvo3Mtl::kStrokeScale, 0, 200.0f);
  b->SetValue(Kvo3Mtl::kHiMapOpacity, 0, 40.0f);
  b->SetValue(Kvo3Mtl::kShade, 0, 25.0f);
  b->SetValue(Kvo3Mtl::kHiGross, 0, 0);
  b->SetValue(Kvo3Mtl::kHiLevel, 0, 150);
  b->SetValue(Kvo3Mtl::kHiColor, 0, Color(1, 0.5f, 0));
  // Two keys animate kHiAlpha from 0 at time 0 to 100 at time 100; at time 50 the cache holds 0.5.
  b->SetKey(Kvo3Mtl::kHiAlpha, 0, 0.0f);
  b->SetKey(Kvo3Mtl::kHiAlpha, 100, 100.0f);
  Interval valid = FOREVER;
  m->CacheParameters(50, valid);
  const Kvo3MtlCache& c = m->Cache();
  // Percent values become fractions: sharpness 100 gives 0.99, shade 25 gives 0.25, and stroke
  // scale 200 gives 0.5, the inverse of 200 %.
  EXPECT_FLOAT_EQ(c.hiSharp, 0.99f);
  EXPECT_FLOAT_EQ(c.strokeScale, 0.5f);
  EXPECT_FLOAT_EQ(c.hiMapOpacity, 40.0f) << "stays in percent";
  EXPECT_FLOAT_EQ(c.shade, 0.25f);
  EXPECT_FLOAT_EQ(c.hiAlpha, 0.5f);
  EXPECT_TRUE(valid == Interval(50, 50)) << "an animated value holds only at its time";
  EXPECT_EQ(c.advanced, m->GetSubMtl(1));
  EXPECT_FLOAT_EQ(m->GetShininess(), 0.01f) << "never below 0.01";
  // kHiLevel 150 becomes a shine strength of 1.5, while kHiGross 0 would give a shininess of 0.01,
  // and kHiColor is the specular colour.
  EXPECT_FLOAT_EQ(m->GetShinStr(), 1.5f);
  EXPECT_EQ(m->GetSpecular(), Color(1, 0.5f, 0));
  EXPECT_EQ(m->GetAmbient(), Color(0, 0, 0));
  // Transparency comes from the basic sub-material.
  EXPECT_FLOAT_EQ(m->GetXParency(), m->GetSubMtl(0)->GetXParency());

  // Strokes alone need what lies behind the surface, unless hidden faces carry strokes as well.
  struct Case {
    int strokeOnly, hiddenFace;
    bool transparent;
  };
  // Only strokeOnly 1 with hiddenFace 0 asks for transparency; the other three combinations do
  // not.
  for (Case k : {Case{0, 0, false}, Case{0, 1, false}, Case{1, 0, true}, Case{1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << k.strokeOnly << k.hiddenFace);
    b->SetValue(Kvo3Mtl::kStrokeOnly, 0, k.strokeOnly);
    b->SetValue(Kvo3Mtl::kStrokeHiddenFace, 0, k.hiddenFace);
    // The flags are read from the cache, so each change needs CacheParameters before Requirements
    // sees it.
    m->CacheParameters(0, valid);
    EXPECT_EQ((m->Requirements(-1) & MTLREQ_TRANSP) != 0, k.transparent);
  }

  BitArray mapReq(100), bumpReq(100);
  // Without a highlight mapping channel, no channel is required.
  m->LocalMappingsRequired(-1, mapReq, bumpReq);
  EXPECT_TRUE(mapReq.IsEmpty());
  b->SetValue(Kvo3Mtl::kHiMapchEnable, 0, 1);
  b->SetValue(Kvo3Mtl::kHiMapchChannel, 0, 7);
  m->CacheParameters(0, valid);
  m->LocalMappingsRequired(-1, mapReq, bumpReq);
  // After enabling the channel and setting it to 7, exactly bit 7 is set.
  EXPECT_EQ(mapReq.NumberSet(), 1);
  EXPECT_TRUE(mapReq[7]);
}

// The toon material requires what its basic material requires: it is two-sided when that is, for the faces of the
// material ids whose slot is, when the basic material is a multi-material.
TEST_F(Kvo3MtlTest, ItIsTwoSidedWhereItsBasicMaterialIs) {
  Kvo3Mtl* m = NewMtl();
  auto* basic = dynamic_cast<StdMat*>(m->GetSubMtl(0));
  ASSERT_NE(basic, nullptr);
  Interval valid = FOREVER;
  // Each check follows an Update, which lets the material read its basic sub-material's current
  // state before Requirements is asked.
  m->Update(0, valid);
  EXPECT_EQ(m->Requirements(-1) & MTLREQ_2SIDE, 0u) << "a new standard material is one-sided";
  basic->SetTwoSided(TRUE);
  valid = FOREVER;
  m->Update(0, valid);
  EXPECT_NE(basic->Requirements(0) & MTLREQ_2SIDE, 0u);
  EXPECT_NE(m->Requirements(-1) & MTLREQ_2SIDE, 0u);
  EXPECT_NE(m->Requirements(3) & MTLREQ_2SIDE, 0u);

  // Slot 0 is one-sided and slot 1 is two-sided, so material id 0 is one-sided, id 1 is two-sided,
  // and -1 is two-sided as the union of both slots.
  auto* multi = new MultiMtl(2);
  StdMat* twoSided = NewDefaultStdMat();
  twoSided->SetTwoSided(TRUE);
  multi->SetSubMtl(0, NewDefaultStdMat());
  multi->SetSubMtl(1, twoSided);
  m->SetSubMtl(0, multi);
  valid = FOREVER;
  m->Update(0, valid);
  EXPECT_EQ(m->Requirements(0) & MTLREQ_2SIDE, 0u);
  EXPECT_NE(m->Requirements(1) & MTLREQ_2SIDE, 0u);
  EXPECT_NE(m->Requirements(-1) & MTLREQ_2SIDE, 0u) << "any face: all slots together";
}

TEST_F(Kvo3MtlTest, CloneCopiesEverythingAndStaysIndependent) {
  Kvo3Mtl* m = NewMtl();
  m->SetName("Toon");
  m->gbufID = 5;
  m->SetSubTexmap(0, NewMap("hi"));
  m->GetParamBlock(0)->SetValue(Kvo3Mtl::kShade, 0, 30.0f);
  // The middle entry of the table is empty, and the clone must keep it empty.
  Tab<ReferenceTarget*> table = TabOf({NewZone(0, 40, Color(1, 0, 0), 3), nullptr, NewZone(40, 100)});
  m->setZone(table);
  m->SelectZone(2);

  // The put count is compared across the whole clone inside a hold, so a clone that recorded undo
  // entries would fail here.
  const unsigned puts = theHold.GetGlobalPutCount();
  theHold.Begin();
  RemapDir& remap = NewRemapDir();
  // The clone goes through a remap directory, which is deleted once the copy exists.
  auto* copy = Keep(static_cast<Kvo3Mtl*>(remap.CloneRef(m)));
  remap.DeleteThis();
  theHold.Accept("Clone");
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts) << "a clone is no edit";
  ASSERT_NE(copy, nullptr);

  EXPECT_EQ(copy->GetName(), "Toon");
  EXPECT_EQ(copy->gbufID, 5u);
  EXPECT_EQ(copy->getZoneNum(), 3);
  // The empty entry is copied as empty, not filled with a new zone.
  EXPECT_EQ(copy->getZone(1), nullptr);
  EXPECT_EQ(copy->getZoneSelected(), 2);
  EXPECT_EQ(RangesOf(copy), RangesOf(m));
  for (int i : {0, 2}) {
    // Each zone is copied, and its copy belongs to the copied material.
    EXPECT_NE(copy->GetZone(i), m->GetZone(i));
    EXPECT_EQ(copy->GetZone(i)->GetOwner(), copy);
  }
  EXPECT_EQ(ZoneBlock(copy->GetZone(0))->GetInt(Kvo3Zone::kId), 3);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NE(copy->GetSubMtl(j), m->GetSubMtl(j));
    EXPECT_TRUE(copy->GetSubMtl(j)->ClassID() == m->GetSubMtl(j)->ClassID());
  }
  EXPECT_NE(copy->GetParamBlock(0), m->GetParamBlock(0));
  EXPECT_EQ(copy->GetParamBlock(0)->GetFloat(Kvo3Mtl::kShade), 30.0f);
  EXPECT_EQ(copy->GetParamBlock(0)->Count(Kvo3Mtl::kZone), 3);
  ASSERT_NE(copy->GetSubTexmap(0), nullptr);
  EXPECT_NE(copy->GetSubTexmap(0), m->GetSubTexmap(0));
  EXPECT_EQ(NameOf(copy->GetSubTexmap(0)), "hi");

  // Editing and then clearing the copy's zones must leave the source's ranges and owners
  // unchanged; the source's empty entry reads as {-1, -1}.
  ZoneBlock(copy->GetZone(0))->SetValue(Kvo3Zone::kPosMax, 0, 20.0f);
  Tab<ReferenceTarget*> none;
  copy->setZone(none);
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 40}, {-1, -1}, {40, 100}}));
  EXPECT_EQ(m->GetZone(0)->GetOwner(), m);
}

// A gradation narrower than 0 to 100 % keeps its outer bounds in a copy, and the copy shades exactly as its source:
// the same zone weights at every intensity (outside 0 to 1 no zone covers it, where a gradation from 0 to 100 %
// would stretch its end zones) and the same viewport colour.
TEST_F(Kvo3MtlTest, CloneOfAGradationNarrowerThanTheWholeRangeShadesLikeItsSource) {
  Kvo3Mtl* m = NewMtl();
  // The gradation starts at 0 to 100 % and is then narrowed to 20 to 50 % and 50 to 70 %.
  GiveZones(m, {{0, 50}, {50, 100}});
  ZoneBlock(m->GetZone(0))->SetValue(Kvo3Zone::kPosMin, 0, 20.0f);
  ZoneBlock(m->GetZone(1))->SetValue(Kvo3Zone::kPosMax, 0, 70.0f);
  ZoneBlock(m->GetZone(1))->SetValue(Kvo3Zone::kColor, 0, Color(1, 1, 1));
  ASSERT_EQ(RangesOf(m), (Ranges{{20, 50}, {50, 70}}));

  RemapDir& remap = NewRemapDir();
  auto* copy = Keep(static_cast<Kvo3Mtl*>(remap.CloneRef(m)));
  remap.DeleteThis();
  EXPECT_EQ(RangesOf(copy), RangesOf(m));

  Interval valid = FOREVER;
  m->Update(0, valid);
  copy->Update(0, valid);
  EXPECT_EQ(copy->GetDiffuse(), m->GetDiffuse());
  // The intensities cover below 0, inside each zone, between the zones' ends and 1, exactly 1, and
  // above 1.
  for (float intensity : {-0.1f, 0.1f, 0.35f, 0.6f, 0.9f, 1.0f, 1.2f}) {
    float source[2], copied[2];
    int ids[2];
    m->ZoneWeights(intensity, 0.0f, source, ids);
    copy->ZoneWeights(intensity, 0.0f, copied, ids);
    EXPECT_EQ(copied[0], source[0]) << intensity;
    EXPECT_EQ(copied[1], source[1]) << intensity;
    // Outside 0 to 1 both copies must give a total weight of zero.
    if (intensity < 0.0f || intensity > 1.0f) {
      EXPECT_EQ(copied[0] + copied[1], 0.0f) << intensity;
    }
  }
}

TEST_F(Kvo3MtlTest, SceneFileKeepsZoneTableSubMaterialsAndMaps) {
  Kvo3Mtl* m = NewMtl();
  Kvo3Zone* striped = NewZone(30, 60, Color(0.2f, 0.4f, 0.6f), 6);
  // Three entries, the middle one empty; the third zone gets a colour map and a stroke before
  // saving.
  Tab<ReferenceTarget*> table = TabOf({NewZone(0, 30), nullptr, striped});
  m->setZone(table);
  striped->SetSubTexmap(0, NewMap("zone colour"));
  Tab<ReferenceTarget*> strokes = TabOf({NewMap("hatch")});
  striped->setStroke(strokes);
  m->SetSubTexmap(4, NewMap("reflection"));
  m->GetSubMtl(0)->SetName("Under");
  m->SelectZone(2);

  MemorySink sink;
  std::string error;
  // The material is saved to memory and loaded back as the only root.
  ASSERT_TRUE(SaveSceneFile({m}, TestClassDirectory(), sink, &error)) << error;
  MemorySource source(sink.Bytes());
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadSceneFile(source, TestClassDirectory(), &roots, &error)) << error;
  ASSERT_EQ(roots.size(), 1u);
  auto* loaded = Keep(dynamic_cast<Kvo3Mtl*>(roots[0]));
  ASSERT_NE(loaded, nullptr);

  EXPECT_EQ(loaded->getZoneNum(), 3);
  EXPECT_EQ(loaded->NumRefs(), 14);
  EXPECT_EQ(loaded->GetParamBlock(0)->Count(Kvo3Mtl::kZone), 3);
  // The loaded ranges show the empty entry as {-1, -1} and the last zone reaching 100 %.
  EXPECT_EQ(RangesOf(loaded), (Ranges{{0, 30}, {-1, -1}, {30, 100}}));
  Kvo3Zone* z = loaded->GetZone(2);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->GetOwner(), loaded);
  EXPECT_EQ(ZoneBlock(z)->GetInt(Kvo3Zone::kId), 6);
  EXPECT_EQ(ZoneBlock(z)->GetColor(Kvo3Zone::kColor), Color(0.2f, 0.4f, 0.6f));
  EXPECT_EQ(NameOf(z->GetColorMap()), "zone colour");
  EXPECT_EQ(NameOf(z->GetStrokeMap(0)), "hatch");
  EXPECT_EQ(NameOf(loaded->GetSubTexmap(4)), "reflection");
  // The reflection map set before saving turns kReflecEnable on, and the flag survives the round
  // trip.
  EXPECT_EQ(loaded->GetParamBlock(0)->GetInt(Kvo3Mtl::kReflecEnable), 1);
  EXPECT_EQ(NameOf(loaded->GetSubMtl(0)), "Under");
  EXPECT_TRUE(loaded->GetSubMtl(1)->ClassID() == kKvo3MtlExClassID);
  EXPECT_TRUE(loaded->GetSubMtl(2)->ClassID() == kKvo3MtlLineClassID);
  // The unsaved gbufID is back at its default of 1, and no backup exists after loading.
  EXPECT_EQ(loaded->gbufID, 1u);
  EXPECT_EQ(loaded->GetExtBackup(), nullptr);
}

// Builds a stream with an optional zone-count chunk (left out for a null count, empty for an empty
// vector) followed by the material's base chunk, which nests a MtlBase chunk holding the given
// name.
std::vector<std::uint8_t> MtlChunks(const std::vector<std::uint8_t>* count, const char* name) {
  ChunkWriter w;
  if (count) {
    w.BeginChunk(Kvo3Mtl::kZoneCountChunk);
    if (!count->empty()) w.Write(count->data(), static_cast<ULONG>(count->size()), nullptr);
    w.EndChunk();
  }
  w.BeginChunk(Kvo3Mtl::kMtlBaseChunk);
  w.BeginChunk(MtlBase::MTLBASE_CHUNK);
  w.WriteCString(name);
  WriteValue(&w, std::uint32_t{3});
  w.EndChunk();
  w.EndChunk();
  return w.Bytes();
}

TEST_F(Kvo3MtlTest, LoadSizesTheZoneTableOnlyFromACountItCouldRead) {
  struct Case {
    const char* what;
    bool hasChunk;
    std::vector<std::uint8_t> count;
    IOResult result;
    int zones;
  };
  // Only a readable count resizes the table; a short, empty or out-of-range count fails and leaves
  // the four zones as they were.
  const Case cases[] = {
      {"three", true, {3, 0, 0, 0}, IO_OK, 3},
      {"none", true, {0, 0, 0, 0}, IO_OK, 0},
      {"no count chunk", false, {}, IO_OK, 4},
      {"cut short", true, {3, 0}, IO_ERROR, 4},
      {"empty chunk", true, {}, IO_ERROR, 4},
      {"negative", true, {0xFF, 0xFF, 0xFF, 0xFF}, IO_ERROR, 4},
      {"more than a scene can hold", true, {0x00, 0x00, 0x01, 0x00}, IO_ERROR, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Mtl* m = NewMtl();  // four zones that a failed load must leave as they were
    Kvo3Zone* kept = m->GetZone(0);
    MemorySource source(MtlChunks(c.hasChunk ? &c.count : nullptr, "Loaded"));
    ChunkReader reader(source);
    EXPECT_EQ(m->Load(&reader), c.result);
    ASSERT_EQ(m->getZoneNum(), c.zones);
    // The reference count tracks the table: 11 + zones.
    EXPECT_EQ(m->NumRefs(), 11 + c.zones);
    EXPECT_EQ(m->GetParamBlock(0)->Count(Kvo3Mtl::kZone), c.zones);
    if (c.result == IO_OK && c.hasChunk) {
      // After a counted load the entries stay null until the host fills them.
      for (int i = 0; i < c.zones; ++i) EXPECT_EQ(m->getZone(i), nullptr) << "the host fills the entries";
    }
    if (c.result == IO_OK) {
      // The name from the MtlBase chunk is only checked on success; a failed load must keep the
      // first zone unchanged instead.
      EXPECT_EQ(m->GetName(), "Loaded");
    } else {
      EXPECT_EQ(m->getZone(0), kept);
    }
  }

  // A material that the host creates for loading, from a stream without the count, has no zones.
  auto* empty = Keep(static_cast<Kvo3Mtl*>(static_cast<ReferenceTarget*>(theKvo3MtlDesc->Create(TRUE))));
  MemorySource source(MtlChunks(nullptr, "Old"));
  ChunkReader reader(source);
  EXPECT_EQ(empty->Load(&reader), IO_OK);
  EXPECT_EQ(empty->getZoneNum(), 0);
  EXPECT_EQ(empty->GetSubMtl(0), nullptr);

  // A stream that breaks off inside the material's chunks fails as well.
  const std::vector<std::uint8_t> two = {2, 0, 0, 0};
  std::vector<std::uint8_t> bytes = MtlChunks(&two, "Cut");
  // Dropping the last 3 bytes makes the stream end inside the material's chunks, and the load
  // fails.
  bytes.resize(bytes.size() - 3);
  MemorySource cut(bytes);
  ChunkReader cutReader(cut);
  EXPECT_EQ(NewMtl()->Load(&cutReader), IO_ERROR);
}

}  // namespace
}  // namespace kvo3mtltest
