// A node's transform: scale, rotation and position relative to its parent, keyed linearly, composed up the tree.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/sdk/ChunkIO.h"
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

// A copy of a keyed track has keys of its own; a constant set afterwards drops the keys.
TEST(NodeTransform, ACopiedTrackKeepsItsKeysApart) {
  LinearTrack<Point3> track(Point3(1, 1, 1));
  track.SetKey(0, Point3(0, 0, 0));
  track.SetKey(10 * kFrame, Point3(10, 0, 0));
  LinearTrack<Point3> copy = track;
  copy.SetKey(10 * kFrame, Point3(20, 0, 0));
  LinearTrack<Point3> assigned;
  assigned = copy;
  copy.SetValue(Point3(5, 5, 5));
  Interval valid = FOREVER;
  EXPECT_EQ(track.NumKeys(), 2);
  ExpectPoint(track.Eval(10 * kFrame, valid), Point3(10, 0, 0));
  EXPECT_EQ(assigned.NumKeys(), 2);
  ExpectPoint(assigned.Eval(10 * kFrame, valid), Point3(20, 0, 0));
  EXPECT_EQ(copy.NumKeys(), 0);
  EXPECT_TRUE(copy.Keys().empty());
  valid = FOREVER;
  ExpectPoint(copy.Eval(10 * kFrame, valid), Point3(5, 5, 5));
  EXPECT_TRUE(valid == FOREVER);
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

// Where a node looks (its -z axis in the world) and whether it stays upright: x level, y leaning up.
void ExpectLooksAt(INode& node, TimeValue t, const Point3& target) {
  const Matrix3 tm = node.GetNodeTM(t);
  const Point3 want = Normalize(target - tm.GetTrans());
  const Point3 look = Normalize(tm.VectorTransform(Point3(0, 0, -1)));
  ExpectPoint(look, want);
  EXPECT_NEAR(tm.VectorTransform(Point3(1, 0, 0)).z, 0.0f, 1e-5f);
  if (std::fabs(want.z) < 0.99f) {
    EXPECT_GT(tm.VectorTransform(Point3(0, 1, 0)).z, 0.0f);
  }
}

TEST(NodeTransform, ATargetTurnsTheNodesMinusZTowardsItWithYUp) {
  struct Case {
    Point3 from, to;
  };
  const Case cases[] = {{Point3(0, -10, 0), Point3(0, 0, 0)},
                        {Point3(5, 5, 5), Point3(0, 0, 0)},
                        {Point3(-3, 7, -2), Point3(1, 1, 1)},
                        {Point3(0, 0, 10), Point3(0, 0, 0)}};  // straight down
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x << " " << c.from.y << " " << c.from.z);
    INode node;
    node.PositionTrack().SetValue(c.from);
    node.RotationTrack().SetValue(Point3(1, 2, 3));  // not used while the node has a target
    node.TargetTrack().SetValue(c.to);
    node.SetHasTarget(true);
    ExpectLooksAt(node, 0, c.to);
    ExpectPoint(node.GetNodeTM(0).GetTrans(), c.from);
  }
}

TEST(NodeTransform, ATargetIsTrackedInEveryFrameWhateverMovesAndWhereverTheParentTurns) {
  INode root;
  auto* rig = new INode;  // a turning, moving parent
  auto* camera = new INode;
  root.AttachChild(rig);
  rig->AttachChild(camera);
  rig->RotationTrack().SetKey(0, Point3(0, 0, 0));
  rig->RotationTrack().SetKey(10 * kFrame, Point3(0, 0, kHalfPi));
  rig->PositionTrack().SetValue(Point3(0, 0, 5));
  camera->PositionTrack().SetKey(0, Point3(0, -100, 0));  // only position keys: it moves and keeps aiming
  camera->PositionTrack().SetKey(10 * kFrame, Point3(50, -50, 20));
  camera->TargetTrack().SetKey(0, Point3(0, 0, 0));
  camera->TargetTrack().SetKey(10 * kFrame, Point3(10, 0, 0));
  camera->SetHasTarget(true);
  for (int frame : {0, 3, 7, 10}) {
    SCOPED_TRACE(frame);
    const TimeValue t = frame * kFrame;
    const float f = static_cast<float>(frame) / 10.0f;
    ExpectLooksAt(*camera, t, Point3(10 * f, 0, 0));
    // The camera stands where its parent carries it.
    ExpectPoint(camera->GetNodeTM(t).GetTrans(),
                rig->GetNodeTM(t).PointTransform(Point3(50 * f, -100 + 50 * f, 20 * f)));
    EXPECT_TRUE(camera->CanAim(t));
    // Its local transform composes with the parent's into the same world transform.
    const Matrix3 composed = camera->GetLocalTM(t) * rig->GetNodeTM(t);
    ExpectPoint(composed.VectorTransform(Point3(0, 0, -1)), camera->GetNodeTM(t).VectorTransform(Point3(0, 0, -1)));
  }
  Interval valid = FOREVER;
  camera->GetNodeTM(5 * kFrame, &valid);
  EXPECT_TRUE(valid == Interval(5 * kFrame, 5 * kFrame));
}

TEST(NodeTransform, ANodeOnItsTargetCannotAim) {
  INode node;
  node.PositionTrack().SetKey(0, Point3(0, -10, 0));
  node.PositionTrack().SetKey(10 * kFrame, Point3(0, 10, 0));
  node.SetHasTarget(true);  // the target stays at the origin: the node passes through it at frame 5
  EXPECT_TRUE(node.CanAim(4 * kFrame));
  EXPECT_FALSE(node.CanAim(5 * kFrame));
  ExpectPoint(node.GetNodeTM(5 * kFrame).VectorTransform(Point3(0, 0, 1)), Point3(0, 0, 1));  // the world's axes
  node.SetHasTarget(false);
  EXPECT_TRUE(node.CanAim(5 * kFrame));
}

TEST(NodeTransform, TheTargetIsSavedWithTheNodeAndOnlyWhenThereIsOne) {
  auto save = [](INode& node) {
    ChunkWriter writer;
    EXPECT_EQ(node.Save(&writer), IO_OK);
    return writer.Bytes();
  };
  INode plain;
  INode aimed;
  aimed.TargetTrack().SetKey(0, Point3(1, 2, 3));
  aimed.TargetTrack().SetKey(kFrame, Point3(4, 5, 6));
  aimed.SetHasTarget(true);
  const std::vector<std::uint8_t> plainBytes = save(plain), aimedBytes = save(aimed);
  EXPECT_GT(aimedBytes.size(), plainBytes.size());
  for (const auto* bytes : {&plainBytes, &aimedBytes}) {
    MemorySource source(bytes->data(), bytes->size());
    ChunkReader reader(source);
    INode loaded;
    ASSERT_EQ(loaded.Load(&reader), IO_OK);
    EXPECT_EQ(loaded.HasTarget(), bytes == &aimedBytes);
    EXPECT_EQ(save(loaded), *bytes);  // the same bytes again
  }
}

// A node keeps its rotation, scale and target tracks apart, made by their first use. Whatever was set (a zero's
// sign included) must read back, and come back from the saved node, and a node saved without them must load
// without them. A zero rotation of negative zeros is not the default: its sines keep their sign.
TEST(NodeTransform, TracksBeyondThePositionAreMadeByTheirFirstUseAndReadBackAfterSaveAndLoad) {
  auto save = [](INode& node) {
    ChunkWriter writer;
    EXPECT_EQ(node.Save(&writer), IO_OK);
    return writer.Bytes();
  };
  struct Case {
    const char* what;
    void (*set)(INode&);
    bool madeByLoad;  // the loaded node needs tracks of its own
  };
  const Case cases[] = {
      {"position only", [](INode& n) { n.PositionTrack().SetValue(Point3(1, 2, 3)); }, false},
      {"a rotation", [](INode& n) { n.RotationTrack().SetValue(Point3(0, 0, kHalfPi)); }, true},
      {"negative zeros", [](INode& n) { n.RotationTrack().SetValue(Point3(-0.0f, -0.0f, -0.0f)); }, true},
      {"the default rotation set", [](INode& n) { n.RotationTrack().SetValue(Point3(0, 0, 0)); }, false},
      {"a keyed scale", [](INode& n) {
         n.ScaleTrack().SetKey(0, Point3(1, 1, 1));
         n.ScaleTrack().SetKey(kFrame, Point3(2, 2, 2));
       }, true},
      {"a target", [](INode& n) {
         n.TargetTrack().SetValue(Point3(0, 5, 0));
         n.SetHasTarget(true);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    INode node;
    EXPECT_FALSE(node.HasOwnTracks());
    c.set(node);
    const Matrix3 tm = node.GetNodeTM(kFrame / 2);
    const std::vector<std::uint8_t> bytes = save(node);
    MemorySource source(bytes.data(), bytes.size());
    ChunkReader reader(source);
    INode loaded;
    ASSERT_EQ(loaded.Load(&reader), IO_OK);
    EXPECT_EQ(loaded.HasOwnTracks(), c.madeByLoad);
    EXPECT_EQ(save(loaded), bytes);
    const Matrix3 back = loaded.GetNodeTM(kFrame / 2);
    for (int row = 0; row < 4; ++row) {
      const Point3 a = back.GetRow(row), b = tm.GetRow(row);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof(Point3)), 0) << "row " << row;
    }
  }
  // Reading the transform of a node without its own tracks makes none.
  INode plain;
  plain.PositionTrack().SetKey(0, Point3(1, 0, 0));
  plain.PositionTrack().SetKey(kFrame, Point3(3, 0, 0));
  ExpectPoint(plain.GetNodeTM(kFrame / 2).GetTrans(), Point3(2, 0, 0));
  EXPECT_TRUE(plain.CanAim(0));
  EXPECT_FALSE(plain.HasOwnTracks());
}

}  // namespace
