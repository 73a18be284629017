#pragma once
// What the stroke texture's tests share: a fixture that makes strokes through their class descriptor, sets their
// block values and updates their cache; a coordinates generator that counts its calls and hands the sampler fixed
// coordinates; and a guard for the stroke defaults file in the settings folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Settings.h"
#include "host/sdk/UVGen.h"
#include "material/stroke/Kvo3Stroke.h"
#include "material/stroke/StrokeShadeContext.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace stroketest {

// A coordinates generator whose coordinates are the fields u and v, whatever the context. It samples through the
// sampler it is handed and passes the caller's context through unchanged, counting its evaluations and noting
// what the last one received: a stroke context (with its frame step and scale) or another.
class FakeUVGen : public UVGen {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E570002, 0x1); }
  void GetClassName(CStr& s) override { s = "Fake UVGen"; }

  void GetUV(ShadeContext&, Point2& uv, Point2& duv) override {
    uv = Point2(u, v);
    duv = Point2(0.0f, 0.0f);
  }
  AColor EvalUVMap(ShadeContext& sc, MapSampler* sampler, BOOL) override {
    ++evals;
    Note(sc);
    return sampler->SampleFilter(sc, u, v, 0.0f, 0.0f);
  }
  float EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, BOOL) override {
    ++monoEvals;
    Note(sc);
    return sampler->SampleMonoFilter(sc, u, v, 0.0f, 0.0f);
  }
  Point2 EvalDeriv(ShadeContext&, MapSampler*, BOOL) override { return deriv; }
  void GetBumpDP(ShadeContext&, Point3& dPdu, Point3& dPdv) override {
    dPdu = dpdu;
    dPdv = dpdv;
  }

  float u = 0.5f;
  float v = 0.5f;
  Point2 deriv{1.0f, 2.0f};
  Point3 dpdu{1.0f, 0.0f, 0.0f};
  Point3 dpdv{0.0f, 1.0f, 0.0f};
  int evals = 0;
  int monoEvals = 0;
  bool lastWasStrokeContext = false;
  int lastFrameStep = 0;
  float lastScale = 0.0f;

 private:
  void Note(ShadeContext& sc) {
    auto* stroke = dynamic_cast<StrokeShadeContext*>(&sc);
    lastWasStrokeContext = stroke != nullptr;
    lastFrameStep = stroke ? stroke->frameStep : 0;
    lastScale = stroke ? stroke->scale : 0.0f;
  }
};

// Removes the stroke defaults file when made and again when it goes, so no case sees another's file.
class StrokeIniGuard {
 public:
  StrokeIniGuard() { Remove(); }
  ~StrokeIniGuard() { Remove(); }
  StrokeIniGuard(const StrokeIniGuard&) = delete;
  StrokeIniGuard& operator=(const StrokeIniGuard&) = delete;

  static std::string Path() { return std::string(GetSettingsFolder()) + kFileStrokeIni; }

 private:
  static void Remove() {
    std::error_code ec;
    std::filesystem::remove(Path(), ec);
  }
};

class StrokeFixture : public kvo3mtltest::Kvo3MtlFixture {
 protected:
  Kvo3Stroke* NewStroke() {
    return Keep(static_cast<Kvo3Stroke*>(static_cast<ReferenceTarget*>(theKvo3StrokeDesc->Create(FALSE))));
  }

  static IParamBlock2* Block(Kvo3Stroke* s, BlockID b) { return s->GetParamBlock(b); }
  static void Set(Kvo3Stroke* s, BlockID b, ParamID id, float v) { ASSERT_TRUE(Block(s, b)->SetValue(id, 0, v)); }
  static void SetInt(Kvo3Stroke* s, BlockID b, ParamID id, int v) { ASSERT_TRUE(Block(s, b)->SetValue(id, 0, v)); }
  static void SetBasic(Kvo3Stroke* s, ParamID id, float v) { Set(s, Kvo3Stroke::kBasicBlock, id, v); }
  static void SetColor(Kvo3Stroke* s, const Color& c) {
    ASSERT_TRUE(Block(s, Kvo3Stroke::kBasicBlock)->SetValue(Kvo3Stroke::kColor, 0, c));
  }

  // The stroke's cache after an update at time 0.
  static const StrokeSettings& Updated(Kvo3Stroke* s) {
    Interval valid = FOREVER;
    s->Update(0, valid);
    return s->Settings();
  }

  // Puts a fake generator in the stroke's coordinates slot; the stroke holds it.
  static FakeUVGen* GiveFakeUVGen(Kvo3Stroke* s) {
    auto* fake = new FakeUVGen;
    s->ReplaceReference(Kvo3Stroke::kUVGenRef, fake);
    return fake;
  }
};

}  // namespace stroketest
