/*
 * Gives tests one exact equality check for two render contexts. It covers the projection and
 * device values, both camera matrices, the ranges, time, environment, atmosphere and editor flag.
 * It then compares the view parameters' matrices if both contexts have them, and finally the
 * instance and element counts.
 */
#pragma once
// Render global contexts compared field for field, exactly: what a map build or a map's line pass must give back.

#include <gtest/gtest.h>

#include "host/sdk/RenderGlobalContext.h"

inline void ExpectSameContext(const RenderGlobalContext& a, const RenderGlobalContext& b) {
  EXPECT_EQ(a.projType, b.projType);
  EXPECT_EQ(a.devWidth, b.devWidth);
  EXPECT_EQ(a.devHeight, b.devHeight);
  EXPECT_EQ(a.devAspect, b.devAspect);
  EXPECT_EQ(a.xscale, b.xscale);
  EXPECT_EQ(a.yscale, b.yscale);
  EXPECT_EQ(a.xc, b.xc);
  EXPECT_EQ(a.yc, b.yc);
  // A tolerance of 0.0f makes the matrix comparison exact, in line with the EXPECT_EQ checks on
  // the scalar fields.
  EXPECT_TRUE(a.worldToCam.Equals(b.worldToCam, 0.0f));
  EXPECT_TRUE(a.camToWorld.Equals(b.camToWorld, 0.0f));
  EXPECT_EQ(a.nearRange, b.nearRange);
  EXPECT_EQ(a.farRange, b.farRange);
  EXPECT_EQ(a.time, b.time);
  EXPECT_EQ(a.envMap, b.envMap);
  EXPECT_EQ(a.atmos, b.atmos);
  EXPECT_EQ(a.inMtlEditor, b.inMtlEditor);
  // ASSERT rather than EXPECT: if only one side has view parameters, the dereferences below would
  // go through a null pointer, so a mismatch returns from the helper here.
  ASSERT_EQ(a.GetViewParams() != nullptr, b.GetViewParams() != nullptr);
  if (a.GetViewParams()) {
    EXPECT_TRUE(a.GetViewParams()->camToWorld.Equals(b.GetViewParams()->camToWorld, 0.0f));
    EXPECT_TRUE(a.GetViewParams()->worldToCam.Equals(b.GetViewParams()->worldToCam, 0.0f));
  }
  // Only the list sizes are compared, not the instances or elements they point to.
  EXPECT_EQ(a.NumRenderInstances(), b.NumRenderInstances());
  EXPECT_EQ(a.NumRenderElements(), b.NumRenderElements());
}
