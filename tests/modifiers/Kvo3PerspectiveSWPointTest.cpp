// The switch point (its record, its range object watched through a monitor) and the object modifier (what it needs
// to deform, sharing its camera modifier when copied).

#include <gtest/gtest.h>

#include <string>

#include "tests/modifiers/PerspectiveFixture.h"

namespace persptest {
namespace {

using C = Kvo3PerspectiveCamMod;
using P = Kvo3PerspectiveSWPoint;

IParamBlock2* Block(ReferenceTarget* t) { return t->GetParamBlock(0); }

class Kvo3PerspectiveSWPointTest : public PerspectiveFixture {
 protected:
  // A rig whose camera modifier has a 90-degree band of 100, a 30-degree band ending at a marker node and a
  // 60-degree band of 100 after it; the quad stands 150 deep.
  struct RangeRig {
    Rig rig;
    INode* marker;
    P* byObject;
  };
  RangeRig AddRangeRig(float markerDepth) {
    RangeRig r;
    r.rig = AddRig(45.0f, Quad(150.0f));
    r.rig.camMod->GetSwitchPoint(0)->SetFov(0, 90.0f);
    r.marker = AddNode("Marker", new TriObject, Point3(0, 0, -markerDepth));
    r.byObject = NewPoint();
    r.byObject->SetFov(0, 30.0f);
    r.byObject->SetRangeType(0, P::kRangeByObject);
    r.byObject->SetRangeObject(0, r.marker);
    P* last = NewPoint();
    last->SetFov(0, 60.0f);
    r.rig.camMod->SetSwitchPoints({r.rig.camMod->GetSwitchPoint(0), r.byObject, last}, 0);
    return r;
  }
  static void MoveTo(INode* node, const Point3& at) {
    node->PositionTrack().SetValue(at);
    node->InvalidateTM();
  }
  static SwitchPointRecord Record(P* point, TimeValue t = 0, Interval* valid = nullptr) {
    SwitchPointRecord rec;
    Interval ignored = FOREVER;
    point->GetRecord(t, valid ? *valid : ignored, rec);
    return rec;
  }
};

TEST_F(Kvo3PerspectiveSWPointTest, TheRecordCarriesTheBlockAndTheRangeByValueOrByObject) {
  P* point = NewPoint();
  IParamBlock2* pb = Block(point);
  pb->SetValue(P::kRangeValue, 0, 80.0f);
  pb->SetValue(P::kFov, 0, 60.0f);
  pb->SetValue(P::kFovInit, 0, 1);
  pb->SetValue(P::kOrtho, 0, 1);
  pb->SetValue(P::kInvert, 0, 1);
  pb->SetValue(P::kTwist, 0, 15.0f);
  pb->SetValue(P::kOffsetHorizontal, 0, 5.0f);
  pb->SetValue(P::kOffsetVartical, 0, -6.0f);
  INode* marker = AddNode("Marker", new TriObject);
  marker->PositionTrack().SetKey(0, Point3(0, 0, -50));
  marker->PositionTrack().SetKey(4800, Point3(0, 0, -150));
  point->SetRangeObject(0, marker);

  Interval valid = FOREVER;
  SwitchPointRecord rec = Record(point, 0, &valid);
  EXPECT_EQ(rec.rangeValue, 80.0f);
  EXPECT_EQ(rec.rangeObject, nullptr);  // by value: the object is not the band's end
  EXPECT_EQ(rec.fov, 60.0f);
  EXPECT_EQ(rec.fovInit, 1);
  EXPECT_EQ(rec.ortho, 1);
  EXPECT_EQ(rec.invert, 1);
  EXPECT_EQ(rec.twist, 15.0f);
  EXPECT_EQ(rec.offsetHorizontal, 5.0f);
  EXPECT_EQ(rec.offsetVartical, -6.0f);
  // The watched object narrows the validity whatever the range type: its keys start at 0.
  EXPECT_TRUE(valid == Interval(TIME_NegInfinity, 0));

  point->SetRangeType(0, P::kRangeByObject);
  rec = Record(point);
  EXPECT_EQ(rec.rangeValue, 0.0f);
  EXPECT_EQ(rec.rangeObject, marker);

  // The scene file keeps the object as the point's indirect reference.
  IIndirectReferenceMaker* indirect = GetIndirectReferenceMaker(point);
  ASSERT_NE(indirect, nullptr);
  EXPECT_EQ(indirect->NumIndirectRefs(), 1);
  EXPECT_EQ(indirect->GetIndirectReference(0), marker);
  EXPECT_EQ(indirect->GetIndirectReference(1), nullptr);
  INode* other = AddNode("Other", new TriObject);
  indirect->SetIndirectReference(1, other);
  EXPECT_EQ(point->GetRangeObject(0), marker);
  indirect->SetIndirectReference(0, other);
  EXPECT_EQ(point->GetRangeObject(0), other);
  EXPECT_NE(point->GetInterface(REFTARG_MONITOR_INTERFACE), nullptr);
  // The range object is no reference of the point or its block: nothing but the monitor depends on it for it.
  EXPECT_EQ(point->NumRefs(), 1);
  EXPECT_EQ(Block(point)->NumRefs(), 0);
  point->DeleteMe();
}

TEST_F(Kvo3PerspectiveSWPointTest, TheAccessorGivesTheRangeObjectOnlyToASwitchPoint) {
  // A block of the switch point's kind that belongs to something else keeps no range object.
  INode* owner = AddNode("Owner", nullptr);
  IParamBlock2* stray = CreateParameterBlock2(theKvo3PerspectiveSWPointBlockDescs[0].get(), owner);
  INode* marker = AddNode("Marker", new TriObject);
  EXPECT_TRUE(stray->SetValue(P::kRangeObject, 0, marker));
  EXPECT_EQ(stray->GetINode(P::kRangeObject), nullptr);
  stray->DeleteThis();
}

TEST_F(Kvo3PerspectiveSWPointTest, MovingTheRangeObjectDeformsAgain) {
  RangeRig r = AddRangeRig(200.0f);
  const float at200 = Vertices(r.rig.object)[1].x;
  MoveTo(r.marker, Point3(0, 0, -120));  // the 30-degree band now ends before the quad: it stands in the last
  const float at120 = Vertices(r.rig.object)[1].x;
  EXPECT_GT(std::fabs(at120 - at200), 0.05f);

  // In front of the switch point before it, the band has no length: the quad is in the extrapolated band.
  MoveTo(r.marker, Point3(0, 0, -20));
  PerspectiveTable table;
  r.rig.camMod->BuildTable(0, r.rig.camera, table);
  ASSERT_EQ(table.rows.size(), 4u);
  EXPECT_FLOAT_EQ(table.rows[1].depth, table.rows[0].depth);
  const float inFront = Vertices(r.rig.object)[1].x;
  EXPECT_NE(inFront, at120);
}

TEST_F(Kvo3PerspectiveSWPointTest, ADeletedRangeObjectLeavesABandOfNoLength) {
  RangeRig r = AddRangeRig(200.0f);
  const float before = Vertices(r.rig.object)[1].x;
  Core().DeleteNode(r.marker);
  EXPECT_EQ(r.byObject->GetRangeType(0), P::kRangeByObject);
  const SwitchPointRecord rec = Record(r.byObject);
  EXPECT_EQ(rec.rangeObject, nullptr);
  EXPECT_EQ(rec.rangeValue, 0.0f);
  EXPECT_NE(Vertices(r.rig.object)[1].x, before);
}

TEST_F(Kvo3PerspectiveSWPointTest, UndoOfANewRangeObjectDeformsAsBefore) {
  RangeRig r = AddRangeRig(200.0f);
  INode* nearer = AddNode("Nearer", new TriObject, Point3(0, 0, -120));
  const float before = Vertices(r.rig.object)[1].x;
  theHold.Begin();
  r.byObject->SetRangeObject(0, nearer);
  theHold.Accept("Param Change");
  const float after = Vertices(r.rig.object)[1].x;
  EXPECT_NE(after, before);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(r.byObject->GetRangeObject(0), r.marker);
  EXPECT_EQ(Vertices(r.rig.object)[1].x, before);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(r.byObject->GetRangeObject(0), nearer);
  EXPECT_EQ(Vertices(r.rig.object)[1].x, after);
}

TEST_F(Kvo3PerspectiveSWPointTest, ADeformedObjectMayEndItsOwnBand) {
  // The quad itself ends the second band: its changes come back to the point, which must not send them round again.
  Rig rig = AddRig(45.0f, Quad(150.0f));
  Block(rig.camMod->GetSwitchPoint(0))->SetValue(P::kRangeValue, 0, 100.0f);
  P* byObject = NewPoint();
  byObject->SetRangeType(0, P::kRangeByObject);
  byObject->SetRangeObject(0, rig.object);
  P* last = NewPoint();
  last->SetFov(0, 60.0f);
  rig.camMod->SetSwitchPoints({rig.camMod->GetSwitchPoint(0), byObject, last}, 1);
  const std::vector<Point3> before = Vertices(rig.object);
  MoveTo(rig.object, Point3(0, 0, -130));
  byObject->SetFov(0, 80.0f);
  // The band ends at the object's pivot, 130 deep, where the 60-degree band that holds the quad begins: the same
  // deformation as a band given by value, 100 to 130.
  Rig twin = AddRig(45.0f, Quad(150.0f));
  Block(twin.camMod->GetSwitchPoint(0))->SetValue(P::kRangeValue, 0, 100.0f);
  P* byValue = NewPoint();
  Block(byValue)->SetValue(P::kRangeValue, 0, 30.0f);
  byValue->SetFov(0, 80.0f);
  P* twinLast = NewPoint();
  twinLast->SetFov(0, 60.0f);
  twin.camMod->SetSwitchPoints({twin.camMod->GetSwitchPoint(0), byValue, twinLast}, 1);
  MoveTo(twin.object, Point3(0, 0, -130));
  const std::vector<Point3> after = Vertices(rig.object), expected = Vertices(twin.object);
  ASSERT_EQ(after.size(), 4u);
  ASSERT_EQ(expected.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(Near(after[i], expected[i], 1e-3f)) << i;
  EXPECT_GT(std::fabs(after[1].x - before[1].x), 0.05f) << "the 80-degree band deforms the quad otherwise";
}

TEST_F(Kvo3PerspectiveSWPointTest, TheObjectModifierNeedsItsCameraModifierAndCameraNode) {
  Rig rig = AddRig(45.0f, Quad(50.0f));
  rig.camMod->GetSwitchPoint(0)->SetFov(0, 90.0f);
  const Point3 plain = Quad(50.0f).getVert(1);
  EXPECT_NE(Vertices(rig.object)[1], plain);
  EXPECT_EQ(rig.objMod->NumRefs(), 2);
  EXPECT_EQ(rig.objMod->GetReference(Kvo3PerspectiveObjMod::kCamModRef), rig.camMod);
  EXPECT_EQ(rig.objMod->GetCameraNode(), rig.camera);
  EXPECT_EQ(std::string(rig.objMod->SubAnimName(0)), "Basic Parameters");
  EXPECT_EQ(std::string(rig.objMod->SubAnimName(1)), "");

  Block(rig.objMod)->SetValue(Kvo3PerspectiveObjMod::kCameraNode, 0, static_cast<INode*>(nullptr));
  EXPECT_EQ(Vertices(rig.object)[1], plain);
  Block(rig.objMod)->SetValue(Kvo3PerspectiveObjMod::kCameraNode, 0, rig.camera);
  EXPECT_NE(Vertices(rig.object)[1], plain);
  rig.objMod->Bind(nullptr, rig.camera);
  EXPECT_EQ(Vertices(rig.object)[1], plain);
  // A camera node that is no camera deforms nothing either.
  rig.objMod->Bind(rig.camMod, AddNode("Plain", new TriObject));
  EXPECT_EQ(Vertices(rig.object)[1], plain);
}

TEST_F(Kvo3PerspectiveSWPointTest, ACopiedObjectModifierFollowsTheSameSwitchPoints) {
  Rig rig = AddRig(45.0f, Quad(50.0f));
  auto* copy = dynamic_cast<Kvo3PerspectiveObjMod*>(CloneRefHierarchy(rig.objMod));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetCamMod(), rig.camMod);
  EXPECT_EQ(copy->GetCameraNode(), rig.camera);
  EXPECT_NE(Block(copy), Block(rig.objMod));
  auto* tri = new TriObject;
  tri->mesh = Quad(50.0f);
  INode* twin = AddNode("Twin", tri);
  ASSERT_TRUE(Core().AddModifier(*twin, *copy));
  rig.camMod->GetSwitchPoint(0)->SetFov(0, 70.0f);
  EXPECT_EQ(Vertices(twin), Vertices(rig.object));
  EXPECT_NE(Vertices(twin)[1], Quad(50.0f).getVert(1));
  std::vector<Kvo3PerspectiveObjMod*> bound;
  rig.camMod->CollectObjMods(bound, rig.camera);
  EXPECT_EQ(bound.size(), 2u);
}

}  // namespace
}  // namespace persptest
