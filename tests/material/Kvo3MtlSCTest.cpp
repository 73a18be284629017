// The shading proxies: the scaled light, the forwarding shade context with its scaled lights and mixed ambient
// light, ShadeScaledLights with its copy-back and its choice of light capacity.

#include <gtest/gtest.h>

#include <string>

#include "host/sdk/IParamBlock2.h"
#include "host/sdk/StdMat.h"
#include "material/Kvo3MtlSC.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/host/sdk/TestObjects.h"

using shadetest::ColorNear;
using shadetest::TestConstantMap;
using shadetest::TestDirectionalLight;
using shadetest::TestRenderElement;
using shadetest::TestShadeContext;

namespace {

// A BaseInterface with a fixed ID of its own, so a test can check that a lookup for that ID
// arrives at the object that owns the marker.
class Marker : public BaseInterface {
 public:
  Interface_ID GetID() override { return Interface_ID(0x7E57, 0x1); }
};

// A light whose every answer is set by the test, with a component interface and call counters.
class ScriptedLight : public LightDesc {
 public:
  // Sets the direction to the normal, so dotNL and the diffuse coefficient are 1 and any change to
  // the colour is the proxy's scaling alone; the return value is whatever the test sets in answer.
  BOOL Illuminate(ShadeContext&, Point3& n, Color& col, Point3& l, float& dotNL, float& dc) override {
    col = color;
    l = n;
    dotNL = dc = 1.0f;
    return answer;
  }
  Point3 LightPosition() override { return position; }
  // Answers two IDs, the illumination components and the marker, and nullptr for any other, so a
  // proxy that forwards lookups must give back these exact pointers.
  BaseInterface* GetInterface(Interface_ID id) override {
    if (id == ILLUMINATION_COMPONENTS_INTERFACE_ID) return &components;
    if (id == marker.GetID()) return &marker;
    return nullptr;
  }
  // Packs the command and the three arguments into decimal digits, so a test can see that each one
  // arrived in its own place: Execute(4, 3, 2, 1) gives 4 x 1000 + 300 + 20 + 1 = 4321.
  INT_PTR Execute(int cmd, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3) override {
    return cmd * 1000 + static_cast<INT_PTR>(a1 * 100 + a2 * 10 + a3);
  }
  // Counts the calls and deletes nothing, so a test can prove that a proxy never disposes of the
  // light it wraps.
  void DeleteThis() override { ++deleteCalls; }

  // Fixed component answers; through a proxy with factor 0.5 the three colours come back halved
  // while the attenuation of 0.5 stays unchanged.
  struct Components : IIlluminationComponents {
    bool Illuminate(ShadeContext&, Point3&, IlluminateComponents& r) override {
      r.rawColor = Color(1.0f, 1.0f, 1.0f);
      r.unshadowedDirect = Color(0.8f, 0.8f, 0.8f);
      r.shadowedDirect = Color(0.4f, 0.2f, 0.0f);
      r.attenuation = 0.5f;
      return true;
    }
  } components;
  Marker marker;
  Color color{1.0f, 0.5f, 0.25f};
  BOOL answer = TRUE;
  Point3 position{1.0f, 2.0f, 3.0f};
  int deleteCalls = 0;
};

// The factor multiplies the colour and the reach answer passes through unchanged, FALSE included;
// factor 0.5 turns (1, 0.5, 0.25) into (0.5, 0.25, 0.125).
TEST(Kvo3LightDesc, ScalesTheWrappedLightsColour) {
  struct Case {
    const char* name;
    float factor;
    BOOL answer;
    Color expected;
  };
  const Case cases[] = {
      {"factor 0: black, still reaching", 0.0f, TRUE, Color(0.0f, 0.0f, 0.0f)},
      {"factor 0.5", 0.5f, TRUE, Color(0.5f, 0.25f, 0.125f)},
      {"factor 1", 1.0f, TRUE, Color(1.0f, 0.5f, 0.25f)},
      {"a light that does not reach is scaled too", 0.5f, FALSE, Color(0.5f, 0.25f, 0.125f)},
  };
  // One context serves every case because ScriptedLight never reads it.
  TestShadeContext sc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLight light;
    light.answer = c.answer;
    Kvo3LightDesc proxy;
    proxy.Wrap(&light, c.factor);
    Point3 n(0.0f, 0.0f, 1.0f), l;
    Color col;
    float nl = 0.0f, dc = 0.0f;
    EXPECT_EQ(proxy.Illuminate(sc, n, col, l, nl, dc), c.answer);
    EXPECT_TRUE(ColorNear(col, c.expected));
    // The proxy leaves dotNL alone: it stays at the 1 the scripted light wrote.
    EXPECT_EQ(nl, 1.0f);
  }
}

// A fresh proxy starts with diffuse and specular on and ambientOnly off; Wrap then copies those
// flags and extra from the light, and the other calls are forwarded.
TEST(Kvo3LightDesc, TakesTheFlagsAndForwardsTheRest) {
  ScriptedLight light;
  light.affectDiffuse = FALSE;
  light.ambientOnly = TRUE;
  light.extra = 0x55;
  Kvo3LightDesc proxy;
  EXPECT_TRUE(proxy.affectDiffuse && proxy.affectSpecular && !proxy.ambientOnly);
  proxy.Wrap(&light, 0.5f);
  EXPECT_FALSE(proxy.affectDiffuse);
  EXPECT_TRUE(proxy.affectSpecular);
  EXPECT_TRUE(proxy.ambientOnly);
  EXPECT_EQ(proxy.extra, 0x55u);
  EXPECT_TRUE(proxy.LightPosition() == Point3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(proxy.Execute(4, 3, 2, 1), 4321);
  EXPECT_EQ(proxy.GetInterface(light.marker.GetID()), &light.marker);
  EXPECT_EQ(proxy.GetInterface(Interface_ID(0x1, 0x2)), nullptr);

  // The component interface is scaled as well: a material that weighs shadows itself sees the same weak light.
  auto* components = dynamic_cast<IIlluminationComponents*>(proxy.GetInterface(ILLUMINATION_COMPONENTS_INTERFACE_ID));
  ASSERT_NE(components, nullptr);
  // The pointer returned is the proxy's own scaling wrapper, not the light's component object,
  // which is what makes the values below come back halved.
  EXPECT_NE(components, &light.components);
  TestShadeContext sc;
  Point3 n(0.0f, 0.0f, 1.0f);
  IlluminateComponents r;
  EXPECT_TRUE(components->Illuminate(sc, n, r));
  EXPECT_TRUE(ColorNear(r.rawColor, Color(0.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(ColorNear(r.unshadowedDirect, Color(0.4f, 0.4f, 0.4f)));
  EXPECT_TRUE(ColorNear(r.shadowedDirect, Color(0.2f, 0.1f, 0.0f)));
  EXPECT_EQ(r.attenuation, 0.5f) << "the ratio of the parts is the light's";
}

// After DeleteThis the proxy holds no light, so every call falls back to an empty answer, with col
// forced to black even though it starts out white.
TEST(Kvo3LightDesc, DeleteThisForgetsTheLightWithoutDeletingIt) {
  ScriptedLight light;
  Kvo3LightDesc proxy;
  proxy.Wrap(&light, 1.0f);
  proxy.DeleteThis();
  EXPECT_EQ(light.deleteCalls, 0) << "the renderer's light is not the proxy's to delete";
  EXPECT_EQ(proxy.Wrapped(), nullptr);
  // Without a light: no answer, black, nothing forwarded.
  TestShadeContext sc;
  Point3 n(0.0f, 0.0f, 1.0f), l;
  Color col(1.0f, 1.0f, 1.0f);
  float nl = 0.0f, dc = 0.0f;
  EXPECT_EQ(proxy.Illuminate(sc, n, col, l, nl, dc), FALSE);
  EXPECT_TRUE(col == Color(0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(proxy.LightPosition() == Point3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(proxy.Execute(1), 0);
  EXPECT_EQ(proxy.GetInterface(ILLUMINATION_COMPONENTS_INTERFACE_ID), nullptr);
}

// A renderer's context with answers of its own for ClassID and interfaces.
class HostContext : public TestShadeContext {
 public:
  // A ClassID that differs from the proxy's (0, 0), so the test can show that ClassID is answered
  // by the proxy while GetInterface is forwarded.
  Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
  BaseInterface* GetInterface(Interface_ID id) override { return id == marker.GetID() ? &marker : nullptr; }
  Marker marker;
};

// The proxy copies the context's flags, its light to skip and its whole output, mixes the ambient
// light toward white by the factor, and wraps every light with that same factor.
TEST(Kvo3MtlSC, CopiesTheContextAndScalesAmbientAndLights) {
  HostContext sc;
  sc.mode = SCMODE_NORMAL;
  sc.doMaps = FALSE;
  sc.filterMaps = FALSE;
  sc.shadow = FALSE;
  sc.backFace = TRUE;
  sc.mtlNum = 3;
  sc.rayLevel = 2;
  sc.xshadeID = 9;
  sc.ambientLight = Color(0.2f, 0.4f, 0.6f);
  ScriptedLight a, b, c;
  sc.AddLight(&a);
  sc.AddLight(&b);
  sc.AddLight(&c);
  sc.atmosSkipLight = &b;
  sc.out.flags = 0x10;
  sc.out.c = Color(0.1f, 0.2f, 0.3f);
  sc.out.t = Color(0.5f, 0.5f, 0.5f);
  sc.out.ior = 1.3f;
  sc.out.gbufId = 4;
  sc.out.nElements = 2;
  sc.out.elementVals[1] = AColor(0.7f, 0.7f, 0.7f, 0.5f);

  // A capacity of 4 holds all three lights.
  Kvo3MtlSC<4> proxy(sc, 0.5f);
  EXPECT_EQ(proxy.doMaps, FALSE);
  EXPECT_EQ(proxy.filterMaps, FALSE);
  EXPECT_EQ(proxy.shadow, FALSE);
  EXPECT_EQ(proxy.backFace, TRUE);
  EXPECT_EQ(proxy.mtlNum, 3);
  EXPECT_EQ(proxy.rayLevel, 2);
  EXPECT_EQ(proxy.xshadeID, 9);
  EXPECT_EQ(proxy.atmosSkipLight, &b);
  EXPECT_EQ(proxy.out.flags, 0x10u);
  EXPECT_TRUE(proxy.out.c == sc.out.c && proxy.out.t == sc.out.t);
  EXPECT_EQ(proxy.out.ior, 1.3f);
  EXPECT_EQ(proxy.out.gbufId, 4);
  EXPECT_EQ(proxy.out.nElements, 2);
  EXPECT_TRUE(proxy.out.elementVals[1] == AColor(0.7f, 0.7f, 0.7f, 0.5f));
  // (a - 1) f + 1: half way to white.
  EXPECT_TRUE(ColorNear(proxy.ambientLight, Color(0.6f, 0.7f, 0.8f)));
  ASSERT_EQ(proxy.nLights, 3);
  for (int i = 0; i < 3; ++i) {
    // Each slot holds a Kvo3LightDesc over the context's light at the same index, so lights keep
    // their order.
    auto* light = dynamic_cast<Kvo3LightDesc*>(proxy.Light(i));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Wrapped(), sc.Light(i));
    EXPECT_EQ(light->Scale(), 0.5f);
  }
  // Indices outside 0..nLights-1 on either side give nullptr rather than an empty slot of the
  // fixed array.
  EXPECT_EQ(proxy.Light(3), nullptr);
  EXPECT_EQ(proxy.Light(-1), nullptr);
  EXPECT_TRUE(proxy.ClassID() == Class_ID(0, 0));
  EXPECT_EQ(proxy.GetInterface(sc.marker.GetID()), &sc.marker);

  // The factor's ends: white ambient light at 0, the scene's at 1.
  EXPECT_TRUE(ColorNear(Kvo3MtlSC<4>(sc, 0.0f).ambientLight, Color(1.0f, 1.0f, 1.0f)));
  // At factor 1 the mix gives (0.2 - 1) x 1 + 1 = 0.2, so the scene's ambient light is left as it
  // is.
  EXPECT_TRUE(ColorNear(Kvo3MtlSC<4>(sc, 1.0f).ambientLight, Color(0.2f, 0.4f, 0.6f)));
  // Its own output is its own until copied back.
  proxy.SetGBufferID(11);
  proxy.SetIOR(1.5f);
  EXPECT_EQ(proxy.GetIOR(), 1.5f);
  EXPECT_EQ(sc.out.gbufId, 4);
  EXPECT_EQ(sc.out.ior, 1.3f);
}

// Every query not covered above returns the wrapped context's answer; with no lights, a factor of
// 0 has nothing to scale.
TEST(Kvo3MtlSC, PassesEveryOtherQueryToTheWrappedContext) {
  TestShadeContext sc;
  sc.inMtlEditor = TRUE;
  sc.projType = 1;
  sc.time = 1234;
  sc.nodeID = 5;
  sc.faceNumber = 7;
  sc.barycentric = Point3(0.2f, 0.3f, 0.5f);
  sc.normal = Normalize(Point3(0.0f, 1.0f, 1.0f));
  sc.origNormal = Point3(0.0f, 1.0f, 0.0f);
  sc.gNormal = Point3(1.0f, 0.0f, 0.0f);
  sc.curve = 0.25f;
  sc.view = Normalize(Point3(0.0f, 0.2f, -1.0f));
  sc.p = Point3(1.0f, 2.0f, -3.0f);
  sc.dp = Point3(0.1f, 0.0f, 0.0f);
  sc.pObj = Point3(4.0f, 5.0f, 6.0f);
  sc.dpObj = Point3(0.0f, 0.1f, 0.0f);
  sc.uvw[2] = Point3(0.5f, 0.25f, 0.0f);
  sc.duvw[2] = Point3(0.01f, 0.02f, 0.0f);
  sc.dPdUVW[2] = {Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, 1.0f, 0.0f), Point3(0.0f, 0.0f, 1.0f)};
  sc.screenUV = Point2(0.3f, 0.7f);
  sc.screenDUV = Point2(0.01f, 0.01f);
  sc.screenCoord = IPoint2(12, 34);
  sc.objToCam.Scale(Point3(2.0f, 2.0f, 2.0f));
  sc.camToWorld.Translate(Point3(0.0f, 0.0f, 5.0f));
  sc.bgColor = Color(0.1f, 0.2f, 0.3f);
  sc.bgTransp = Color(0.5f, 0.5f, 0.5f);
  TestRenderElement element;
  sc.AddRenderElement(&element);

  Kvo3MtlSC<2> proxy(sc, 0.0f);
  EXPECT_EQ(proxy.InMtlEditor(), TRUE);
  EXPECT_EQ(proxy.Antialias(), sc.Antialias());
  EXPECT_EQ(proxy.ProjType(), 1);
  EXPECT_EQ(proxy.CurTime(), 1234);
  EXPECT_EQ(proxy.NodeID(), 5);
  EXPECT_EQ(proxy.Node(), nullptr);
  EXPECT_EQ(proxy.FaceNumber(), 7);
  EXPECT_TRUE(proxy.BarycentricCoords() == sc.barycentric);
  EXPECT_TRUE(proxy.Normal() == sc.normal);
  EXPECT_TRUE(proxy.OrigNormal() == sc.origNormal);
  EXPECT_TRUE(proxy.GNormal() == sc.gNormal);
  EXPECT_EQ(proxy.Curve(), 0.25f);
  EXPECT_TRUE(proxy.V() == sc.view);
  EXPECT_TRUE(proxy.OrigView() == sc.OrigView());
  EXPECT_TRUE(proxy.ReflectVector() == sc.ReflectVector());
  EXPECT_TRUE(proxy.RefractVector(1.5f) == sc.RefractVector(1.5f));
  EXPECT_TRUE(proxy.CamPos() == sc.CamPos());
  EXPECT_TRUE(proxy.P() == sc.p);
  EXPECT_TRUE(proxy.DP() == sc.dp);
  EXPECT_TRUE(proxy.PObj() == sc.pObj);
  EXPECT_TRUE(proxy.DPObj() == sc.dpObj);
  EXPECT_TRUE(proxy.UVW(2) == sc.uvw[2]);
  EXPECT_TRUE(proxy.DUVW(2) == sc.duvw[2]);
  Point3 dP[3];
  proxy.DPdUVW(dP, 2);
  EXPECT_TRUE(dP[1] == Point3(0.0f, 1.0f, 0.0f));
  Point2 uv, duv;
  proxy.ScreenUV(uv, duv);
  EXPECT_TRUE(uv == sc.screenUV && duv == sc.screenDUV);
  EXPECT_TRUE(proxy.ScreenCoord() == IPoint2(12, 34));
  const Point3 q(1.0f, 1.0f, 1.0f);
  // The expected points follow from the fixture transforms: objToCam scales by 2, and camToWorld
  // moves by 5 along z.
  EXPECT_TRUE(proxy.PointFrom(q, REF_OBJECT) == Point3(2.0f, 2.0f, 2.0f));
  EXPECT_TRUE(proxy.VectorFrom(q, REF_OBJECT) == sc.VectorFrom(q, REF_OBJECT));
  EXPECT_TRUE(proxy.PointTo(q, REF_WORLD) == Point3(1.0f, 1.0f, 6.0f));
  EXPECT_TRUE(proxy.VectorTo(q, REF_WORLD) == sc.VectorTo(q, REF_WORLD));
  Color bg, transp;
  proxy.GetBGColor(bg, transp, FALSE);
  EXPECT_TRUE(bg == sc.bgColor && transp == sc.bgTransp);
  EXPECT_EQ(proxy.NumRenderElements(), 1);
  EXPECT_EQ(proxy.GetRenderElement(0), &element);

  // The sample's map cache is the wrapped context's.
  TestConstantMap map(AColor(0.5f, 0.5f, 0.5f, 1.0f));
  // The three cache calls use the same map key with different value types; all three are stored in
  // sc itself, not in the proxy.
  proxy.PutCache(&map, AColor(0.1f, 0.2f, 0.3f, 1.0f));
  proxy.PutCache(&map, 0.75f);
  proxy.PutCache(&map, Point3(1.0f, 2.0f, 3.0f));
  AColor cached;
  float mono = 0.0f;
  Point3 vec;
  EXPECT_TRUE(sc.GetCache(&map, cached) && cached == AColor(0.1f, 0.2f, 0.3f, 1.0f));
  EXPECT_TRUE(proxy.GetCache(&map, cached) && proxy.GetCache(&map, mono) && proxy.GetCache(&map, vec));
  EXPECT_TRUE(mono == 0.75f && vec == Point3(1.0f, 2.0f, 3.0f));
  proxy.TossCache(&map);
  EXPECT_EQ(sc.tossCount, 1);
  EXPECT_FALSE(sc.GetCache(&map, cached));
  EXPECT_TRUE(proxy.EvalEnvironMap(&map, Point3(0.0f, 0.0f, -1.0f)) == AColor(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_EQ(sc.tossCount, 3) << "the wrapped context evaluated the environment";

  // Changes of the sample's geometry reach the wrapped context.
  proxy.SetNormal(Point3(1.0f, 0.0f, 0.0f));
  proxy.SetView(Point3(0.0f, 0.0f, -1.0f));
  EXPECT_TRUE(sc.normal == Point3(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(sc.view == Point3(0.0f, 0.0f, -1.0f));
}

// A basic material that writes every part of the output and remembers which proxy it was shaded through.
class RecordingMtl : public Mtl {
 public:
  // Records which proxy type it received, how many lights it saw, how many of them reached the
  // sample, and what Light returns one past the end; only when write is set does it fill every
  // output field, two of them through setters.
  void Shade(ShadeContext& sc) override {
    ++calls;
    capacity = ProxyCapacity(sc);
    lights = sc.nLights;
    reached = 0;
    for (int i = 0; i < sc.nLights; ++i) {
      Point3 n = sc.Normal(), l;
      Color col;
      float nl = 0.0f, dc = 0.0f;
      if (sc.Light(i) && sc.Light(i)->Illuminate(sc, n, col, l, nl, dc)) ++reached;
    }
    lightAfterLast = sc.Light(sc.nLights);
    if (!write) return;
    sc.out.flags = 0x3;
    sc.out.c = Color(0.25f, 0.5f, 0.75f);
    sc.out.t = Color(0.1f, 0.1f, 0.1f);
    sc.SetIOR(1.6f);
    sc.SetGBufferID(7);
    sc.out.elementVals[1] = AColor(0.9f, 0.8f, 0.7f, 0.6f);
  }
  // N for Kvo3MtlSC<N>, 0 for the heap proxy, -1 for anything else.
  static int ProxyCapacity(ShadeContext& sc) {
    int found = -1;
    auto probe = [&](auto* p, int n) {
      if (p) found = n;
    };
    probe(dynamic_cast<Kvo3MtlSC<2>*>(&sc), 2);
    probe(dynamic_cast<Kvo3MtlSC<4>*>(&sc), 4);
    probe(dynamic_cast<Kvo3MtlSC<8>*>(&sc), 8);
    probe(dynamic_cast<Kvo3MtlSC<16>*>(&sc), 16);
    probe(dynamic_cast<Kvo3MtlSC<32>*>(&sc), 32);
    probe(dynamic_cast<Kvo3MtlSC<64>*>(&sc), 64);
    probe(dynamic_cast<Kvo3MtlSC<128>*>(&sc), 128);
    probe(dynamic_cast<Kvo3MtlSC_Variable*>(&sc), 0);
    return found;
  }

  // Off by default, so only the copy-back test leaves any output behind.
  bool write = false;
  int calls = 0;
  int capacity = -1;
  int lights = 0;
  int reached = 0;
  LightDesc* lightAfterLast = nullptr;
};

// The capacity is the smallest power of two from 2 to 128 that holds the lights, so 0 lights still
// get 2 and 17 get 32; more than 128 lights use the heap proxy, reported as 0.
TEST(ShadeScaledLights, PicksTheSmallestProxyThatHoldsTheLights) {
  struct Case {
    int lights;
    int capacity;  // 0: the heap proxy
  };
  const Case cases[] = {{0, 2},   {1, 2},   {2, 2},    {3, 4},     {5, 8},   {16, 16},
                        {17, 32}, {64, 64}, {65, 128}, {128, 128}, {129, 0}, {300, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lights << " lights");
    EXPECT_EQ(Kvo3MtlSCCapacity(c.lights), c.capacity);
    TestShadeContext sc;
    // The vector is sized once before the lights are added, so the pointers handed to the context
    // stay valid.
    std::vector<TestDirectionalLight> lights(static_cast<size_t>(c.lights));
    for (TestDirectionalLight& l : lights) sc.AddLight(&l);
    RecordingMtl basic;
    ShadeScaledLights(&basic, sc, 0.5f);
    EXPECT_EQ(basic.calls, 1);
    EXPECT_EQ(basic.capacity, c.capacity);
    EXPECT_EQ(basic.lights, c.lights);
    EXPECT_EQ(basic.reached, c.lights) << "every light is there, wrapped";
    EXPECT_EQ(basic.lightAfterLast, nullptr);
  }
  TestShadeContext sc;
  // A null material is a no-op; the only check is that nothing is dereferenced.
  ShadeScaledLights(nullptr, sc, 0.5f);  // no basic material: nothing to do
}

// Everything in out that the material wrote, through fields or setters, is copied back into the
// caller's context.
TEST(ShadeScaledLights, CopiesWhatTheBasicMaterialWroteBack) {
  TestShadeContext sc;
  sc.out.nElements = 2;
  sc.out.gbufId = 1;
  sc.ambientLight = Color(0.2f, 0.2f, 0.2f);
  RecordingMtl basic;
  basic.write = true;
  ShadeScaledLights(&basic, sc, 0.5f);
  EXPECT_EQ(sc.out.flags, 0x3u);
  EXPECT_TRUE(sc.out.c == Color(0.25f, 0.5f, 0.75f));
  EXPECT_TRUE(sc.out.t == Color(0.1f, 0.1f, 0.1f));
  EXPECT_EQ(sc.out.ior, 1.6f);
  EXPECT_EQ(sc.out.gbufId, 7);
  EXPECT_EQ(sc.out.nElements, 2);
  EXPECT_TRUE(sc.out.elementVals[1] == AColor(0.9f, 0.8f, 0.7f, 0.6f));
  // The proxy's ambient of (0.2 - 1) x 0.5 + 1 = 0.6 is not copied back.
  EXPECT_TRUE(sc.ambientLight == Color(0.2f, 0.2f, 0.2f)) << "the context's own fields stay as they were";

  // An element count beyond the slots copies only the slots there are.
  TestShadeContext big;
  // The count is left beyond the array on purpose; the copy stops at N_MAX_RENDER_ELEMENTS slots,
  // so slot 1 still arrives.
  big.out.nElements = N_MAX_RENDER_ELEMENTS + 5;
  // The same material is reused with write still set, and factor 1 leaves the lights unscaled.
  ShadeScaledLights(&basic, big, 1.0f);
  EXPECT_TRUE(big.out.elementVals[1] == AColor(0.9f, 0.8f, 0.7f, 0.6f));
}

class ShadeScaledLightsStdMat : public testobj::LeakCheckedTest {
 protected:
  // The material is updated at time 0 before any test shades it, so it shades with its current
  // parameters.
  void SetUp() override {
    LeakCheckedTest::SetUp();
    mtl = NewDefaultStdMat();  // diffuse 0.5, ambient locked to it, no highlight
    Interval valid = FOREVER;
    mtl->Update(0, valid);
  }
  void TearDown() override {
    // The material is released before the base TearDown so that the leak check counts it as freed.
    mtl->DeleteMe();
    LeakCheckedTest::TearDown();
  }
  StdMat* mtl = nullptr;
};

TEST_F(ShadeScaledLightsStdMat, FactorZeroShadesUnderWhiteAmbientAndBlackLights) {
  // Ambient light white, the head-on light black: the colour is the diffuse colour 0.5 x 1.
  TestShadeContext sc;
  TestDirectionalLight light(Point3(0.0f, 0.0f, 1.0f));
  sc.AddLight(&light);
  ShadeScaledLights(mtl, sc, 0.0f);
  EXPECT_TRUE(ColorNear(sc.out.c, Color(0.5f, 0.5f, 0.5f)));
  // A single call shows that the black wrapped light is still asked once, not skipped, when the
  // factor is 0.
  EXPECT_EQ(light.calls, 1);
}

TEST_F(ShadeScaledLightsStdMat, HalfFactorAndTheElementValuesComeBack) {
  // Ambient 0.2 becomes 0.6, the white light 0.5: 0.5 x 0.6 + 0.5 x 0.5 = 0.55. The material writes its effects
  // channel 7 and hands the render element its diffuse light 0.5 x 0.5 = 0.25 through the proxy.
  mtl->SetGBufID(7);
  TestShadeContext sc;
  sc.ambientLight = Color(0.2f, 0.2f, 0.2f);
  TestDirectionalLight light(Point3(0.0f, 0.0f, 1.0f));
  sc.AddLight(&light);
  TestRenderElement element;
  sc.AddRenderElement(&element);
  ShadeScaledLights(mtl, sc, 0.5f);
  EXPECT_TRUE(ColorNear(sc.out.c, Color(0.55f, 0.55f, 0.55f)));
  EXPECT_EQ(sc.out.gbufId, 7);
  // The render element is called once, through the proxy and during the material's shading.
  EXPECT_EQ(element.calls, 1);
  EXPECT_TRUE(ColorNear(Color(sc.out.elementVals[0]), Color(0.25f, 0.25f, 0.25f)));
  EXPECT_EQ(sc.out.elementVals[0].a, 1.0f);
}

}  // namespace
