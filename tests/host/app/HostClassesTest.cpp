#include "host/app/HostClasses.h"

#include "host/app/HostCore.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/StdUVGen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HostClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHostClasses(directory);
    SetCOREInterface(&core);
    liveBefore = Animatable::LiveCount();
  }
  void TearDown() override {
    core.GetScene().Reset();
    SetCOREInterface(nullptr);
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore);
  }
  ClassDirectory directory;
  HostCore core{directory};
  int liveBefore = 0;
};

TEST_F(HostClassesTest, CurveControlAndCoordinatesGeneratorAreCreatedByClassId) {
  auto* ctl = static_cast<ICurveCtl*>(GetCOREInterface()->CreateInstance(REF_MAKER_CLASS_ID, CURVE_CONTROL_CLASS_ID));
  ASSERT_NE(ctl, nullptr);
  EXPECT_EQ(ctl->ClassID(), CURVE_CONTROL_CLASS_ID);
  ASSERT_NE(ctl->GetControlCurve(0), nullptr);
  auto* uv = static_cast<StdUVGen*>(GetCOREInterface()->CreateInstance(UVGEN_CLASS_ID, STDUV_GEN_CLASS_ID));
  ASSERT_NE(uv, nullptr);
  EXPECT_TRUE(uv->IsStdUVGen());
  EXPECT_EQ(GetCOREInterface()->CreateInstance(REF_TARGET_CLASS_ID, CURVE_CONTROL_CLASS_ID), nullptr)
      << "the super class is part of the identity";

  // Both travel through a scene file.
  CurvePoint p;
  p.p = Point2(0.5f, 0.75f);
  p.flags = kCurvePointLockedX;
  ASSERT_TRUE(ctl->GetControlCurve(0)->SetNumPts(3));
  ASSERT_TRUE(ctl->GetControlCurve(0)->SetPoint(0, 1, &p, FALSE));
  uv->SetMapChannel(3);
  core.GetScene().AddObject(ctl);
  core.GetScene().AddObject(uv);
  MemorySink sink;
  std::string error;
  ASSERT_TRUE(core.GetScene().Save(sink, &error)) << error;
  MemorySource source(sink.Bytes());
  ASSERT_TRUE(core.GetScene().Open(source, &error)) << error;
  ASSERT_EQ(core.GetScene().NumObjects(), 2);
  auto* loadedCtl = dynamic_cast<ICurveCtl*>(core.GetScene().GetObject(0));
  auto* loadedUV = dynamic_cast<StdUVGen*>(core.GetScene().GetObject(1));
  ASSERT_NE(loadedCtl, nullptr);
  ASSERT_NE(loadedUV, nullptr);
  EXPECT_EQ(loadedCtl->GetControlCurve(0)->GetPoint(0, 1), p);
  EXPECT_EQ(loadedUV->GetMapChannel(), 3);
}

}  // namespace
