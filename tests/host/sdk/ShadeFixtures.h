#pragma once
// Shading fixtures: a shade context whose every answer is a plain field a test sets, a directional (or
// ambient-only) light, a constant map and a render element that records what materials tell it. Materials under
// test see them exactly as they would see a renderer's.
//
// Defaults: the point (0, 0, -10) straight ahead of the camera, facing it (normal (0, 0, 1), view (0, 0, -1)),
// no lights, black ambient light, object space = camera space = world space.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "host/sdk/IllumParams.h"
#include "host/sdk/LightDesc.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/RenderElement.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/Texmap.h"

namespace shadetest {

// Every channel within eps; the failure shows both colours.
inline testing::AssertionResult ColorNear(const Color& actual, const Color& expected, float eps = 1e-6f) {
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(actual[i] - expected[i]) <= eps)) {
      return testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ")";
    }
  }
  return testing::AssertionSuccess();
}

class TestShadeContext : public ShadeContext {
 public:
  TestShadeContext() { ResetOutput(0); }

  // Adds a light (not owned) and counts it in nLights.
  void AddLight(LightDesc* light) {
    lights.push_back(light);
    nLights = static_cast<int>(lights.size());
  }
  // Adds a render element (not owned) and gives the output a slot for it.
  void AddRenderElement(IRenderElement* element) {
    elements.push_back(element);
    out.nElements = static_cast<int>(elements.size());
  }

  BOOL InMtlEditor() override { return inMtlEditor; }
  int ProjType() override { return projType; }
  LightDesc* Light(int n) override {
    return n >= 0 && n < static_cast<int>(lights.size()) ? lights[static_cast<size_t>(n)] : nullptr;
  }
  TimeValue CurTime() override { return time; }
  int NodeID() override { return nodeID; }
  INode* Node() override { return node; }
  int FaceNumber() override { return faceNumber; }
  Point3 BarycentricCoords() override { return barycentric; }

  Point3 Normal() override { return normal; }
  void SetNormal(Point3 n) override { normal = n; }
  Point3 OrigNormal() override { return origNormal; }
  Point3 GNormal() override { return gNormal; }
  float Curve() override { return curve; }

  Point3 V() override { return view; }
  void SetView(Point3 v) override { view = v; }

  Point3 P() override { return p; }
  Point3 DP() override { return dp; }
  Point3 PObj() override { return pObj; }
  Point3 DPObj() override { return dpObj; }

  Point3 UVW(int channel = 1) override { return Lookup(uvw, channel); }
  Point3 DUVW(int channel = 1) override { return Lookup(duvw, channel); }
  void DPdUVW(Point3 dP[3], int channel = 1) override {
    auto it = dPdUVW.find(channel);
    for (int i = 0; i < 3; ++i) dP[i] = it == dPdUVW.end() ? Point3() : it->second[static_cast<size_t>(i)];
  }

  void ScreenUV(Point2& uv, Point2& duv) override {
    uv = screenUV;
    duv = screenDUV;
  }
  IPoint2 ScreenCoord() override { return screenCoord; }

  Point3 PointTo(const Point3& q, RefFrame ito) override { return FromCamera(ito).PointTransform(q); }
  Point3 PointFrom(const Point3& q, RefFrame ifrom) override { return ToCamera(ifrom).PointTransform(q); }
  Point3 VectorTo(const Point3& q, RefFrame ito) override { return FromCamera(ito).VectorTransform(q); }
  Point3 VectorFrom(const Point3& q, RefFrame ifrom) override { return ToCamera(ifrom).VectorTransform(q); }

  void GetBGColor(Color& bgCol, Color& transp, BOOL) override {
    bgCol = bgColor;
    transp = bgTransp;
  }

  BOOL GetCache(Texmap* map, AColor& c) override { return Find(colorCache, map, c); }
  BOOL GetCache(Texmap* map, float& f) override { return Find(monoCache, map, f); }
  BOOL GetCache(Texmap* map, Point3& q) override { return Find(pointCache, map, q); }
  void PutCache(Texmap* map, const AColor& c) override { colorCache[map] = c; }
  void PutCache(Texmap* map, float f) override { monoCache[map] = f; }
  void PutCache(Texmap* map, const Point3& q) override { pointCache[map] = q; }
  void TossCache(Texmap* map) override {
    colorCache.erase(map);
    monoCache.erase(map);
    pointCache.erase(map);
    ++tossCount;
  }

  int NumRenderElements() override { return static_cast<int>(elements.size()); }
  IRenderElement* GetRenderElement(int i) override {
    return i >= 0 && i < NumRenderElements() ? elements[static_cast<size_t>(i)] : nullptr;
  }

  // Settable answers.
  BOOL inMtlEditor = FALSE;
  int projType = 0;
  std::vector<LightDesc*> lights;
  TimeValue time = 0;
  int nodeID = -1;
  INode* node = nullptr;
  int faceNumber = 0;
  Point3 barycentric{1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f};
  Point3 normal{0.0f, 0.0f, 1.0f};
  Point3 origNormal{0.0f, 0.0f, 1.0f};
  Point3 gNormal{0.0f, 0.0f, 1.0f};
  float curve = 0.0f;
  Point3 view{0.0f, 0.0f, -1.0f};
  Point3 p{0.0f, 0.0f, -10.0f};
  Point3 dp;
  Point3 pObj{0.0f, 0.0f, -10.0f};
  Point3 dpObj;
  std::map<int, Point3> uvw;  // by map channel; a channel not set reads (0, 0, 0)
  std::map<int, Point3> duvw;
  std::map<int, std::array<Point3, 3>> dPdUVW;
  Point2 screenUV{0.5f, 0.5f};
  Point2 screenDUV;
  IPoint2 screenCoord;
  Matrix3 objToCam;    // object space to camera space
  Matrix3 camToWorld;  // camera space to world space
  Color bgColor;
  Color bgTransp;
  std::vector<IRenderElement*> elements;
  std::map<Texmap*, AColor> colorCache;
  std::map<Texmap*, float> monoCache;
  std::map<Texmap*, Point3> pointCache;
  int tossCount = 0;

 private:
  static Point3 Lookup(const std::map<int, Point3>& m, int channel) {
    auto it = m.find(channel);
    return it == m.end() ? Point3() : it->second;
  }
  template <class T>
  static BOOL Find(const std::map<Texmap*, T>& m, Texmap* map, T& v) {
    auto it = m.find(map);
    if (it == m.end()) return FALSE;
    v = it->second;
    return TRUE;
  }
  Matrix3 ToCamera(RefFrame from) const {
    if (from == REF_WORLD) return Inverse(camToWorld);
    if (from == REF_OBJECT) return objToCam;
    return Matrix3();
  }
  Matrix3 FromCamera(RefFrame to) const {
    if (to == REF_WORLD) return camToWorld;
    if (to == REF_OBJECT) return Inverse(objToCam);
    return Matrix3();
  }
};

// A light from one direction (or, with ambientOnly, from none), of colour x intensity. toLight is the direction
// from any point to the light, camera space (need not be unit). With the context's shadow flag set, the colour is
// scaled by visibility (1: unshadowed, 0: fully shadowed). reaches = false makes it answer as a light whose range
// or cone misses the point.
class TestDirectionalLight : public LightDesc {
 public:
  explicit TestDirectionalLight(Point3 toLightDir = Point3(0.0f, 0.0f, 1.0f), Color lightColor = Color(1, 1, 1),
                                float lightIntensity = 1.0f)
      : toLight(toLightDir), color(lightColor), intensity(lightIntensity) {}

  BOOL Illuminate(ShadeContext& sc, Point3& n, Color& col, Point3& l, float& dotNL, float& diffuseCoef) override {
    ++calls;
    if (ambientOnly) {
      col = color * intensity;
      l = n;
      dotNL = diffuseCoef = 1.0f;
      return TRUE;
    }
    l = Normalize(toLight);
    dotNL = DotProd(n, l);
    diffuseCoef = dotNL > 0.0f ? dotNL : 0.0f;
    col = color * (intensity * (sc.shadow ? visibility : 1.0f));
    if (!reaches) col = Color();
    return reaches ? TRUE : FALSE;
  }

  Point3 toLight;
  Color color;
  float intensity;
  float visibility = 1.0f;
  bool reaches = true;
  int calls = 0;
};

// A map of one colour everywhere (premultiplied), counting its evaluations and updates. It reads map channel
// `channel` (none when negative) and stays valid over `validity`.
class TestConstantMap : public Texmap {
 public:
  explicit TestConstantMap(AColor c = AColor(1, 1, 1, 1)) : color(c) {}
  void GetClassName(CStr& s) override { s = "Test Constant"; }
  Class_ID ClassID() override { return Class_ID(0x7E570001, 0x1); }
  AColor EvalColor(ShadeContext&) override {
    ++evals;
    return color;
  }
  void Update(TimeValue, Interval& valid) override {
    ++updates;
    valid &= validity;
  }
  void LocalMappingsRequired(int, BitArray& mapReq, BitArray&) override {
    if (channel >= 0) mapReq.Set(channel);
  }
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* copy = new TestConstantMap(color);
    copy->channel = channel;
    BaseClone(this, copy, remap);
    return copy;
  }

  AColor color;
  int channel = -1;
  Interval validity = FOREVER;
  int evals = 0;
  int updates = 0;
};

// A render element that stores, on PostIllum, the material's diffuse output (alpha 1) in its slot.
class TestRenderElement : public IRenderElement {
 public:
  void PostIllum(ShadeContext& sc, IllumParams& ip, int slot) override {
    ++calls;
    lastSlot = slot;
    lastDiffuse = ip.diffIllumOut;
    lastFinal = ip.finalC;
    sc.out.elementVals[slot] = AColor(ip.diffIllumOut, 1.0f);
  }

  int calls = 0;
  int lastSlot = -1;
  Color lastDiffuse;
  Color lastFinal;
};

}  // namespace shadetest
