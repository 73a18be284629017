// The hatching texture's per-sample work: one stroke sample through its coordinates generator on the texture road
// (screen mapping) for plain strokes, for the scene's cross-hatching kind of stroke (long, random, damped) and for
// a dense one with more cells per sample. Items are samples. Last, long thin strokes at any angle with no vertical
// space, whose samples go through tiles of stroke space: sampled like a render, row after row of a block of
// 256 x 256 units, one sample per unit, so that after the first pass every tile is kept; and the same strokes seen
// so coarsely (samples scattered over 4800 x 4800 units) that nearly every sample finds its tile anew, the worst
// case for tiles.
#include <benchmark/benchmark.h>

#include "core/LibraryStatics.h"
#include "host/app/ClassDirectory.h"
#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/ShadeContext.h"
#include "material/stroke/Kvo3Stroke.h"

namespace {

class BenchContext : public ShadeContext {
 public:
  BOOL InMtlEditor() override { return FALSE; }
  int ProjType() override { return 0; }
  LightDesc* Light(int) override { return nullptr; }
  TimeValue CurTime() override { return 0; }
  int FaceNumber() override { return 0; }
  Point3 Normal() override { return Point3(0.0f, 0.0f, 1.0f); }
  void SetNormal(Point3) override {}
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
  void ScreenUV(Point2& uv, Point2& duv) override {
    uv = screen;
    duv = Point2(0.002f, 0.002f);
  }
  IPoint2 ScreenCoord() override { return IPoint2(); }
  Point3 PointTo(const Point3& p, RefFrame) override { return p; }
  Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
  Point3 VectorTo(const Point3& p, RefFrame) override { return p; }
  Point3 VectorFrom(const Point3& p, RefFrame) override { return p; }
  void GetBGColor(Color& bg, Color& transp, BOOL) override { bg = transp = Color(); }

  Point2 screen;
};

// 0: the defaults; 1: long random strokes with size damping; 2: thin dense strokes.
void Configure(Kvo3Stroke* s, int kind) {
  IParamBlock2* b = s->GetParamBlock(Kvo3Stroke::kBasicBlock);
  if (kind >= 1) {
    b->SetValue(Kvo3Stroke::kWidth, 0, 2.2f);
    b->SetValue(Kvo3Stroke::kLength, 0, 36.0f);
    b->SetValue(Kvo3Stroke::kLengthRnd, 0, 40.0f);
    b->SetValue(Kvo3Stroke::kHRnd, 0, 60.0f);
    b->SetValue(Kvo3Stroke::kVRnd, 0, 40.0f);
    b->SetValue(Kvo3Stroke::kAngleRnd, 0, 12.0f);
    b->SetValue(Kvo3Stroke::kWidthRnd, 0, 30.0f);
    s->GetParamBlock(Kvo3Stroke::kDampSizeBlock)->SetValue(Kvo3Stroke::kDampEnable, 0, 1);
  }
  if (kind == 2) {
    b->SetValue(Kvo3Stroke::kWidth, 0, 0.5f);
    b->SetValue(Kvo3Stroke::kVSpace, 0, 0.0f);
    b->SetValue(Kvo3Stroke::kAngleRnd, 0, 90.0f);
  }
}

void BM_StrokeSample(benchmark::State& state) {
  auto* stroke = static_cast<Kvo3Stroke*>(static_cast<ReferenceTarget*>(theKvo3StrokeDesc->Create(FALSE)));
  Configure(stroke, static_cast<int>(state.range(0)));
  Interval valid = FOREVER;
  stroke->Update(0, valid);
  BenchContext sc;
  int k = 0;
  for (auto _ : state) {
    k = (k + 7919) % 100000;
    sc.screen = Point2(static_cast<float>(k % 317) / 317.0f, static_cast<float>(k % 211) / 211.0f);
    benchmark::DoNotOptimize(stroke->EvalColor(sc));
  }
  state.SetItemsProcessed(state.iterations());
  stroke->DeleteThis();
}
BENCHMARK(BM_StrokeSample)->Arg(0)->Arg(1)->Arg(2);

void BM_StrokeFarReaching(benchmark::State& state) {
  auto* stroke = static_cast<Kvo3Stroke*>(static_cast<ReferenceTarget*>(theKvo3StrokeDesc->Create(FALSE)));
  Configure(stroke, 1);
  IParamBlock2* b = stroke->GetParamBlock(Kvo3Stroke::kBasicBlock);
  b->SetValue(Kvo3Stroke::kLength, 0, static_cast<float>(state.range(0)));
  b->SetValue(Kvo3Stroke::kWidth, 0, 0.1f);
  b->SetValue(Kvo3Stroke::kVSpace, 0, 0.0f);
  b->SetValue(Kvo3Stroke::kAngleRnd, 0, 180.0f);
  Interval valid = FOREVER;
  stroke->Update(0, valid);
  BenchContext sc;
  int k = 0;
  for (auto _ : state) {
    k = (k + 1) % 65536;
    // Screen units: 1/480 of the height each, so the block is 256 units a side.
    sc.screen = Point2(0.3f + static_cast<float>(k % 256) / 480.0f, 0.3f + static_cast<float>(k / 256) / 480.0f);
    benchmark::DoNotOptimize(stroke->EvalColor(sc));
  }
  state.SetItemsProcessed(state.iterations());
  stroke->DeleteThis();
}
BENCHMARK(BM_StrokeFarReaching)->Arg(100)->Arg(1000);

void BM_StrokeFarScattered(benchmark::State& state) {
  auto* stroke = static_cast<Kvo3Stroke*>(static_cast<ReferenceTarget*>(theKvo3StrokeDesc->Create(FALSE)));
  Configure(stroke, 1);
  IParamBlock2* b = stroke->GetParamBlock(Kvo3Stroke::kBasicBlock);
  b->SetValue(Kvo3Stroke::kLength, 0, 1000.0f);
  b->SetValue(Kvo3Stroke::kWidth, 0, 0.1f);
  b->SetValue(Kvo3Stroke::kVSpace, 0, 0.0f);
  b->SetValue(Kvo3Stroke::kAngleRnd, 0, 180.0f);
  Interval valid = FOREVER;
  stroke->Update(0, valid);
  BenchContext sc;
  int k = 0;
  for (auto _ : state) {
    k = (k + 7919) % 100000;
    sc.screen = Point2(static_cast<float>(k % 317) / 31.7f, static_cast<float>(k % 211) / 21.1f);
    benchmark::DoNotOptimize(stroke->EvalColor(sc));
  }
  state.SetItemsProcessed(state.iterations());
  stroke->DeleteThis();
}
BENCHMARK(BM_StrokeFarScattered);

}  // namespace

int main(int argc, char** argv) {
  // The stroke needs a host (its blocks and curve controls) and the library's statics (its descriptor and blocks).
  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  SetCOREInterface(&core);
  ConstructLibraryStatics();
  for (auto& block : theKvo3StrokeBlockDescs) block->SetClassDesc(theKvo3StrokeDesc.get());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyLibraryStatics();
  SetCOREInterface(nullptr);
  return 0;
}
