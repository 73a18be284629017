// A node's transform: scale, rotation and position relative to its parent, keyed linearly, composed up the tree.

#include <gtest/gtest.h>

#include <cmath>

#include "host/sdk/INode.h"
#include "host/sdk/Object.h"

namespace {

constexpr float kHalfPi = 1.5707963f;
constexpr TimeValue kFrame = 160;

void ExpectPoint(const Point3& got, const Point3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST(NodeTransform, ScaleThenRotateThenMoveThenTheParent) {
  INode root;
  auto* parent = new INode;
  auto* child = new INode;
  root.AttachChild(parent);
  parent->AttachChild(child);
  parent->PositionTrack().SetValue(Point3(10, 0, 0));
  child->ScaleTrack().SetValue(Point3(2, 2, 2));
  child->RotationTrack().SetValue(Point3(0, 0, kHalfPi));  // a quarter turn about z: x goes to y
  child->PositionTrack().SetValue(Point3(0, 0, 5));
  // (1, 0, 0) -> scaled (2, 0, 0) -> turned (0, 2, 0) -> moved (0, 2, 5) -> parent (10, 2, 5).
  ExpectPoint(child->GetNodeTM(0).PointTransform(Point3(1, 0, 0)), Point3(10, 2, 5));
  ExpectPoint(child->GetLocalTM(0).PointTransform(Point3(1, 0, 0)), Point3(0, 2, 5));
  Interval valid = FOREVER;
  child->GetNodeTM(0, &valid);
  EXPECT_TRUE(valid.IsInfinite());
}

TEST(NodeTransform, KeysInterpolateLinearlyAndNarrowTheValidity) {
  INode node;
  node.PositionTrack().SetKey(0, Point3(0, 0, 0));
  node.PositionTrack().SetKey(10 * kFrame, Point3(10, 0, 0));
  node.PositionTrack().SetKey(20 * kFrame, Point3(10, 0, 0));
  struct Case {
    TimeValue t;
    float x;
    Interval valid;
  };
  const Case cases[] = {
      {-kFrame, 0, Interval(TIME_NegInfinity, 0)},
      {5 * kFrame, 5, Interval(5 * kFrame, 5 * kFrame)},
      {15 * kFrame, 10, Interval(10 * kFrame, 20 * kFrame)},  // between two equal keys
      {30 * kFrame, 10, Interval(20 * kFrame, TIME_PosInfinity)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    Interval valid = FOREVER;
    EXPECT_NEAR(node.GetNodeTM(c.t, &valid).GetRow(3).x, c.x, 1e-5f);
    EXPECT_TRUE(valid == c.valid) << valid.Start() << " " << valid.End();
  }
}

TEST(NodeTransform, ObjectIsAReference) {
  INode node;
  auto* helper = new HelperObject;
  ASSERT_TRUE(node.SetObjectRef(helper));
  EXPECT_EQ(node.GetObjectRef(), helper);
  EXPECT_TRUE(helper->DependsOn(&node));
  node.SetObjectRef(nullptr);  // its last reference: the object goes
  EXPECT_EQ(node.GetObjectRef(), nullptr);
}

}  // namespace
