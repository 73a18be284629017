// The helper object: what it draws and where it is hit, its boxes, its creation, its copy, its file chunks and its
// place in the list of live helpers.

#include <gtest/gtest.h>

#include <cmath>

#include "core/util/ReferenceHolder.h"
#include "host/app/SceneFile.h"
#include "host/app/Viewport.h"
#include "host/sdk/GraphicsWindow.h"
#include "tests/modifiers/linemerge/LineMergeFixture.h"

namespace linemergetest {
namespace {

using Kvo3HelperLineMergeTest = LineMergeFixture;

// A helper on a node at (10, 20, 0), turned 90 degrees about z.
struct Placed {
  INode* node;
  Kvo3HelperLineMerge* helper;
};
// Makes a helper through its class descriptor and hangs it on a new node named "Merger", then sets
// the position and a quarter turn about z; InvalidateTM comes after both track changes so the
// transforms the tests read are built from these values.
Placed PlaceHelper() {
  auto* helper = static_cast<Kvo3HelperLineMerge*>(static_cast<ReferenceTarget*>(theKvo3HelperLineMergeDesc->Create()));
  INode* node = Core().AddNode("Merger", helper);
  node->PositionTrack().SetValue(Point3(10, 20, 0));
  node->RotationTrack().SetValue(Point3(0, 0, static_cast<float>(M_PI / 2)));
  node->InvalidateTM();
  return {node, helper};
}

// Sums the absolute differences of the three coordinates and accepts anything under 1e-4, which
// absorbs the float error of the quarter turn: (10, 17.00001, 0) against (10, 17, 0) differs by
// 1e-5 and passes.
bool Near(const Point3& a, const Point3& b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < 1e-4f; }

TEST_F(Kvo3HelperLineMergeTest, DrawsThreeAxesInTheNodeSpaceAndColour) {
  auto [node, helper] = PlaceHelper();
  node->SetWireColor(0x00FF8040);  // red 0x40, green 0x80, blue 0xFF
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    node->SetSelected(selected);
    ViewExp vpt;
    helper->Display(0, node, &vpt, 0);
    const std::vector<DisplayItem>& items = vpt.getGW()->DisplayList();
    ASSERT_EQ(items.size(), 3u);
    // A selected helper draws white; an unselected one draws its wire colour with each byte
    // divided by 255, e.g. green 0x80 / 255 ≈ 0.502.
    const Point3 color = selected ? Point3(1, 1, 1) : Point3(0x40 / 255.0f, 0x80 / 255.0f, 1.0f);
    for (const DisplayItem& item : items) EXPECT_TRUE(Near(item.color, color));
    // Local X lies along world Y after the turn; each axis runs from minus to plus 3.
    EXPECT_TRUE(Near(items[0].worldPoints[0], Point3(10, 17, 0)));
    EXPECT_TRUE(Near(items[0].worldPoints[1], Point3(10, 23, 0)));
    // Y's minus end (0, -3, 0) turns to (3, 0, 0) and lands at (13, 20, 0); the turn leaves z
    // alone, so Z's plus end is (10, 20, 3).
    EXPECT_TRUE(Near(items[1].worldPoints[0], Point3(13, 20, 0)));
    EXPECT_TRUE(Near(items[2].worldPoints[1], Point3(10, 20, 3)));
  }
}

TEST_F(Kvo3HelperLineMergeTest, IsHitWithinFourPixelsOfAnAxisAndLeavesTheLimits) {
  auto [node, helper] = PlaceHelper();
  // Window pixels: world x and y scaled by 10 (a top view).
  ViewExp vpt;
  // With this scale the local X axis, world (10, 17) to (10, 23), covers pixels x 100, y 170 to
  // 230, and the local Y axis covers y 200, x 70 to 130.
  Matrix3 view;
  view.Scale(Point3(10, 10, 10));
  vpt.getGW()->setViewTM(view);
  vpt.getGW()->setRndLimits(GW_WIREFRAME);
  struct Case {
    int type, crossing;
    IPoint2 a, b;
    bool hit;
  };
  // The point cases put the edge at 4 pixels, inclusive: x 104 hits and 105 misses, and y 240 lies
  // 10 past the axis end at 230. Crossing (50,150)-(105,180) takes y 170 to 180 of X and hits,
  // while up to y 165 it touches no axis; as a window it holds only part of X, and
  // (60,160)-(140,240) holds X and Y whole.
  const Case cases[] = {
      {POINT_RGN, 1, {100, 190}, {}, true},   // on the local X axis (world x = 10)
      {POINT_RGN, 1, {104, 230}, {}, true},   // 4 pixels beside it, at its end
      {POINT_RGN, 1, {105, 190}, {}, false},  // 5 pixels beside it
      {POINT_RGN, 1, {100, 240}, {}, false},  // past its end
      {RECT_RGN, 1, {50, 150}, {105, 180}, true},    // reaches into the rectangle
      {RECT_RGN, 1, {50, 150}, {105, 165}, false},
      {RECT_RGN, 0, {50, 150}, {105, 180}, false},   // a window must hold it all
      {RECT_RGN, 0, {60, 160}, {140, 240}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " type " << c.type << " crossing " << c.crossing);
    IPoint2 p[2] = {c.a, c.b};
    EXPECT_EQ(helper->HitTest(0, node, c.type, c.crossing, 0, p, &vpt) != 0, c.hit);
    // Picking must hand back the render limits it was given and draw nothing, so the next draw is
    // unaffected.
    EXPECT_EQ(vpt.getGW()->getRndLimits(), static_cast<DWORD>(GW_WIREFRAME));
    EXPECT_TRUE(vpt.getGW()->DisplayList().empty()) << "picking shows nothing";
  }
}

TEST_F(Kvo3HelperLineMergeTest, BoxesHoldTheAxisEnds) {
  auto [node, helper] = PlaceHelper();
  Box3 local, world;
  helper->GetLocalBoundBox(0, node, nullptr, local);
  EXPECT_EQ(local, Box3(Point3(-3, -3, -3), Point3(3, 3, 3)));
  helper->GetWorldBoundBox(0, node, nullptr, world);
  // The turned plus-and-minus-3 cube is still that cube, so moving it to (10, 20, 0) gives (7, 17,
  // -3) to (13, 23, 3).
  EXPECT_TRUE(Near(world.pmin, Point3(7, 17, -3)));
  EXPECT_TRUE(Near(world.pmax, Point3(13, 23, 3)));
  ViewExp vpt;
  // The reset scene holds only this node, so bounds over the whole tree equal the helper's world
  // box.
  EXPECT_EQ(ViewportBounds(Core().GetRootNode(), 0, vpt), world) << "zooming to everything shows the helper";
}

TEST_F(Kvo3HelperLineMergeTest, CreationPlacesTheHelperAndEndsOnTheSecondClick) {
  auto* helper = static_cast<Kvo3HelperLineMerge*>(static_cast<ReferenceTarget*>(theKvo3HelperLineMergeDesc->Create()));
  ReferenceHolder hold;
  hold.SetSingle(helper);
  CreateMouseCallBack* cb = helper->GetCreateMouseCallBack();
  ASSERT_NE(cb, nullptr);
  ViewExp vpt;
  Matrix3 view;
  // A scale of 2 maps the click at pixel (40, 60) to world (20, 30, 0), the translation expected
  // after each handled message.
  view.Scale(Point3(2, 2, 2));
  vpt.getGW()->setViewTM(view);
  struct Case {
    int msg, point;
    int answer;
    bool moves;
  };
  // The first click and the moves keep creating; the click of point 1 ends creation and so does a
  // later one; the last case's message is not handled, so creation continues and the matrix keeps
  // its preset (-1, -1, -1).
  const Case cases[] = {
      {MOUSE_POINT, 0, CREATE_CONTINUE, true}, {MOUSE_MOVE, 0, CREATE_CONTINUE, true},
      {MOUSE_MOVE, 1, CREATE_CONTINUE, true},  {MOUSE_POINT, 1, CREATE_STOP, true},
      {MOUSE_POINT, 2, CREATE_STOP, true},     {7, 0, CREATE_CONTINUE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "msg " << c.msg << " point " << c.point);
    Matrix3 mat;
    mat.SetTrans(Point3(-1, -1, -1));
    EXPECT_EQ(cb->proc(&vpt, c.msg, c.point, 0, IPoint2(40, 60), mat), c.answer);
    EXPECT_TRUE(Near(mat.GetTrans(), c.moves ? Point3(20, 30, 0) : Point3(-1, -1, -1)));
  }
  // A second helper hands back the same callback pointer, so both share one object.
  EXPECT_EQ(cb, PlaceHelper().helper->GetCreateMouseCallBack()) << "one callback for all helpers";
  EXPECT_STREQ(Core().AddNode(nullptr, helper)->GetName(), "Korvo 3 Line Merge Helper");
}

TEST_F(Kvo3HelperLineMergeTest, CopiesStartEmptyAndEveryHelperIsListedOnce) {
  Load(SourceScene());
  Kvo3HelperLineMerge* helper = dynamic_cast<Kvo3HelperLineMerge*>(Core().GetINodeByName("Merger")->FindBaseObject());
  Tab<Effect*> effects;
  Effect* e = Core().GetEffect(0);
  effects.Append(1, &e);
  // The helper is given one line effect and a merged value of 0 so a copy would have something to
  // carry over; the checks below show it carries neither.
  helper->SetLines(effects);
  helper->SetMerged(0);
  ASSERT_EQ(helper->NumRefs(), 1);
  ReferenceHolder hold;
  hold.SetSingle(CloneRefHierarchy(helper));
  auto* copy = dynamic_cast<Kvo3HelperLineMerge*>(hold.GetReference(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->NumRefs(), 0);
  EXPECT_EQ(copy->GetMerged(), 1);
  helper->ClearLines();

  // A destroyed helper's entry is taken by the next new one.
  std::vector<Kvo3HelperLineMerge*> live = LiveLineMergeHelpers();
  EXPECT_EQ(std::count(live.begin(), live.end(), copy), 1);
  // Dropping the holder's reference takes the copy off the live list, while the original stays
  // listed once.
  hold.SetNumRefs(0);
  live = LiveLineMergeHelpers();
  EXPECT_EQ(std::count(live.begin(), live.end(), copy), 0);
  EXPECT_EQ(std::count(live.begin(), live.end(), helper), 1);
}

// The helper's own data: chunk 0x4000 with the count, 0x4001 with the base data.
std::vector<std::uint8_t> Chunks(int count, bool shortCount = false) {
  // With shortCount the count chunk gets only two bytes, which the "short" case expects Load to
  // reject; the base chunk is written empty either way.
  ChunkWriter w;
  w.BeginChunk(Kvo3HelperLineMerge::kLineCountChunk);
  if (shortCount) {
    WriteValue(&w, static_cast<std::uint16_t>(count));
  } else {
    WriteValue(&w, static_cast<std::int32_t>(count));
  }
  w.EndChunk();
  w.BeginChunk(Kvo3HelperLineMerge::kBaseChunk);
  w.EndChunk();
  MemorySink sink;
  EXPECT_TRUE(w.Finish(sink));
  return sink.Bytes();
}

TEST_F(Kvo3HelperLineMergeTest, LoadSizesTheListFromABoundedCount) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool ok;
    int refs;
  };
  const Case cases[] = {
      {"three", Chunks(3), true, 3},
      {"none", Chunks(0), true, 0},
      {"negative", Chunks(-1), false, 0},
      {"beyond the bound", Chunks(Kvo3HelperLineMerge::kMaxLoadedLines + 1), false, 0},
      {"short", Chunks(3, true), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* helper =
        static_cast<Kvo3HelperLineMerge*>(static_cast<ReferenceTarget*>(theKvo3HelperLineMergeDesc->Create(TRUE)));
    ReferenceHolder hold;
    hold.SetSingle(helper);
    MemorySource source(c.bytes);
    ChunkReader in(source);
    // Success needs both IO_OK from Load and a reader that has not failed, so a short read the
    // reader notices still fails the case.
    EXPECT_EQ(helper->Load(&in) == IO_OK && !in.Failed(), c.ok);
    if (c.ok) {
      EXPECT_EQ(helper->NumRefs(), c.refs);
    }
  }
}

}  // namespace
}  // namespace linemergetest
