// The toon material's internal highlight shader: its block and cache, the channels it hands the illumination,
// the light pass of IllumToon, and the highlight lobe against values worked out by hand from its definition:
//   widths  a = (1 - gloss) 0.485, tangent a + 0.015, binormal (1 - aniso) a + 0.015;
//   lobe    exp(-2 e (u^2 + v^2) / (N.H + 1)) x min(1 / sqrt(N.L N.V), 3) x 2.6525824 x 0.5,
// with u and v the half vector's components along the tangent and binormal divided by the widths.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/ui/ZqPolygonCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/IllumParams.h"
#include "host/sdk/IReshading.h"
#include "material/Kvo3MtlExCache.h"
#include "material/Kvo3MtlShader.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/host/sdk/TestObjects.h"

using shadetest::ColorNear;
using shadetest::TestDirectionalLight;
using shadetest::TestShadeContext;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHeadOnLobe = 1.3262912f;  // 2.6525824 x 0.5

Point3 InXZ(float degrees) {
  const float a = degrees * kPi / 180.0f;
  return Point3(std::sin(a), 0.0f, std::cos(a));
}
Point3 InYZ(float degrees) {
  const float a = degrees * kPi / 180.0f;
  return Point3(0.0f, std::sin(a), std::cos(a));
}

class Kvo3MtlShaderTest : public testobj::LeakCheckedTest {
 protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    shader = dynamic_cast<Kvo3MtlShader*>(static_cast<ReferenceTarget*>(theKvo3MtlShaderDesc->Create(FALSE)));
    ASSERT_NE(shader, nullptr);
  }
  void TearDown() override {
    shader->DeleteMe();
    LeakCheckedTest::TearDown();
  }

  IParamBlock2* Block() { return shader->GetParamBlock(0); }
  void Set(ParamID id, float v) { Block()->SetValue(id, 0, v); }
  void Set(ParamID id, const Color& c) { Block()->SetValue(id, 0, c); }
  void SetInt(ParamID id, int v) { Block()->SetValue(id, 0, v); }
  void Update() {
    Interval valid = FOREVER;
    shader->Update(0, valid);
  }
  // The record as the toon material prepares it: channels from the shader, opaque, the context's ambient light.
  IllumParams Params(TestShadeContext& sc) {
    IllumParams ip;
    shader->GetIllumParams(sc, ip);
    ip.ClearOutputs();
    ip.channels[Kvo3MtlShader::kChOpacity] = Color(1.0f, 1.0f, 1.0f);
    ip.ambIllumOut = sc.ambientLight;
    return ip;
  }
  // The illumination of sc with the highlight at hiNormal.
  IllumParams Lit(TestShadeContext& sc, Point3 hiNormal, IllumToonResult* result = nullptr) {
    Update();
    IllumParams ip = Params(sc);
    IllumToonResult r;
    r.hiNormal = hiNormal;
    shader->IllumToon(sc, ip, r);
    if (result) *result = r;
    return ip;
  }

  Kvo3MtlShader* shader = nullptr;
};

TEST_F(Kvo3MtlShaderTest, BlockShaderParametersHasItsFifteenParameters) {
  struct Param {
    ParamID id;
    const char* name;
    int type;
    float def;  // a colour's grey level, a bool's 0/1
  };
  const Param params[] = {
      {0, "ambient", TYPE_RGBA, 0.0f},
      {1, "diffuse", TYPE_RGBA, 1.0f},
      {2, "specular", TYPE_RGBA, 1.0f},
      {3, "selfIllumColor", TYPE_RGBA, 0.0f},
      {4, "diffuseLevel", TYPE_PCNT_FRAC, 1.0f},
      {5, "specularLevel", TYPE_PCNT_FRAC, 0.0f},
      {6, "selfIllumAmount", TYPE_PCNT_FRAC, 0.0f},
      {7, "glossiness", TYPE_PCNT_FRAC, 0.0f},
      {8, "anisotropy", TYPE_PCNT_FRAC, 0.0f},
      {9, "orientation", TYPE_PCNT_FRAC, 0.0f},
      {10, "unused", TYPE_INT, 0.0f},
      {11, "adTextureLock", TYPE_BOOL, 1.0f},
      {12, "adLock", TYPE_BOOL, 1.0f},
      {13, "dsLock", TYPE_BOOL, 0.0f},
      {14, "useSelfIllumColor", TYPE_BOOL, 1.0f},
  };
  ParamBlockDesc2* desc = Block()->GetDesc();
  EXPECT_STREQ(desc->intName, "shaderParameters");
  ASSERT_EQ(desc->Count(), 15);
  for (const Param& p : params) {
    SCOPED_TRACE(p.name);
    ParamDef* def = desc->GetParamDef(p.id);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->intName, p.name);
    EXPECT_EQ(def->type, p.type);
    if (p.type == TYPE_RGBA)
      EXPECT_TRUE(Block()->GetColor(p.id) == Color(p.def, p.def, p.def));
    else if (p.type == TYPE_PCNT_FRAC)
      EXPECT_FLOAT_EQ(Block()->GetFloat(p.id), p.def);
    else
      EXPECT_EQ(Block()->GetInt(p.id), static_cast<int>(p.def));
  }
  // Percentages are fractions: 400 %, 999 % and +-99999 % are the upper ends.
  EXPECT_FLOAT_EQ(desc->GetParamDef(Kvo3MtlShader::kDiffuseLevel)->rangeHigh.f, 4.0f);
  EXPECT_FLOAT_EQ(desc->GetParamDef(Kvo3MtlShader::kSpecularLevel)->rangeHigh.f, 9.99f);
  EXPECT_FLOAT_EQ(desc->GetParamDef(Kvo3MtlShader::kOrientation)->rangeLow.f, -999.99f);
}

TEST_F(Kvo3MtlShaderTest, UpdateClampsEveryValue) {
  struct Case {
    const char* name;
    ParamID id;
    float set;
    int channel;
    float cached;
  };
  const Case cases[] = {
      {"glossiness 0 keeps a lobe", Kvo3MtlShader::kGlossiness, 0.0f, Kvo3MtlShader::kChGlossiness, 0.0001f},
      {"glossiness above 1", Kvo3MtlShader::kGlossiness, 1.5f, Kvo3MtlShader::kChGlossiness, 1.0f},
      {"anisotropy below 0", Kvo3MtlShader::kAnisotropy, -0.5f, Kvo3MtlShader::kChAnisotropy, 0.0f},
      {"orientation 5000", Kvo3MtlShader::kOrientation, 5000.0f, Kvo3MtlShader::kChOrientation,
       999.99f * Kvo3MtlShader::kOrientationToChannel},
      {"orientation -5000", Kvo3MtlShader::kOrientation, -5000.0f, Kvo3MtlShader::kChOrientation,
       -999.99f * Kvo3MtlShader::kOrientationToChannel},
      {"specular level 20", Kvo3MtlShader::kSpecularLevel, 20.0f, Kvo3MtlShader::kChSpecularLevel, 9.99f},
      {"diffuse level 10", Kvo3MtlShader::kDiffuseLevel, 10.0f, Kvo3MtlShader::kChDiffuseLevel, 4.0f},
      {"diffuse level not a number", Kvo3MtlShader::kDiffuseLevel, std::nanf(""), Kvo3MtlShader::kChDiffuseLevel, 0.0f},
  };
  TestShadeContext sc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(c.id, c.set);
    Update();
    IllumParams ip;
    shader->GetIllumParams(sc, ip);
    EXPECT_FLOAT_EQ(ip.channels[c.channel].r, c.cached);
  }
  Set(Kvo3MtlShader::kDiffuse, Color(2.0f, -1.0f, 0.5f));
  Set(Kvo3MtlShader::kSelfIllumAmount, 3.0f);
  SetInt(Kvo3MtlShader::kUseSelfIllumColor, 0);
  Update();
  IllumParams ip;
  shader->GetIllumParams(sc, ip);
  EXPECT_TRUE(ColorNear(ip.channels[Kvo3MtlShader::kChDiffuse], Color(1.0f, 0.0f, 0.5f)));
  EXPECT_TRUE(ColorNear(ip.channels[Kvo3MtlShader::kChSelfIllum], Color(1.0f, 1.0f, 1.0f)));
}

TEST_F(Kvo3MtlShaderTest, LockedColoursFollowTheDiffuseColourInTheBlock) {
  Set(Kvo3MtlShader::kDiffuse, Color(0.6f, 0.4f, 0.2f));
  Set(Kvo3MtlShader::kAmbient, Color(0.1f, 0.1f, 0.1f));
  Set(Kvo3MtlShader::kSpecular, Color(0.9f, 0.9f, 0.9f));
  SetInt(Kvo3MtlShader::kDsLock, 1);
  Update();
  EXPECT_TRUE(Block()->GetColor(Kvo3MtlShader::kAmbient) == Color(0.6f, 0.4f, 0.2f));
  EXPECT_TRUE(Block()->GetColor(Kvo3MtlShader::kSpecular) == Color(0.6f, 0.4f, 0.2f));
  EXPECT_TRUE(shader->GetAmbientClr(0, FALSE) == Color(0.6f, 0.4f, 0.2f));
  EXPECT_TRUE(shader->CacheValidAt(0)) << "its own lock writes leave the cache valid";

  // Unlocked, each colour is its own (clamped).
  SetInt(Kvo3MtlShader::kAdLock, 0);
  SetInt(Kvo3MtlShader::kDsLock, 0);
  Set(Kvo3MtlShader::kAmbient, Color(0.3f, 1.5f, 0.3f));
  Update();
  EXPECT_TRUE(shader->GetAmbientClr(0, FALSE) == Color(0.3f, 1.0f, 0.3f));
  EXPECT_TRUE(Block()->GetColor(Kvo3MtlShader::kAmbient) == Color(0.3f, 1.5f, 0.3f));
}

TEST_F(Kvo3MtlShaderTest, CacheHoldsUntilTheBlockChanges) {
  Update();
  EXPECT_TRUE(shader->CacheValidAt(0));
  Interval valid = FOREVER;
  shader->Update(100, valid);
  EXPECT_TRUE(valid == FOREVER) << "constant values hold for all time";
  Set(Kvo3MtlShader::kGlossiness, 0.5f);
  EXPECT_FALSE(shader->CacheValidAt(0));
  Update();
  EXPECT_FLOAT_EQ(shader->GetGlossiness(0, FALSE), 0.5f);
}

TEST_F(Kvo3MtlShaderTest, IllumParamsChannelsFollowTheLocksAndSwitches) {
  Set(Kvo3MtlShader::kAmbient, Color(0.1f, 0.2f, 0.3f));
  Set(Kvo3MtlShader::kDiffuse, Color(0.4f, 0.5f, 0.6f));
  Set(Kvo3MtlShader::kSpecular, Color(0.7f, 0.8f, 0.9f));
  Set(Kvo3MtlShader::kSelfIllumColor, Color(0.25f, 0.5f, 0.75f));
  Set(Kvo3MtlShader::kSelfIllumAmount, 0.3f);
  Set(Kvo3MtlShader::kOrientation, 0.9f);  // hiOrient 90
  Set(Kvo3MtlShader::kGlossiness, 0.25f);
  Set(Kvo3MtlShader::kAnisotropy, 0.75f);
  Set(Kvo3MtlShader::kSpecularLevel, 2.0f);
  Set(Kvo3MtlShader::kDiffuseLevel, 1.5f);
  SetInt(Kvo3MtlShader::kAdLock, 0);
  TestShadeContext sc;
  Update();
  IllumParams ip;
  shader->GetIllumParams(sc, ip);
  EXPECT_EQ(ip.stdParams, 0x1E2CFFEu);
  EXPECT_TRUE(ColorNear(ip.channels[0], Color(0.1f, 0.2f, 0.3f)));
  EXPECT_TRUE(ColorNear(ip.channels[1], Color(0.4f, 0.5f, 0.6f)));
  EXPECT_TRUE(ColorNear(ip.channels[2], Color(0.7f, 0.8f, 0.9f)));
  EXPECT_FLOAT_EQ(ip.channels[3].r, 1.5f);
  EXPECT_FLOAT_EQ(ip.channels[4].r, 2.0f);
  EXPECT_FLOAT_EQ(ip.channels[5].r, 0.25f);
  EXPECT_FLOAT_EQ(ip.channels[6].r, 0.75f);
  // 0.9 x 0.5555556: 180 times the channel is 90 degrees.
  EXPECT_FLOAT_EQ(ip.channels[7].r, 0.5f);
  EXPECT_NEAR(ip.channels[7].r * 180.0f, 90.0f, 1e-4f);
  EXPECT_TRUE(ColorNear(ip.channels[8], Color(0.25f, 0.5f, 0.75f)));

  // Locks give the diffuse colour; without the colour switch the amount fills the self-illumination channel.
  SetInt(Kvo3MtlShader::kAdLock, 1);
  SetInt(Kvo3MtlShader::kDsLock, 1);
  SetInt(Kvo3MtlShader::kUseSelfIllumColor, 0);
  Update();
  shader->GetIllumParams(sc, ip);
  EXPECT_TRUE(ColorNear(ip.channels[0], Color(0.4f, 0.5f, 0.6f)));
  EXPECT_TRUE(ColorNear(ip.channels[2], Color(0.4f, 0.5f, 0.6f)));
  EXPECT_TRUE(ColorNear(ip.channels[8], Color(0.3f, 0.3f, 0.3f)));
}

TEST(Kvo3MtlShaderLobe, HighlightWidths) {
  struct Case {
    float gloss, aniso, tangent, binormal;
  };
  const Case cases[] = {
      {0.0001f, 0.0f, 0.4999515f, 0.4999515f},  // glossiness 0 as cached: the widest lobe, about 0.5
      {1.0f, 0.0f, 0.015f, 0.015f},             // the narrowest lobe
      {1.0f, 0.7f, 0.015f, 0.015f},
      {0.5f, 1.0f, 0.2575f, 0.015f},  // anisotropy 1: a line along the tangent whatever the glossiness
      {0.0001f, 1.0f, 0.4999515f, 0.015f},
      {0.5f, 0.5f, 0.2575f, 0.13625f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gloss " << c.gloss << " aniso " << c.aniso);
    const Kvo3HighlightWidths w = Kvo3MtlShader::HighlightWidths(c.gloss, c.aniso);
    EXPECT_NEAR(w.tangent, c.tangent, 1e-6f);
    EXPECT_NEAR(w.binormal, c.binormal, 1e-6f);
  }
}

TEST_F(Kvo3MtlShaderTest, HeadOnLobeIsItsPeak) {
  // N = L = (0, 0, 1), V = (0, 0, -1): H = N, u = v = 0, the squash does nothing (H.z = 1), g = 1.
  Set(Kvo3MtlShader::kSpecularLevel, 0.8f);
  Set(Kvo3MtlShader::kGlossiness, 0.3f);
  Kvo3MtlShaderToon toon;
  toon.squash = 1.0f;
  shader->SetToonValues(toon);
  TestShadeContext sc;
  TestDirectionalLight light(Point3(0.0f, 0.0f, 1.0f));
  sc.AddLight(&light);
  const IllumParams ip = Lit(sc, sc.normal);
  EXPECT_TRUE(ColorNear(ip.specIllumOut, Color(1, 1, 1) * (kHeadOnLobe * 0.8f), 1e-5f));
  EXPECT_NEAR(shader->EvalHiliteCurve2(0.0f, 0.0f), kHeadOnLobe * 0.8f, 1e-6f);
  EXPECT_EQ(shader->EvalHiliteCurve(0.0f), 0.0f);
}

TEST_F(Kvo3MtlShaderTest, HiliteCurveFallsOffByTheWidths) {
  // Glossiness 0 (cached 0.0001): tangent width 0.4999515. At x = 0.1, t = tan(0.1 pi / 2) = 0.15838444:
  // exp(-t^2 / 0.4999515^2) x 1.3262912 = 1.1996436.
  Set(Kvo3MtlShader::kSpecularLevel, 1.0f);
  Update();
  EXPECT_NEAR(shader->EvalHiliteCurve2(0.1f, 0.0f), 1.1996436f, 2e-6f);
  EXPECT_NEAR(shader->EvalHiliteCurve2(0.0f, 0.1f), 1.1996436f, 2e-6f) << "round without anisotropy";
  // Anisotropy 1: the binormal width 0.015 leaves nothing at y = 0.1 (about 5e-49).
  Set(Kvo3MtlShader::kAnisotropy, 1.0f);
  Update();
  EXPECT_NEAR(shader->EvalHiliteCurve2(0.1f, 0.0f), 1.1996436f, 2e-6f);
  EXPECT_LT(shader->EvalHiliteCurve2(0.0f, 0.1f), 1e-30f);
}

TEST_F(Kvo3MtlShaderTest, SurfaceFacingAwayFromTheHalfVectorGetsNothing) {
  const Point3 n(0.0f, 0.0f, 1.0f);
  const Point3 t(1.0f, 0.0f, 0.0f);
  const Point3 grazing = Normalize(Point3(0.0f, 0.8f, -0.6f));
  struct Case {
    const char* name;
    Point3 v, l;
    float squash;
  };
  const Case cases[] = {
      {"light straight behind", Point3(0.0f, 0.0f, -1.0f), Point3(0.0f, 0.0f, -1.0f), 0.0f},
      {"half vector below the surface", grazing, Normalize(Point3(0.0f, -0.8f, -0.7f)), 0.0f},
      {"the same with squash", grazing, Normalize(Point3(0.0f, -0.8f, -0.7f)), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kvo3MtlShaderToon toon;
    toon.squash = c.squash;
    shader->SetToonValues(toon);
    Point3 l = c.l;
    ASSERT_LE(DotProd(n, Normalize(c.l - c.v)), 0.0f);
    EXPECT_EQ(shader->AnisotropicSpecular(0.5f, 0.0f, 0.0f, n, c.v, l, t), 0.0f);
  }
}

TEST_F(Kvo3MtlShaderTest, OrientationTurnsTheLobeAboutTheNormal) {
  // Glossiness 0.5 and anisotropy 1: widths 0.2575 along the tangent (1, 0, 0), 0.015 across it. A light 20
  // degrees off the normal gives H 10 degrees off it; along the tangent u = sin 10 / 0.2575, v = 0:
  // exp(-2 u^2 / (cos 10 + 1)) / sqrt(cos 20) x 1.3262912 = 0.86523244, times dc = cos 20: 0.81305254.
  // Orientation 0.9 (90 degrees) swaps the wide and the narrow direction.
  Set(Kvo3MtlShader::kSpecularLevel, 1.0f);
  Set(Kvo3MtlShader::kGlossiness, 0.5f);
  Set(Kvo3MtlShader::kAnisotropy, 1.0f);
  struct Case {
    const char* name;
    float orientation;
    Point3 toLight;
    float specular;
  };
  const Case cases[] = {
      {"along the tangent", 0.0f, InXZ(20.0f), 0.81305254f},
      {"across the tangent", 0.0f, InYZ(20.0f), 0.0f},
      {"turned, along the old tangent", 0.9f, InXZ(20.0f), 0.0f},
      {"turned, across the old tangent", 0.9f, InYZ(20.0f), 0.81305254f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(Kvo3MtlShader::kOrientation, c.orientation);
    TestShadeContext sc;
    TestDirectionalLight light(c.toLight);
    sc.AddLight(&light);
    const IllumParams ip = Lit(sc, sc.normal);
    EXPECT_NEAR(ip.specIllumOut.r, c.specular, 2e-6f);
  }
}

TEST_F(Kvo3MtlShaderTest, DesignRadiusWidensTheLobeInItsDirection) {
  // A polygon of radius 4 in the highlight's direction divides the exponent by 4 at design amount 1 (the lobe is
  // twice as wide there); amount a gives the factor 1 - (1 - 1/r) a. The factor stays at 0 rather than below:
  // amount 9.99 would make it -6.5 and the lobe grow without bound.
  auto* polygon = static_cast<ZqPolygonCtrl*>(theZqPolygonCtrlDesc->Create(FALSE));
  polygon->InitRegularPolygon(8);
  for (int i = 0; i < polygon->NumNodes(); ++i) {
    PolygonNode node = polygon->GetNode(i);
    node.radius = 4.0f;
    polygon->SetNode(i, node);
  }
  polygon->RebuildRadiusTable();

  const Point3 n(0.0f, 0.0f, 1.0f), v(0.0f, 0.0f, -1.0f), t(1.0f, 0.0f, 0.0f);
  const Point3 toLight = InXZ(20.0f);
  const float nl = DotProd(n, toLight);
  auto lobe = [&](float amount) {
    Kvo3MtlShaderToon toon;
    toon.designAmount = amount;
    toon.designAngle = 0.5f * kPi;  // a design angle of 0
    toon.designShape = polygon;
    shader->SetToonValues(toon);
    Point3 l = toLight;
    return shader->AnisotropicSpecular(0.5f, 0.0f, 0.0f, n, v, l, t, &nl);
  };
  // H x N = (0, -sin 10, 0) points at atan2(0, -) = pi; plus the design angle: -90 degrees, a node of the polygon.
  const float r = polygon->RadiusAtAngle(kPi + 0.5f * kPi);
  EXPECT_NEAR(r, 4.0f, 0.01f);
  const float peak = kHeadOnLobe / std::sqrt(nl);  // the lobe's value with a zero exponent
  const double plain = std::log(lobe(0.0f) / peak);
  ASSERT_LT(plain, -0.1);
  EXPECT_NEAR(std::log(lobe(1.0f) / peak) / plain, 1.0f / r, 1e-4);
  EXPECT_NEAR(std::log(lobe(0.5f) / peak) / plain, 1.0f - (1.0f - 1.0f / r) * 0.5f, 1e-4);
  EXPECT_NEAR(lobe(9.99f), peak, 1e-5f);
  polygon->DeleteMe();
}

TEST_F(Kvo3MtlShaderTest, HighlightNormalCostsASecondIlluminateOnlyWhenItDiffers) {
  // Normal tilted 30 degrees, light and highlight normal along the view axis: the diffuse light is taken at the
  // shading normal (dc = cos 30) and the highlight at its own normal, where it is the head-on peak times dc = 1.
  Set(Kvo3MtlShader::kGlossiness, 0.5f);
  struct Case {
    const char* name;
    bool sameNormal;
    float level;
    BOOL ambientOnly;
    BOOL affectSpecular;
    int calls;
    float specular;
  };
  const Case cases[] = {
      {"highlight at the shading normal", true, 1.0f, FALSE, TRUE, 1, -1.0f},
      {"highlight at its own normal", false, 1.0f, FALSE, TRUE, 2, kHeadOnLobe},
      {"no specular level: nothing to ask", false, 0.0f, FALSE, TRUE, 1, 0.0f},
      {"light without specular", false, 1.0f, FALSE, FALSE, 1, 0.0f},
      {"ambient-only light", false, 1.0f, TRUE, TRUE, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(Kvo3MtlShader::kSpecularLevel, c.level);
    TestShadeContext sc;
    sc.normal = InXZ(30.0f);
    TestDirectionalLight light(Point3(0.0f, 0.0f, 1.0f));
    light.ambientOnly = c.ambientOnly;
    light.affectSpecular = c.affectSpecular;
    sc.AddLight(&light);
    const IllumParams ip = Lit(sc, c.sameNormal ? sc.normal : Point3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(light.calls, c.calls);
    EXPECT_TRUE(sc.normal == InXZ(30.0f)) << "the shading normal is back";
    if (c.specular >= 0.0f) {
      EXPECT_NEAR(ip.specIllumOut.g, c.specular, 1e-5f);
    }
    if (!c.ambientOnly) {
      EXPECT_NEAR(ip.diffIllumOut.g, std::cos(30.0f * kPi / 180.0f), 1e-6f);
    }
  }
}

TEST_F(Kvo3MtlShaderTest, LightSumsGiveIntensityAndAntialiasWidth) {
  // Ambient light 0.1 plus an ambient-only light 0.2; a light (1, 0.5, 0.25) 60 degrees off the normal
  // (dc = 0.5); a light behind the surface and one that does not reach add nothing. White diffuse and ambient.
  //   ambient (0.3, 0.3, 0.3), diffuse (0.5, 0.25, 0.125)
  //   intensity = (0.9 + 0.875) / 3 = 0.59166667, diffuse intensity 0.875 / 3
  //   aaWidth = |curvature| x mean of the lit light's colour = 2 x 0.58333333
  Set(Kvo3MtlShader::kDiffuse, Color(1.0f, 1.0f, 1.0f));
  TestShadeContext sc;
  sc.ambientLight = Color(0.1f, 0.1f, 0.1f);
  sc.curve = -2.0f;
  TestDirectionalLight ambient(Point3(0.0f, 0.0f, 1.0f), Color(0.2f, 0.2f, 0.2f));
  ambient.ambientOnly = TRUE;
  TestDirectionalLight key(InXZ(60.0f), Color(1.0f, 0.5f, 0.25f));
  TestDirectionalLight behind(Point3(0.0f, 0.0f, -1.0f));
  TestDirectionalLight missing(Point3(0.0f, 0.0f, 1.0f));
  missing.reaches = false;
  for (LightDesc* l : {static_cast<LightDesc*>(&ambient), static_cast<LightDesc*>(&key),
                       static_cast<LightDesc*>(&behind), static_cast<LightDesc*>(&missing)})
    sc.AddLight(l);
  IllumToonResult r;
  const IllumParams ip = Lit(sc, sc.normal, &r);
  EXPECT_TRUE(ColorNear(ip.ambIllumOut, Color(0.3f, 0.3f, 0.3f)));
  EXPECT_TRUE(ColorNear(ip.diffIllumOut, Color(0.5f, 0.25f, 0.125f)));
  EXPECT_NEAR(ip.diffIllumIntens, 0.875f / 3.0f, 1e-6f);
  EXPECT_NEAR(r.intensity, 0.59166667f, 1e-6f);
  EXPECT_NEAR(r.aaWidth, 2.0f * 0.58333333f, 1e-6f);

  // The diffuse colour filters the diffuse light, but not the diffuse intensity; a flat surface has no width.
  Set(Kvo3MtlShader::kDiffuse, Color(0.5f, 0.5f, 0.5f));
  Set(Kvo3MtlShader::kAmbient, Color(0.0f, 0.0f, 0.0f));
  SetInt(Kvo3MtlShader::kAdLock, 0);
  sc.curve = 0.0f;
  const IllumParams ip2 = Lit(sc, sc.normal, &r);
  EXPECT_TRUE(ColorNear(ip2.diffIllumOut, Color(0.25f, 0.125f, 0.0625f)));
  EXPECT_NEAR(ip2.diffIllumIntens, 0.875f / 3.0f, 1e-6f);
  EXPECT_NEAR(r.intensity, 0.4375f / 3.0f, 1e-6f);
  EXPECT_EQ(r.aaWidth, 0.0f);
}

TEST_F(Kvo3MtlShaderTest, SquashBendsTheLightTowardTheViewer) {
  // N = (0, 0, 1), V = (0, 0.6, -0.8), L = normalise(0, -0.3, 1), glossiness 0.5, squash term 1. The bend k
  // moves L to (0, 0.56503783, 0.82506499), where the highlight faces the viewer; the lobe rises from 0.0595596
  // to 0.8055986 (g lowered by 1 - 0.75 k).
  const Point3 n(0.0f, 0.0f, 1.0f), v(0.0f, 0.6f, -0.8f), t(1.0f, 0.0f, 0.0f);
  const Point3 toLight = Normalize(Point3(0.0f, -0.3f, 1.0f));
  Point3 l = toLight;
  EXPECT_NEAR(shader->AnisotropicSpecular(0.5f, 0.0f, 0.0f, n, v, l, t), 0.0595596f, 1e-6f);
  EXPECT_TRUE(l == toLight) << "no squash, no bend";
  Kvo3MtlShaderToon toon;
  toon.squash = 1.0f;
  shader->SetToonValues(toon);
  EXPECT_NEAR(shader->AnisotropicSpecular(0.5f, 0.0f, 0.0f, n, v, l, t), 0.8055986f, 1e-5f);
  EXPECT_NEAR(l.y, 0.56503783f, 1e-5f);
  EXPECT_NEAR(l.z, 0.82506499f, 1e-5f);
}

TEST_F(Kvo3MtlShaderTest, DiffractionScalesTheTangentByTheViewAngle) {
  // The tangent (and so the binormal) is scaled by q d + 1 - d, with q = f(f(s)), s = |N.V| - range and
  // f(x) = (0.375 - (x - 0.5)(x - 1.5)(x + 0.5)) x 4/3; the lobe's exponent goes with the square of that scale.
  // f(0.5) = 0.5 and f(1) = 1; a negative range takes s past 1: f(1.5) = 0.5, and f(2) = -2 with f(-2) = 18.
  const Point3 n(0.0f, 0.0f, 1.0f), t(1.0f, 0.0f, 0.0f);
  // A light near the normal keeps the largest exponent (324 times the plain one) well inside float range.
  const Point3 toLight = Normalize(Point3(0.1f, 0.0f, 1.0f));
  auto lobe = [&](Point3 v, float diffraction, float range) {
    Kvo3MtlShaderToon toon;
    toon.diffraction = diffraction;
    toon.diffractionRange = range;
    shader->SetToonValues(toon);
    Point3 l = toLight;
    return shader->AnisotropicSpecular(0.5f, 0.0f, 0.0f, n, v, l, t);
  };
  const Point3 oblique = Normalize(Point3(0.0f, std::sqrt(3.0f), -1.0f));  // N.V = -0.5
  const Point3 headOn(0.0f, 0.0f, -1.0f);
  struct Case {
    const char* name;
    Point3 v;
    float diffraction;
    float range;
    double exponentScale;
  };
  const Case cases[] = {
      {"head-on, s = 1", headOn, 1.0f, 0.0f, 1.0},
      {"oblique, s = 0.5", oblique, 1.0f, 0.0f, 0.25},
      {"oblique, half diffraction", oblique, 0.5f, 0.0f, 0.5625},
      {"head-on, range -0.5: s = 1.5", headOn, 1.0f, -0.5f, 0.25},
      {"oblique, range -1: s = 1.5", oblique, 1.0f, -1.0f, 0.25},
      {"head-on, range -1: s = 2", headOn, 1.0f, -1.0f, 324.0},
      {"head-on, range -1, half diffraction", headOn, 0.5f, -1.0f, 9.5 * 9.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lobe's value with a zero exponent: g x 1.3262912 with N.L of the light and this N.V.
    const float peak = kHeadOnLobe / std::sqrt(DotProd(n, toLight) * -DotProd(n, c.v));
    const double plain = std::log(lobe(c.v, 0.0f, 0.0f) / peak);
    const float value = lobe(c.v, c.diffraction, c.range);
    ASSERT_GT(value, 0.0f);
    EXPECT_NEAR(std::log(value / peak) / plain, c.exponentScale, 1e-3 * c.exponentScale);
  }
}

TEST(Kvo3MtlShaderGeometry, SurfaceTangentIsTheObjectAxisInTheTangentPlane) {
  struct Case {
    const char* name;
    Point3 normal;
    Matrix3 objToCam;
    Point3 tangent;
  };
  Matrix3 turned;  // object Z becomes camera X
  turned.RotateY(0.5f * kPi);
  Matrix3 flat;
  for (int i = 0; i < 4; ++i) flat.SetRow(i, Point3());
  const Case cases[] = {
      {"facing the camera", Point3(0.0f, 0.0f, 1.0f), Matrix3(), Point3(1.0f, 0.0f, 0.0f)},
      {"normal along X", Point3(1.0f, 0.0f, 0.0f), Matrix3(), Point3(0.0f, 0.0f, 1.0f)},
      {"turned object", Point3(0.0f, 0.0f, 1.0f), turned, Point3(1.0f, 0.0f, 0.0f)},
      {"normal along the tilted axis", Normalize(Point3(0.01f, 0.0f, 1.0f)), Matrix3(), Point3(0.0f, 0.0f, 1.0f)},
      {"degenerate object space", Point3(0.0f, 0.0f, 1.0f), flat, Point3(0.0f, 0.0f, 1.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestShadeContext sc;
    sc.normal = c.normal;
    sc.objToCam = c.objToCam;
    const Point3 t = Kvo3MtlShader::SurfaceTangent(sc);
    EXPECT_TRUE(t.Equals(c.tangent, 1e-4f)) << t.x << ", " << t.y << ", " << t.z;
    EXPECT_NEAR(Length(t), 1.0f, 1e-6f);
  }
}

TEST(Kvo3MtlShaderGeometry, RotateAboutAxis) {
  const Point3 z(0.0f, 0.0f, 1.0f);
  EXPECT_TRUE(RotateAboutAxis(Point3(1.0f, 0.0f, 0.0f), z, 0.5f * kPi).Equals(Point3(0.0f, 1.0f, 0.0f), 1e-6f));
  EXPECT_TRUE(RotateAboutAxis(Point3(1.0f, 0.0f, 2.0f), z, kPi).Equals(Point3(-1.0f, 0.0f, 2.0f), 1e-6f));
  const Point3 diagonal = Normalize(Point3(1.0f, 1.0f, 1.0f));
  EXPECT_TRUE(
      RotateAboutAxis(Point3(1.0f, 0.0f, 0.0f), diagonal, 2.0f * kPi / 3.0f).Equals(Point3(0.0f, 1.0f, 0.0f), 1e-6f));
}

TEST_F(Kvo3MtlShaderTest, ChannelsAndHostAnswers) {
  const char* names[] = {"ambientMap",       "diffuseMap",    "specularMap",   "diffuseLevelMap",
                         "specularLevelMap", "glossinessMap", "anisotropyMap", "orientationMap",
                         "selfIllumMap",     "opacityMap",    "filterMap"};
  const int kinds[] = {CLR_CHANNEL,  CLR_CHANNEL,  CLR_CHANNEL, MONO_CHANNEL, MONO_CHANNEL, MONO_CHANNEL,
                       MONO_CHANNEL, MONO_CHANNEL, CLR_CHANNEL, MONO_CHANNEL, CLR_CHANNEL};
  ASSERT_EQ(shader->NTexChannels(), 11);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(shader->GetTexChannelInternalName(i), names[i]);
    EXPECT_STREQ(shader->GetTexChannelName(i), "");
    EXPECT_EQ(shader->ChannelType(i), kinds[i]);
  }
  EXPECT_EQ(shader->ChannelType(11), UNSUPPORTED_CHANNEL);
  const int channelOf[NTEXMAPS] = {0, 1, 2, 5, 4, 8, 9, 10, -1, -1, -1, -1};
  for (int id = 0; id < NTEXMAPS; ++id) {
    EXPECT_EQ(shader->StdIDToChannel(id), channelOf[id]) << "standard id " << id;
    EXPECT_EQ(Kvo3MtlShader::StdIDToChannelTable()[id], channelOf[id]);
  }
  EXPECT_EQ(shader->StdIDToChannel(-1), -1);
  EXPECT_EQ(shader->GetRequirements(0), 0x40400u);
  EXPECT_EQ(shader->SupportStdParams(), 0x1E2CFFEu);
  EXPECT_TRUE(shader->ClassID() == Class_ID(0x54022257, 0x0814EB92));
  EXPECT_EQ(shader->SuperClassID(), 0x10B0u);
  DefaultRemapDir remap;
  EXPECT_EQ(shader->Clone(remap), nullptr);

  // The reflection takes the record's specular channel.
  TestShadeContext sc;
  IllumParams ip;
  ip.channels[Kvo3MtlShader::kChSpecular] = Color(0.5f, 1.0f, 0.0f);
  Color reflection(0.8f, 0.8f, 0.8f);
  shader->AffectReflection(sc, ip, reflection);
  EXPECT_TRUE(ColorNear(reflection, Color(0.4f, 0.8f, 0.0f)));
}

TEST_F(Kvo3MtlShaderTest, SettersWriteBlockAndCacheAndResetLoadsTheShaderDefaults) {
  shader->SetSpecularClr(Color(1.0f, 1.0f, 1.0f), 0);  // what the toon material does at creation
  shader->SetGlossiness(0.4f, 0);
  shader->SetLockDS(TRUE);
  EXPECT_TRUE(shader->GetSpecularClr(0, FALSE) == Color(1.0f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(shader->GetGlossiness(0), 0.4f);
  EXPECT_FLOAT_EQ(shader->GetGlossiness(0, FALSE), 0.4f);
  EXPECT_EQ(Block()->GetInt(Kvo3MtlShader::kDsLock), 1);
  EXPECT_EQ(shader->GetLockDS(), TRUE);
  shader->SetSoftenLevel(0.7f, 0);
  EXPECT_FLOAT_EQ(shader->GetSoftenLevel(0), 0.1f);
  EXPECT_FLOAT_EQ(shader->GetSoftenLevel(0, FALSE), 0.1f);

  shader->Reset();
  EXPECT_FALSE(shader->CacheValidAt(0));
  struct Expect {
    ParamID id;
    float value;
  };
  const Expect floats[] = {{Kvo3MtlShader::kGlossiness, 0.25f},  {Kvo3MtlShader::kAnisotropy, 0.5f},
                           {Kvo3MtlShader::kOrientation, 0.0f},  {Kvo3MtlShader::kSpecularLevel, 0.05f},
                           {Kvo3MtlShader::kDiffuseLevel, 1.0f}, {Kvo3MtlShader::kSelfIllumAmount, 0.0f}};
  for (const Expect& e : floats) EXPECT_FLOAT_EQ(Block()->GetFloat(e.id), e.value) << "parameter " << e.id;
  EXPECT_TRUE(ColorNear(Block()->GetColor(Kvo3MtlShader::kAmbient), Color(0.1f, 0.1f, 0.1f)));
  EXPECT_TRUE(ColorNear(Block()->GetColor(Kvo3MtlShader::kDiffuse), Color(0.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(ColorNear(Block()->GetColor(Kvo3MtlShader::kSpecular), Color(0.9f, 0.9f, 0.9f)));
  EXPECT_EQ(Block()->GetInt(Kvo3MtlShader::kAdTextureLock), 1);
  EXPECT_EQ(Block()->GetInt(Kvo3MtlShader::kAdLock), 1);
  EXPECT_EQ(Block()->GetInt(Kvo3MtlShader::kDsLock), 0);
  EXPECT_EQ(Block()->GetInt(Kvo3MtlShader::kUseSelfIllumColor), 0);
}

TEST_F(Kvo3MtlShaderTest, ReshadingStoresTheTangentAndSkipsItLater) {
  auto* reshading = static_cast<IReshading*>(shader->GetInterface(IRESHADING_INTERFACE_ID));
  ASSERT_NE(reshading, nullptr);
  EXPECT_EQ(reshading->GetReshadeRequirements(), IReshading::RR_NeedPreshade);
  TestShadeContext sc;
  IReshadeFragment fragment;
  fragment.AddFloatChannel(7.0f);  // a value of whoever shaded before
  reshading->PreShade(sc, &fragment);
  ASSERT_EQ(fragment.NChannels(), 2);
  EXPECT_TRUE(fragment.GetUnitVecChannel(1) == Point3(1.0f, 0.0f, 0.0f));
  int next = 1;
  reshading->PostShade(sc, &fragment, next);
  EXPECT_EQ(next, 2);
}

TEST_F(Kvo3MtlShaderTest, MaterialSetUpWritesOnlyWhatChanged) {
  // hiLevel 150, hiGross 40, hiAniso 30, hiOrient 45, hiDiff 50, hiDiffRange -20, hiSquash 50, hiSharp 100,
  // with the highlight design on at 80 %.
  Kvo3MtlExCache ex;
  ex.hiDesignEnable = 1;
  ex.hiDesignAmount = 0.8f;
  ex.hiDesignAngle = 0.5f * kPi;
  Kvo3MtlShaderSetup setup;
  setup.specularLevel = 1.5f;
  setup.glossiness = 0.4f;
  setup.anisotropy = 0.3f;
  setup.orientation = 0.45f;
  setup.toon = Kvo3MtlShaderToon::FromMaterial(0.5f, -0.2f, 0.5f, 0.99f, ex);
  EXPECT_FLOAT_EQ(setup.toon.diffraction, 0.75f);
  EXPECT_FLOAT_EQ(setup.toon.squash, 0.75f);
  EXPECT_FLOAT_EQ(setup.toon.designAmount, 0.8f);
  ex.hiDesignEnable = 0;
  EXPECT_EQ(Kvo3MtlShaderToon::FromMaterial(0.5f, -0.2f, 0.5f, 0.99f, ex).designAmount, 0.0f);

  Interval valid = FOREVER;
  theHold.Begin();
  const unsigned int putsBefore = theHold.GetGlobalPutCount();
  shader->SetUpFromMaterial(setup, 0, valid);
  EXPECT_EQ(theHold.GetGlobalPutCount(), putsBefore) << "nothing goes into the user's undo step";
  theHold.Cancel();
  EXPECT_TRUE(valid == FOREVER);
  EXPECT_FLOAT_EQ(Block()->GetFloat(Kvo3MtlShader::kAnisotropy), 0.3f);
  EXPECT_FLOAT_EQ(Block()->GetFloat(Kvo3MtlShader::kOrientation), 0.45f);
  TestShadeContext sc;
  IllumParams ip;
  shader->GetIllumParams(sc, ip);
  EXPECT_FLOAT_EQ(ip.channels[4].r, 1.5f);
  EXPECT_FLOAT_EQ(ip.channels[5].r, 0.4f);
  EXPECT_FLOAT_EQ(ip.channels[7].r, 0.45f * Kvo3MtlShader::kOrientationToChannel);
  EXPECT_FLOAT_EQ(shader->GetToonValues().diffractionRange, -0.2f);

  // The same values again change nothing in the block: the cache stays valid.
  shader->SetUpFromMaterial(setup, 0, valid);
  EXPECT_TRUE(shader->CacheValidAt(0));
}

}  // namespace
