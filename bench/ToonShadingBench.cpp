// The toon material's per-sample work in its internal shader and shading proxies: the light pass of IllumToon
// (with the highlight at the shading normal and at a normal of its own), and shading a basic material under
// scaled lights through the stack proxies and, above 128 lights, the heap one. Items are lights. Last, one whole
// sample of the default toon material against the standard material under one light; items are samples.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <vector>

#include "host/sdk/IllumParams.h"
#include "host/sdk/LightDesc.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/StdMat.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlSC.h"
#include "material/Kvo3MtlShader.h"
#include "plugin/InProcessHost.h"

namespace {

// A sample facing the camera; every answer is a constant.
class BenchContext : public ShadeContext {
 public:
  BOOL InMtlEditor() override { return FALSE; }
  int ProjType() override { return 0; }
  LightDesc* Light(int n) override { return lights[static_cast<size_t>(n)]; }
  TimeValue CurTime() override { return 0; }
  int FaceNumber() override { return 0; }
  Point3 Normal() override { return normal; }
  void SetNormal(Point3 n) override { normal = n; }
  Point3 GNormal() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 V() override { return Point3(0.0f, 0.0f, -1.0f); }
  void SetView(Point3) override {}
  Point3 P() override { return Point3(0.0f, 0.0f, -10.0f); }
  Point3 DP() override { return Point3(); }
  Point3 PObj() override { return P(); }
  Point3 DPObj() override { return Point3(); }
  Point3 UVW(int) override { return Point3(); }
  Point3 DUVW(int) override { return Point3(); }
  void DPdUVW(Point3 dP[3], int) override { dP[0] = dP[1] = dP[2] = Point3(); }
  void ScreenUV(Point2& uv, Point2& duv) override { uv = duv = Point2(); }
  IPoint2 ScreenCoord() override { return IPoint2(); }
  Point3 PointTo(const Point3& p, RefFrame) override { return p; }
  Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
  Point3 VectorTo(const Point3& p, RefFrame) override { return p; }
  Point3 VectorFrom(const Point3& p, RefFrame) override { return p; }
  void GetBGColor(Color& bg, Color& transp, BOOL) override { bg = transp = Color(); }

  Point3 normal{0.0f, 0.0f, 1.0f};
  std::vector<LightDesc*> lights;
};

class BenchLight : public LightDesc {
 public:
  explicit BenchLight(Point3 dir) : toLight(Normalize(dir)) {}
  BOOL Illuminate(ShadeContext&, Point3& n, Color& col, Point3& l, float& nl, float& dc) override {
    col = Color(0.5f, 0.5f, 0.5f);
    l = toLight;
    nl = DotProd(n, l);
    dc = nl > 0.0f ? nl : 0.0f;
    return TRUE;
  }
  Point3 toLight;
};

// A basic material that asks every light once, as a simple Lambert material does.
class LambertMtl : public Mtl {
 public:
  void Shade(ShadeContext& sc) override {
    Color sum = sc.ambientLight;
    Point3 n = sc.Normal();
    for (int i = 0; i < sc.nLights; ++i) {
      Color c;
      Point3 l;
      float nl = 0.0f, dc = 0.0f;
      if (sc.Light(i)->Illuminate(sc, n, c, l, nl, dc)) sum += c * dc;
    }
    sc.out.c = sum;
  }
};

struct Scene {
  explicit Scene(int count) {
    for (int i = 0; i < count; ++i) owned.emplace_back(Point3(0.1f * static_cast<float>(i % 7), 0.05f, 1.0f));
    for (BenchLight& l : owned) context.lights.push_back(&l);
    context.nLights = count;
  }
  std::vector<BenchLight> owned;
  BenchContext context;
};

void BM_IllumToon(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  const bool ownHighlightNormal = state.range(1) != 0;
  auto* shader = static_cast<Kvo3MtlShader*>(static_cast<ReferenceTarget*>(theKvo3MtlShaderDesc->Create(FALSE)));
  Kvo3MtlShaderSetup setup;
  setup.specularLevel = 1.0f;
  setup.glossiness = 0.5f;
  setup.anisotropy = 0.5f;
  setup.orientation = 0.3f;
  setup.toon.squash = 0.5f;
  setup.toon.diffraction = 0.5f;
  Interval valid = FOREVER;
  shader->SetUpFromMaterial(setup, 0, valid);
  for (auto _ : state) {
    IllumParams ip;
    shader->GetIllumParams(scene.context, ip);
    IllumToonResult r;
    r.hiNormal = ownHighlightNormal ? Normalize(Point3(0.1f, 0.0f, 1.0f)) : scene.context.normal;
    shader->IllumToon(scene.context, ip, r);
    benchmark::DoNotOptimize(r.intensity);
    benchmark::DoNotOptimize(ip.specIllumOut);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  shader->DeleteMe();
}
BENCHMARK(BM_IllumToon)->Args({1, 0})->Args({8, 0})->Args({8, 1});

void BM_ShadeScaledLights(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  LambertMtl basic;
  for (auto _ : state) {
    ShadeScaledLights(&basic, scene.context, 0.5f);
    benchmark::DoNotOptimize(scene.context.out.c);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 2 and 128 lights on the stack, 129 on the heap.
BENCHMARK(BM_ShadeScaledLights)->Arg(2)->Arg(128)->Arg(129);

// One shaded sample per iteration on one thread: arg 0 the standard material, 1 the default toon material (which
// shades a standard material as its basic material first). The normal sweeps across the gradation.
void BM_ShadeSample(benchmark::State& state) {
  Scene scene(1);
  scene.context.lights[0] = &scene.owned[0];
  scene.owned[0].toLight = Normalize(Point3(0.6f, 0.2f, 1.0f));
  Mtl* mtl = nullptr;
  if (state.range(0) == 0) {
    mtl = NewDefaultStdMat();
  } else {
    mtl = static_cast<Mtl*>(static_cast<ReferenceTarget*>(theKvo3MtlDesc->Create(FALSE)));
  }
  Interval valid = FOREVER;
  mtl->Update(0, valid);
  // A material that leaves its sample clear (no zone painted, nothing lit) would time an empty road.
  scene.context.ResetOutput(0);
  mtl->Shade(scene.context);
  if (scene.context.out.t.r >= 1.0f) state.SkipWithError("the material shades nothing");
  float x = -0.9f;
  for (auto _ : state) {
    x = x > 0.9f ? -0.9f : x + 0.001f;
    scene.context.normal = Normalize(Point3(x, 0.0f, 1.0f));
    scene.context.ResetOutput(0);
    mtl->Shade(scene.context);
    benchmark::DoNotOptimize(scene.context.out.c);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "standard" : "toon");
  mtl->DeleteMe();
}
BENCHMARK(BM_ShadeSample)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The toon material needs what a host gives a loaded plug-in: a settings folder (a fresh one, so that no "Default"
  // gradation of the user's changes the material), the core interface, the library's statics and its module with
  // the resources and registered classes. Without them its blocks keep no values and it shades nothing.
  unsetenv("KORVO3_COMMON_DOCUMENTS");
  {
    InProcessHost host("korvo3-bench");
    if (!host.Ready()) return 1;
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
