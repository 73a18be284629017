#pragma once
// What the reflection map's tests share: maps made through their descriptor and held for the case, a host
// map-building context that renders nothing, comparisons of line options and render contexts field by field, and a
// guard for the stored colour-range defaults.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "host/sdk/RenderMapsContext.h"
#include "lineui/refmap/Kvo3RefMap.h"
#include "tests/host/sdk/RenderContextChecks.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/lines/engine/LineEngineFixture.h"

namespace refmaptest {

using NullShadeContext = shadetest::TestShadeContext;
using enginetest::Core;

// A host context that renders nothing: Render counts its calls and answers `result`.
class FakeMapsContext : public RenderMapsContext {
 public:
  INode* GetNode() override { return nullptr; }
  int NodeRenderID() override { return nodeId; }
  RenderGlobalContext* GetGlobContext() override { return context; }
  void GetCurrentViewParams(ViewParams& vp) override { vp = ViewParams(); }
  void GetSubRendParams(SubRendParams& srp) override { srp = SubRendParams(); }
  int Render(Bitmap*, ViewParams&, SubRendParams&, Point4*, int) override {
    ++renders;
    return result;
  }

  RenderGlobalContext* context = nullptr;
  int nodeId = 0;
  int result = 1;
  int renders = 0;
};

inline void ExpectSameOptions(const LineRenderOptions& a, const LineRenderOptions& b) {
  EXPECT_EQ(a.mapRender, b.mapRender);
  EXPECT_EQ(a.excludedInstance, b.excludedInstance);
  EXPECT_EQ(a.clipPlaneCount, b.clipPlaneCount);
  EXPECT_EQ(a.clipPlanes, b.clipPlanes);
  EXPECT_EQ(a.mirror, b.mirror);
  EXPECT_FLOAT_EQ(a.sizeScale, b.sizeScale);
  EXPECT_EQ(a.applyResolutionFactor, b.applyResolutionFactor);
  EXPECT_EQ(a.blendOverride, b.blendOverride);
  EXPECT_FLOAT_EQ(a.blendAlpha, b.blendAlpha);
  EXPECT_EQ(a.blendMode, b.blendMode);
  EXPECT_EQ(a.colorReplace, b.colorReplace);
  EXPECT_FLOAT_EQ(a.replaceAmount, b.replaceAmount);
  EXPECT_EQ(a.colorRange, b.colorRange);
  EXPECT_EQ(a.colorRangeType, b.colorRangeType);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(a.replaceColor[k], b.replaceColor[k]) << k;
    EXPECT_FLOAT_EQ(a.colorRangeRGB[k], b.colorRangeRGB[k]) << k;
  }
  for (int k = 0; k < LineRenderOptions::kKindCount; ++k) {
    EXPECT_EQ(a.skipExtractKind[k], b.skipExtractKind[k]) << "kind " << k;
    EXPECT_EQ(a.skipDrawKind[k], b.skipDrawKind[k]) << "kind " << k;
  }
  EXPECT_EQ(a.skipVisible, b.skipVisible);
  EXPECT_EQ(a.skipHidden, b.skipHidden);
  EXPECT_EQ(a.skipExtended, b.skipExtended);
  for (int k = 0; k < LineRenderOptions::kLinesetIdCount; ++k) EXPECT_EQ(a.skipLinesetID[k], b.skipLinesetID[k]);
  EXPECT_EQ(a.reverseOrder, b.reverseOrder);
  EXPECT_EQ(a.vectorSink, b.vectorSink);
}

// Removes "korvo3_refmap.ini" when made and when it goes, and puts the colour-range defaults back as they were.
class RefMapIniGuard {
 public:
  RefMapIniGuard() {
    Remove();
    ParamBlockDesc2* d = theKvo3RefMapBlockDescs[1].get();
    for (int i = 0; i < d->Count(); ++i) saved_.push_back(*d->GetParamDefByIndex(i));
  }
  ~RefMapIniGuard() {
    Remove();
    ParamBlockDesc2* d = theKvo3RefMapBlockDescs[1].get();
    for (int i = 0; i < d->Count(); ++i) *d->GetParamDefByIndex(i) = saved_[static_cast<size_t>(i)];
  }
  RefMapIniGuard(const RefMapIniGuard&) = delete;
  RefMapIniGuard& operator=(const RefMapIniGuard&) = delete;

 private:
  static void Remove() {
    std::error_code ec;
    std::filesystem::remove(std::string(GetSettingsFolder()) + kFileRefMapIni, ec);
  }
  std::vector<ParamDef> saved_;
};

class RefMapFixture : public enginetest::LineEngineFixture {
 protected:
  Kvo3RefMap* NewMap() { return Keep(Make<Kvo3RefMap>(theKvo3RefMapDesc)); }
};

}  // namespace refmaptest
