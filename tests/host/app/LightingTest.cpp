// Lights, shadows, transparency and fog of the stand-in renderer on tiny scenes with closed-form answers: where a
// spot light's shadow lands, what an occluder between a point and one of two equal lights leaves of the light,
// the lights' answers to Illuminate, a sphere behind a half-transparent plane, and fog at its near and far depths.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "host/app/SampleProbe.h"
#include "host/sdk/LightDesc.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/ShadeContext.h"

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

// An orthographic camera at z = 100 looking down -Z, one scene unit per pixel on a size x size image.
std::string TopView(int size, const std::string& nodes, const std::string& render = "") {
  return R"({"render": {"width": )" + std::to_string(size) + R"(, "height": )" + std::to_string(size) + render +
         R"(}, "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": )" +
         std::to_string(size) + R"(}}, "position": [0, 0, 100]}, )" + nodes + "]}";
}

std::string Floor(const std::string& material = R"({"class": "StdMat", "params": {"diffuse": [1, 1, 1]}})") {
  return R"({"name": "Floor", "object": {"class": "Plane", "params": {"width": 400, "length": 400}}, "material": )" +
         material + "}";
}

void ExpectColor(const Color& got, const Color& want, float tol = 1e-5f) {
  EXPECT_NEAR(got.r, want.r, tol);
  EXPECT_NEAR(got.g, want.g, tol);
  EXPECT_NEAR(got.b, want.b, tol);
}

// Asks every light through both of its interfaces and shades the sum of the shadowed direct light.
class ComponentsProbeMtl : public Mtl {
 public:
  void Shade(ShadeContext& sc) override {
    Point3 n = sc.Normal();
    for (int i = 0; i < sc.nLights; ++i) {
      LightDesc* light = sc.Light(i);
      Color col;
      Point3 l;
      float nl = 0.0f, dc = 0.0f;
      light->Illuminate(sc, n, col, l, nl, dc);
      auto* comps = static_cast<IIlluminationComponents*>(light->GetInterface(ILLUMINATION_COMPONENTS_INTERFACE_ID));
      IlluminateComponents r;
      if (comps && comps->Illuminate(sc, n, r)) sc.out.c += r.shadowedDirect * r.dc;
    }
  }
};

// Transparent with a coloured filter: in shadow mode it lets `filter` through.
class FilterMtl : public Mtl {
 public:
  explicit FilterMtl(const Color& filter) : filter_(filter) {}
  ULONG Requirements(int) override { return MTLREQ_TRANSP; }
  void Shade(ShadeContext& sc) override {
    sc.out.t = filter_;
    if (sc.mode != SCMODE_SHADOW) sc.out.c = Color(0.1f, 0.1f, 0.1f);
  }

 private:
  Color filter_;
};

class LightingTest : public RenderFixture {
 protected:
  // Shades the first surface at camera-space (x, y) of a TopView scene of the given size.
  SampleRecord Probe(int size, float x, float y, const SampleOverrides& overrides = {}) {
    SampleRecord record;
    const float half = static_cast<float>(size) / 2.0f;
    EXPECT_TRUE(ShadeOneSample(road.Frame(), road.Frame().CameraView(), Point2(x + half, half - y), overrides, record));
    return record;
  }
};

// A spot light 60 above the floor shines down past a sphere of radius 10 whose centre is 20 above the floor: the
// shadow is the disc of radius 60 tan(asin(10 / 40)) = 15.49 around the foot of the sphere, the light fades
// between 30 degrees off its axis (34.64 from the foot) and 45 (60 from it), and reaches nothing beyond.
TEST_F(LightingTest, ASpotLightsShadowLandsWhereGeometrySays) {
  Load(TopView(200,
               R"({"name": "Spot", "object": {"class": "SpotLight", "params": {"castShadows": true, "hotspot": 60,
                   "falloff": 90}}, "position": [0, 0, 60]},
                  {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 10, "segments": 64}},
                   "position": [0, 0, 20], "material": {"class": "StdMat", "params": {"diffuse": [1, 0, 0]}}}, )" +
                   Floor(R"({"class": "StdMat", "params": {"diffuse": [0.5, 0.5, 0.5]}})"),
               R"(, "ambient": [0.1, 0.1, 0.1])"));
  const std::vector<Bitmap> frames = Render();
  ASSERT_EQ(frames.size(), 1u);
  const float ambientOnly = 0.05f;
  auto fade = [](float r) {
    const float angle = std::atan2(r, 60.0f);
    const float s = (45.0f * kDeg - angle) / (15.0f * kDeg);
    return s >= 1.0f ? 1.0f : s * s * (3.0f - 2.0f * s);
  };
  struct Case {
    float r;
    bool reached;
    bool shadowed;
  };
  for (const Case c : {Case{12, true, true}, Case{15, true, true}, Case{16, true, false}, Case{25, true, false},
                       Case{45, true, false}, Case{70, false, false}}) {
    SCOPED_TRACE("r = " + std::to_string(c.r));
    for (const float angle : {0.0f, 2.0f}) {  // along +x and turned about the axis
      const SampleRecord rec = Probe(200, c.r * std::cos(angle), c.r * std::sin(angle));
      ASSERT_EQ(rec.lightCalls.size(), 1u);
      EXPECT_EQ(rec.lightCalls[0].reached, c.reached);
      const float nl = 60.0f / std::sqrt(3600.0f + c.r * c.r);
      const float lit = c.reached && !c.shadowed ? 0.5f * nl * fade(c.r) : 0.0f;
      ExpectColor(rec.out.c, Color(1, 1, 1) * (ambientOnly + lit));
      if (c.reached) {
        EXPECT_NEAR(rec.lightCalls[0].dotNL, nl, 1e-5f);
      }
    }
  }
  // Within the hotspot, the floor's pixels in shadow (green only from the ambient light; the red sphere has none)
  // are those whose centres lie in the visible part of the shadow disc, 10 < r < 15.49 (424 of them; about
  // pi (15.49^2 - 10^2) = 440), give or take the pixels the sphere's facets move.
  const double shadowRadius = 60.0 * std::tan(std::asin(0.25));
  int shadowPixels = 0, expected = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      const double dx = x + 0.5 - 100.0, dy = y + 0.5 - 100.0, rr = dx * dx + dy * dy;
      if (rr < 900.0 && std::fabs(frames[0].GetColor(x, y).g - ambientOnly) < 2e-3f) ++shadowPixels;
      if (rr >= 100.0 && rr < shadowRadius * shadowRadius) ++expected;
    }
  }
  EXPECT_NEAR(shadowPixels, expected, 6);
}

// Two equal omni lights 30 either side of the point and 50 above it; a 10 x 10 quad halfway to the right one.
TEST_F(LightingTest, AnOccluderOfOneOfTwoEqualLightsPassesItsFilter) {
  struct Case {
    const char* name;
    std::string blockers;  // nodes between the point and the right light
    bool castShadows;
    int shadowOverride;
    Color through;  // what of the right light reaches the point
  };
  const std::string half = R"({"class": "StdMat", "params": {"opacity": 0.5}})";
  auto quad = [](const char* name, const std::string& mtl, float x, float z) {
    return std::string(R"(, {"name": ")") + name +
           R"(", "object": {"class": "Plane", "params": {"width": 10, "length": 10}}, "position": [)" +
           std::to_string(x) + ", 0, " + std::to_string(z) + R"(], "material": )" + mtl + "}";
  };
  const Case cases[] = {
      {"nothing in the way", "", true, -1, Color(1, 1, 1)},
      {"opaque", quad("Q", R"({"class": "StdMat"})", 15, 25), true, -1, Color(0, 0, 0)},
      {"half transparent", quad("Q", half, 15, 25), true, -1, Color(0.5f, 0.5f, 0.5f)},
      {"two half transparent", quad("Q", half, 15, 25) + quad("R", half, 9, 15), true, -1,
       Color(0.25f, 0.25f, 0.25f)},
      {"coloured filter", quad("Q", "\"Filter\"", 15, 25), true, -1, Color(0.8f, 0.4f, 0.2f)},
      {"light casts no shadows", quad("Q", R"({"class": "StdMat"})", 15, 25), false, -1, Color(1, 1, 1)},
      {"the context's shadows off", quad("Q", R"({"class": "StdMat"})", 15, 25), true, 0, Color(1, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cast = c.castShadows ? "true" : "false";
    std::string scene = TopView(100, R"({"name": "Left", "object": {"class": "OmniLight", "params": {"castShadows": )" +
                                         cast + R"(}}, "position": [-30, 0, 50]},
        {"name": "Right", "object": {"class": "OmniLight", "params": {"castShadows": )" +
                                         cast + R"(}}, "position": [30, 0, 50]}, )" + Floor() + c.blockers);
    // The filter material is the test's own class: a named placeholder that is swapped in after loading.
    const bool filter = scene.find("\"Filter\"") != std::string::npos;
    if (filter) scene.replace(scene.find("\"Filter\""), 8, R"({"class": "StdMat"})");
    Load(scene);
    if (filter) Node("Q")->SetMtl(new FilterMtl(Color(0.8f, 0.4f, 0.2f)));
    ASSERT_EQ(Render().size(), 1u);
    SampleOverrides overrides;
    overrides.shadow = c.shadowOverride;
    const SampleRecord lit = Probe(100, 0, 0, overrides);
    ASSERT_EQ(lit.lightCalls.size(), 2u);
    const float nl = 50.0f / std::sqrt(900.0f + 2500.0f);
    // The standard material adds both lights' colours times n.l: the right one's share is what gets through.
    ExpectColor(lit.out.c, (Color(1, 1, 1) + c.through) * nl);
    EXPECT_TRUE(lit.lightCalls[1].reached);  // also in full shadow
    ExpectColor(lit.lightCalls[1].color, c.through);
    EXPECT_NEAR(lit.lightCalls[1].diffuseCoef, nl, 1e-6f);

    ComponentsProbeMtl probe;
    overrides.mtl = &probe;
    const SampleRecord parts = Probe(100, 0, 0, overrides);
    ASSERT_EQ(parts.lightCalls.size(), 4u);  // Illuminate and the components, per light
    for (int light : {0, 1}) {
      const LightCall& call = parts.lightCalls[static_cast<std::size_t>(2 * light + 1)];
      ASSERT_TRUE(call.components);
      EXPECT_TRUE(call.reached);
      ExpectColor(call.unshadowed, Color(1, 1, 1));
      ExpectColor(call.color, light == 0 ? Color(1, 1, 1) : c.through);  // shadowedDirect / unshadowedDirect
      ExpectColor(call.color, parts.lightCalls[static_cast<std::size_t>(2 * light)].color);
    }
  }
}

TEST_F(LightingTest, IlluminateAnswersWheneverTheLightReachesThePoint) {
  struct Case {
    const char* name;
    std::string light;
    bool reached;
    float dotNL;
    Color color;
    Color shaded;  // the standard material's white floor, no ambient light
  };
  const float r = 1.0f / std::sqrt(2.0f);
  const Case cases[] = {
      {"omni below the floor", R"("OmniLight", "params": {}}, "position": [0, 0, -50])", true, -1, Color(1, 1, 1),
       Color(0, 0, 0)},
      {"omni behind an opaque quad",
       R"("OmniLight", "params": {"castShadows": true}}, "position": [0, 30, 40]},
          {"name": "Q", "object": {"class": "Plane", "params": {"width": 5, "length": 5}}, "position": [0, 15, 20])",
       true, 0.8f, Color(0, 0, 0), Color(0, 0, 0)},
      {"directional at 45 degrees", R"("DirectionalLight", "params": {"intensity": 0.5}}, "rotation": [45, 0, 0])",
       true, r, Color(0.5f, 0.5f, 0.5f), Color(0.5f, 0.5f, 0.5f) * r},
      {"directional from below", R"("DirectionalLight", "params": {}}, "rotation": [180, 0, 0])", true, -1,
       Color(1, 1, 1), Color(0, 0, 0)},
      {"spot shining down", R"("SpotLight", "params": {"color": [1, 0.5, 0.25]}}, "position": [0, 0, 40])", true, 1,
       Color(1, 0.5f, 0.25f), Color(1, 0.5f, 0.25f)},
      {"spot shining up", R"("SpotLight", "params": {}}, "position": [0, 0, 40], "rotation": [180, 0, 0])", false,
       1, Color(0, 0, 0), Color(0, 0, 0)},
      {"ambient", R"("AmbientLight", "params": {"color": [0.2, 0.4, 0.6], "intensity": 0.5}})", true, 1,
       Color(0.1f, 0.2f, 0.3f), Color(0.1f, 0.2f, 0.3f)},
      {"omni that affects no diffuse", R"("OmniLight", "params": {"affectDiffuse": false}}, "position": [0, 0, 50])",
       true, 1, Color(1, 1, 1), Color(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(TopView(20, R"({"name": "L", "object": {"class": )" + c.light + "}, " + Floor()));
    ASSERT_EQ(Render().size(), 1u);
    const SampleRecord rec = Probe(20, 0, 0);
    ASSERT_EQ(rec.lightCalls.size(), 1u);
    const LightCall& call = rec.lightCalls[0];
    EXPECT_EQ(call.reached, c.reached);
    ExpectColor(call.color, c.color);
    ExpectColor(rec.out.c, c.shaded);
    if (!c.reached) continue;
    EXPECT_NEAR(call.dotNL, c.dotNL, 1e-5f);
    EXPECT_NEAR(call.diffuseCoef, std::max(c.dotNL, 0.0f), 1e-5f);
    EXPECT_NEAR(DotProd(call.l, call.n), call.dotNL, 1e-5f);
  }
}

// A coarse sphere (8 segments) under a low shadow-casting sun: wherever its smooth normal faces the light, no part of
// the sphere shadows the point, also where the point's own flat face turns away from the light and its neighbours
// stand between it and the sun. Past the smooth terminator nothing reaches the point anyway.
TEST_F(LightingTest, ACoarseSphereCastsNoShadowOnItselfWhereItsSmoothNormalFacesTheLight) {
  Load(TopView(80, R"({"name": "Sun", "object": {"class": "DirectionalLight", "params": {"castShadows": true}},
                       "position": [100, 0, 25], "target": [0, 0, 0]},
                      {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 30, "segments": 8}}})"));
  ASSERT_EQ(Render().size(), 1u);
  ComponentsProbeMtl probe;
  SampleOverrides overrides;
  overrides.mtl = &probe;
  int lit = 0, nearTerminator = 0;
  for (float y = -27.0f; y <= 27.0f; y += 3.0f) {
    for (float x = -27.0f; x <= 27.0f; x += 1.0f) {
      if (x * x + y * y > 28.0f * 28.0f) continue;
      const SampleRecord rec = Probe(80, x, y, overrides);
      ASSERT_TRUE(rec.hit.Hit()) << x << ", " << y;
      for (const LightCall& call : rec.lightCalls) {
        if (!call.components || !(call.dotNL > 0.0f)) continue;
        SCOPED_TRACE("x = " + std::to_string(x) + ", y = " + std::to_string(y));
        ++lit;
        nearTerminator += call.dotNL < 0.3f ? 1 : 0;
        ExpectColor(call.color, call.unshadowed);
      }
    }
  }
  EXPECT_GT(lit, 200);
  EXPECT_GT(nearTerminator, 20);
}

// Soft shadows: a light with a body of radius 8 at (-20, 0, 60) and a shelf (x < 0) at height 30. The shelf's edge
// throws its shadow to x = 20 on the floor, with a penumbra from x = 12 to 28 where part of the light gets
// through, the same part on every run.
TEST_F(LightingTest, ALightWithABodyCastsPartialShadows) {
  Load(TopView(100, R"({"name": "Lamp", "object": {"class": "OmniLight", "params": {"castShadows": true,
                         "shadowRadius": 8}}, "position": [-20, 0, 60]},
                       {"name": "Shelf", "object": {"class": "Plane", "params": {"width": 50, "length": 50}},
                        "position": [-25, 0, 30]}, )" + Floor()));
  ASSERT_EQ(Render().size(), 1u);
  const float v = Probe(100, 20, 3).lightCalls.at(0).color.r;
  EXPECT_GT(v, 0.0f);
  EXPECT_LT(v, 1.0f);
  EXPECT_EQ(Probe(100, 20, 3).lightCalls.at(0).color.r, v);
  EXPECT_EQ(Probe(100, 8, 3).lightCalls.at(0).color.r, 0.0f);
  EXPECT_EQ(Probe(100, 32, 3).lightCalls.at(0).color.r, 1.0f);
}

// A sphere (self-illuminated blue) behind a plane (self-illuminated red, opacity 0.5), both seen from above.
TEST_F(LightingTest, TransparentSurfacesShowWhatLiesBehindThem) {
  Load(TopView(40, R"({"name": "Pane", "object": {"class": "Plane", "params": {"width": 20, "length": 40}},
                       "position": [-10, 0, 50], "material": {"class": "StdMat",
                       "params": {"diffuse": [1, 0, 0], "selfIllumAmount": 1, "opacity": 0.5}}},
                      {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 8}},
                       "material": {"class": "StdMat", "params": {"diffuse": [0, 0, 1], "selfIllumAmount": 1}}})"));
  const std::vector<Bitmap> frames = Render();
  ASSERT_EQ(frames.size(), 1u);
  const Bitmap& bm = frames[0];
  auto expect = [&](int x, int y, const AColor& want) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    const AColor got = bm.GetColor(x, y);
    EXPECT_NEAR(got.r, want.r, 1e-4f);
    EXPECT_NEAR(got.g, want.g, 1e-4f);
    EXPECT_NEAR(got.b, want.b, 1e-4f);
    EXPECT_NEAR(got.a, want.a, 1e-4f);
  };
  expect(17, 20, AColor(0.5f, 0, 0.5f, 1));  // the pane over the ball: c + t x behind
  expect(2, 2, AColor(0.5f, 0, 0, 0.5f));    // the pane over nothing: half covered
  expect(23, 20, AColor(0, 0, 1, 1));        // the ball alone
  expect(38, 2, AColor(0, 0, 0, 0));         // nothing

  // Ten half-transparent panes in a stack: a ray passes at most eight surfaces.
  std::string panes;
  for (int i = 0; i < 10; ++i) {
    panes += std::string(i ? ", " : "") + R"({"name": "P)" + std::to_string(i) +
             R"(", "object": {"class": "Plane", "params": {"width": 40, "length": 40}}, "position": [0, 0, )" +
             std::to_string(10 * i) +
             R"(], "material": {"class": "StdMat", "params": {"diffuse": [1, 1, 1], "selfIllumAmount": 1,
                "opacity": 0.5}}})";
  }
  Load(TopView(8, panes));
  const std::vector<Bitmap> stack = Render();
  ASSERT_EQ(stack.size(), 1u);
  const float shown = 1.0f - std::pow(0.5f, 8.0f);
  const AColor got = stack[0].GetColor(4, 4);
  EXPECT_NEAR(got.r, shown, 1e-4f);
  EXPECT_NEAR(got.a, shown, 1e-4f);
}

// Shows the background as the material sees it.
class BackgroundMtl : public Mtl {
 public:
  void Shade(ShadeContext& sc) override {
    Color transp;
    sc.GetBGColor(sc.out.c, transp);
  }
};

// Fog from depth 20 (none) to 80 (all) over a white self-illuminated floor at depth d: 1 - g + g F.
TEST_F(LightingTest, FogThickensFromItsNearToItsFarDepth) {
  const Color fog(0.2f, 0.4f, 0.6f);
  struct Case {
    const char* name;
    float depth;
    std::string nodeExtra;
    float g;
  };
  const Case cases[] = {
      {"at near", 20, "", 0.0f},     {"in front of near", 10, "", 0.0f},
      {"halfway", 50, "", 0.5f},     {"at far", 80, "", 1.0f},
      {"beyond far", 95, "", 1.0f},  {"node wants no atmospherics", 50, R"(, "atmospherics": false)", 0.0f},
  };
  const std::string render =
      R"(, "background": [0.9, 0.9, 0.9], "atmosphere": {"class": "Fog", "params": {"color": [0.2, 0.4, 0.6],
         "near": 20, "far": 80}})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(TopView(8, R"({"name": "Floor", "object": {"class": "Plane"}, "position": [0, 0, )" +
                        std::to_string(100 - c.depth) + "]" + c.nodeExtra +
                        R"(, "material": {"class": "StdMat", "params": {"diffuse": [1, 1, 1], "selfIllumAmount": 1}}})",
                    render));
    const std::vector<Bitmap> frames = Render();
    ASSERT_EQ(frames.size(), 1u);
    const AColor got = frames[0].GetColor(4, 4);
    const Color want = Color(1, 1, 1) * (1.0f - c.g) + fog * c.g;
    ExpectColor(Color(got.r, got.g, got.b), want, 1e-4f);
    EXPECT_NEAR(got.a, 1.0f, 1e-4f);
  }

  // A half-transparent red pane at depth 50 over the floor at depth 80: the pane keeps half of its colour, the
  // fog covers the rest: 0.25 red + 0.75 fog. The background a material asks for lies beyond the fog.
  Load(TopView(8, R"({"name": "Pane", "object": {"class": "Plane"}, "position": [0, 0, 50],
                      "material": {"class": "StdMat", "params": {"diffuse": [1, 0, 0], "selfIllumAmount": 1,
                      "opacity": 0.5}}},
                     {"name": "Floor", "object": {"class": "Plane"}, "position": [0, 0, 20]})",
                  render));
  ASSERT_EQ(Render().size(), 1u);
  const AColor got = Render()[0].GetColor(4, 4);
  ExpectColor(Color(got.r, got.g, got.b), Color(0.25f, 0, 0) + fog * 0.75f, 1e-4f);
  BackgroundMtl bg;
  SampleOverrides overrides;
  overrides.mtl = &bg;
  ExpectColor(Probe(8, 0, 0, overrides).out.c, fog);
}

}  // namespace
