// The shading side of the SDK around the materials: the multi-material's choice of sub-material, environment
// lookups through a shade context, the illumination record and its helpers, shader defaults and reshading
// fragments.
#include <gtest/gtest.h>

#include "host/sdk/IReshading.h"
#include "host/sdk/IllumParams.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/Shader.h"
#include "host/sdk/StdMat.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/host/sdk/TestObjects.h"

using shadetest::TestConstantMap;
using shadetest::TestShadeContext;

namespace {

// Built on the leak-checking base, which is why each test that creates a MultiMtl with new ends by
// calling DeleteThis on it.
class ShadingTest : public testobj::LeakCheckedTest {};

// Sets the diffuse colour, opacity and G-buffer channel on a default standard material, then calls
// Update once so it can shade as soon as it is handed to a multi-material.
StdMat* Flat(const Color& c, ULONG gbufID = 0, float opacity = 1.0f) {
  StdMat* m = NewDefaultStdMat();
  m->SetDiffuse(c);
  m->SetOpacity(opacity);
  m->SetGBufID(gbufID);
  Interval valid = FOREVER;
  m->Update(0, valid);
  return m;
}

// Three slots answering to ids 4, 9 and 2, with nothing placed in slot 2.
TEST_F(ShadingTest, MultiMaterialShadesTheSubMaterialOfTheFacesId) {
  auto* multi = new MultiMtl(3);
  const Color red(1, 0, 0), green(0, 1, 0);
  multi->SetSubMtl(0, Flat(red, 0, 0.5f));
  multi->SetSubMtl(1, Flat(green, 6));
  multi->SetSubMtlID(0, 4);
  multi->SetSubMtlID(1, 9);
  multi->SetSubMtlID(2, 2);  // slot 2 stays empty
  multi->SetGBufID(2);
  Interval valid = FOREVER;
  multi->Update(0, valid);

  struct Case {
    const char* name;
    int mtlNum;
    Color expected;  // premultiplied; black for the empty slot
    int gbufId;
  };
  // An id that no slot claims wraps by the slot count, so 7 and 3 land on slots 1 and 0, and -1
  // lands on slot 2. The G-buffer id is the multi's own 2 unless the chosen sub-material sets one,
  // as green's 6 does.
  const Case cases[] = {
      {"id of slot 0", 4, Color(0.5f, 0, 0), 2},
      {"id of slot 1 (its own channel wins)", 9, green, 6},
      {"id of the empty slot", 2, Color(), 2},
      {"no slot has 7: 7 mod 3 is slot 1", 7, green, 6},
      {"no slot has 3: slot 0", 3, Color(0.5f, 0, 0), 2},
      {"negative id -1: slot 2", -1, Color(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestShadeContext sc;
    // A fresh context for each case, so no output from an earlier shade carries over.
    sc.ambientLight = Color(1, 1, 1);
    sc.mtlNum = c.mtlNum;
    multi->Shade(sc);
    EXPECT_EQ(sc.out.c, c.expected);
    EXPECT_EQ(sc.out.gbufId, c.gbufId);
  }

  // Requirements is asked by face id: id 4's half-opaque red needs transparency, id 9's opaque
  // green does not, and id 2's empty slot needs nothing.
  EXPECT_NE(multi->Requirements(4) & MTLREQ_TRANSP, 0u);
  EXPECT_EQ(multi->Requirements(9) & MTLREQ_TRANSP, 0u);
  EXPECT_EQ(multi->Requirements(2), 0u);
  EXPECT_NE(multi->Requirements(-1) & MTLREQ_TRANSP, 0u) << "any face: all slots together";
  EXPECT_EQ(multi->GetDiffuse(9), green);
  // Id 4's slot has opacity 0.5, and its transparency reads back as 1 - 0.5 = 0.5.
  EXPECT_FLOAT_EQ(multi->GetXParency(4), 0.5f);

  MultiMtl none(0);
  TestShadeContext sc;
  none.Shade(sc);  // nothing to shade with, and no division by zero
  EXPECT_EQ(sc.out.c, Color());
  // With no slots, -1 means no slot is found, not a wrapped index.
  EXPECT_EQ(none.SlotForMtlNum(5), -1);
  multi->DeleteThis();
}

// The diffuse colour is set after the sub-material is placed in slot 1, and it still reads back
// after the multi-material's Update.
TEST_F(ShadingTest, MultiMaterialUpdatesItsSubMaterials) {
  auto* multi = new MultiMtl(2);
  StdMat* sub = NewDefaultStdMat();
  multi->SetSubMtl(1, sub);
  sub->SetDiffuse(Color(0.1f, 0.2f, 0.3f));
  Interval valid = FOREVER;
  multi->Update(0, valid);
  EXPECT_EQ(sub->GetDiffuse(), Color(0.1f, 0.2f, 0.3f));
  multi->DeleteThis();
}

// A map that shows the view direction it is evaluated with.
class ViewMap : public Texmap {
 public:
  // Returns the view vector as its colour, so the test can see which direction the environment
  // lookup passed in.
  AColor EvalColor(ShadeContext& sc) override {
    const Point3 v = sc.V();
    return AColor(v.x, v.y, v.z, 1.0f);
  }
};

TEST_F(ShadingTest, EnvironmentLookupTurnsTheViewForTheMapAndBack) {
  ViewMap map;
  TestShadeContext sc;
  sc.view = Point3(0, 0, -1);
  sc.PutCache(&map, AColor(9, 9, 9, 9));  // a value cached for the sample's own view
  // The direction (0, 2, 0) is not unit length, so the map reading (0, 1, 0) shows that the lookup
  // normalizes it before using it as the view.
  const AColor c = sc.EvalEnvironMap(&map, Point3(0, 2, 0));
  EXPECT_EQ(c, AColor(0, 1, 0, 1)) << "the map saw the unit direction";
  EXPECT_EQ(sc.V(), Point3(0, 0, -1)) << "view restored";
  AColor cached;
  EXPECT_FALSE(sc.GetCache(&map, cached)) << "no cached value of either view is left";
  // A null map gives transparent black, unlike the opaque black of a plain map.
  EXPECT_EQ(sc.EvalEnvironMap(nullptr, Point3(0, 0, 1)), AColor(0, 0, 0, 0));

  // A map's defaults: opaque black, mono from its colour, no bump, no view handling of its own.
  Texmap plain;
  EXPECT_EQ(plain.EvalColor(sc), AColor(0, 0, 0, 1));
  TestConstantMap grey(AColor(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_FLOAT_EQ(grey.EvalMono(sc), 0.4f);
  EXPECT_EQ(plain.EvalNormalPerturb(sc), Point3(0, 0, 0));
  EXPECT_FALSE(plain.HandleOwnViewPerturb());
}

// A shader whose highlight colours reflections red only.
class RedShader : public Shader {
 public:
  // Keeps only the red channel, so a test can tell whether ShadeReflection passed its result
  // through the shader.
  void AffectReflection(ShadeContext&, IllumParams&, Color& rClr) override { rClr = Color(rClr.r, 0, 0); }
};

TEST_F(ShadingTest, TransmissionAndReflectionLeaveAnOpaqueBlackRecordAlone) {
  TestShadeContext sc;
  struct Case {
    const char* name;
    float finalOpac;
    Color map;
    float amount;
    float reflectAmt;
    float attenuation;
    Color trans;
    Color refl;
  };
  // Together the cases give attenuation = 1 - amount x (1 - opacity) and transmission = map x
  // amount x (1 - opacity). For example, opacity 0 with amount 0.25 gives 0.75, and a red map
  // scaled to 0.25. Reflection is map x reflectAmt.
  const Case cases[] = {
      {"opaque, black maps", 1.0f, Color(), 1.0f, 1.0f, 1.0f, Color(), Color()},
      {"opaque, white maps", 1.0f, Color(1, 1, 1), 1.0f, 0.0f, 1.0f, Color(), Color()},
      {"half clear, full refraction", 0.5f, Color(1, 1, 1), 1.0f, 0.0f, 0.5f, Color(0.5f, 0.5f, 0.5f), Color()},
      {"clear, a quarter refraction", 0.0f, Color(1, 0, 0), 0.25f, 0.0f, 0.75f, Color(0.25f, 0, 0), Color()},
      {"reflection at half", 1.0f, Color(1, 1, 1), 0.0f, 0.5f, 1.0f, Color(), Color(0.5f, 0.5f, 0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IllumParams ip;
    ip.finalOpac = c.finalOpac;
    ip.reflectAmt = c.reflectAmt;
    ip.diffIllumOut = Color(0.3f, 0.3f, 0.3f);
    ShadeTransmission(sc, ip, c.map, c.amount);
    ShadeReflection(sc, ip, c.map);
    EXPECT_FLOAT_EQ(ip.finalAttenuation, c.attenuation);
    EXPECT_EQ(ip.transIllumOut, c.trans);
    EXPECT_EQ(ip.reflIllumOut, c.refl);
    // Neither helper touches the diffuse output; the attenuation they set is applied later, when
    // the components are combined.
    EXPECT_EQ(ip.diffIllumOut, Color(0.3f, 0.3f, 0.3f));
  }

  RedShader shader;
  IllumParams ip;
  // With a shader set, ShadeReflection passes its colour through the shader's AffectReflection.
  ip.pShader = &shader;
  ip.reflectAmt = 1.0f;
  ShadeReflection(sc, ip, Color(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(ip.reflIllumOut, Color(0.5f, 0, 0)) << "the shader coloured the reflection";
}

TEST_F(ShadingTest, IllumParamsClearsAndNamesItsOutputs) {
  const char* names[] = {"rim", "sheen"};
  // Names are indexed in the order given, so "sheen" is 1 and index 2 is out of range.
  IllumParams ip(2, names);
  ip.ambIllumOut = ip.diffIllumOut = ip.specIllumOut = Color(1, 1, 1);
  ip.finalAttenuation = 0.2f;
  ip.diffIllumIntens = 3.0f;
  ip.SetUserIllumOutput(1, Color(0, 1, 0));
  ip.SetUserIllumOutput(2, Color(1, 1, 1));  // no such output
  EXPECT_EQ(ip.GetUserIllumOutput(1), Color(0, 1, 0));
  EXPECT_EQ(ip.FindUserIllumName("sheen"), 1);
  EXPECT_EQ(ip.FindUserIllumName("gloss"), -1);
  EXPECT_EQ(ip.GetUserIllumName(2), nullptr);
  // ClearOutputs zeroes the colours and the diffuse intensity but sets attenuation back to 1, the
  // value that leaves light unscaled.
  ip.ClearOutputs();
  EXPECT_EQ(ip.ambIllumOut, Color());
  EXPECT_EQ(ip.diffIllumOut, Color());
  EXPECT_EQ(ip.specIllumOut, Color());
  EXPECT_FLOAT_EQ(ip.finalAttenuation, 1.0f);
  EXPECT_FLOAT_EQ(ip.diffIllumIntens, 0.0f);
  EXPECT_EQ(ip.GetUserIllumOutput(1), Color());

  // The default combination: the surface's own light, attenuated, plus what it reflects and passes on.
  Shader shader;
  ip.ambIllumOut = Color(0.1f, 0, 0);
  ip.diffIllumOut = Color(0.3f, 0, 0);
  ip.selfIllumOut = Color(0, 0.4f, 0);
  ip.specIllumOut = Color(0, 0, 0.5f);
  ip.reflIllumOut = Color(0.1f, 0, 0);
  ip.finalAttenuation = 0.5f;
  TestShadeContext sc;
  // The results fit (amb + diff + self) x att + spec + refl. Red: (0.1 + 0.3) x 0.5 + 0.1 = 0.3.
  // Green: 0.4 x 0.5 = 0.2. Blue: 0.5, because specular is not attenuated.
  shader.CombineComponents(sc, ip);
  EXPECT_FLOAT_EQ(ip.finalC.r, 0.3f);
  EXPECT_FLOAT_EQ(ip.finalC.g, 0.2f);
  EXPECT_FLOAT_EQ(ip.finalC.b, 0.5f);
  // A base Shader declares no texture channels, so a standard id maps to -1.
  EXPECT_EQ(shader.SuperClassID(), SHADER_CLASS_ID);
  EXPECT_EQ(shader.NTexChannels(), 0);
  EXPECT_EQ(shader.StdIDToChannel(1), -1);
}

// Channels are read back by position, in the order they were added, each through the getter for
// its kind.
TEST_F(ShadingTest, ReshadeFragmentGivesBackItsChannelsInOrder) {
  IReshadeFragment fragment;
  fragment.AddUnitVecChannel(Point3(0, 0.6f, 0.8f));
  fragment.AddColorChannel(Color(0.1f, 0.2f, 0.3f));
  fragment.AddFloatChannel(2.5f);
  ASSERT_EQ(fragment.NChannels(), 3);
  int next = 0;
  EXPECT_EQ(fragment.GetUnitVecChannel(next++), Point3(0, 0.6f, 0.8f));
  EXPECT_EQ(fragment.GetColorChannel(next++), Color(0.1f, 0.2f, 0.3f));
  EXPECT_FLOAT_EQ(fragment.GetFloatChannel(next++), 2.5f);
  EXPECT_EQ(fragment.GetUnitVecChannel(next), Point3()) << "past the end";
  EXPECT_EQ(fragment.GetColorChannel(-1), Color());
  // SetNChannels only shortens the list: going to 1 drops the colour and float channels, and
  // asking for more adds none.
  fragment.SetNChannels(1);
  EXPECT_EQ(fragment.NChannels(), 1);
  fragment.SetNChannels(5);
  EXPECT_EQ(fragment.NChannels(), 1) << "never grows";
}

}  // namespace
