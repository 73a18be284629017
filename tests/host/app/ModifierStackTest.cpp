// The host's modifier stacks: evaluation order and caching, mod contexts and edit sessions, adding and deleting
// with their notifications and undo, the viewport's display list, renders and scene files of stacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/app/RenderFixture.h"
#include "tests/host/app/TestModifiers.h"
#include "host/app/Viewport.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Notify.h"

namespace {

using testmods::PushX;
using testmods::Recorder;

// Every test builds its scene through the fixture's Load and finds nodes by name with Node. The
// constructor registers the test modifiers with the fixture's class directory before any test
// loads a scene.
class ModifierStackTest : public RenderFixture {
 protected:
  ModifierStackTest() { testmods::Register(directory); }

  // Two boxes 2 units wide; "B" stands beside "A".
  void LoadBoxes() {
    // Both boxes span -1..1 on every axis in object space, so the expected object-space boxes
    // below are offsets of that cube. B's position at x = 10 only shows in world-space results.
    Load(R"({"nodes": [
      {"name": "A", "object": {"class": "Box", "params": {"width": 2, "length": 2, "height": 2}}},
      {"name": "B", "object": {"class": "Box", "params": {"width": 2, "length": 2, "height": 2}},
       "position": [10, 0, 0]}]})");
  }

  // Evaluating at time 0 is what runs the stack and bumps the test modifiers' evaluation counters.
  // A result that is not a TriObject yields an empty box, which the check after undo relies on.
  Box3 ResultBox(INode* node) {
    auto* tri = dynamic_cast<TriObject*>(node->EvalWorldState(0).obj);
    return tri ? tri->GetMesh().getBoundingBox() : Box3();
  }
};

TEST_F(ModifierStackTest, ItIsEvaluatedAgainWhenWhatItDependsOnChangesAndCachedOtherwise) {
  LoadBoxes();
  INode* a = Node("A");
  auto* push = new PushX;
  ASSERT_TRUE(core.AddModifier(*a, *push));
  // Making B a dependency is what lets a change to B's transform mark A's cached result stale.
  push->DependOn(Node("B"));
  // PushX shifts x by its amount, one unit here: the cube's x range -1..1 becomes 0..2.
  EXPECT_EQ(ResultBox(a), Box3(Point3(0, -1, -1), Point3(2, 1, 1)));
  // The baseline is taken after the first evaluation, so later counts are relative to a warm
  // cache.
  const int once = push->evaluations;
  ResultBox(a);
  ResultBox(a);
  EXPECT_EQ(push->evaluations, once) << "nothing changed: the cached result holds";

  Node("B")->PositionTrack().SetValue(Point3(20, 0, 0));
  Node("B")->InvalidateTM();
  ResultBox(a);
  EXPECT_EQ(push->evaluations, once + 1) << "the node it depends on moved";

  a->InvalidateTM();
  ResultBox(a);
  EXPECT_EQ(push->evaluations, once + 1) << "moving its own node leaves an object-space result as it is";

  push->amount = 3;
  // The change message is what marks the cached result stale. With amount 3 the x range -1..1
  // becomes 2..4.
  push->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(ResultBox(a), Box3(Point3(2, -1, -1), Point3(4, 1, 1)));
  push->DisableMod();
  EXPECT_EQ(a->EvalWorldState(0).obj, a->FindBaseObject()) << "switched off: passed by";
  // The count is once + 2 because the moved dependency and the amount change each cost one
  // evaluation. Evaluating with the modifier disabled adds none.
  EXPECT_EQ(push->evaluations, once + 2);
}

TEST_F(ModifierStackTest, WorldSpaceModifiersRunAfterTheObjectSpaceOnesInWorldSpace) {
  LoadBoxes();
  INode* b = Node("B");  // at x = 10
  auto* push = new PushX;
  auto* recorder = new Recorder;
  // The recorder is added first yet sees the pushed points, so world-space modifiers are evaluated
  // after the whole object-space stack.
  ASSERT_TRUE(core.AddModifier(*b, *recorder));  // added first, still runs last
  ASSERT_TRUE(core.AddModifier(*b, *push));
  const int recorded = recorder->evaluations;
  const ObjectState& os = b->EvalWorldState(0);
  ASSERT_EQ(recorder->evaluations, recorded + 1);
  Box3 seen;
  for (const Point3& p : recorder->seen) seen += p;
  // The push gives 0..2 in object space and the node's offset of 10 gives 10..12. This shows the
  // recorder sees world coordinates.
  EXPECT_EQ(seen, Box3(Point3(10, -1, -1), Point3(12, 1, 1))) << "pushed in object space, then moved to x = 10";
  // The world-space result already holds world coordinates, so the transform left to apply after
  // it is the identity.
  EXPECT_TRUE(b->GetObjTMAfterWSM(0).Equals(Matrix3(), 0.0f));
  EXPECT_EQ(dynamic_cast<TriObject*>(os.obj)->GetMesh().getBoundingBox(), seen);

  // Moving the node runs the world-space stack again, not the object-space one.
  const int pushes = push->evaluations;
  b->PositionTrack().SetValue(Point3(0, 5, 0));
  b->InvalidateTM();
  b->EvalWorldState(0);
  EXPECT_EQ(recorder->evaluations, recorded + 2);
  // Only the world-space part is rerun on a move: the push's object-space result stays cached.
  EXPECT_EQ(push->evaluations, pushes);

  // A mirrored node's faces still face out once in world space.
  b->ScaleTrack().SetValue(Point3(-1, 1, 1));
  // A scale of -1 in x mirrors the mesh, which reverses each face's winding as seen in world
  // space.
  b->InvalidateTM();
  const Mesh& mesh = dynamic_cast<TriObject*>(b->EvalWorldState(0).obj)->GetMesh();
  // For a convex box each vertex of a face lies on the outward side of the centre. So the dot
  // product with the face normal is positive exactly when the face turns outwards.
  const Point3 centre = mesh.getBoundingBox().Center();
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Point3 onFace = mesh.getVert(static_cast<int>(mesh.getFace(f).v[0]));
    EXPECT_GT(DotProd(mesh.getFaceNormal(f), onFace - centre), 0.0f) << "face " << f;
  }
}

TEST_F(ModifierStackTest, AModifierOnTwoNodesHasTwoModContextsWhileEdited) {
  LoadBoxes();
  auto* push = new PushX;
  ASSERT_TRUE(core.AddModifier(*Node("A"), *push));
  ASSERT_TRUE(core.AddModifier(*Node("B"), *push));
  Node("A")->EvalWorldState(0);
  Node("B")->EvalWorldState(0);
  // One modifier shared by two nodes is evaluated once per node, so the count is two.
  EXPECT_EQ(push->evaluations, 2);

  core.SelectNode(Node("A"));
  // The second argument 0 keeps A selected; the two contexts and nodes below follow the selection
  // order A, then B.
  core.SelectNode(Node("B"), 0);
  // Making the modifier the edit object begins its edit once, whatever the number of nodes, and
  // hands it a context per selected node.
  core.SetCurEditObject(push);
  EXPECT_EQ(push->begins, 1);
  EXPECT_TRUE(push->TestAFlag(A_MOD_BEING_EDITED));
  ASSERT_EQ(push->editContexts.Count(), 2);
  ASSERT_EQ(push->editNodes.Count(), 2);
  EXPECT_EQ(*push->editNodes.Addr(0), Node("A"));
  EXPECT_EQ(*push->editNodes.Addr(1), Node("B"));
  ModContext* first = *push->editContexts.Addr(0);
  ModContext* second = *push->editContexts.Addr(1);
  EXPECT_NE(first, second);
  // Each context keeps its own local data.
  ASSERT_NE(first->localData, nullptr);
  // Each context's local data counts only its own node's evaluation, one, while the modifier's
  // total is two.
  EXPECT_EQ(static_cast<testmods::EvalCount*>(first->localData)->evaluations, 1);

  // With one node selected the edit has one context; ending the edit closes the parameters.
  core.SelectNode(Node("B"));
  Tab<ModContext*> contexts;
  Tab<INode*> nodes;
  // GetModContexts follows the current selection, and B's context is the same object the edit
  // held.
  core.GetModContexts(contexts, nodes);
  ASSERT_EQ(contexts.Count(), 1);
  EXPECT_EQ(*contexts.Addr(0), second);
  core.SetCurEditObject(nullptr);
  EXPECT_EQ(push->ends, 1);
  EXPECT_FALSE(push->TestAFlag(A_MOD_BEING_EDITED));
}

struct Heard {
  std::vector<std::string> events;
  // The callback's param is the Heard passed at registration. The pre-modifier-deleted code
  // carries a NotifyModifierInfo; the other registered code carries the node.
  static void On(void* param, NotifyInfo* info) {
    auto* heard = static_cast<Heard*>(param);
    if (info->intcode == NOTIFY_PRE_MODIFIER_DELETED) {
      auto* m = static_cast<NotifyModifierInfo*>(info->callParam);
      heard->events.push_back(std::string("115 ") + m->node->GetName() + (m->modContext ? " with context" : ""));
    } else {
      // Any other code is written as its number then the node's name, so the node deletion shows
      // up as its numeric code.
      heard->events.push_back(std::to_string(info->intcode) + " " + static_cast<INode*>(info->callParam)->GetName());
    }
  }
};

TEST_F(ModifierStackTest, AddingAndDeletingSendTheirNotificationsAndUndoExactly) {
  LoadBoxes();
  INode* a = Node("A");
  Object* base = a->GetObjectRef();
  Heard heard;
  RegisterNotification(&Heard::On, &heard, NOTIFY_PRE_MODIFIER_DELETED);
  RegisterNotification(&Heard::On, &heard, NOTIFY_SCENE_PRE_DELETED_NODE);

  auto* push = new PushX;
  // The handle is kept to look the modifier up by handle after undo and confirm it still exists.
  const AnimHandle pushHandle = push->GetHandle();
  // Wrapping the add in Begin and Accept records it as one undoable step.
  theHold.Begin();
  ASSERT_TRUE(core.AddModifier(*a, *push));
  theHold.Accept("Add");
  auto* stack = dynamic_cast<IDerivedObject*>(a->GetObjectRef());
  ASSERT_NE(stack, nullptr);
  // The first modifier replaces the node's object with a derived object that holds the original
  // base.
  EXPECT_EQ(stack->GetObjRef(), base);
  ModContext* mc = stack->GetModContext(0);
  ASSERT_NE(mc, nullptr);
  EXPECT_EQ(mc->box, Box3(Point3(-1, -1, -1), Point3(1, 1, 1))) << "the box of what the modifier starts from";

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(a->GetObjectRef(), base) << "undo takes the stack away with the modifier";
  // Undo leaves the plain base, whose evaluated result is not a TriObject, hence the empty box.
  EXPECT_EQ(ResultBox(a), Box3());
  EXPECT_NE(Animatable::GetAnimByHandle(pushHandle), nullptr) << "kept for redo";
  ASSERT_TRUE(theHold.Redo());
  ASSERT_EQ(a->GetObjectRef(), stack);
  EXPECT_EQ(stack->GetModifier(0), push);
  // Redo restores the very same stack, modifier and context objects, not copies.
  EXPECT_EQ(stack->GetModContext(0), mc);

  auto* second = new PushX;
  ASSERT_TRUE(core.AddModifier(*a, *second));  // on top
  // Two pushes of one unit each move the cube's x range to 1..3.
  EXPECT_EQ(ResultBox(a), Box3(Point3(1, -1, -1), Point3(3, 1, 1)));
  theHold.Begin();
  ASSERT_TRUE(core.DeleteModifier(*a, *push));
  theHold.Accept("Delete");
  EXPECT_EQ(heard.events, std::vector<std::string>{"115 A with context"});
  EXPECT_EQ(stack->NumModifiers(), 1);
  // Deleting a modifier the node no longer carries fails and sends no notification, which the
  // unchanged event count shows.
  EXPECT_FALSE(core.DeleteModifier(*a, *push)) << "no longer carried: nothing sent";
  EXPECT_EQ(heard.events.size(), 1u);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(stack->NumModifiers(), 2);
  // Index 0 is the top of the stack, so index 1 is under the modifier added later.
  EXPECT_EQ(stack->GetModifier(1), push) << "back under the second one";
  EXPECT_EQ(stack->GetModContext(1), mc) << "with the same context";
  EXPECT_EQ(ResultBox(a), Box3(Point3(1, -1, -1), Point3(3, 1, 1)));

  core.DeleteNode(Node("B"));
  EXPECT_EQ(heard.events.back(), "68 B");
  EXPECT_EQ(Node("B"), nullptr);
  // Unregistering before heard goes out of scope keeps the callback from pointing at a dead local.
  UnRegisterNotification(&Heard::On, &heard, NOTIFY_ALL_CODES);
  // Resetting the hold drops the undo records that still refer to the deleted modifier.
  theHold.Reset();
}

TEST_F(ModifierStackTest, ViewportRecordsWhatAModifierDraws) {
  LoadBoxes();
  auto* push = new PushX;
  ASSERT_TRUE(core.AddModifier(*Node("B"), *push));
  ViewExp vpt;
  DrawViewport(core.GetRootNode(), 0, vpt);
  // A modifier that has not been evaluated yet leaves the display list empty.
  EXPECT_TRUE(vpt.getGW()->DisplayList().empty()) << "nothing evaluated yet: nothing to show";
  Node("B")->EvalWorldState(0);
  vpt.getGW()->setRndLimits(GW_WIREFRAME);
  DrawViewport(core.GetRootNode(), 0, vpt);
  ASSERT_EQ(vpt.getGW()->DisplayList().size(), 1u);
  const DisplayItem& square = vpt.getGW()->DisplayList()[0];
  EXPECT_EQ(square.kind, DisplayItem::kPolyline);
  EXPECT_TRUE(square.closed);
  EXPECT_EQ(square.color, GetUIColor(90));
  EXPECT_EQ(square.rndLimits, GW_WIREFRAME);
  ASSERT_EQ(square.worldPoints.size(), 4u);
  EXPECT_EQ(square.points[2], Point3(1, 1, 1));
  // The square's corner (1, 1, 1) is moved by B's offset of 10 to (11, 1, 1).
  EXPECT_EQ(square.worldPoints[2], Point3(11, 1, 1)) << "through the node's transform";
  const Box3 bounds = ViewportBounds(core.GetRootNode(), 0, vpt);
  // The bounds combine A's cube, -1..1 in x, with B's pushed box, 10 + (0..2), giving -1..12.
  EXPECT_EQ(bounds, Box3(Point3(-1, -1, -1), Point3(12, 1, 1)));

  // Polylines longer than a viewport takes draw nothing.
  std::vector<Point3> many(GW_MAX_VERTS + 1);
  vpt.getGW()->ClearDisplayList();
  vpt.getGW()->polyline(GW_MAX_VERTS + 1, many.data(), nullptr, 0, nullptr);
  vpt.getGW()->polyline(GW_MAX_VERTS, many.data(), nullptr, 0, nullptr);
  // The call with GW_MAX_VERTS + 1 points records nothing and the one with GW_MAX_VERTS records
  // one item, so the list holds one.
  EXPECT_EQ(vpt.getGW()->DisplayList().size(), 1u);
}

TEST_F(ModifierStackTest, RendersShowTheEvaluatedStack) {
  const std::string scene = R"({
    "render": {"width": 80, "height": 60},
    "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": 40}},
               "position": [0, 0, 100], "target": [0, 0, 0]},
              {"name": "Box", "object": {"class": "Box", "params": {"width": 4, "length": 4, "height": 4}}
               MODS}]})";
  auto withMods = [&](const std::string& mods) {
    std::string s = scene;
    // MODS is a placeholder, four characters long, replaced by the node's modifier list or by
    // nothing.
    s.replace(s.find("MODS"), 4, mods);
    return s;
  };
  Load(withMods(""));
  const Coverage plain = Measure(Render()[0]);
  Load(withMods(R"(, "modifiers": [{"class": "TestPushX"}, {"class": "TestPushX"}, {"class": "TestPushX",
                                     "enabled": false}])"));
  const Coverage pushed = Measure(Render()[0]);
  ASSERT_GT(plain.area, 50.0);
  EXPECT_NEAR(pushed.area, plain.area, 1.0);
  // The camera spans 40 units over 80 pixels, 2 pixels a unit. The two enabled pushes move the box
  // 2 units, 4 pixels; the disabled third adds nothing.
  EXPECT_NEAR(pushed.x - plain.x, 2.0 * 80.0 / 40.0, 0.05) << "two units to the right, the third push off";
  EXPECT_NEAR(pushed.y, plain.y, 0.05);
}

TEST_F(ModifierStackTest, ScenesRefuseWhatIsNoModifier) {
  struct Case {
    const char* mods;
    const char* error;
  };
  const Case cases[] = {
      {R"([{"class": "Box"}])", "is not a modifier"},
      {R"([{"class": "NoSuchThing"}])", "unknown class"},
      {R"({"class": "Twist"})", "expected a list"},
      {R"([{"class": "Twist", "colour": 1}])", "unknown modifier key"},
      {R"([{"class": "Twist", "id": "t"}, {"class": "Twist", "id": "t"}])", "a second modifier with id \"t\""},
      {R"([{"class": "TestPushX", "references": {"0": "nowhere"}}])", "no modifier with id \"nowhere\""},
      {R"([{"class": "Twist", "id": "t"}, {"class": "TestPushX", "references": {"x": "t"}}])",
       "expected a reference number"},
      {R"([{"class": "TestPushX", "references": [1]}])", "expected {"},
      {R"([{"class": "Twist", "id": "t"}, {"class": "Twist", "references": {"0": "t"}}])",
       "reference 0 holds a parameter block"},
      {R"([{"class": "Twist", "id": "t"}, {"class": "TestPushX", "references": {"3": "t"}}])", "cannot reference"},
      {R"([{"class": "TestPushX", "id": "p", "references": {"0": "p"}}])", "cannot reference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mods);
    const std::string json =
        std::string(R"({"nodes": [{"name": "A", "object": {"class": "Box"}, "modifiers": )") + c.mods + "}]}";
    std::string error;
    // Each case must fail to load, and the error text must contain the case's fragment.
    EXPECT_FALSE(LoadSceneDescriptionText(json, "t.json", "", directory, core.GetScene(), settings, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(ModifierStackTest, AModifierOfASceneMayReferenceAnotherByItsId) {
  Load(R"({"nodes": [
      {"name": "A", "object": {"class": "Box"}, "modifiers": [{"class": "Twist", "id": "turn"}]},
      {"name": "B", "object": {"class": "Box"}, "modifiers": [{"class": "TestPushX", "references": {"0": "turn"}}]}]})");
  // A carries only the twist, so it is modifier 0 of A's stack.
  auto* twist = dynamic_cast<IDerivedObject*>(Node("A")->GetObjectRef())->GetModifier(0);
  auto* push = dynamic_cast<PushX*>(dynamic_cast<IDerivedObject*>(Node("B")->GetObjectRef())->GetModifier(0));
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(push->GetReference(0), twist);
}

TEST_F(ModifierStackTest, ScenesFilesKeepStacksAndTheirContexts) {
  Load(R"({"nodes": [{"name": "A", "object": {"class": "Box", "params": {"width": 2, "length": 2, "height": 4}},
                      "modifiers": [{"class": "TestPushX"}, {"class": "Twist", "params": {"angle": 30}},
                                    {"class": "TestRecorder", "enabled": false}]}]})");
  const Mesh before = dynamic_cast<TriObject*>(Node("A")->EvalWorldState(0).obj)->GetMesh();
  MemorySink sink;
  std::string error;
  ASSERT_TRUE(core.GetScene().Save(sink, &error)) << error;
  core.GetScene().Reset();
  MemorySource source(sink.Bytes());
  ASSERT_TRUE(core.GetScene().Open(source, &error)) << error;
  INode* a = Node("A");
  ASSERT_NE(a, nullptr);
  auto* stack = dynamic_cast<IDerivedObject*>(a->GetObjectRef());
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->NumModifiers(), 2);
  // Listed bottom to top, so the push sits under the twist at index 1. The disabled recorder goes
  // to the world-space stack instead.
  EXPECT_NE(dynamic_cast<PushX*>(stack->GetModifier(1)), nullptr) << "the first listed is at the bottom";
  // The 2 × 2 × 4 box spans -1..1, -1..1 and -2..2; the push below the twist moves its x range to
  // 0..2.
  EXPECT_EQ(stack->GetModContext(0)->box, Box3(Point3(0, -1, -2), Point3(2, 1, 2))) << "the twist's box, pushed";
  ASSERT_NE(a->GetWSMDerivedObject(), nullptr);
  EXPECT_EQ(a->GetWSMDerivedObject()->NumModifiers(), 1);
  EXPECT_FALSE(a->GetWSMDerivedObject()->GetModifier(0)->IsEnabled()) << "a switched-off modifier stays off";
  EXPECT_TRUE(stack->GetModifier(0)->IsEnabled());
  const Mesh& after = dynamic_cast<TriObject*>(a->EvalWorldState(0).obj)->GetMesh();
  ASSERT_EQ(after.getNumVerts(), before.getNumVerts());
  // The reopened stack must rebuild the identical mesh, vertex for vertex.
  for (int i = 0; i < after.getNumVerts(); ++i) EXPECT_EQ(after.getVert(i), before.getVert(i));
}

}  // namespace
