#pragma once
// What the tests of the line objects share: a fixture that makes brush details, brushes and line sets through their
// class descriptors and holds them as a scene would (every case must give back all it made), a guard for the brush
// defaults file and the class defaults it feeds, and small readers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "host/app/Scene.h"
#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/ICurve.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace linestest {

// Removes "korvo3_brush.ini" when made and when it goes, and puts the brush detail's class defaults back as they
// were, so that no case sees another's stored defaults.
class BrushIniGuard {
 public:
  BrushIniGuard() {
    Remove();
    for (int b = 0; b < Kvo3BrushDetail::kNumBlocks; ++b) {
      ParamBlockDesc2* d = theKvo3BrushDetailBlockDescs[b].get();
      for (int i = 0; i < d->Count(); ++i) saved_.push_back(*d->GetParamDefByIndex(i));
    }
  }
  ~BrushIniGuard() {
    Remove();
    size_t k = 0;
    for (int b = 0; b < Kvo3BrushDetail::kNumBlocks; ++b) {
      ParamBlockDesc2* d = theKvo3BrushDetailBlockDescs[b].get();
      for (int i = 0; i < d->Count(); ++i) *d->GetParamDefByIndex(i) = saved_[k++];
    }
  }
  BrushIniGuard(const BrushIniGuard&) = delete;
  BrushIniGuard& operator=(const BrushIniGuard&) = delete;

  static std::string Path() { return std::string(GetSettingsFolder()) + kFileBrushIni; }

 private:
  static void Remove() {
    std::error_code ec;
    std::filesystem::remove(Path(), ec);
  }
  std::vector<ParamDef> saved_;
};

class LinesFixture : public kvo3mtltest::Kvo3MtlFixture {
 protected:
  template <class T, class Desc>
  static T* Make(Desc& desc) {
    return static_cast<T*>(static_cast<ReferenceTarget*>(desc->Create(FALSE)));
  }
  Kvo3BrushDetail* NewDetail() { return Keep(Make<Kvo3BrushDetail>(theKvo3BrushDetailDesc)); }
  Kvo3Brush* NewBrush() { return Keep(Make<Kvo3Brush>(theKvo3BrushDesc)); }
  Kvo3Lineset* NewLineset() { return Keep(Make<Kvo3Lineset>(theKvo3LinesetDesc)); }

  // A record whose fields that fillers may leave alone hold kUnwritten, so that a case sees what was not written.
  static constexpr float kUnwritten = -7.0f;
  static Kvo3BrushDrawParams Marked() {
    Kvo3BrushDrawParams p;
    p.size = p.sizeMapAmount = p.alpha = p.colorMapOpacity = p.strokeLength = kUnwritten;
    p.depthSizeInvRange = p.depthAlphaInvRange = kUnwritten;
    p.depthSizeObjectPos = p.depthAlphaObjectPos = Point3(kUnwritten, kUnwritten, kUnwritten);
    return p;
  }

  static std::vector<std::uint8_t> SaveBytes(ReferenceTarget* root) {
    MemorySink sink;
    std::string error;
    EXPECT_TRUE(SaveSceneFile({root}, TestClassDirectory(), sink, &error)) << error;
    return sink.Bytes();
  }
  // Loads a file of one root and holds the root; null (with the message in *error) when the load fails.
  template <class T>
  T* LoadBytes(const std::vector<std::uint8_t>& bytes, std::string* error) {
    MemorySource source(bytes);
    std::vector<ReferenceTarget*> roots;
    if (!LoadSceneFile(source, TestClassDirectory(), &roots, error) || roots.size() != 1) return nullptr;
    return dynamic_cast<T*>(Keep(roots[0]));
  }
};

// The curve's value at x, evaluated directly.
inline float CurveAt(ICurve* c, float x) {
  return c ? c->GetValue(0, x) : -1.0f;
}

}  // namespace linestest
