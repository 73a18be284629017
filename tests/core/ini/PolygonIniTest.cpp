// Highlight-shape presets: a polygon written to a section and read back, and what a damaged preset leaves.

#include <gtest/gtest.h>

#include <string>

#include "core/ini/IniSerializers.h"
#include "core/ini/MemIniHandler.h"
#include "core/ui/ZqPolygonCtrl.h"

namespace {

// Polygons come from the class descriptor's Create and are recorded, so TearDown can call DeleteMe
// on each and no test has to free them.
class PolygonIniTest : public testing::Test {
 protected:
  ZqPolygonCtrl* NewPolygon() {
    auto* p = static_cast<ZqPolygonCtrl*>(theZqPolygonCtrlDesc->Create(FALSE));
    made_.push_back(p);
    return p;
  }
  void TearDown() override {
    for (ZqPolygonCtrl* p : made_) p->DeleteMe();
  }
  MemIniHandler store;

 private:
  std::vector<ZqPolygonCtrl*> made_;
};

TEST_F(PolygonIniTest, RoundTripKeepsEveryNode) {
  ZqPolygonCtrl* source = NewPolygon();
  source->InitRegularPolygon(5);
  PolygonNode n = source->GetNode(2);
  n.type = ZqPolygonCtrl::kBezierCorner;
  // Each value is a sum of powers of two, exact in a float and in six decimals, so EXPECT_EQ holds
  // after the trip through text.
  n.radius = 0.75f, n.inX = 0.125f, n.inY = -0.25f, n.outX = 0.5f, n.outY = 0.0625f;
  source->SetNode(2, n);
  SaveHighlightPolygonToIni(&store, "star", source, "hi_");

  char text[64];
  ASSERT_GT(store.Read("star", "hi_num", text, sizeof text), 0);
  EXPECT_STREQ(text, "5");
  // Node 2's outY is stored as text with six decimals under the prefix.
  ASSERT_GT(store.Read("star", "hi_2h1y", text, sizeof text), 0);
  EXPECT_STREQ(text, "0.062500");

  ZqPolygonCtrl* loaded = NewPolygon();
  EXPECT_EQ(LoadHighlightPolygonFromIni(&store, "star", loaded, "hi_"), 1);
  ASSERT_EQ(loaded->NumNodes(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const PolygonNode a = source->GetNode(i), b = loaded->GetNode(i);
    // Angles come from InitRegularPolygon rather than exact values, so only they are compared
    // within a tolerance.
    EXPECT_NEAR(a.angle, b.angle, 1e-6f);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.inX, b.inX);
    EXPECT_EQ(a.inY, b.inY);
    EXPECT_EQ(a.outX, b.outX);
    EXPECT_EQ(a.outY, b.outY);
  }
}

TEST_F(PolygonIniTest, PartialPresetLoadsWhatItCan) {
  ZqPolygonCtrl* source = NewPolygon();
  source->InitRegularPolygon(5);
  for (int i = 0; i < 5; ++i) {
    PolygonNode n = source->GetNode(i);
    n.radius = 0.5f;
    source->SetNode(i, n);
  }
  SaveHighlightPolygonToIni(&store, "p", source, "hi_");
  // With this key gone the load reports 0. Yet the count is already applied and nodes 0 to 2 are
  // read, while nodes 3 and 4 keep the regular polygon's radius 1 and corner type.
  ASSERT_EQ(store.Write("p", "hi_3h1y", nullptr), 1);  // the key is gone

  ZqPolygonCtrl* loaded = NewPolygon();
  EXPECT_EQ(LoadHighlightPolygonFromIni(&store, "p", loaded, "hi_"), 0);
  ASSERT_EQ(loaded->NumNodes(), 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loaded->GetNode(i).radius, 0.5f) << i;
  for (int i = 3; i < 5; ++i) {
    EXPECT_EQ(loaded->GetNode(i).radius, 1.0f) << i;  // still the regular polygon's corner
    EXPECT_EQ(loaded->GetNode(i).type, ZqPolygonCtrl::kCorner) << i;
  }
}

TEST_F(PolygonIniTest, MissingOrImpossibleCountChangesNothing) {
  // No count key at all, counts no outline can have, and a count that is no number.
  for (const char* num : {static_cast<const char*>(nullptr), "2", "-4", "1000000000", "five"}) {
    SCOPED_TRACE(num ? num : "(none)");
    MemIniHandler s;
    s.Write("p", "hi_0a", "0.5");
    if (num) s.Write("p", "hi_num", num);
    ZqPolygonCtrl* polygon = NewPolygon();
    polygon->InitRegularPolygon(7);
    EXPECT_EQ(LoadHighlightPolygonFromIni(&s, "p", polygon, "hi_"), 0);
    EXPECT_EQ(polygon->NumNodes(), 7);
  }
}

}  // namespace
