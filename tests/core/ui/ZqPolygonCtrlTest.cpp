// The highlight-shape polygon: its radius table against distances worked out by hand, the angle wrap, its nodes,
// and how it behaves as a host object (clone, change messages, scene file).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/ui/ZqPolygonCtrl.h"
#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "tests/core/TestEnvironment.h"

namespace {

constexpr float kPi = 3.14159265f;

// Holds a polygon as a toon material's sub-material does, and records what it hears from it.
class Owner : public ReferenceMaker {
 public:
  explicit Owner(ZqPolygonCtrl* p) { ReplaceReference(0, p); }
  ~Owner() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? polygon : nullptr; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, BOOL) override {
    heard.push_back(m);
    return REF_SUCCEED;
  }
  ZqPolygonCtrl* polygon = nullptr;
  std::vector<RefMessage> heard;

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) polygon = static_cast<ZqPolygonCtrl*>(t);
  }
};

class ZqPolygonCtrlTest : public testing::Test {
 protected:
  void SetUp() override {
    polygon = static_cast<ZqPolygonCtrl*>(theZqPolygonCtrlDesc->Create(FALSE));
    owner = std::make_unique<Owner>(polygon);
  }
  void TearDown() override { owner.reset(); }  // the polygon goes with its last reference

  // Radius after an update, as the shader would read it.
  float Radius(float a) {
    Interval valid = FOREVER;
    polygon->Update(0, valid);
    return polygon->RadiusAtAngle(a);
  }

  ZqPolygonCtrl* polygon = nullptr;
  std::unique_ptr<Owner> owner;
};

TEST_F(ZqPolygonCtrlTest, StartsAsAHexagonPointingUp) {
  ASSERT_EQ(polygon->NumNodes(), 6);
  const float angles[] = {0.0f, kPi / 3, 2 * kPi / 3, -kPi, -2 * kPi / 3, -kPi / 3};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    PolygonNode n = polygon->GetNode(i);
    EXPECT_NEAR(n.angle, angles[i], 1e-6f);
    EXPECT_EQ(n.radius, 1.0f);
    EXPECT_EQ(n.type, ZqPolygonCtrl::kCorner);
  }
  EXPECT_EQ(polygon->GetParamBlock(0)->GetInt(ZqPolygonCtrl::kPolyNodeResetNum), 6);
}

TEST_F(ZqPolygonCtrlTest, HexagonRadiiAtNodesAndBetweenThem) {
  // At a node the outline is the unit circle; halfway between two nodes it is the straight edge's distance from
  // the centre, cos(pi/6). The bisection stops a few thousandths of the segment away from the exact crossing.
  struct Case {
    float angle;
    float radius;
    float tolerance;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.01f},
      {kPi / 3, 1.0f, 0.01f},
      {-kPi / 3, 1.0f, 0.01f},
      {kPi / 6, 0.8660254f, 1e-3f},
      {-kPi / 6, 0.8660254f, 1e-3f},
      {kPi / 2, 0.8660254f, 1e-3f},
      {-5 * kPi / 6, 0.8660254f, 1e-3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_NEAR(Radius(c.angle), c.radius, c.tolerance);
  }
}

TEST_F(ZqPolygonCtrlTest, StarRadii) {
  // Eight corners alternating between radius 1 (at multiples of pi/2) and 0.5 (between them). The ray at pi/8
  // meets the edge from (0, -1) to (0.5 sin pi/4, -0.5 cos pi/4) at distance 0.61592 (worked out by hand).
  polygon->InitRegularPolygon(8);
  for (int i = 1; i < 8; i += 2) {
    PolygonNode n = polygon->GetNode(i);
    n.radius = 0.5f;
    polygon->SetNode(i, n);
  }
  EXPECT_NEAR(Radius(0.0f), 1.0f, 0.01f);
  EXPECT_NEAR(Radius(kPi / 4), 0.5f, 0.01f);
  EXPECT_NEAR(Radius(kPi / 8), 0.61592f, 0.005f);
  EXPECT_NEAR(Radius(-kPi / 8), 0.61592f, 0.005f);
}

TEST_F(ZqPolygonCtrlTest, FewerThanThreeNodesGiveTheUnitCircle) {
  polygon->InitRegularPolygon(2);
  EXPECT_EQ(polygon->NumNodes(), 2);
  for (float a : {-3.0f, -1.0f, 0.0f, 0.5f, 2.5f}) EXPECT_EQ(Radius(a), 1.0f) << a;
}

TEST_F(ZqPolygonCtrlTest, AnglesWrapAroundTheCircle) {
  polygon->InitRegularPolygon(5);  // not symmetric under a half turn, so a wrong wrap shows
  Radius(0.0f);
  const float entry0 = polygon->RadiusAtAngle(-kPi);
  EXPECT_EQ(polygon->RadiusAtAngle(kPi), entry0);  // exactly 360 degrees reads entry 0
  EXPECT_EQ(polygon->RadiusAtAngle(3 * kPi), entry0);
  for (float a : {-2.9f, -1.0f, 0.3f, 2.0f}) {
    SCOPED_TRACE(a);
    EXPECT_NEAR(polygon->RadiusAtAngle(a - 2 * kPi), polygon->RadiusAtAngle(a), 1e-4f);
    EXPECT_NEAR(polygon->RadiusAtAngle(a + 4 * kPi), polygon->RadiusAtAngle(a), 1e-4f);
  }
}

TEST_F(ZqPolygonCtrlTest, AnyAngleGivesAFiniteRadius) {
  // Render threads pass whatever a shading direction gave; none of these may read outside the table.
  Radius(0.0f);
  const float inf = std::numeric_limits<float>::infinity();
  for (float a : {std::nanf(""), inf, -inf, 1e30f, -1e30f, 1e7f, -3.4e38f, 123456.789f}) {
    SCOPED_TRACE(a);
    const float r = polygon->RadiusAtAngle(a);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_GE(r, 0.85f);
    EXPECT_LE(r, 1.0f);
  }
}

TEST_F(ZqPolygonCtrlTest, SmoothNodeMirrorsItsInHandle) {
  PolygonNode n = polygon->GetNode(0);
  n.type = ZqPolygonCtrl::kBezierSmooth;
  n.inX = -0.3f, n.inY = 0.1f;
  n.outX = 5.0f, n.outY = 5.0f;  // not stored for a smooth node
  polygon->SetNode(0, n);
  polygon->GetParamBlock(0)->SetValue(ZqPolygonCtrl::kPolyHandle1, 0, Point3(7, 7, 0), 0);
  PolygonNode got = polygon->GetNode(0);
  EXPECT_EQ(got.type, ZqPolygonCtrl::kBezierSmooth);
  EXPECT_FLOAT_EQ(got.outX, 0.3f);
  EXPECT_FLOAT_EQ(got.outY, -0.1f);

  n.type = ZqPolygonCtrl::kBezierCorner;
  n.outX = 0.4f, n.outY = -0.1f;
  polygon->SetNode(0, n);
  got = polygon->GetNode(0);
  EXPECT_FLOAT_EQ(got.outX, 0.4f);
  EXPECT_FLOAT_EQ(got.outY, -0.1f);

  // The out-handle points to the right and away from the centre: the edge to the next node bulges outwards.
  const float straight = 0.8660254f;
  EXPECT_GT(Radius(kPi / 6), straight + 0.01f);
}

TEST_F(ZqPolygonCtrlTest, AnEditEmptiesTheTableAndTheNextUpdateRebuildsIt) {
  Interval valid = FOREVER;
  polygon->Update(0, valid);
  EXPECT_TRUE(valid.InInterval(0));
  const float before = polygon->RadiusAtAngle(kPi / 6);
  polygon->GetParamBlock(0)->SetValue(ZqPolygonCtrl::kPolyNodeRadius, 0, 2.0f, 0);
  EXPECT_EQ(polygon->RadiusAtAngle(kPi / 6), before);  // nothing rebuilds behind the renderer's back
  EXPECT_NE(Radius(kPi / 6), before);
}

TEST_F(ZqPolygonCtrlTest, NodeCountChangeReachesTheOwnerAsAChange) {
  owner->heard.clear();
  polygon->GetParamBlock(0)->SetCount(ZqPolygonCtrl::kPolyNodeType, 7);
  EXPECT_NE(std::find(owner->heard.begin(), owner->heard.end(), REFMSG_CHANGE), owner->heard.end());
  owner->heard.clear();
  polygon->InitRegularPolygon(4);
  EXPECT_NE(std::find(owner->heard.begin(), owner->heard.end(), REFMSG_CHANGE), owner->heard.end());
}

TEST_F(ZqPolygonCtrlTest, CloneHasItsOwnNodes) {
  polygon->InitRegularPolygon(5);
  auto* clone = static_cast<ZqPolygonCtrl*>(CloneRefHierarchy(polygon));
  Owner cloneOwner(clone);
  ASSERT_NE(clone->GetParamBlock(0), polygon->GetParamBlock(0));
  ASSERT_EQ(clone->NumNodes(), 5);
  PolygonNode n = clone->GetNode(2);
  n.radius = 0.25f;
  clone->SetNode(2, n);
  EXPECT_EQ(polygon->GetNode(2).radius, 1.0f);
  EXPECT_EQ(clone->GetNode(2).radius, 0.25f);
}

TEST_F(ZqPolygonCtrlTest, SceneFileKeepsTheNodes) {
  polygon->InitRegularPolygon(4);
  PolygonNode n = polygon->GetNode(1);
  n.type = ZqPolygonCtrl::kBezierCorner;
  n.radius = 0.7f, n.inX = 0.1f, n.inY = 0.2f, n.outX = -0.3f, n.outY = 0.4f;
  polygon->SetNode(1, n);

  MemorySink sink;
  std::string error;
  ASSERT_TRUE(SaveSceneFile({polygon}, TestClassDirectory(), sink, &error)) << error;
  MemorySource source(sink.Bytes());
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadSceneFile(source, TestClassDirectory(), &roots, &error)) << error;
  ASSERT_EQ(roots.size(), 1u);
  auto* loaded = dynamic_cast<ZqPolygonCtrl*>(roots[0]);
  ASSERT_NE(loaded, nullptr);
  Owner loadedOwner(loaded);
  ASSERT_EQ(loaded->NumNodes(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    PolygonNode a = polygon->GetNode(i), b = loaded->GetNode(i);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.inX, b.inX);
    EXPECT_EQ(a.outY, b.outY);
  }
}

}  // namespace
