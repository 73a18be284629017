// The reflection/refraction map as an object: its blocks and defaults, the settings Update reads into its line
// options and how long it keeps them, the pass-through to its sub-map, the context it hands the sub-map and what
// that context does to the render context around a view, reset, clone, the scene file and the stored defaults.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <utility>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/ini/IniHandler.h"
#include "host/sdk/FlatMirrorMap.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/StdCubicMap.h"
#include "lineui/refmap/Kvo3RefMap.h"
#include "lineui/refmap/LineRefContext.h"
#include "tests/lineui/refmap/RefMapFixture.h"

namespace refmaptest {
namespace {

using R = Kvo3RefMap;

// A sub-map that answers fixed values and writes down what it was asked.
class ProbeSubMap : public Texmap {
 public:
  // Takes the class id it reports, so a case can make the probe pass for another class by its id
  // alone.
  explicit ProbeSubMap(Class_ID id = Class_ID(0x7E57AB01, 0)) : id_(id) {}
  Class_ID ClassID() override { return id_; }
  AColor EvalColor(ShadeContext&) override { return AColor(0.1f, 0.2f, 0.3f, 0.4f); }
  float EvalMono(ShadeContext&) override { return 0.25f; }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(1, 2, 3); }
  BOOL HandleOwnViewPerturb() override { return TRUE; }
  ULONG Requirements(int) override { return MTLREQ_AUTOMIRROR; }
  // Each update notes its time and narrows the caller's interval by validity. Tests use this to
  // count updates and to force a narrow validity.
  void Update(TimeValue t, Interval& valid) override {
    updates.push_back(t);
    valid &= validity;
  }
  void Reset() override { ++resets; }
  // Notes whether the context it was given is a LineRefContext, and answers buildResult so a test
  // can see the map pass it back.
  int BuildMaps(TimeValue, RenderMapsContext& rmc) override {
    contextWasLineRef = dynamic_cast<LineRefContext*>(&rmc) != nullptr;
    return buildResult;
  }
  // A clone keeps the id but starts with fresh counters.
  RefTargetHandle Clone(RemapDir&) override { return new ProbeSubMap(id_); }

  Interval validity = FOREVER;
  std::vector<TimeValue> updates;
  int resets = 0;
  bool contextWasLineRef = false;
  int buildResult = 1;

 private:
  Class_ID id_;
};

class RefMapTest : public RefMapFixture {};

// Each case changes one group of settings on a new map and updates it at time 0. The cached
// options are compared with default options changed only by that case, so any field that Update
// sets unasked shows up.
TEST_F(RefMapTest, UpdateReadsTheSettingsIntoTheLineOptions) {
  struct Case {
    const char* name;
    std::function<void(R*)> set;
    std::function<void(LineRenderOptions&)> expect;  // applied to the defaults' expectation
  };
  // Basic settings and the colour range live in two separate parameter blocks.
  auto basic = [](R* m) { return m->GetParamBlock(R::kBasicBlock); };
  auto mod = [](R* m) { return m->GetParamBlock(R::kColorModBlock); };
  // Percent settings become fractions: size 50 gives 0.5, alpha 40 gives 0.4, amount 30 gives 0.3,
  // and range 20/40/60 gives 0.2/0.4/0.6. Size 0 stays 0. Switching off an edge kind sets
  // skipExtractKind from index 1 (outline) to 6 (normal angle). A flat mirror, or a probe
  // reporting that case's class id, sets applyResolutionFactor. With no sub-map the options stay
  // at their defaults.
  const Case cases[] = {
      {"defaults", [](R*) {}, [](LineRenderOptions&) {}},
      {"size 50", [&](R* m) { basic(m)->SetValue(R::kSizeScaling, 0, 50.0f); },
       [](LineRenderOptions& o) { o.sizeScale = 0.5f; }},
      {"size 0", [&](R* m) { basic(m)->SetValue(R::kSizeScaling, 0, 0.0f); },
       [](LineRenderOptions& o) { o.sizeScale = 0.0f; }},
      {"blend",
       [&](R* m) {
         basic(m)->SetValue(R::kBlendEnable, 0, 1);
         basic(m)->SetValue(R::kBlendType, 0, 3);
         basic(m)->SetValue(R::kBlendAlpha, 0, 40.0f);
       },
       [](LineRenderOptions& o) {
         o.blendOverride = 1;
         o.blendMode = 3;
         o.blendAlpha = 0.4f;
       }},
      {"colour replacement",
       [&](R* m) {
         basic(m)->SetValue(R::kColorReplaceEnable, 0, 1);
         basic(m)->SetValue(R::kColorReplaceColor, 0, Color(1.0f, 0.5f, 0.25f));
         basic(m)->SetValue(R::kColorReplaceAmount, 0, 30.0f);
       },
       [](LineRenderOptions& o) {
         o.colorReplace = 1;
         // The replacement colour's channels are copied as they are, unlike the percent fields.
         o.replaceColor[0] = 1.0f;
         o.replaceColor[1] = 0.5f;
         o.replaceColor[2] = 0.25f;
         o.replaceAmount = 0.3f;
       }},
      {"colour range",
       [&](R* m) {
         mod(m)->SetValue(R::kColorModEnable, 0, 1);
         mod(m)->SetValue(R::kColorModType, 0, 1);
         mod(m)->SetValue(R::kColorModR, 0, 20.0f);
         mod(m)->SetValue(R::kColorModG, 0, 40.0f);
         mod(m)->SetValue(R::kColorModB, 0, 60.0f);
       },
       [](LineRenderOptions& o) {
         o.colorRange = 1;
         o.colorRangeType = 1;
         o.colorRangeRGB[0] = 0.2f;
         o.colorRangeRGB[1] = 0.4f;
         o.colorRangeRGB[2] = 0.6f;
       }},
      {"outline off", [&](R* m) { basic(m)->SetValue(R::kEdgeOutlineEnable, 0, 0); },
       [](LineRenderOptions& o) { o.skipExtractKind[1] = 1; }},
      {"object off", [&](R* m) { basic(m)->SetValue(R::kEdgeObjectEnable, 0, 0); },
       [](LineRenderOptions& o) { o.skipExtractKind[2] = 1; }},
      {"intersection off", [&](R* m) { basic(m)->SetValue(R::kEdgeISectEnable, 0, 0); },
       [](LineRenderOptions& o) { o.skipExtractKind[3] = 1; }},
      {"smoothing off", [&](R* m) { basic(m)->SetValue(R::kEdgeSmoothEnable, 0, 0); },
       [](LineRenderOptions& o) { o.skipExtractKind[4] = 1; }},
      {"material id off", [&](R* m) { basic(m)->SetValue(R::kEdgeMatidEnable, 0, 0); },
       [](LineRenderOptions& o) { o.skipExtractKind[5] = 1; }},
      {"normal angle off", [&](R* m) { basic(m)->SetValue(R::kEdgeNormalEnable, 0, 0); },
       [](LineRenderOptions& o) { o.skipExtractKind[6] = 1; }},
      {"flat mirror", [](R* m) { m->SetSubTexmap(0, new FlatMirrorMap); },
       [](LineRenderOptions& o) { o.applyResolutionFactor = 1; }},
      {"frame-sized mirror", [](R* m) { m->SetSubTexmap(0, new ProbeSubMap(Class_ID(0xd1f5a804, 0))); },
       [](LineRenderOptions& o) { o.applyResolutionFactor = 1; }},
      {"no sub-map", [](R* m) { m->SetSubTexmap(0, nullptr); }, [](LineRenderOptions&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new map for each case, so no setting carries over into the next case.
    R* map = NewMap();
    c.set(map);
    Interval valid = FOREVER;
    map->Update(0, valid);
    LineRenderOptions want;
    want.replaceAmount = 1.0f;  // the amount's default is 100 %
    c.expect(want);
    ExpectSameOptions(map->CachedOptions(), want);
  }
}

// The map rereads its settings, and updates its sub-map, only when its cached validity no longer
// covers the requested time.
TEST_F(RefMapTest, SettingsHoldWhileNothingChangesAndAnimatedOnesAreReadAgainWhenTheyChange) {
  const TimeValue frame = GetTicksPerFrame();
  R* map = NewMap();
  auto* sub = new ProbeSubMap;
  map->SetSubTexmap(0, sub);
  IParamBlock2* basic = map->GetParamBlock(R::kBasicBlock);

  // Nothing animated: read once, valid forever; a later update reads nothing again.
  Interval valid = FOREVER;
  map->Update(0, valid);
  EXPECT_EQ(valid, FOREVER);
  // Frame 7 is still inside FOREVER, so nothing is read and the sub-map is not updated again.
  map->Update(7 * frame, valid);
  EXPECT_EQ(sub->updates.size(), 1u) << "the sub-map updates only when the map reads its settings";
  // A change empties the validity; the next update reads the value.
  basic->SetValue(R::kBlendAlpha, 0, 20.0f);
  // Setting a value empties the cached validity at once, before any update runs.
  EXPECT_TRUE(map->CachedValidity().Empty());
  map->Update(7 * frame, valid);
  EXPECT_FLOAT_EQ(map->CachedOptions().blendAlpha, 0.2f);
  EXPECT_EQ(sub->updates.size(), 2u);

  // sizeScaling animated from 100 % at frame 0 to 50 % at frame 10: each frame gets its own value.
  basic->SetKey(R::kSizeScaling, 0, 100.0f);
  basic->SetKey(R::kSizeScaling, 10 * frame, 50.0f);
  // Between the keys the value follows a straight line: frame 5 is halfway, giving 75 % or 0.75,
  // and frame 6 gives 70 % or 0.7. After the last key at frame 10 the value holds at 0.5.
  for (const auto& [at, scale] : {std::pair{0, 1.0f}, {5, 0.75f}, {6, 0.7f}, {10, 0.5f}, {20, 0.5f}}) {
    SCOPED_TRACE(at);
    Interval v = FOREVER;
    map->Update(at * frame, v);
    EXPECT_FLOAT_EQ(map->CachedOptions().sizeScale, scale);
    // Only checks that the interval contains the time, not how wide it is.
    EXPECT_TRUE(v.InInterval(at * frame));
  }
  // While the size is animated, the map's validity at a frame is just that frame.
  EXPECT_EQ(map->Validity(5 * frame), Interval(5 * frame, 5 * frame));

  // A sub-map valid only at one frame narrows the map's validity to that frame.
  basic->SetKey(R::kSizeScaling, 10 * frame, 100.0f);
  sub->validity = Interval(30 * frame, 30 * frame);
  Interval narrowed = FOREVER;
  map->Update(30 * frame, narrowed);
  // The caller's interval ends up equal to the sub-map's, so the map hands that interval on to the
  // sub-map's Update.
  EXPECT_EQ(narrowed, sub->validity);
}

// With a sub-map, every evaluation returns the probe's fixed answer. Without one, each returns
// zero or false.
TEST_F(RefMapTest, EvaluationsPassToTheSubMapAndGiveZerosWithoutOne) {
  R* map = NewMap();
  auto* sub = new ProbeSubMap;
  map->SetSubTexmap(0, sub);
  EXPECT_EQ(map->NumSubTexmaps(), 1);
  EXPECT_EQ(map->GetSubTexmap(0), sub);
  // The one sub-map can be reached three ways: slot 0, reference kSubMapRef, and the basic block's
  // kBaseMap texmap.
  EXPECT_EQ(map->GetReference(R::kSubMapRef), sub);
  EXPECT_EQ(map->GetParamBlock(R::kBasicBlock)->GetTexmap(R::kBaseMap), sub) << "baseMap is the same reference";
  EXPECT_STREQ(map->GetSubTexmapSlotName(0).data(), "REFLECTION/REFRACTION MAP");
  // Sub-anim 2 is the sub-map; 0 and 1 are the two blocks, as the default-cube test checks.
  EXPECT_STREQ(map->SubAnimName(2).data(), "REFLECTION/REFRACTION MAP");
  // Past the single slot, slot names are empty.
  EXPECT_STREQ(map->GetSubTexmapSlotName(1).data(), "");

  NullShadeContext sc;
  EXPECT_EQ(map->EvalColor(sc), AColor(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(map->EvalMono(sc), 0.25f);
  EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(1, 2, 3));
  EXPECT_TRUE(map->HandleOwnViewPerturb());
  EXPECT_EQ(map->Requirements(-1), MTLREQ_AUTOMIRROR);

  map->SetSubTexmap(0, nullptr);
  EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 0));
  EXPECT_EQ(map->EvalMono(sc), 0.0f);
  EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
  EXPECT_FALSE(map->HandleOwnViewPerturb());
  EXPECT_EQ(map->Requirements(-1), 0u);
  EXPECT_EQ(map->GetTheUVGen(), nullptr);
}

TEST_F(RefMapTest, BuildMapsHandsTheSubMapALineContextAndReturnsItsAnswer) {
  R* map = NewMap();
  FakeMapsContext host;
  map->SetSubTexmap(0, nullptr);
  // With no sub-map, BuildMaps has nothing to build and returns 1.
  EXPECT_EQ(map->BuildMaps(0, host), 1) << "nothing to build";

  auto* sub = new ProbeSubMap;
  map->SetSubTexmap(0, sub);
  // The size changes without a call to Update, so the 0.25 below can only come from BuildMaps
  // reading the settings itself.
  map->GetParamBlock(R::kBasicBlock)->SetValue(R::kSizeScaling, 0, 25.0f);
  sub->buildResult = 0;
  // The probe answers 0, which differs from the empty-slot answer of 1, so this shows the
  // sub-map's answer being passed back.
  EXPECT_EQ(map->BuildMaps(0, host), 0);
  EXPECT_TRUE(sub->contextWasLineRef);
  EXPECT_FLOAT_EQ(map->CachedOptions().sizeScale, 0.25f) << "BuildMaps updates the settings first";
}

TEST_F(RefMapTest, ANewMapHoldsADefaultCubeAndResetBringsBackTheDefaults) {
  R* map = NewMap();
  Texmap* cube = map->GetSubTexmap(0);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->ClassID(), STD_CUBIC_MAP_CLASS_ID);
  CStr name;
  map->GetClassName(name);
  EXPECT_STREQ(name.data(), "Korvo 3 Reflection/Refraction");
  EXPECT_STREQ(map->SubAnimName(0).data(), "Basic Settings");
  EXPECT_STREQ(map->SubAnimName(1).data(), "Color Range");

  IParamBlock2* basic = map->GetParamBlock(R::kBasicBlock);
  basic->SetValue(R::kSizeScaling, 0, 30.0f);
  auto* sub = new ProbeSubMap;
  map->SetSubTexmap(0, sub);
  // Reset puts the settings back and resets the existing sub-map in place.
  map->Reset();
  EXPECT_EQ(basic->GetFloat(R::kSizeScaling), 100.0f);
  EXPECT_EQ(map->GetSubTexmap(0), sub) << "a sub-map is reset, not replaced";
  EXPECT_EQ(sub->resets, 1);

  map->SetSubTexmap(0, nullptr);
  // An empty slot gets a new standard cubic map on Reset.
  map->Reset();
  ASSERT_NE(map->GetSubTexmap(0), nullptr);
  EXPECT_EQ(map->GetSubTexmap(0)->ClassID(), STD_CUBIC_MAP_CLASS_ID);
}

// Both Clone and a save and load round trip must keep the name, the values in both blocks and the
// sub-map's class.
TEST_F(RefMapTest, CloneCopiesBlocksAndSubMapAndTheSceneFileKeepsThem) {
  R* map = NewMap();
  map->SetName("Shine");
  map->GetParamBlock(R::kBasicBlock)->SetValue(R::kSizeScaling, 0, 40.0f);
  map->GetParamBlock(R::kColorModBlock)->SetValue(R::kColorModR, 0, 12.0f);
  map->SetSubTexmap(0, new FlatMirrorMap);

  DefaultRemapDir remap;
  auto* copy = Keep(static_cast<R*>(map->Clone(remap)));
  EXPECT_STREQ(copy->GetName().data(), "Shine");
  // The copy must have every reference, and each must be a different object from the original's.
  for (int i = 0; i < R::kNumRefs; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(copy->GetReference(i), nullptr);
    EXPECT_NE(copy->GetReference(i), map->GetReference(i)) << "every reference is a clone";
  }
  EXPECT_EQ(copy->GetParamBlock(R::kBasicBlock)->GetFloat(R::kSizeScaling), 40.0f);
  EXPECT_EQ(copy->GetParamBlock(R::kColorModBlock)->GetFloat(R::kColorModR), 12.0f);
  EXPECT_EQ(copy->GetSubTexmap(0)->ClassID(), FLAT_MIRROR_MAP_CLASS_ID);

  std::string error;
  // A round trip through the saved bytes; error carries the message if loading fails.
  R* loaded = LoadBytes<R>(SaveBytes(map), &error);
  ASSERT_NE(loaded, nullptr) << error;
  EXPECT_STREQ(loaded->GetName().data(), "Shine");
  EXPECT_EQ(loaded->GetParamBlock(R::kBasicBlock)->GetFloat(R::kSizeScaling), 40.0f);
  EXPECT_EQ(loaded->GetParamBlock(R::kColorModBlock)->GetFloat(R::kColorModR), 12.0f);
  ASSERT_NE(loaded->GetSubTexmap(0), nullptr);
  EXPECT_EQ(loaded->GetSubTexmap(0)->ClassID(), FLAT_MIRROR_MAP_CLASS_ID);
}

TEST_F(RefMapTest, StoredColourRangeDefaultsApplyToNewMaps) {
  RefMapIniGuard guard;
  RefMapIniHandler store;
  store.Write("RefMapColorRange", "colorModType", "1");
  store.Write("RefMapColorRange", "colorModR", "35.000000");
  store.Write("RefMapColorRange", "colorModEnable", "1");
  // This value does not parse, so colorModG must keep its built-in 0.
  store.Write("RefMapColorRange", "colorModG", "not a number");
  // Loaded before NewMap, so the map is created with the stored values.
  LoadRefMapIniDefaults();
  R* map = NewMap();
  IParamBlock2* mod = map->GetParamBlock(R::kColorModBlock);
  EXPECT_EQ(mod->GetInt(R::kColorModType), 1);
  EXPECT_EQ(mod->GetFloat(R::kColorModR), 35.0f);
  EXPECT_EQ(mod->GetInt(R::kColorModEnable), 1);
  EXPECT_EQ(mod->GetFloat(R::kColorModG), 0.0f) << "a value that does not parse keeps the built-in default";
  // The basic block does not read from the stored colour-range section.
  EXPECT_EQ(map->GetParamBlock(R::kBasicBlock)->GetFloat(R::kSizeScaling), 100.0f) << "only the colour range";
}

}  // namespace
}  // namespace refmaptest
