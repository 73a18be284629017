// Merging saved scene files into the open scene, and the save notifications with the scene's modified state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/app/RenderFixture.h"
#include "host/app/SceneMerge.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Notify.h"

namespace {

// Load builds the core's scene from JSON; later calls replace it, as LoadTarget's expected names
// show.
class SceneMergeTest : public RenderFixture {
 public:
  // A saved scene with nodes "Box" (with a child "Lid") and "Ball", and a render effect.
  std::vector<std::uint8_t> SavedFile() {
    // The file is saved from a scene that LoadTarget then replaces, so the merge source differs
    // from the target.
    Load(R"({"nodes": [{"name": "Box", "object": {"class": "Box"}, "position": [5, 0, 0],
                        "children": [{"name": "Lid", "object": {"class": "Plane"}}]},
                       {"name": "Ball", "object": {"class": "Sphere"}, "modifiers": [{"class": "Twist"}]}]})");
    MemorySink sink;
    std::string error;
    EXPECT_TRUE(core.GetScene().Save(sink, &error)) << error;
    return sink.Bytes();
  }
  // The target's "box" is lowercase, and the expected clash pair ("Box", "box") shows that names
  // clash regardless of case.
  void LoadTarget() {
    Load(R"({"nodes": [{"name": "box", "object": {"class": "Box"}}, {"name": "Cam",
             "object": {"class": "PerspectiveCamera"}}]})");
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    Walk(core.GetRootNode(), names);
    return names;
  }
  // Depth first: each child, then its subtree, so Box comes before Lid.
  static void Walk(INode* n, std::vector<std::string>& out) {
    for (int i = 0; i < n->NumberOfChildren(); ++i) {
      out.push_back(n->GetChildNode(i)->GetName());
      Walk(n->GetChildNode(i), out);
    }
  }
};

struct Trace {
  SceneMergeTest* test;
  std::vector<std::string> events;
  // Each event is the code, plus the node's name for a deleted node, and the tree's node count at
  // pre and post merge, so the trace shows when merged nodes arrive.
  static void On(void* param, NotifyInfo* info) {
    auto* t = static_cast<Trace*>(param);
    std::string e = std::to_string(info->intcode);
    if (info->intcode == NOTIFY_SCENE_PRE_DELETED_NODE) e += std::string(" ") + static_cast<INode*>(info->callParam)->GetName();
    if (info->intcode == NOTIFY_FILE_PRE_MERGE || info->intcode == NOTIFY_FILE_POST_MERGE)
      e += " nodes " + std::to_string(t->test->Names().size());
    t->events.push_back(e);
  }
};

TEST_F(SceneMergeTest, MergedNodesArriveBetweenTheNotificationsAndClashesReachTheHandler) {
  const std::vector<std::uint8_t> file = SavedFile();
  struct Case {
    MergeClash choice;
    bool noQuestions;
    std::vector<std::string> events;
    std::vector<std::string> names;
  };
  // With 2 target nodes: keeping both gives 5; skipping drops Box with its child Lid, giving 3;
  // replacing deletes box first, giving 4; renaming keeps both, with the new one as Box001. Only
  // the noQuestions case adds a bare event before the pre-merge one.
  const Case cases[] = {
      {MergeClash::kKeepBoth, false, {"11 nodes 2", "12 nodes 5"}, {"box", "Cam", "Box", "Lid", "Ball"}},
      {MergeClash::kSkip, true, {"101", "11 nodes 2", "12 nodes 3"}, {"box", "Cam", "Ball"}},
      {MergeClash::kReplace, false, {"11 nodes 2", "68 box", "12 nodes 4"}, {"Cam", "Box", "Lid", "Ball"}},
      {MergeClash::kRename, false, {"11 nodes 2", "12 nodes 5"}, {"box", "Cam", "Box001", "Lid", "Ball"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.choice));
    LoadTarget();
    Trace trace{this, {}};
    // The handlers are registered anew for each case and all removed after the merge with
    // NOTIFY_ALL_CODES.
    for (int code : {NOTIFY_MERGE_NO_QUESTIONS, NOTIFY_FILE_PRE_MERGE, NOTIFY_FILE_POST_MERGE,
                     NOTIFY_SCENE_PRE_DELETED_NODE})
      RegisterNotification(&Trace::On, &trace, code);
    std::vector<std::pair<std::string, std::string>> clashes;
    MergeOptions options;
    options.noQuestions = c.noQuestions;
    options.onClash = [&](INode* merged, INode* existing) {
      clashes.emplace_back(merged->GetName(), existing->GetName());
      return c.choice;
    };
    // Taken before the merge to show it adds nodes but no other objects from the file.
    const int objectsBefore = core.GetScene().NumObjects();
    MemorySource source(file);
    std::string error;
    EXPECT_TRUE(MergeSceneFile(core, source, options, &error)) << error;
    UnRegisterNotification(&Trace::On, &trace, NOTIFY_ALL_CODES);
    EXPECT_EQ(trace.events, c.events);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(clashes, (std::vector<std::pair<std::string, std::string>>{{"Box", "box"}}));
    EXPECT_EQ(core.GetScene().NumObjects(), objectsBefore) << "a merge brings nodes, not the file's other objects";
    EXPECT_TRUE(core.GetScene().IsModified());
    // Ball is merged in every case, so these checks run each time: its object reference lies above
    // its base object and evaluates.
    if (INode* ball = core.GetINodeByName("Ball")) {
      EXPECT_NE(ball->GetObjectRef(), ball->FindBaseObject()) << "with its modifiers";
      EXPECT_NE(ball->EvalWorldState(0).obj, nullptr);
    }
  }
}

// Half a file and a path that does not exist: both must fail before the pre-merge broadcast,
// leaving the tree as loaded.
TEST_F(SceneMergeTest, AFileThatCannotBeReadChangesNothingAndSendsNothing) {
  std::vector<std::uint8_t> file = SavedFile();
  file.resize(file.size() / 2);
  LoadTarget();
  Trace trace{this, {}};
  RegisterNotification(&Trace::On, &trace, NOTIFY_FILE_PRE_MERGE);
  MemorySource source(file);
  std::string error;
  EXPECT_FALSE(MergeSceneFile(core, source, MergeOptions(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(MergeSceneFile(core, "/nonexistent/scene.k3s", MergeOptions(), &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
  UnRegisterNotification(&Trace::On, &trace, NOTIFY_ALL_CODES);
  EXPECT_TRUE(trace.events.empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"box", "Cam"}));
}

// A file that reads whole but whose objects cannot all be made: the merge has begun (11) and ends (12) with nothing
// merged, and what was made of the file is gone again.
TEST_F(SceneMergeTest, AFileWhoseObjectsCannotBeMadeEndsItsMergeWithNothingMerged) {
  const std::vector<std::uint8_t> file = SavedFile();
  LoadTarget();
  // Without Sphere the file still reads whole, but Ball's object cannot be made.
  ClassDesc* sphere = directory.FindByInternalName("Sphere");
  ASSERT_TRUE(directory.Unregister(sphere));
  Trace trace{this, {}};
  for (int code : {NOTIFY_FILE_PRE_MERGE, NOTIFY_FILE_POST_MERGE}) RegisterNotification(&Trace::On, &trace, code);
  const int live = Animatable::LiveCount();
  MemorySource source(file);
  std::string error;
  EXPECT_FALSE(MergeSceneFile(core, source, MergeOptions(), &error));
  UnRegisterNotification(&Trace::On, &trace, NOTIFY_ALL_CODES);
  directory.Register(sphere);
  EXPECT_NE(error.find("unknown class"), std::string::npos) << error;
  // Both broadcasts arrive with the count still 2.
  EXPECT_EQ(trace.events, (std::vector<std::string>{"11 nodes 2", "12 nodes 2"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"box", "Cam"}));
  EXPECT_EQ(Animatable::LiveCount(), live);
}

// What handlers of the save notifications change for the file is not a change of the scene: a save leaves it
// unmodified. A change made before the save still marks it modified until then.
struct SaveHelper {
  INode* node;
  Mtl* mtl;
  std::vector<int> codes;
  // The pre-save call puts the material on the node and the post-save call takes it off, each in
  // its own accepted hold, so the file holds the material while the scene ends without it.
  static void On(void* param, NotifyInfo* info) {
    auto* h = static_cast<SaveHelper*>(param);
    h->codes.push_back(info->intcode);
    theHold.Begin();
    h->node->SetMtl(info->intcode == NOTIFY_FILE_PRE_SAVE ? h->mtl : nullptr);
    theHold.Accept("helper");
  }
};

TEST_F(SceneMergeTest, SavingSendsItsNotificationsAndLeavesTheSceneUnmodified) {
  Load(R"({"materials": [{"name": "M", "class": "StdMat"}], "nodes": [{"name": "A", "object": {"class": "Box"}}]})");
  INode* a = Node("A");
  Mtl* m = nullptr;
  for (int i = 0; i < core.GetScene().NumObjects(); ++i)
    if (auto* mtl = dynamic_cast<Mtl*>(core.GetScene().GetObject(i))) m = mtl;
  ASSERT_NE(m, nullptr);
  SaveHelper helper{a, m, {}};
  RegisterNotification(&SaveHelper::On, &helper, NOTIFY_FILE_PRE_SAVE);
  RegisterNotification(&SaveHelper::On, &helper, NOTIFY_FILE_POST_SAVE);

  // Marked modified first, so the save itself must clear the mark even though the handlers record
  // changes during it.
  core.GetScene().SetModified(true);
  EXPECT_TRUE(core.GetScene().IsModified());
  MemorySink sink;
  std::string error;
  ASSERT_TRUE(core.GetScene().Save(sink, &error)) << error;
  EXPECT_EQ(helper.codes, (std::vector<int>{NOTIFY_FILE_PRE_SAVE, NOTIFY_FILE_POST_SAVE}));
  EXPECT_EQ(a->GetMtl(), nullptr);
  EXPECT_FALSE(core.GetScene().IsModified());

  theHold.Begin();
  a->SetMtl(m);
  theHold.Accept("material");
  // A change recorded through the hold after the save marks the scene modified again.
  EXPECT_TRUE(core.GetScene().IsModified()) << "a recorded change after the save";
  UnRegisterNotification(&SaveHelper::On, &helper, NOTIFY_ALL_CODES);

  // The file holds what the handlers put in for it: the node with the material.
  core.GetScene().Reset();
  MemorySource source(sink.Bytes());
  std::vector<int> opened;
  auto onOpen = [](void* p, NotifyInfo* info) { static_cast<std::vector<int>*>(p)->push_back(info->intcode); };
  RegisterNotification(onOpen, &opened, NOTIFY_FILE_POST_OPEN);
  RegisterNotification(onOpen, &opened, NOTIFY_SCENE_OPENED);
  ASSERT_TRUE(core.GetScene().Open(source, &error)) << error;
  UnRegisterNotification(onOpen, &opened, NOTIFY_ALL_CODES);
  // Post-open comes before scene-opened, and the opened scene starts unmodified.
  EXPECT_EQ(opened, (std::vector<int>{NOTIFY_FILE_POST_OPEN, NOTIFY_SCENE_OPENED}));
  EXPECT_FALSE(core.GetScene().IsModified());
  ASSERT_NE(Node("A"), nullptr);
  EXPECT_NE(Node("A")->GetMtl(), nullptr);
  theHold.Reset();
}

}  // namespace
