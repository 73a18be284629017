// The Advanced Settings sub-material: its cache of ready-to-use values, its sub-map slots, reset, clone, and how
// it follows changes.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/ui/ZqPolygonCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Texmap.h"
#include "material/Kvo3MtlEx.h"

namespace {

// π as a float, used for the expected angles and for the radius lookups.
constexpr float kPi = 3.14159265f;

// A map that can be cloned, for the sub-map slots.
class TestMap : public Texmap {
 public:
  // Cloning makes a new TestMap and copies the base state through BaseClone. CloneRefHierarchy
  // needs this to copy the sub-map slot.
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* copy = new TestMap;
    BaseClone(this, copy, remap);
    return copy;
  }
};

// Holds a material as the toon material holds its sub-materials.
class Holder : public ReferenceMaker {
 public:
  // Reference 0 keeps the held material alive. Destroying the Holder drops every reference, so the
  // material can be freed and the live-object count can settle.
  explicit Holder(ReferenceTarget* t) { ReplaceReference(0, t); }
  ~Holder() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? held : nullptr; }
  ReferenceTarget* held = nullptr;

 protected:
  // Only index 0 is stored; any other index is ignored.
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) held = t;
  }
};

// Creates the material through its class descriptor. The dynamic_cast yields null if the object is
// not a Kvo3MtlEx, and SetUp asserts that it is not null.
Kvo3MtlEx* NewMtlEx() {
  return dynamic_cast<Kvo3MtlEx*>(static_cast<ReferenceTarget*>(theKvo3MtlExDesc->Create(FALSE)));
}

class Kvo3MtlExTest : public testing::Test {
 protected:
  // The live count is taken before anything is created. TearDown then expects the same count once
  // the holder and the hold are gone.
  void SetUp() override {
    liveBefore = Animatable::LiveCount();
    mtl = NewMtlEx();
    ASSERT_NE(mtl, nullptr);
    holder = std::make_unique<Holder>(mtl);
  }
  void TearDown() override {
    // The holder goes first so the material's last reference is dropped. The hold is cleared as
    // well before the count is compared.
    holder.reset();
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "the material and all it held are gone";
  }

  IParamBlock2* Block() { return mtl->GetParamBlock(0); }
  // Integer parameters get the truncated value, so 250.7 would be stored as 250.
  void Set(ParamID id, float v) {
    if (IsIntType(Block()->GetParameterType(id)))
      Block()->SetValue(id, 0, static_cast<int>(v));
    else
      Block()->SetValue(id, 0, v);
  }
  // Updates with an open interval and returns a reference to the material's own cache. That
  // reference shows whatever the next update writes.
  const Kvo3MtlExCache& Updated(TimeValue t = 0) {
    Interval valid = FOREVER;
    mtl->Update(t, valid);
    return mtl->GetCache();
  }

  Kvo3MtlEx* mtl = nullptr;
  std::unique_ptr<Holder> holder;
  int liveBefore = 0;
};

TEST_F(Kvo3MtlExTest, CacheConvertsEveryParameter) {
  struct Setting {
    ParamID id;
    float value;
  };
  struct Case {
    const char* what;
    std::vector<Setting> settings;
    bool withMap;  // a gradation offset map in sub-map 0
    // Each case reads one cache field as a float, so switches, blend modes and amounts all fit one
    // table.
    float (*read)(const Kvo3MtlExCache&);
    float expected;
  };
  using K = Kvo3MtlEx;
  using C = Kvo3MtlExCache;
  auto offsetAmount = [](const C& c) { return c.gradOffsetAmount; };
  auto offsetEnable = [](const C& c) { return float(c.gradOffsetEnable); };
  auto mapOfs = [](const C& c) { return c.gradOffsetMapOfs; };
  auto sblendEnable = [](const C& c) { return float(c.sblendEnable); };
  auto sblendMapEnable = [](const C& c) { return float(c.sblendMapEnable); };
  auto sblendMapOpacity = [](const C& c) { return c.sblendMapOpacity; };
  auto sblendAlpha = [](const C& c) { return c.sblendAlpha; };
  auto sblendBlend = [](const C& c) { return float(c.sblendBlend); };
  auto lightEnable = [](const C& c) { return float(c.lightcolEnable); };
  auto lightAlpha = [](const C& c) { return c.lightcolAlpha; };
  auto lightBlend = [](const C& c) { return float(c.lightcolBlend); };
  auto replaceEnable = [](const C& c) { return float(c.lightcolRelpaceEnable); };
  auto replaceAmount = [](const C& c) { return c.lightcolReplaceAmount; };
  auto designEnable = [](const C& c) { return float(c.hiDesignEnable); };
  auto designAmount = [](const C& c) { return c.hiDesignAmount; };
  auto designAngle = [](const C& c) { return c.hiDesignAngle; };
  auto zoneAnti = [](const C& c) { return c.zoneAnti; };
  // Percent values are divided by 100 (250 → 2.5). The offset switch counts only with a map and a
  // nonzero amount. Angles are converted as (degrees + 90) in radians: 0 → π/2, −90 → 0, 270 → 2π.
  // Zone antialiasing is scaled by 0.0075: 100 → 0.75, 200 → 1.5, and 0 when its switch is off.
  const Case cases[] = {
      {"offset amount, default", {}, false, offsetAmount, 1.0f},
      {"offset amount in percent", {{K::kGradOffsetAmount, 250}}, false, offsetAmount, 2.5f},
      {"offset map offset as it is", {{K::kGradOffsetMapOfs, 0.25f}}, false, mapOfs, 0.25f},
      {"offset map offset, default", {}, false, mapOfs, -0.5f},
      {"offset on with a map", {{K::kGradOffsetEnable, 1}}, true, offsetEnable, 1},
      {"offset on without a map", {{K::kGradOffsetEnable, 1}}, false, offsetEnable, 0},
      {"offset on with amount 0", {{K::kGradOffsetEnable, 1}, {K::kGradOffsetAmount, 0}}, true, offsetEnable, 0},
      {"shadow blend switch", {{K::kSblendEnable, 1}}, false, sblendEnable, 1},
      {"shadow blend map switch", {{K::kSblendMapEnable, 1}}, false, sblendMapEnable, 1},
      {"shadow blend map opacity", {{K::kSblendMapOpacity, 50}}, false, sblendMapOpacity, 0.5f},
      {"shadow blend alpha", {{K::kSblendAlpha, 25}}, false, sblendAlpha, 0.25f},
      {"shadow blend mode as a list position", {{K::kSblendBlend, 7}}, false, sblendBlend, 7},
      {"light colour switch", {{K::kLightcolEnable, 1}}, false, lightEnable, 1},
      {"light colour alpha", {{K::kLightcolAlpha, 75}}, false, lightAlpha, 0.75f},
      {"light colour mode", {{K::kLightcolBlend, 12}}, false, lightBlend, 12},
      {"replace switch", {{K::kLightcolRelpaceEnable, 1}}, false, replaceEnable, 1},
      {"replace amount", {{K::kLightcolReplaceAmount, 40}}, false, replaceAmount, 0.4f},
      {"design amount while on", {{K::kHiDesignEnable, 1}, {K::kHiDesignAmount, 250}}, false, designAmount, 2.5f},
      {"design on with amount 0 is off", {{K::kHiDesignEnable, 1}, {K::kHiDesignAmount, 0}}, false, designEnable, 0},
      {"design amount 0 while on", {{K::kHiDesignEnable, 1}, {K::kHiDesignAmount, 0}}, false, designAmount, 0},
      {"design amount while off", {{K::kHiDesignAmount, 250}}, false, designAmount, 0},
      {"design angle 0 is a quarter turn", {}, false, designAngle, 1.5707964f},
      {"design angle -90", {{K::kHiDesignAngle, -90}}, false, designAngle, 0},
      {"design angle 270", {{K::kHiDesignAngle, 270}}, false, designAngle, 2 * kPi},
      {"zone antialiasing, default", {}, false, zoneAnti, 0.75f},
      {"zone antialiasing 200", {{K::kZoneAnti, 200}}, false, zoneAnti, 1.5f},
      {"zone antialiasing off", {{K::kZoneAnti, 200}, {K::kZoneAntiEnable, 0}}, false, zoneAnti, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case uses a fresh material with its own Holder, so it is freed at the end of the
    // iteration and does not affect the fixture's count.
    Kvo3MtlEx* m = NewMtlEx();
    Holder h(m);
    if (c.withMap) m->SetSubTexmap(0, new TestMap);
    for (const Setting& s : c.settings) {
      IParamBlock2* pb = m->GetParamBlock(0);
      // The same int-or-float choice as Set, needed because one table holds both kinds of
      // parameter.
      if (IsIntType(pb->GetParameterType(s.id)))
        pb->SetValue(s.id, 0, static_cast<int>(s.value));
      else
        pb->SetValue(s.id, 0, s.value);
    }
    Interval valid = FOREVER;
    m->Update(0, valid);
    EXPECT_NEAR(c.read(m->GetCache()), c.expected, 1e-6f);
  }
}

TEST_F(Kvo3MtlExTest, CacheCarriesColoursZoneIdsAndThePolygon) {
  Block()->SetValue(Kvo3MtlEx::kSblendColor, 0, Color(0.1f, 0.2f, 0.3f));
  Block()->SetValue(Kvo3MtlEx::kLightcolRelpaceColor, 0, Color(0.4f, 0.5f, 0.6f));
  // Sets entry 2 of the zone-ID table to 0. Every other entry keeps its default of 1.
  Block()->SetValue(Kvo3MtlEx::kLightcolZoneID, 0, 0, 2);  // zone ID 3 off
  const Kvo3MtlExCache& c = Updated();
  EXPECT_EQ(c.sblendColor, Color(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(c.lightcolRelpaceColor, Color(0.4f, 0.5f, 0.6f));
  for (int k = 0; k < Kvo3MtlEx::kZoneIdCount; ++k) EXPECT_EQ(c.lightcolZoneID[k], k == 2 ? 0 : 1) << k;
  ASSERT_NE(c.polygon, nullptr);
  EXPECT_EQ(c.polygon, mtl->GetPolygon());
  // The regular hexagon has corners at radius 1. Halfway between two corners, at 30°, the edge
  // lies at cos 30° ≈ 0.866.
  EXPECT_NEAR(c.polygon->RadiusAtAngle(kPi / 6), 0.866f, 1e-3f) << "the update built the hexagon's table";
}

TEST_F(Kvo3MtlExTest, UpdateReadsOnceUntilSomethingChanges) {
  Updated();
  // Nothing is animated, so the material stays valid forever.
  EXPECT_EQ(mtl->Validity(0), FOREVER);
  // A value changed behind the material's back is not read again at the same time...
  Block()->EntryAt(Kvo3MtlEx::kZoneAnti, 0)->v.f = 200.0f;
  EXPECT_FLOAT_EQ(Updated().zoneAnti, 0.75f);
  // ...a change through the block is.
  Set(Kvo3MtlEx::kZoneAnti, 300.0f);
  EXPECT_FLOAT_EQ(Updated().zoneAnti, 2.25f);

  // An animated value narrows the validity to the instant between two keys that differ.
  Block()->SetKey(Kvo3MtlEx::kHiDesignAngle, 0, 0.0f);
  Block()->SetKey(Kvo3MtlEx::kHiDesignAngle, 4800, 90.0f);
  Interval valid = FOREVER;
  mtl->Update(2400, valid);
  // Between two different keys the value changes at every instant, so validity shrinks to time
  // 2400 alone.
  EXPECT_EQ(valid, Interval(2400, 2400));
  EXPECT_NEAR(mtl->GetCache().hiDesignAngle, (45.0f + 90.0f) * 0.017453292f, 1e-5f);
  EXPECT_NEAR(Updated(4800).hiDesignAngle, kPi, 1e-5f);
}

TEST_F(Kvo3MtlExTest, AssigningAMapSwitchesItsEffectOnAndClearingItOff) {
  struct Slot {
    int index;
    ParamID enable;
    ParamID mapParam;
  };
  for (const Slot& s : {Slot{0, Kvo3MtlEx::kGradOffsetEnable, Kvo3MtlEx::kGradOffsetMap},
                        Slot{1, Kvo3MtlEx::kSblendMapEnable, Kvo3MtlEx::kSblendMap}}) {
    SCOPED_TRACE(s.index);
    auto* map = new TestMap;
    // Assigning a map to slot 0 or 1 turns that slot's switch on, and the block's map parameter
    // shows the same map. Clearing the slot turns the switch off.
    mtl->SetSubTexmap(s.index, map);
    EXPECT_EQ(mtl->GetSubTexmap(s.index), map);
    EXPECT_EQ(Block()->GetTexmap(s.mapParam), map) << "the block's map parameter shows the same slot";
    EXPECT_EQ(Block()->GetInt(s.enable), 1);
    mtl->SetSubTexmap(s.index, nullptr);
    EXPECT_EQ(mtl->GetSubTexmap(s.index), nullptr);
    EXPECT_EQ(Block()->GetInt(s.enable), 0);
  }
  auto* stray = new TestMap;
  // Slot 2 is out of range, so the map is ignored and never referenced. The test deletes it
  // itself.
  mtl->SetSubTexmap(2, stray);
  EXPECT_EQ(mtl->GetSubTexmap(2), nullptr);
  EXPECT_FALSE(stray->DependsOn(mtl));
  delete stray;

  EXPECT_EQ(mtl->GetSubTexmapSlotName(0), CStr("GRAD OFFSET MAP"));
  EXPECT_EQ(mtl->GetSubTexmapSlotName(1), CStr("SHADOW BLEND MAP"));
  EXPECT_EQ(mtl->SubAnimName(0), CStr("Advanced Settings"));
  EXPECT_EQ(mtl->SubAnimName(3), CStr()) << "the polygon is a sub-animatable without a name";
  // Sub-animatable 3 is the polygon.
  EXPECT_EQ(mtl->SubAnim(3), mtl->GetPolygon());
}

TEST_F(Kvo3MtlExTest, ResetGivesTheDefaultsAndAHexagonAndKeepsTheMaps) {
  ZqPolygonCtrl* polygon = mtl->GetPolygon();
  ASSERT_NE(polygon, nullptr);
  // The outline becomes an octagon with one node pulled in, a map goes into slot 1 and zone
  // antialiasing is set to 10. Reset must undo all of it except the map.
  polygon->GetParamBlock(0)->SetValue(ZqPolygonCtrl::kPolyNodeResetNum, 0, 8);
  polygon->InitRegularPolygon(8);
  PolygonNode n = polygon->GetNode(1);
  n.radius = 0.3f;
  polygon->SetNode(1, n);
  auto* map = new TestMap;
  mtl->SetSubTexmap(1, map);
  Set(Kvo3MtlEx::kZoneAnti, 10.0f);
  Updated();

  mtl->Reset();
  // Reset keeps the same polygon object and rebuilds it as a hexagon of radius 1, with a reset
  // count of 6. zoneAnti returns to 100, so the cache holds 0.75.
  EXPECT_EQ(mtl->GetPolygon(), polygon) << "the polygon object stays";
  ASSERT_EQ(polygon->NumNodes(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(polygon->GetNode(i).radius, 1.0f) << i;
  EXPECT_EQ(polygon->GetParamBlock(0)->GetInt(ZqPolygonCtrl::kPolyNodeResetNum), 6);
  EXPECT_EQ(mtl->GetSubTexmap(1), map);
  EXPECT_FLOAT_EQ(Block()->GetFloat(Kvo3MtlEx::kZoneAnti), 100.0f);
  const Kvo3MtlExCache& c = Updated();
  EXPECT_FLOAT_EQ(c.zoneAnti, 0.75f);
  EXPECT_NEAR(c.polygon->RadiusAtAngle(kPi / 6), 0.866f, 1e-3f) << "the hexagon's table, rebuilt";
  // At 60° the angle falls on a corner of the hexagon, so the radius is 1.
  EXPECT_NEAR(c.polygon->RadiusAtAngle(kPi / 3), 1.0f, 0.01f);
}

TEST_F(Kvo3MtlExTest, TheCacheNeverPointsAtAPolygonThatIsGone) {
  ASSERT_NE(Updated().polygon, nullptr);
  mtl->ReplaceReference(Kvo3MtlEx::kRefPolygon, nullptr);  // the polygon's last reference: it is deleted
  // After the polygon is deleted, an update leaves the cache's polygon null instead of keeping the
  // old pointer.
  EXPECT_EQ(Updated().polygon, nullptr);
  // Reset makes a new one.
  mtl->Reset();
  ASSERT_NE(mtl->GetPolygon(), nullptr);
  EXPECT_EQ(mtl->GetPolygon()->NumNodes(), 6);
  // After Reset, the next update points the cache at the new polygon.
  EXPECT_EQ(Updated().polygon, mtl->GetPolygon());
}

TEST_F(Kvo3MtlExTest, CloneSharesNothingWithItsSource) {
  mtl->SetName("Ex");
  mtl->SetSubTexmap(0, new TestMap);
  Set(Kvo3MtlEx::kZoneAnti, 50.0f);
  const float sourceRadius = Updated().polygon->RadiusAtAngle(kPi / 6);

  // CloneRefHierarchy copies the whole reference tree. The clone must have its own polygon, block
  // and map.
  auto* clone = dynamic_cast<Kvo3MtlEx*>(CloneRefHierarchy(mtl));
  ASSERT_NE(clone, nullptr);
  // The clone gets its own Holder, so it is freed before TearDown compares the live count.
  Holder cloneHolder(clone);
  EXPECT_EQ(clone->GetName(), CStr("Ex"));
  ASSERT_NE(clone->GetPolygon(), nullptr);
  EXPECT_NE(clone->GetPolygon(), mtl->GetPolygon());
  EXPECT_NE(clone->GetParamBlock(0), Block());
  ASSERT_NE(clone->GetSubTexmap(0), nullptr);
  EXPECT_NE(clone->GetSubTexmap(0), mtl->GetSubTexmap(0));
  EXPECT_FLOAT_EQ(clone->GetParamBlock(0)->GetFloat(Kvo3MtlEx::kZoneAnti), 50.0f);

  PolygonNode n = clone->GetPolygon()->GetNode(1);
  n.radius = 0.25f;
  // Pulling node 1 to radius 0.25 drops the clone's radius at 30° (between nodes 0 and 1) below
  // 0.6. The source keeps its own value.
  clone->GetPolygon()->SetNode(1, n);
  clone->GetParamBlock(0)->SetValue(Kvo3MtlEx::kZoneAnti, 0, 10.0f);
  Interval valid = FOREVER;
  clone->Update(0, valid);
  EXPECT_LT(clone->GetCache().polygon->RadiusAtAngle(kPi / 6), 0.6f);
  // The clone's 10 gives 10 × 0.0075 = 0.075, while the source's 50 still gives 0.375.
  EXPECT_FLOAT_EQ(clone->GetCache().zoneAnti, 0.075f);
  EXPECT_EQ(Updated().polygon->RadiusAtAngle(kPi / 6), sourceRadius);
  EXPECT_EQ(mtl->GetPolygon()->GetNode(1).radius, 1.0f);
  EXPECT_FLOAT_EQ(Updated().zoneAnti, 0.375f);
}

}  // namespace
