// The standard material: what one sample shades to under known lights, its maps, shadow mode, effects channel,
// render-element hook, caching and copying.
#include "host/sdk/StdMat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/sdk/IParamBlock2.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/host/sdk/TestObjects.h"

using shadetest::ColorNear;
using shadetest::TestConstantMap;
using shadetest::TestDirectionalLight;
using shadetest::TestRenderElement;
using shadetest::TestShadeContext;

namespace {

Color Grey(float v) {
  return Color(v, v, v);
}

// A direction in the x-z plane at `degrees` from the normal (0, 0, 1).
Point3 AtAngle(float degrees) {
  // Converts degrees to radians. The returned unit vector has z = cos(degrees), so against the
  // normal (0, 0, 1) N.L is that cosine: AtAngle(60) gives 0.5, and AtAngle(90) gives a z within
  // float error of 0.
  const float a = degrees * 3.14159265358979f / 180.0f;
  return Point3(std::sin(a), 0.0f, std::cos(a));
}

// Each case gets a fresh default material. The base SetUp runs first, and DeleteThis runs before
// the base TearDown, so the leak check runs after the material is deleted.
class StdMatTest : public testobj::LeakCheckedTest {
 protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    mtl = NewDefaultStdMat();
  }
  void TearDown() override {
    mtl->DeleteThis();
    LeakCheckedTest::TearDown();
  }
  // Updates at t and shades sc.
  void ShadeAt(TestShadeContext& sc, TimeValue t = 0) {
    // Update narrows `valid` and refreshes the values the material holds for t. Shade then reads
    // them, which is why tests that change values shade through here.
    Interval valid = FOREVER;
    mtl->Update(t, valid);
    mtl->Shade(sc);
  }

  StdMat* mtl = nullptr;
};

TEST_F(StdMatTest, LambertUnderOneDirectionalLight) {
  // Default diffuse 0.5, no ambient light, no specular level: the colour is 0.5 x the light x N.L.
  struct Case {
    const char* name;
    Point3 toLight;
    Color light;
    float intensity;
    Color expected;
  };
  // Worked through 0.5 x light x N.L x intensity: 60 degrees gives 0.5 x 0.5 = 0.25, and from
  // behind N.L = -1 adds nothing rather than darkening. Intensity 2 gives 0.5 x 2 = 1.0, and the
  // red light keeps only the red channel.
  const Case cases[] = {
      {"head-on", Point3(0, 0, 1), Grey(1), 1.0f, Grey(0.5f)},
      {"N.L = 0.5", AtAngle(60.0f), Grey(1), 1.0f, Grey(0.25f)},
      {"grazing", AtAngle(90.0f), Grey(1), 1.0f, Grey(0.0f)},
      {"from behind", Point3(0, 0, -1), Grey(1), 1.0f, Grey(0.0f)},
      {"intensity 2", Point3(0, 0, 1), Grey(1), 2.0f, Grey(1.0f)},
      {"red light", Point3(0, 0, 1), Color(1, 0, 0), 1.0f, Color(0.5f, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestShadeContext sc;
    TestDirectionalLight light(c.toLight, c.light, c.intensity);
    sc.AddLight(&light);
    ShadeAt(sc);
    EXPECT_TRUE(ColorNear(sc.out.c, c.expected));
    EXPECT_EQ(sc.out.t, Color(0, 0, 0)) << "opaque";
    // Each light is asked once per sample; a fresh light per case keeps the count from carrying
    // over.
    EXPECT_EQ(light.calls, 1);
  }
}

TEST_F(StdMatTest, WhiteAmbientAndBlackLightsGiveExactlyTheDiffuseColour) {
  const Color diffuse(0.2f, 0.4f, 0.6f);
  mtl->SetDiffuse(diffuse);
  mtl->SetAmbient(Color(1, 0, 0));  // ignored while ambient follows diffuse
  TestShadeContext sc;
  sc.ambientLight = Grey(1);
  TestDirectionalLight black(Point3(0, 0, 1), Grey(1), 0.0f);
  sc.AddLight(&black);
  ShadeAt(sc);
  // White ambient light times the ambient colour locked to the diffuse gives back the diffuse
  // itself. The zero-intensity light adds 0, so the match is exact.
  EXPECT_EQ(sc.out.c, diffuse);
  EXPECT_EQ(mtl->GetAmbient(), diffuse);

  // An ambient-only light counts as ambient light.
  TestShadeContext lit;
  TestDirectionalLight ambient(Point3(0, 0, 1), Grey(1), 1.0f);
  ambient.ambientOnly = TRUE;
  lit.AddLight(&ambient);
  ShadeAt(lit);
  // Had the ambient-only light also lit the surface head-on, the sample would be diffuse + diffuse
  // = (0.4, 0.8, 1.2). It equals the diffuse, so the light counted once, as ambient.
  EXPECT_EQ(lit.out.c, diffuse);

  // With a diffuse map the lock follows the map, so the sample is the map's colour.
  auto* map = new TestConstantMap(AColor(0.1f, 0.7f, 0.3f, 1.0f));
  mtl->SetSubTexmap(StdMat::kDiffuseMapSlot, map);
  TestShadeContext mapped;
  mapped.ambientLight = Grey(1);
  ShadeAt(mapped);
  // The opaque map (alpha 1) covers the diffuse colour completely. White ambient times the locked
  // ambient then gives back the map's colour.
  EXPECT_TRUE(ColorNear(mapped.out.c, Color(0.1f, 0.7f, 0.3f)));

  // Unlocked, the ambient colour is the material's own.
  mtl->SetAmbDiffLock(FALSE);
  TestShadeContext unlocked;
  unlocked.ambientLight = Grey(1);
  // With maps off, the diffuse map is left out. The red ambient colour times white ambient light,
  // with no lights added, gives pure red.
  unlocked.doMaps = FALSE;
  ShadeAt(unlocked);
  EXPECT_EQ(unlocked.out.c, Color(1, 0, 0));
}

TEST_F(StdMatTest, DiffuseMapLiesOverTheColourByItsAlphaAndAmount) {
  // Premultiplied map (0.4, 0, 0) at alpha 0.5 over diffuse 0.5, under white ambient light.
  auto* map = new TestConstantMap(AColor(0.4f, 0.0f, 0.0f, 0.5f));
  mtl->SetSubTexmap(StdMat::kDiffuseMapSlot, map);
  struct Case {
    const char* name;
    float amount;
    BOOL on;
    BOOL doMaps;
    Color expected;
  };
  // Composed as map + (1 - alpha) x diffuse: 0.4 + 0.5 x 0.5 = 0.65 red and 0.25 green and blue.
  // Half amount goes halfway from the plain 0.5 to that: 0.5 + 0.5 x 0.15 = 0.575 and 0.5 - 0.5 x
  // 0.25 = 0.375.
  const Case cases[] = {
      {"full amount", 1.0f, TRUE, TRUE, Color(0.65f, 0.25f, 0.25f)},
      {"half amount", 0.5f, TRUE, TRUE, Color(0.575f, 0.375f, 0.375f)},
      {"switched off", 1.0f, FALSE, TRUE, Grey(0.5f)},
      {"maps off in the context", 1.0f, TRUE, FALSE, Grey(0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both parameters are set in every case because the block keeps the previous case's values.
    mtl->GetParamBlock(0)->SetValue(StdMat::kDiffuseMapAmount, 0, c.amount);
    mtl->GetParamBlock(0)->SetValue(StdMat::kDiffuseMapOn, 0, c.on);
    TestShadeContext sc;
    sc.ambientLight = Grey(1);
    sc.doMaps = c.doMaps;
    ShadeAt(sc);
    EXPECT_TRUE(ColorNear(sc.out.c, c.expected));
  }
}

TEST_F(StdMatTest, OpacityPremultipliesAndAsksForTransparency) {
  EXPECT_EQ(mtl->Requirements(-1) & MTLREQ_TRANSP, 0u) << "opaque by default";
  mtl->SetOpacity(0.5f);
  TestShadeContext sc;
  TestDirectionalLight light;
  sc.AddLight(&light);
  ShadeAt(sc);
  // The colour is premultiplied: the head-on 0.5 times opacity 0.5 gives 0.25, and the
  // transparency is 1 - 0.5.
  EXPECT_TRUE(ColorNear(sc.out.c, Grey(0.25f)));
  EXPECT_TRUE(ColorNear(sc.out.t, Grey(0.5f)));
  EXPECT_NE(mtl->Requirements(-1) & MTLREQ_TRANSP, 0u);
  EXPECT_FLOAT_EQ(mtl->GetXParency(), 0.5f);

  // An opacity map makes an opaque material transparent where it is dark.
  mtl->SetOpacity(1.0f);
  mtl->SetSubTexmap(StdMat::kOpacityMapSlot, new TestConstantMap(AColor(0.2f, 0.2f, 0.2f, 1.0f)));
  TestShadeContext mapped;
  mapped.AddLight(&light);
  ShadeAt(mapped);
  // The map's 0.2 acts as the opacity: 0.5 x 0.2 = 0.1 colour and 1 - 0.2 = 0.8 transparency.
  // Requirements reports transparency even though the opacity value is 1.
  EXPECT_TRUE(ColorNear(mapped.out.c, Grey(0.1f)));
  EXPECT_TRUE(ColorNear(mapped.out.t, Grey(0.8f)));
  EXPECT_NE(mtl->Requirements(-1) & MTLREQ_TRANSP, 0u);
}

TEST_F(StdMatTest, ShadowModeGivesOnlyTheFilterColour) {
  mtl->SetOpacity(0.25f);
  TestShadeContext sc;
  sc.mode = SCMODE_SHADOW;
  sc.out.c = Color(0.9f, 0.8f, 0.7f);
  TestDirectionalLight light;
  sc.AddLight(&light);
  ShadeAt(sc);
  // A shadow ray gets only the filter 1 - 0.25 = 0.75. The preset colour shows that out.c is left
  // as it was.
  EXPECT_TRUE(ColorNear(sc.out.t, Grey(0.75f)));
  EXPECT_EQ(sc.out.c, Color(0.9f, 0.8f, 0.7f)) << "colour untouched";
  EXPECT_EQ(light.calls, 0) << "no light is asked for a shadow ray";
}

TEST_F(StdMatTest, LightsCountOnlyWhereTheyReachAndWhatTheyAffect) {
  struct Case {
    const char* name;
    BOOL affectDiffuse;
    bool reaches;
    bool shadowOn;
    float visibility;
    float expected;
  };
  // The expected grey is the head-on 0.5 times the visibility. It is 0 when the light skips
  // diffuse or does not reach. With shadows off in the context, the 0.5 visibility is ignored.
  const Case cases[] = {
      {"plain", TRUE, true, true, 1.0f, 0.5f},
      {"no diffuse", FALSE, true, true, 1.0f, 0.0f},
      {"out of range", TRUE, false, true, 1.0f, 0.0f},
      {"half shadowed", TRUE, true, true, 0.5f, 0.25f},
      {"shadows off in the context", TRUE, true, false, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestShadeContext sc;
    sc.shadow = c.shadowOn;
    TestDirectionalLight light;
    light.affectDiffuse = c.affectDiffuse;
    light.reaches = c.reaches;
    light.visibility = c.visibility;
    sc.AddLight(&light);
    ShadeAt(sc);
    EXPECT_TRUE(ColorNear(sc.out.c, Grey(c.expected)));
  }

  // Two lights add up: head-on (0.5) and at N.L = 0.5 (0.25).
  TestShadeContext sc;
  TestDirectionalLight a, b(AtAngle(60.0f));
  sc.AddLight(&a);
  sc.AddLight(&b);
  ShadeAt(sc);
  EXPECT_TRUE(ColorNear(sc.out.c, Grey(0.75f)));
}

TEST_F(StdMatTest, SpecularPeaksAtTheMirrorDirectionAndNarrowsWithGlossiness) {
  mtl->SetSpecularLevel(1.0f);
  mtl->SetSpecular(Color(1, 1, 0));
  // Light and eye both along the normal: the highlight's peak is the specular level x colour, for any glossiness.
  for (float gloss : {0.1f, 0.9f}) {
    SCOPED_TRACE(gloss);
    mtl->SetGlossiness(gloss);
    TestShadeContext sc;
    TestDirectionalLight light;
    sc.AddLight(&light);
    ShadeAt(sc);
    // Diffuse 0.5 plus the full highlight 1 x (1, 1, 0) gives (1.5, 1.5, 0.5).
    EXPECT_TRUE(ColorNear(sc.out.c, Color(1.5f, 1.5f, 0.5f)));
  }

  // Off the mirror direction the highlight is below its peak, and the glossier surface loses more of it.
  auto blueAt60 = [&](float gloss) {
    mtl->SetGlossiness(gloss);
    TestShadeContext sc;
    TestDirectionalLight light(AtAngle(60.0f));
    sc.AddLight(&light);
    ShadeAt(sc);
    EXPECT_FLOAT_EQ(sc.out.c.b, 0.25f) << "no highlight in blue";
    return sc.out.c.r - 0.25f;
  };
  const float broad = blueAt60(0.1f);
  const float narrow = blueAt60(0.9f);
  EXPECT_GT(broad, 0.0f);
  EXPECT_LT(broad, 1.0f);
  EXPECT_LT(narrow, broad);

  TestShadeContext sc;
  // A light that skips specular leaves only the head-on diffuse 0.5, even with the specular level
  // at 1.
  TestDirectionalLight diffuseOnly;
  diffuseOnly.affectSpecular = FALSE;
  sc.AddLight(&diffuseOnly);
  ShadeAt(sc);
  EXPECT_TRUE(ColorNear(sc.out.c, Color(0.5f, 0.5f, 0.5f)));
}

TEST_F(StdMatTest, SelfIlluminationByAmountOrByColour) {
  const Color diffuse(0.2f, 0.4f, 0.6f);
  mtl->SetDiffuse(diffuse);
  TestShadeContext dark;
  mtl->SetSelfIllum(1.0f);
  ShadeAt(dark);
  EXPECT_EQ(dark.out.c, diffuse) << "full self-illumination shows the diffuse colour in the dark";

  TestShadeContext lit;
  TestDirectionalLight light;
  lit.AddLight(&light);
  ShadeAt(lit);
  EXPECT_TRUE(ColorNear(lit.out.c, diffuse)) << "and the light adds nothing to it";

  mtl->SetSelfIllumColorOn(TRUE);
  mtl->SetSelfIllumColor(Color(0.3f, 0.2f, 0.1f));
  TestShadeContext coloured;
  coloured.AddLight(&light);
  ShadeAt(coloured);
  // The expected sum is the head-on diffuse (diffuse x 1 x 1) plus the self-illumination colour.
  EXPECT_TRUE(ColorNear(coloured.out.c, diffuse + Color(0.3f, 0.2f, 0.1f))) << "a colour adds to the lit surface";
  EXPECT_TRUE(mtl->GetSelfIllumColorOn());
  EXPECT_EQ(mtl->GetSelfIllumColor(), Color(0.3f, 0.2f, 0.1f));
}

TEST_F(StdMatTest, EffectsChannelIsWrittenOnlyWhenTheMaterialHasOne) {
  struct Case {
    ULONG own;
    int expected;
  };
  // Own channel 0 leaves the 7 the sample already carries; channel 3 replaces it.
  for (const Case& c : {Case{0, 7}, Case{3, 3}}) {
    SCOPED_TRACE(c.own);
    mtl->SetGBufID(c.own);
    TestShadeContext sc;
    sc.SetGBufferID(7);  // what the sample already carries (a toon material's own channel)
    ShadeAt(sc);
    EXPECT_EQ(sc.out.gbufId, c.expected);
  }
}

// A material in the toon material's place: it shades the standard material first, then writes its own value
// into every element's slot.
class LateWriterMtl : public Mtl {
 public:
  explicit LateWriterMtl(Mtl* basic) : basic_(basic) {}
  void Shade(ShadeContext& sc) override {
    basic_->Shade(sc);
    // Only the first nElements slots are written. Running after the basic material's Shade, these
    // writes replace what its render elements put there.
    for (int j = 0; j < sc.out.nElements; ++j) sc.out.elementVals[j] = AColor(1, 0, 1, 1);
  }

 private:
  Mtl* basic_;
};

TEST_F(StdMatTest, RenderElementsHearTheIlluminationAndALaterWriteWins) {
  TestShadeContext sc;
  TestDirectionalLight light;
  sc.AddLight(&light);
  TestRenderElement first, disabled, beyond;
  disabled.SetEnabled(FALSE);
  sc.AddRenderElement(&first);
  sc.AddRenderElement(&disabled);
  sc.AddRenderElement(&beyond);
  sc.out.nElements = 2;  // the output has no slot for the third
  ShadeAt(sc);
  // Only the enabled element within the output's slots is called, in slot 0. It receives the
  // head-on diffuse 0.5 and the final colour, and its slot then holds that diffuse with alpha 1.
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(first.lastSlot, 0);
  EXPECT_TRUE(ColorNear(first.lastDiffuse, Grey(0.5f)));
  EXPECT_TRUE(ColorNear(first.lastFinal, sc.out.c));
  EXPECT_EQ(sc.out.elementVals[0], AColor(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_EQ(disabled.calls, 0);
  EXPECT_EQ(beyond.calls, 0);

  LateWriterMtl toon(mtl);
  TestShadeContext again;
  again.AddLight(&light);
  again.AddRenderElement(&first);
  // The wrapper runs the standard material, which tells `first` a second time, and then overwrites
  // slot 0.
  toon.Shade(again);
  EXPECT_EQ(first.calls, 2) << "the standard material still told the element";
  EXPECT_EQ(again.out.elementVals[0], AColor(1, 0, 1, 1)) << "the later write wins";
}

TEST_F(StdMatTest, UpdateCachesValuesForATimeAndUpdatesItsMaps) {
  IParamBlock2* pb = mtl->GetParamBlock(0);
  pb->SetKey(StdMat::kDiffuse, 0, Color(0, 0, 0));
  pb->SetKey(StdMat::kDiffuse, 4800, Color(1, 1, 1));
  // Diffuse goes from black at 0 to white at 4800. Mid-way the value changes every tick, so the
  // validity is only the instant. After the last key the value holds from 4800 on.
  EXPECT_EQ(mtl->Validity(2400), Interval(2400, 2400)) << "between two different keys: only the instant";
  EXPECT_EQ(mtl->Validity(6000), Interval(4800, TIME_PosInfinity)) << "after the last key";

  Interval valid = FOREVER;
  mtl->Update(2400, valid);
  // Update(2400) holds the mid-way grey 0.5; Update(4800) then holds white.
  EXPECT_TRUE(ColorNear(mtl->GetDiffuse(), Grey(0.5f)));
  mtl->Update(4800, valid);
  EXPECT_TRUE(ColorNear(mtl->GetDiffuse(), Grey(1.0f)));

  auto* map = new TestConstantMap;
  map->validity = Interval(4000, 5000);
  mtl->SetSubTexmap(StdMat::kDiffuseMapSlot, map);
  const int before = map->updates;
  // The map's [4000, 5000] intersected with the material's [4800, infinity) gives [4800, 5000].
  // Working this out also updates the map.
  EXPECT_EQ(mtl->Validity(4800), Interval(4800, 5000)) << "the map's validity counts";
  EXPECT_GT(map->updates, before);

  // Scripts do not clamp; shading sees only sound values.
  pb->SetValue(StdMat::kOpacity, 0, 3.0f);
  mtl->Update(0, valid);
  // Shading sees opacity 3.0 limited so that the transparency is 0, not 1 - 3 = -2.
  EXPECT_FLOAT_EQ(mtl->GetXParency(), 0.0f);
}

TEST_F(StdMatTest, AMapDeletedAfterUpdateIsNotUsed) {
  auto* map = new TestConstantMap(AColor(1, 0, 0, 1));
  mtl->SetSubTexmap(StdMat::kDiffuseMapSlot, map);
  TestShadeContext sc;
  sc.ambientLight = Grey(1);
  ShadeAt(sc);
  EXPECT_EQ(sc.out.c, Color(1, 0, 0));
  map->DeleteMe();  // gone without an Update in between
  EXPECT_EQ(mtl->GetSubTexmap(StdMat::kDiffuseMapSlot), nullptr);
  TestShadeContext after;
  after.ambientLight = Grey(1);
  // This Shade has no Update since the deletion. The deleted map is not reached, and white ambient
  // gives the plain diffuse 0.5.
  mtl->Shade(after);
  EXPECT_EQ(after.out.c, Grey(0.5f));
}

TEST_F(StdMatTest, CloneCopiesValuesMapsAndTheEffectsChannel) {
  mtl->SetName("Skin");
  mtl->SetGBufID(4);
  mtl->SetDiffuse(Color(0.1f, 0.2f, 0.3f));
  auto* map = new TestConstantMap(AColor(0, 1, 0, 1));
  mtl->SetSubTexmap(StdMat::kOpacityMapSlot, map);

  // The parameter block and the map come out as separate objects, while the name and effects
  // channel carry over.
  auto* copy = static_cast<StdMat*>(CloneRefHierarchy(mtl));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetName(), "Skin");
  EXPECT_EQ(copy->GetGBufID(), 4u);
  EXPECT_NE(copy->GetParamBlock(0), mtl->GetParamBlock(0));
  EXPECT_EQ(copy->GetParamBlock(0)->GetColor(StdMat::kDiffuse), Color(0.1f, 0.2f, 0.3f));
  Texmap* copiedMap = copy->GetSubTexmap(StdMat::kOpacityMapSlot);
  ASSERT_NE(copiedMap, nullptr);
  EXPECT_NE(copiedMap, map);

  copy->SetDiffuse(Color(1, 1, 1));
  EXPECT_EQ(mtl->GetParamBlock(0)->GetColor(StdMat::kDiffuse), Color(0.1f, 0.2f, 0.3f)) << "independent";
  copy->DeleteThis();
}

TEST_F(StdMatTest, ScriptingNamesAndMapSlots) {
  ParamBlockDesc2* desc = mtl->GetParamBlock(0)->GetDesc();
  for (const char* name :
       {"diffuse", "ambient", "specular", "specularLevel", "glossiness", "opacity", "selfIllumAmount", "selfIllumColor",
        "selfIllumColorOn", "adLock", "diffuseMap", "diffuseMapOn", "opacityMap", "opacityMapOn"}) {
    EXPECT_NE(desc->FindParamByName(name), nullptr) << name;
  }
  EXPECT_EQ(mtl->SuperClassID(), MATERIAL_CLASS_ID);
  EXPECT_FALSE(mtl->IsMultiMtl());
  // Two map slots, diffuse and opacity; index 2 lies past them and gives nullptr.
  EXPECT_EQ(mtl->NumSubTexmaps(), 2);
  EXPECT_EQ(mtl->GetSubTexmap(2), nullptr);
  // The opacity switch is turned off while the diffuse map keeps its default of on.
  mtl->GetParamBlock(0)->SetValue(StdMat::kOpacityMapOn, 0, 0);
  EXPECT_EQ(mtl->SubTexmapOn(StdMat::kOpacityMapSlot), 0);
  EXPECT_EQ(mtl->SubTexmapOn(StdMat::kDiffuseMapSlot), 1);

  // The maps' channels are what the material requires of the renderer.
  auto* map = new TestConstantMap;
  map->channel = 3;
  mtl->SetSubTexmap(StdMat::kDiffuseMapSlot, map);
  BitArray mapReq(100), bumpReq(100);
  // Only the diffuse map's channel 3 is marked; nothing asks for bump channels.
  mtl->MappingsRequired(0, mapReq, bumpReq);
  EXPECT_TRUE(mapReq[3]);
  EXPECT_EQ(mapReq.NumberSet(), 1);
  EXPECT_TRUE(bumpReq.IsEmpty());
}

TEST_F(StdMatTest, ResetBringsBackTheDefaults) {
  mtl->SetDiffuse(Color(1, 0, 0));
  mtl->SetOpacity(0.1f);
  // After Reset and an Update at 0, the diffuse is back to 0.5 and the transparency to 0.
  mtl->Reset();
  Interval valid = FOREVER;
  mtl->Update(0, valid);
  EXPECT_EQ(mtl->GetDiffuse(), Grey(0.5f));
  EXPECT_FLOAT_EQ(mtl->GetXParency(), 0.0f);
}

}  // namespace
