// The toon material's shading road on fixture contexts: zone weights (soft borders, normalisation and the S-curve),
// the four grey bands of the default gradation, and a material render element that receives values only for the
// samples it selects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/sdk/INode.h"
#include "host/sdk/LightDesc.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/StdMat.h"
#include "host/sdk/RenderGlobalContext.h"
#include "lineui/elements/Kvo3MtlRendElem.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlEx.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace {

using shadetest::TestDirectionalLight;
using shadetest::TestShadeContext;

class Kvo3MtlShadeTest : public kvo3mtltest::Kvo3MtlFixture {
 protected:
  // A default toon material without highlight, updated for time 0.
  Kvo3Mtl* NewToon() {
    Kvo3Mtl* m = NewMtl();
    m->GetParamBlock(Kvo3Mtl::kBasicBlock)->SetValue(Kvo3Mtl::kHiAlpha, 0, 0.0f);
    Update(m);
    return m;
  }
  static void Update(Kvo3Mtl* m) {
    Interval valid = FOREVER;
    m->Update(0, valid);
  }
  // A context lit by one white light at 60 degrees from the normal, at brightness 2 x intensity (N.L = 0.5).
  void Light(float intensity) {
    light = TestDirectionalLight(Point3(std::sqrt(3.0f), 0.0f, 1.0f), Color(1, 1, 1), 2.0f * intensity);
    sc.lights.clear();
    sc.AddLight(&light);
  }

  TestShadeContext sc;
  TestDirectionalLight light;
};

TEST_F(Kvo3MtlShadeTest, ZoneWeightsFollowTheBordersAndTheSCurve) {
  Kvo3Mtl* m = NewMtl();
  GiveZones(m, {{0.0f, 40.0f}, {60.0f, 100.0f}});
  Update(m);
  struct Case {
    float intensity;
    float first;
    float second;
  };
  // 0.45 lies a quarter into the gap: raw 0.75 / 0.25, sharpened to about 0.876 / 0.124.
  const Case cases[] = {{0.2f, 1.0f, 0.0f}, {0.8f, 0.0f, 1.0f}, {0.45f, 0.876f, 0.124f}, {0.5f, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    float weights[2] = {-1.0f, -1.0f};
    int ids[2] = {-1, -1};
    m->ZoneWeights(c.intensity, 0.0f, weights, ids);
    EXPECT_NEAR(weights[0], c.first, 0.002f) << c.intensity;
    EXPECT_NEAR(weights[1], c.second, 0.002f) << c.intensity;
    EXPECT_EQ(ids[0], 0);
  }
}

// Zone antialiasing averages each zone's ramp over a box of half-width zoneAnti% x 0.0075 x aaWidth around the
// intensity. Zones 0..0.4 and 0.6..1: the first weighs 1 up to 0.4 and falls linearly to 0 at 0.6, the second
// mirrors it. At intensity 0.4 (the first zone's edge, weight 1 unfiltered):
//   half-width 0.075 (100 %, aaWidth 0.1): box 0.325..0.475; zone 1 gets the integral of (t - 0.4) / 0.2 over
//     0.4..0.475 = 0.075^2 / 0.4 = 0.0140625 of the box's 0.15, a share of 0.09375;
//   half-width 0.15 (100 %, aaWidth 0.2, or 200 % and aaWidth 0.1): 0.15^2 / 0.4 = 0.05625 of 0.3, 0.1875.
//   half-width 0 keeps a floor of 0.0001: 0.0001^2 / 0.4 of 0.0002, a share of 0.000125.
// The S-curve f(x) = (-4x^3 + 6x^2 + x) / 3 twice: f(f(0.09375)) = 0.0203211, f(f(0.1875)) = 0.0695612,
// f(f(0.000125)) = 0.0000139; the first zone keeps the rest (f(1 - x) = 1 - f(x)). Without antialiasing the first
// zone takes all.
TEST_F(Kvo3MtlShadeTest, ZoneAntialiasingWidensTheBordersByTheAmountTimesTheSamplesWidth) {
  Kvo3Mtl* m = NewMtl();
  GiveZones(m, {{0.0f, 40.0f}, {60.0f, 100.0f}});
  struct Case {
    float amount;  // percent
    float aaWidth;
    float second;
  } cases[] = {{100.0f, 0.0f, 0.0000139f}, {100.0f, 0.1f, 0.0203211f}, {100.0f, 0.2f, 0.0695612f},
               {200.0f, 0.1f, 0.0695612f}, {0.0f, 0.2f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zone antialias " << c.amount << " %, aaWidth " << c.aaWidth);
    m->GetSubMtl(1)->GetParamBlock(0)->SetValue(Kvo3MtlEx::kZoneAnti, 0, c.amount);
    Update(m);
    float weights[2] = {-1.0f, -1.0f};
    int ids[2] = {-1, -1};
    m->ZoneWeights(0.4f, c.aaWidth, weights, ids);
    EXPECT_NEAR(weights[1], c.second, 2e-6f);
    EXPECT_NEAR(weights[0], 1.0f - c.second, 2e-6f);
  }
}

// The weights come from a table of the zones made at update; a sample that meets a zone list changed since (same
// length, other zones) must weigh the zones it is given, not the table's.
TEST_F(Kvo3MtlShadeTest, ZoneWeightsFollowAZoneListChangedSinceTheUpdate) {
  Kvo3Mtl* m = NewMtl();
  GiveZones(m, {{0.0f, 40.0f}, {60.0f, 100.0f}});
  Update(m);
  GiveZones(m, {{0.0f, 70.0f}, {90.0f, 100.0f}});
  for (int i = 0; i < 2; ++i) {
    Interval valid = FOREVER;
    m->GetZone(i)->Update(0, valid);
  }
  for (float intensity : {0.5f, 0.8f, 0.95f}) {
    float weights[2] = {-1.0f, -1.0f};
    int ids[2] = {-1, -1};
    m->ZoneWeights(intensity, 0.0f, weights, ids);
    float updated[2] = {-1.0f, -1.0f};
    int updatedIds[2] = {-1, -1};
    Kvo3Mtl* fresh = NewMtl();
    GiveZones(fresh, {{0.0f, 70.0f}, {90.0f, 100.0f}});
    Update(fresh);
    fresh->ZoneWeights(intensity, 0.0f, updated, updatedIds);
    EXPECT_FLOAT_EQ(weights[0], updated[0]) << intensity;
    EXPECT_FLOAT_EQ(weights[1], updated[1]) << intensity;
  }
}

TEST_F(Kvo3MtlShadeTest, DefaultGradationPaintsFourFlatGreyBandsByLightIntensity) {
  Kvo3Mtl* m = NewToon();
  struct Case {
    float intensity;
    float grey;
  };
  const Case cases[] = {{0.1f, 0.0f}, {0.3f, 0.25f}, {0.6f, 0.5f}, {0.9f, 0.75f}};
  for (const Case& c : cases) {
    Light(c.intensity);
    sc.ResetOutput(0);
    const Point3 normal = sc.normal;
    m->Shade(sc);
    EXPECT_NEAR(sc.out.c.r, c.grey, 1e-4f) << c.intensity;
    EXPECT_NEAR(sc.out.c.b, c.grey, 1e-4f) << c.intensity;
    EXPECT_EQ(sc.out.t, Color(0.0f, 0.0f, 0.0f)) << c.intensity;
    EXPECT_EQ(sc.normal, normal);
  }
}

TEST_F(Kvo3MtlShadeTest, ShadowModeShadesOnlyTheBasicMaterial) {
  Kvo3Mtl* m = NewToon();
  Light(0.6f);
  sc.mode = SCMODE_SHADOW;
  sc.ResetOutput(0);
  m->Shade(sc);
  Light(0.6f);
  TestShadeContext basic;
  basic.mode = SCMODE_SHADOW;
  basic.AddLight(&light);
  basic.ResetOutput(0);
  m->GetSubMtl(0)->Shade(basic);
  // A toon pass would have painted the zone grey (0.5 at this light).
  EXPECT_EQ(sc.out.c, basic.out.c);
  EXPECT_EQ(sc.out.t, basic.out.t);
}

TEST_F(Kvo3MtlShadeTest, MaterialRenderElementReceivesValuesOnlyForItsObjectId) {
  Kvo3Mtl* m = NewToon();
  auto* element =
      Keep(static_cast<Kvo3MtlRendElem*>(static_cast<ReferenceTarget*>(theKvo3MtlRendElemDesc->Create(FALSE))));
  IParamBlock2* b = element->GetParamBlock(0);
  b->SetValue(Kvo3MtlRendElem::kSelectType, 0, 1);
  b->SetValue(Kvo3MtlRendElem::kObjId, 0, 5);
  element->UpdateFrameCache(0);
  ASSERT_EQ(element->Cache().objId, 5);
  ASSERT_EQ(element->Cache().matId, -1);

  RenderGlobalContext global;
  sc.globContext = &global;
  auto* node = Keep(new INode);
  sc.node = node;
  Light(0.6f);
  for (int id : {5, 6}) {
    node->SetGBufID(static_cast<ULONG>(id));
    sc.elements.clear();
    sc.AddRenderElement(element);
    sc.ResetOutput(1);
    m->Shade(sc);
    EXPECT_NEAR(sc.out.c.r, 0.5f, 1e-4f) << id;
    const AColor v = sc.out.elementVals[0];
    if (id == 5) {
      EXPECT_NEAR(v.r, 0.5f, 1e-4f);
      EXPECT_NEAR(v.a, 1.0f, 1e-4f);
    } else {
      EXPECT_EQ(v.r, 0.0f);
      EXPECT_EQ(v.a, 0.0f);
    }
  }
}

}  // namespace

namespace {

// A multi-material as basic material hands the sample to a toon sub-material; other sub-materials are shaded as the
// basic material of this one.
TEST_F(Kvo3MtlShadeTest, MultiMaterialPassesSamplesToToonSubMaterials) {
  Kvo3Mtl* inner = NewToon();
  ReferenceTarget* red = NewZone(0.0f, 100.0f, Color(1.0f, 0.0f, 0.0f));
  Tab<ReferenceTarget*> zones = kvo3mtltest::TabOf({red});
  inner->setZone(zones);
  Update(inner);
  Kvo3Mtl* outer = NewToon();
  auto* multi = new MultiMtl(2);
  multi->SetSubMtl(0, inner);
  multi->SetSubMtl(1, NewDefaultStdMat());
  outer->SetSubMtl(0, multi);
  Update(outer);
  Light(0.6f);
  struct Case {
    int mtlNum;
    BOOL inEditor;
    Color expected;
  };
  const Case cases[] = {{0, FALSE, Color(1.0f, 0.0f, 0.0f)},
                        {1, FALSE, Color(0.5f, 0.5f, 0.5f)},
                        {2, FALSE, Color(0.5f, 0.5f, 0.5f)},  // no sub-material 2: the outer material shades
                        {2, TRUE, Color(1.0f, 0.0f, 0.0f)}};  // in the editor 2 wraps round to 0
  for (const Case& c : cases) {
    sc.mtlNum = c.mtlNum;
    sc.inMtlEditor = c.inEditor;
    sc.ResetOutput(0);
    outer->Shade(sc);
    EXPECT_NEAR(sc.out.c.r, c.expected.r, 1e-4f) << c.mtlNum << " " << c.inEditor;
    EXPECT_NEAR(sc.out.c.g, c.expected.g, 1e-4f) << c.mtlNum << " " << c.inEditor;
  }
}

TEST(Kvo3MtlHighlightShapeTest, LevelAndSharpnessShapeTheAmount) {
  const float hard = 100 * 0.0099f;
  struct Case {
    float level, sharpness, zoneAnti, in, out;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0.75f, 0.75f, 0.75f},  // sharpness 0: identity
      {1.0f, 0.0f, 0.75f, 0.2f, 0.2f},    //
      {1.0f, 0.5f, 0.75f, 0.6f, 0.805f},  // within the edge
      {1.0f, 0.5f, 0.75f, 0.8f, 1.0f},    // above the edge: the ceiling
      {1.0f, 0.5f, 0.75f, 0.2f, 0.0f},    // below the edge: none
      {1.0f, hard, 0.0f, 0.5f, 0.0f},     // hard edge at half the ceiling
      {1.0f, hard, 0.0f, 0.5001f, 1.0f},  //
      {0.5f, 0.5f, 0.75f, 0.6f, 0.75f},   // level 0.5: ceiling 0.75
      {2.0f, 0.5f, 0.75f, 1.5f, 1.0f},    // never above 1
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Kvo3Mtl::ShapeHighlight(c.in, c.level, c.sharpness, c.zoneAnti), c.out, 1e-3f)
        << c.level << " " << c.sharpness << " " << c.in;
}

// The highlight at the mirror direction is laid over the zone colour in its blend mode; level 0 shows none.
TEST_F(Kvo3MtlShadeTest, HighlightAtTheMirrorDirectionCoversTheZoneColour) {
  Kvo3Mtl* m = NewMtl();
  IParamBlock2* b = m->GetParamBlock(Kvo3Mtl::kBasicBlock);
  b->SetValue(Kvo3Mtl::kHiSharp, 0, 100);
  b->SetValue(Kvo3Mtl::kHiGross, 0, 30);
  b->SetValue(Kvo3Mtl::kHiColor, 0, Color(1.0f, 1.0f, 0.0f));
  m->GetSubMtl(1)->GetParamBlock(0)->SetValue(Kvo3MtlEx::kZoneAntiEnable, 0, 0);
  light = TestDirectionalLight(Point3(0.0f, 0.0f, 1.0f), Color(1, 1, 1), 1.0f);
  sc.AddLight(&light);
  for (int level : {0, 80}) {
    b->SetValue(Kvo3Mtl::kHiLevel, 0, level);
    Update(m);
    sc.ResetOutput(0);
    m->Shade(sc);
    // Zone 4 (grey 0.75); the full highlight is the yellow highlight colour.
    EXPECT_NEAR(sc.out.c.r, level == 0 ? 0.75f : 1.0f, 1e-4f) << level;
    EXPECT_NEAR(sc.out.c.b, level == 0 ? 0.75f : 0.0f, 1e-4f) << level;
  }
}

// Strokes only: where no stroke lies the material is clear; with hidden faces on, the background shows in its colour.
TEST_F(Kvo3MtlShadeTest, StrokeOnlyLeavesStrokelessSamplesClearAndHiddenFacesShowTheBackground) {
  Kvo3Mtl* m = NewMtl();
  IParamBlock2* b = m->GetParamBlock(Kvo3Mtl::kBasicBlock);
  b->SetValue(Kvo3Mtl::kHiAlpha, 0, 0.0f);
  b->SetValue(Kvo3Mtl::kStrokeOnly, 0, 1);
  Update(m);
  sc.bgColor = Color(0.2f, 0.4f, 0.6f);
  Light(0.6f);
  sc.ResetOutput(0);
  m->Shade(sc);
  EXPECT_EQ(sc.out.c, Color(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(sc.out.t, Color(1.0f, 1.0f, 1.0f));

  b->SetValue(Kvo3Mtl::kStrokeHiddenFace, 0, 1);
  Update(m);
  sc.ResetOutput(0);
  m->Shade(sc);
  EXPECT_NEAR(sc.out.c.r, 0.2f, 1e-5f);
  EXPECT_NEAR(sc.out.c.b, 0.6f, 1e-5f);
  EXPECT_EQ(sc.out.t, Color(1.0f, 1.0f, 1.0f));
}

// Shadow blend: the bands come from unshadowed light, and the shadow colour covers the shadowed share only.
TEST_F(Kvo3MtlShadeTest, ShadowBlendPaintsTheShadowColourByTheShadowedShare) {
  Kvo3Mtl* m = NewMtl();
  m->GetParamBlock(Kvo3Mtl::kBasicBlock)->SetValue(Kvo3Mtl::kHiAlpha, 0, 0.0f);
  IParamBlock2* ex = m->GetSubMtl(1)->GetParamBlock(0);
  ex->SetValue(Kvo3MtlEx::kSblendEnable, 0, 1);
  ex->SetValue(Kvo3MtlEx::kSblendColor, 0, Color(1.0f, 0.0f, 0.0f));
  ex->SetValue(Kvo3MtlEx::kSblendAlpha, 0, 100.0f);
  Update(m);
  struct Case {
    BOOL shadows;
    float visibility;
    Color expected;
  };
  const Case cases[] = {
      {TRUE, 1.0f, Color(0.5f, 0.5f, 0.5f)},     // lit: the zone grey
      {TRUE, 0.0f, Color(1.0f, 0.0f, 0.0f)},     // in full shadow: the shadow colour, not a darker band
      {TRUE, 0.5f, Color(0.75f, 0.25f, 0.25f)},  // half shadowed: half way
      {FALSE, 0.0f, Color(0.5f, 0.5f, 0.5f)},    // shadows off: no shadow colour
  };
  for (const Case& c : cases) {
    Light(0.6f);
    light.visibility = c.visibility;
    sc.shadow = c.shadows;
    sc.ResetOutput(0);
    m->Shade(sc);
    EXPECT_NEAR(sc.out.c.r, c.expected.r, 1e-4f) << c.visibility;
    EXPECT_NEAR(sc.out.c.g, c.expected.g, 1e-4f) << c.visibility;
    EXPECT_EQ(sc.shadow, c.shadows);
  }
}

// Light colour: zones take the light's tint (its colour less its mean); a white light leaves them as they are.
TEST_F(Kvo3MtlShadeTest, LightColourTintsTheZonesByTheLightsChroma) {
  Kvo3Mtl* m = NewMtl();
  m->GetParamBlock(Kvo3Mtl::kBasicBlock)->SetValue(Kvo3Mtl::kHiAlpha, 0, 0.0f);
  IParamBlock2* ex = m->GetSubMtl(1)->GetParamBlock(0);
  ex->SetValue(Kvo3MtlEx::kLightcolEnable, 0, 1);
  ex->SetValue(Kvo3MtlEx::kLightcolAlpha, 0, 100.0f);
  Update(m);
  struct Case {
    Color light;
    Color expected;
  };
  // N.L is 0.5: the tinted light's diffuse light is (0.65, 0.5, 0.5), mean 0.55, so zone 3 (grey 0.5) plus the
  // chroma (0.1, -0.05, -0.05).
  const Case cases[] = {{Color(1.1f, 1.1f, 1.1f), Color(0.5f, 0.5f, 0.5f)},
                        {Color(1.3f, 1.0f, 1.0f), Color(0.6f, 0.45f, 0.45f)}};
  for (const Case& c : cases) {
    light = TestDirectionalLight(Point3(std::sqrt(3.0f), 0.0f, 1.0f), c.light, 1.0f);
    sc.lights.clear();
    sc.AddLight(&light);
    sc.ResetOutput(0);
    m->Shade(sc);
    EXPECT_NEAR(sc.out.c.r, c.expected.r, 1e-4f) << c.light.r;
    EXPECT_NEAR(sc.out.c.g, c.expected.g, 1e-4f) << c.light.r;
  }
}

// Bump: the perturbed normal picks the band for the whole sample, and the context gets its own normal back.
TEST_F(Kvo3MtlShadeTest, BumpMapTiltsTheNormalForTheSampleOnly) {
  class TiltMap : public shadetest::TestConstantMap {
   public:
    Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0.8f, 0.0f, 0.0f); }
  };
  Kvo3Mtl* m = NewToon();
  Light(0.3f);
  sc.ResetOutput(0);
  m->Shade(sc);
  EXPECT_NEAR(sc.out.c.r, 0.25f, 1e-4f);

  m->SetSubTexmap(3, new TiltMap);
  m->GetParamBlock(Kvo3Mtl::kBasicBlock)->SetValue(Kvo3Mtl::kBumpAmount, 0, 100);
  Update(m);
  ASSERT_TRUE(m->Cache().bumpEnable);
  sc.ResetOutput(0);
  m->Shade(sc);
  // Tilted toward the light N.L grows from 0.5 to about 0.93: intensity 0.56, the next band.
  EXPECT_NEAR(sc.out.c.r, 0.5f, 1e-4f);
  EXPECT_EQ(sc.normal, Point3(0.0f, 0.0f, 1.0f));
  // On a back face the perturbation turns the other way, away from the light.
  sc.backFace = TRUE;
  sc.ResetOutput(0);
  m->Shade(sc);
  EXPECT_NEAR(sc.out.c.r, 0.0f, 1e-4f);
}

// An active external stroke element takes the strokes: it receives its item's colour times alpha with that alpha.
TEST_F(Kvo3MtlShadeTest, ExternalStrokeElementReceivesItsItemAndTheMaterialKeepsItsColour) {
  class XuqStroke : public IRenderElement {
   public:
    Class_ID ClassID() override { return kXuqStrokeRendElemClassID; }
  };
  Kvo3Mtl* m = NewToon();
  XuqStroke stroke;
  RenderGlobalContext global;
  sc.globContext = &global;
  sc.AddRenderElement(&stroke);
  sc.AddRenderElement(&stroke);
  Light(0.6f);
  sc.ResetOutput(2);
  for (AColor& v : sc.out.elementVals) v = AColor(9.0f, 9.0f, 9.0f, 9.0f);
  m->Shade(sc);
  EXPECT_NEAR(sc.out.c.r, 0.5f, 1e-4f);
  // Both are written. No strokes in the default zones: the element's alpha (stroke coverage) is 0, and so is its
  // colour.
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(sc.out.elementVals[j].a, 0.0f) << j;
    EXPECT_EQ(sc.out.elementVals[j].r, 0.0f) << j;
  }
}

// The material render element's frame cache and answers.
TEST_F(Kvo3MtlShadeTest, MaterialRenderElementAnswersFromItsFrameCache) {
  auto* element =
      Keep(static_cast<Kvo3MtlRendElem*>(static_cast<ReferenceTarget*>(theKvo3MtlRendElemDesc->Create(FALSE))));
  IParamBlock2* b = element->GetParamBlock(0);
  EXPECT_STREQ(b->GetStr(Kvo3MtlRendElem::kElementName), "Korvo 3 Material");
  // Material-ID mode: only an object ID can be excluded from the alpha.
  b->SetValue(Kvo3MtlRendElem::kExaMatidEnable, 0, 1);
  b->SetValue(Kvo3MtlRendElem::kExaMatid, 0, 1);
  b->SetValue(Kvo3MtlRendElem::kExaObjidEnable, 0, 1);
  b->SetValue(Kvo3MtlRendElem::kExaObjid, 0, 9);
  element->UpdateFrameCache(0);
  EXPECT_TRUE(element->IsTarget(1, 3));
  EXPECT_FALSE(element->IsTarget(2, 3));
  EXPECT_EQ(element->Cache().exceptMatId, -1);
  const float weights[3] = {0.2f, 0.5f, 0.3f};
  const int ids[3] = {0, 1, 2};
  EXPECT_FLOAT_EQ(element->ZoneAlphaWeight(1, 3, 1, 3, weights, ids), 0.5f);
  EXPECT_EQ(element->ZoneAlphaWeight(1, 9, 1, 3, weights, ids), 0.0f);

  // Only colour zone 2 with unticked zones handed to it; no alpha zone ID, so the stroke switch decides.
  for (int k = 0; k < 8; ++k) {
    b->SetValue(Kvo3MtlRendElem::kColorZoneId, 0, k == 1 ? 1 : 0, k);
    b->SetValue(Kvo3MtlRendElem::kAlphaZoneId, 0, 0, k);
  }
  b->SetValue(Kvo3MtlRendElem::kColorZoneBg, 0, 0);
  b->SetValue(Kvo3MtlRendElem::kAlphaStroke, 0, 0);
  b->SetValue(Kvo3MtlRendElem::kSelectType, 0, 1);
  element->UpdateFrameCache(0);
  EXPECT_FLOAT_EQ(element->ZoneColorWeight(0, 0, 1, 3, weights, ids), 1.0f);
  EXPECT_EQ(element->ZoneColorWeight(0, 0, 0, 3, weights, ids), 0.0f);
  EXPECT_FALSE(element->HasAlphaZoneIds());
  EXPECT_FALSE(element->WantsAlphaStroke());
  // Object-ID mode now: the material ID exclusion counts, the object one no longer.
  EXPECT_EQ(element->Cache().exceptMatId, 1);
  EXPECT_EQ(element->Cache().exceptObjId, -1);
  EXPECT_TRUE(element->IsTarget(7, 0));
}

}  // namespace

namespace {

// A light that offers its components: the direct colour is its colour times its attenuation, the shadowed one that
// times its visibility while the context asks for shadows. Its plain answer is the shadowed colour.
class ComponentLight : public shadetest::TestDirectionalLight, public IIlluminationComponents {
 public:
  ComponentLight(Point3 toLightDir, float attenuationFactor, float visibilityShare)
      : TestDirectionalLight(toLightDir), attenuation(attenuationFactor) {
    visibility = visibilityShare;
  }
  BaseInterface* GetInterface(Interface_ID id) override {
    if (id == ILLUMINATION_COMPONENTS_INTERFACE_ID && offersComponents) return static_cast<IIlluminationComponents*>(this);
    return nullptr;
  }
  bool Illuminate(ShadeContext& sc, Point3& n, IlluminateComponents& r) override {
    r = IlluminateComponents();
    r.L = Normalize(toLight);
    r.NL = DotProd(n, r.L);
    r.dc = r.NL > 0.0f ? r.NL : 0.0f;
    r.attenuation = attenuation;
    r.rawColor = color;
    r.unshadowedDirect = color * attenuation;
    r.shadowedDirect = r.unshadowedDirect * (sc.shadow ? visibility : 1.0f);
    return true;
  }
  BOOL Illuminate(ShadeContext& sc, Point3& n, Color& col, Point3& l, float& dotNL, float& dc) override {
    IlluminateComponents r;
    Illuminate(sc, n, r);
    col = r.shadowedDirect;
    l = r.L;
    dotNL = r.NL;
    dc = r.dc;
    return TRUE;
  }

  float attenuation;
  bool offersComponents = true;
};

// The shadow ratio counts direct diffuse light: a light behind the surface is neither lit nor shadowed there (its
// shadow ray would only meet the object itself), and a light's attenuation counts once. A light that offers its
// components answers as the same light without them.
TEST(Kvo3MtlShadowRatioTest, CountsTheDirectDiffuseLightOnceWhateverInterfaceTheLightOffers) {
  const Point3 front(0.0f, 0.0f, 1.0f);
  const Point3 behind(0.0f, 0.0f, -1.0f);
  struct LightCase {
    Point3 toLight;
    float attenuation;
    float visibility;
  };
  struct Case {
    const char* name;
    std::vector<LightCase> lights;
    float ratio;
  };
  const Case cases[] = {
      {"one light, half shadowed", {{front, 1.0f, 0.5f}}, 0.5f},
      {"one light facing away, blocked by the object itself", {{behind, 1.0f, 0.0f}}, 1.0f},
      {"a lit light and one facing away", {{front, 1.0f, 1.0f}, {behind, 1.0f, 0.0f}}, 1.0f},
      {"a shadowed light and one facing away", {{front, 1.0f, 0.0f}, {behind, 1.0f, 1.0f}}, 0.0f},
      // Unshadowed 0.5 + 1, lit 1: two thirds. Attenuation counted twice would give 1 / 1.25.
      {"two lights attenuated", {{front, 0.5f, 0.0f}, {front, 1.0f, 1.0f}}, 2.0f / 3.0f},
      {"no light", {}, 1.0f},
  };
  for (const Case& c : cases) {
    for (bool components : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (components ? ", with components" : ", plain"));
      std::vector<std::unique_ptr<ComponentLight>> lights;
      TestShadeContext sc;
      for (const LightCase& l : c.lights) {
        lights.push_back(std::make_unique<ComponentLight>(l.toLight, l.attenuation, l.visibility));
        lights.back()->offersComponents = components;
        sc.AddLight(lights.back().get());
      }
      sc.shadow = TRUE;
      EXPECT_NEAR(ShadowRatio(sc), c.ratio, 1e-6f);
      EXPECT_EQ(sc.shadow, TRUE);
    }
  }
}

}  // namespace
