// The toon material's optional features on fixture contexts, each pinned by the value it gives a sample: the
// shadow-blend map, a transparent basic material, the light colour replaced, the gradation-offset map, the
// highlight map, the reflection map (through the environment and turning its own view) as the zones add it, the
// highlight normal from a map channel, and an external stroke element where a zone has strokes. The values are
// worked out by hand in each case's comment.
//
// Common ground: the four built-in grey zones (0, 0.25, 0.5, 0.75 from the dark end), no ambient light, zone
// borders sharp (a flat fixture surface has no curvature). Light(i) gives the gradation intensity i.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "host/sdk/RenderElement.h"
#include "host/sdk/RenderGlobalContext.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlEx.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace {

using shadetest::ColorNear;
using shadetest::TestConstantMap;
using shadetest::TestDirectionalLight;
using shadetest::TestShadeContext;

// A basic material that gives one colour (premultiplied) and transparency whatever the light.
class FixedMtl : public Mtl {
 public:
  FixedMtl(const Color& c, const Color& t) : c_(c), t_(t) {}
  Class_ID ClassID() override { return Class_ID(0x7E570002, 0x1); }
  void GetClassName(CStr& s) override { s = "Fixed"; }
  void Shade(ShadeContext& sc) override {
    sc.out.c = c_;
    sc.out.t = t_;
  }

 private:
  Color c_;
  Color t_;
};

// A map whose colour tells whether it saw the sample's own view (0, 0, -1) or another one.
class ViewMap : public TestConstantMap {
 public:
  explicit ViewMap(bool ownView) : ownView_(ownView) {}
  BOOL HandleOwnViewPerturb() override { return ownView_ ? TRUE : FALSE; }
  AColor EvalColor(ShadeContext& sc) override {
    // Half transparent: the map's alpha scales what it adds.
    return sc.V() == Point3(0.0f, 0.0f, -1.0f) ? AColor(0.2f, 0.4f, 0.6f, 0.5f) : AColor(0.6f, 0.4f, 0.2f, 0.5f);
  }

 private:
  bool ownView_;
};

class XuqStrokeElement : public IRenderElement {
 public:
  Class_ID ClassID() override { return kXuqStrokeRendElemClassID; }
};

class Kvo3MtlOptionsShadeTest : public kvo3mtltest::Kvo3MtlFixture {
 protected:
  // The context lit by one white light at 60 degrees from the normal (N.L = 0.5) giving intensity i.
  void Light(float i) { light = TestDirectionalLight(Point3(std::sqrt(3.0f), 0.0f, 1.0f), Color(1, 1, 1), 2.0f * i); }
  // A white light straight along the normal (intensity 1) and a highlight that fills the sample: level 80,
  // sharpness 100 and hard zone borders give the whole highlight, in the yellow highlight colour.
  void FullHighlight(Kvo3Mtl* m) {
    light = TestDirectionalLight(Point3(0.0f, 0.0f, 1.0f), Color(1, 1, 1), 1.0f);
    IParamBlock2* b = m->GetParamBlock(Kvo3Mtl::kBasicBlock);
    b->SetValue(Kvo3Mtl::kHiAlpha, 0, 100.0f);
    b->SetValue(Kvo3Mtl::kHiLevel, 0, 80);
    b->SetValue(Kvo3Mtl::kHiSharp, 0, 100);
    b->SetValue(Kvo3Mtl::kHiGross, 0, 30);
    b->SetValue(Kvo3Mtl::kHiColor, 0, Color(1.0f, 1.0f, 0.0f));
    Ex(m)->SetValue(Kvo3MtlEx::kZoneAntiEnable, 0, 0);
  }
  static IParamBlock2* Ex(Kvo3Mtl* m) { return m->GetSubMtl(1)->GetParamBlock(0); }
  static IParamBlock2* Basic(Kvo3Mtl* m) { return m->GetParamBlock(Kvo3Mtl::kBasicBlock); }

  TestShadeContext sc;
  TestDirectionalLight light;
  RenderGlobalContext global;
  XuqStrokeElement stroke;
};

TEST_F(Kvo3MtlOptionsShadeTest, EachOptionalFeatureGivesItsValue) {
  struct Case {
    const char* name;
    std::function<void(Kvo3Mtl*)> setUp;
    Color c;
    Color t;
  };
  const Color opaque(0.0f, 0.0f, 0.0f);
  const Case cases[] = {
      // Full shadow (visibility 0): the shadow colour, red mixed halfway to the map's blue.
      {"shadow-blend map",
       [&](Kvo3Mtl* m) {
         Ex(m)->SetValue(Kvo3MtlEx::kSblendEnable, 0, 1);
         Ex(m)->SetValue(Kvo3MtlEx::kSblendColor, 0, Color(1.0f, 0.0f, 0.0f));
         Ex(m)->SetValue(Kvo3MtlEx::kSblendAlpha, 0, 100.0f);
         m->GetSubMtl(1)->SetSubTexmap(1, new TestConstantMap(AColor(0.0f, 0.0f, 1.0f, 1.0f)));
         Ex(m)->SetValue(Kvo3MtlEx::kSblendMapOpacity, 0, 50.0f);
         Light(0.6f);
         light.visibility = 0.0f;
         sc.shadow = TRUE;
       },
       Color(0.5f, 0.0f, 0.5f), opaque},
      // Colour (0.2, 0.1, 0.05) at transparency 0.5: base colour (0.4, 0.2, 0.1); one white zone at alpha 50 %
      // gives (0.7, 0.6, 0.55), times the opacity 0.5; the transparency stays.
      {"transparent basic material",
       [&](Kvo3Mtl* m) {
         m->SetSubMtl(0, new FixedMtl(Color(0.2f, 0.1f, 0.05f), Color(0.5f, 0.5f, 0.5f)));
         Kvo3Zone* white = NewZone(0.0f, 100.0f, Color(1.0f, 1.0f, 1.0f));
         kvo3mtltest::ZoneBlock(white)->SetValue(Kvo3Zone::kAlpha, 0, 50.0f);
         Tab<ReferenceTarget*> zones = kvo3mtltest::TabOf({white});
         m->setZone(zones);
         Light(0.6f);
       },
       Color(0.35f, 0.3f, 0.275f), Color(0.5f, 0.5f, 0.5f)},
      // Diffuse light 0.6 replaced in full by blue at its brightness: (0, 0, 0.6), chroma (-0.2, -0.2, 0.4) on
      // zone 3's grey 0.5.
      {"light colour replaced",
       [&](Kvo3Mtl* m) {
         Ex(m)->SetValue(Kvo3MtlEx::kLightcolEnable, 0, 1);
         Ex(m)->SetValue(Kvo3MtlEx::kLightcolAlpha, 0, 100.0f);
         Ex(m)->SetValue(Kvo3MtlEx::kLightcolRelpaceEnable, 0, 1);
         Ex(m)->SetValue(Kvo3MtlEx::kLightcolRelpaceColor, 0, Color(0.0f, 0.0f, 1.0f));
         Ex(m)->SetValue(Kvo3MtlEx::kLightcolReplaceAmount, 0, 100.0f);
         Light(0.6f);
       },
       Color(0.3f, 0.3f, 0.9f), opaque},
      // Intensity 0.3 plus (map 0.5 + offset 0.1) x amount 1 = 0.9: zone 4.
      {"gradation-offset map",
       [&](Kvo3Mtl* m) {
         m->GetSubMtl(1)->SetSubTexmap(0, new TestConstantMap(AColor(0.5f, 0.5f, 0.5f, 1.0f)));
         Ex(m)->SetValue(Kvo3MtlEx::kGradOffsetAmount, 0, 100);
         Ex(m)->SetValue(Kvo3MtlEx::kGradOffsetMapOfs, 0, 0.1f);
         Light(0.3f);
       },
       Color(0.75f, 0.75f, 0.75f), opaque},
      // The yellow highlight colour mixed halfway to the map's green.
      {"highlight map",
       [&](Kvo3Mtl* m) {
         FullHighlight(m);
         m->SetSubTexmap(0, new TestConstantMap(AColor(0.0f, 1.0f, 0.0f, 1.0f)));
         Basic(m)->SetValue(Kvo3Mtl::kHiMapOpacity, 0, 50.0f);
       },
       Color(0.5f, 1.0f, 0.0f), opaque},
      // The map seen along the reflected view (0, 0, 1) gives (0.6, 0.4, 0.2) at alpha 0.5; at amount 0.5 the
      // record holds it times alpha times amount, and the zones add half of that again: grey 0.5 + (0.075, 0.05,
      // 0.025).
      {"reflection map through the environment",
       [&](Kvo3Mtl* m) {
         m->SetSubTexmap(4, new ViewMap(false));
         Basic(m)->SetValue(Kvo3Mtl::kReflecAmount, 0, 50);
         Light(0.6f);
       },
       Color(0.575f, 0.55f, 0.525f), opaque},
      // A map that turns the view itself is evaluated with the sample's own view: (0.2, 0.4, 0.6) at alpha 0.5.
      {"reflection map turning its own view",
       [&](Kvo3Mtl* m) {
         m->SetSubTexmap(4, new ViewMap(true));
         Basic(m)->SetValue(Kvo3Mtl::kReflecAmount, 0, 50);
         Light(0.6f);
       },
       Color(0.525f, 0.55f, 0.575f), opaque},
      // The highlight at the normal that map channel 3 holds, (1, 0, 0), sees the light at 90 degrees: none, and
      // the sample shows zone 4 (intensity 1) alone.
      {"highlight normal from a map channel",
       [&](Kvo3Mtl* m) {
         FullHighlight(m);
         Basic(m)->SetValue(Kvo3Mtl::kHiMapchEnable, 0, 1);
         Basic(m)->SetValue(Kvo3Mtl::kHiMapchChannel, 0, 3);
         sc.uvw[3] = Point3(1.0f, 0.0f, 0.0f);
       },
       Color(0.75f, 0.75f, 0.75f), opaque},
      {"highlight normal from a map channel that faces the light",
       [&](Kvo3Mtl* m) {
         FullHighlight(m);
         Basic(m)->SetValue(Kvo3Mtl::kHiMapchEnable, 0, 1);
         Basic(m)->SetValue(Kvo3Mtl::kHiMapchChannel, 0, 3);
         sc.uvw[3] = Point3(0.0f, 0.0f, 2.0f);
       },
       Color(1.0f, 1.0f, 0.0f), opaque},
      {"highlight map channel ignored in the material editor",
       [&](Kvo3Mtl* m) {
         FullHighlight(m);
         Basic(m)->SetValue(Kvo3Mtl::kHiMapchEnable, 0, 1);
         Basic(m)->SetValue(Kvo3Mtl::kHiMapchChannel, 0, 3);
         sc.uvw[3] = Point3(1.0f, 0.0f, 0.0f);
         sc.inMtlEditor = TRUE;
       },
       Color(1.0f, 1.0f, 0.0f), opaque},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sc = TestShadeContext();
    Kvo3Mtl* m = NewMtl();
    Basic(m)->SetValue(Kvo3Mtl::kHiAlpha, 0, 0.0f);
    c.setUp(m);
    Interval valid = FOREVER;
    m->Update(0, valid);
    sc.AddLight(&light);
    sc.ResetOutput(0);
    m->Shade(sc);
    EXPECT_TRUE(ColorNear(sc.out.c, c.c, 1e-5f));
    EXPECT_TRUE(ColorNear(sc.out.t, c.t, 1e-5f));
  }
}

// Zone 3 (grey 0.5) carries a red stroke of alpha 0.5: laid over the zone it gives (0.75, 0.25, 0.25) with
// coverage 0.5. Without an external stroke element the material shows it; with one the material keeps the bare
// zone and the element receives the stroked colour times its coverage, with the coverage as alpha.
TEST_F(Kvo3MtlOptionsShadeTest, ExternalStrokeElementTakesTheStrokesOfAZone) {
  Kvo3Mtl* m = NewMtl();
  Basic(m)->SetValue(Kvo3Mtl::kHiAlpha, 0, 0.0f);
  Tab<ReferenceTarget*> strokes = kvo3mtltest::TabOf({new TestConstantMap(AColor(1.0f, 0.0f, 0.0f, 0.5f))});
  ASSERT_TRUE(m->GetZone(2)->setStroke(strokes));
  Interval valid = FOREVER;
  m->Update(0, valid);
  Light(0.6f);
  sc.AddLight(&light);
  sc.globContext = &global;

  sc.ResetOutput(0);
  m->Shade(sc);
  EXPECT_TRUE(ColorNear(sc.out.c, Color(0.75f, 0.25f, 0.25f), 1e-5f));

  sc.AddRenderElement(&stroke);
  sc.ResetOutput(1);
  m->Shade(sc);
  EXPECT_TRUE(ColorNear(sc.out.c, Color(0.5f, 0.5f, 0.5f), 1e-5f));
  const AColor v = sc.out.elementVals[0];
  EXPECT_TRUE(ColorNear(Color(v.r, v.g, v.b), Color(0.375f, 0.125f, 0.125f), 1e-5f));
  EXPECT_NEAR(v.a, 0.5f, 1e-6f);
}

}  // namespace
