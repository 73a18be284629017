// Line effects through a save and a merge: what the helpers hold, how each way and choice merges the lines, the
// questions asked, and merges that are told to ask nothing or that never end.

#include <gtest/gtest.h>

#include "host/app/SceneFile.h"
#include "host/sdk/Notify.h"
#include "tests/modifiers/linemerge/LineMergeFixture.h"

namespace linemergetest {
namespace {

using LineMergeTest = LineMergeFixture;

// Gives null for a null node or for a node whose base object is not the helper class.
Kvo3HelperLineMerge* HelperOf(INode* node) {
  return node ? dynamic_cast<Kvo3HelperLineMerge*>(node->FindBaseObject()) : nullptr;
}

TEST_F(LineMergeTest, HelpersHoldTheSceneLinesOnlyInTheFile) {
  // Two line effects, so the saved helper should reference two.
  Load(SourceScene(2));
  Kvo3HelperLineMerge* helper = HelperOf(Core().GetINodeByName("Merger"));
  ASSERT_NE(helper, nullptr);
  const std::vector<std::uint8_t> file = Save();
  EXPECT_EQ(helper->NumRefs(), 0) << "let go once saved";
  EXPECT_FALSE(Core().GetScene().IsModified()) << "what the helpers held for the file is no change of the scene";

  // The file's helper references both line effects, in effect-list order.
  MemorySource source(file);
  std::vector<ReferenceTarget*> roots;
  std::string error;
  // roots[0] is taken as the root node, and the line effects among the roots are picked out with
  // AsKvo3Line.
  ASSERT_TRUE(LoadSceneFile(source, TestClassDirectory(), &roots, &error)) << error;
  auto* root = static_cast<INode*>(roots[0]);
  Kvo3HelperLineMerge* saved = nullptr;
  for (int i = 0; i < root->NumberOfChildren(); ++i)
    if (!saved) saved = HelperOf(root->GetChildNode(i));
  ASSERT_NE(saved, nullptr);
  std::vector<ReferenceTarget*> effects;
  for (ReferenceTarget* r : roots)
    if (AsKvo3Line(r)) effects.push_back(r);
  ASSERT_EQ(effects.size(), 2u);
  ASSERT_EQ(saved->NumRefs(), 2);
  EXPECT_EQ(saved->GetReference(0), effects[0]);
  EXPECT_EQ(saved->GetReference(1), effects[1]);
  // Effects first: deleting the root's helper would free the effects it alone held.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) (*it)->DeleteMe();

  // Opening the file clears what the loaded helper holds.
  MemorySource again(file);
  // Open replaces the open scene, so the loaded helper is found there by name.
  ASSERT_TRUE(Core().GetScene().Open(again, &error)) << error;
  EXPECT_EQ(HelperOf(Core().GetINodeByName("Merger"))->NumRefs(), 0);

  // A scene without line effects saves its helpers empty.
  Load(R"({"nodes": [{"name": "Merger", "object": {"class": "Korvo3_HelperLineMerge"}}]})");
  const std::vector<std::uint8_t> empty = Save();
  MemorySource emptySource(empty);
  ASSERT_TRUE(LoadSceneFile(emptySource, TestClassDirectory(), &roots, &error)) << error;
  // The helper is the root's only child here, hence child 0.
  EXPECT_EQ(HelperOf(static_cast<INode*>(roots[0])->GetChildNode(0))->NumRefs(), 0);
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) (*it)->DeleteMe();
}

// Each way and choice on the source scene's one line merged into the target scene.
TEST_F(LineMergeTest, EachWayAndChoiceGivesItsLineSets) {
  struct Case {
    const char* name;
    int way;
    bool sameName, materials, objects;
    const char* targetFirstSet;
    std::vector<std::string> lines;
    const char* nodes;
  };
  // way 0 adds the merged line whole, way 1 adds its sets to the scene's first line and way 2
  // drops it; objects and materials swap merged nodes and materials for the scene's same-named
  // ones, as Box* turning into Box shows, and the merged Box* node then leaves the scene. By name
  // matches exactly, so "set1" does not take the merged Set1.
  const Case cases[] = {
      {"new line", 0, false, false, false, "Set1",
       {"Set1[Cone|] Other[Box|Red]", "Set1[Box*|Red*] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      {"new line, scene objects", 0, false, false, true, "Set1",
       {"Set1[Cone|] Other[Box|Red]", "Set1[Box|Red*] Set2[Ball*|Blue*]"}, "Box Cone Ball*"},
      {"new line, scene materials", 0, false, true, false, "Set1",
       {"Set1[Cone|] Other[Box|Red]", "Set1[Box*|Red] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      {"into the line", 1, false, false, false, "Set1",
       {"Set1[Cone|] Other[Box|Red] Set1[Box*|Red*] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      {"into the line by name", 1, true, false, false, "Set1",
       {"Set1[Cone,Box*|Red*] Other[Box|Red] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      {"names differ in case", 1, true, false, false, "set1",
       {"set1[Cone|] Other[Box|Red] Set1[Box*|Red*] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      // The scene's Box and Red move out of the line's other set into the one that took the merged set.
      {"into the line by name, scene objects and materials", 1, true, true, true, "Set1",
       {"Set1[Cone,Box|Red] Other[|] Set2[Ball*|Blue*]"}, "Box Cone Ball*"},
      {"not merged", 2, false, true, true, "Set1", {"Set1[Cone|] Other[Box|Red]"}, "Box Cone Box* Ball*"},
  };
  Load(SourceScene());
  const std::vector<std::uint8_t> file = Save();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case loads the target scene afresh, naming its first set so the by-name cases can match
    // or miss.
    Load(TargetScene(c.targetFirstSet));
    LineMergeChoices choices;
    choices.way = c.way;
    choices.sameName = c.sameName;
    choices.materials = c.materials;
    choices.objects = c.objects;
    Answer(choices);
    Merge(file);
    // The file holds one line, so one question.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Lines(), c.lines);
    // Way 2 with objects ticked still leaves Box* in the scene, as nothing from the line is
    // merged.
    EXPECT_EQ(Nodes(), c.nodes) << "no helper node is left";
    if (c.way == 1) {
      // After adding to a line, its selected line set is the first.
      EXPECT_EQ(SceneLineEffects()[0]->GetSelectedLineset(), 0);
    }
    Core().GetScene().Reset();
  }
}

TEST_F(LineMergeTest, RestOfTheLinesMergeTheSameWayAfterOneQuestion) {
  Load(SourceScene(3));
  const std::vector<std::uint8_t> file = Save();
  Load(TargetScene());
  LineMergeChoices choices;
  choices.way = 0;
  // applyToRest on the first answer covers all three lines, so one question with count 3, and four
  // lines in the end: the scene's and three new.
  choices.applyToRest = true;
  Answer(choices);
  Merge(file);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].count, 3);
  EXPECT_TRUE(asked[0].canApplyToRest);
  EXPECT_EQ(Lines().size(), 4u);
}

TEST_F(LineMergeTest, QuestionsComeAsTheDialogWouldShowThem) {
  Load(SourceScene(2));
  const std::vector<std::uint8_t> file = Save();
  Load(TargetScene());
  // First line: closed twice, then into the existing line with every choice; second line: a new line.
  int calls = 0;
  SetLineMergeChoiceHandler([&](const LineMergeQuestion& q, LineMergeChoices& c) {
    asked.push_back(q);
    shown.push_back(c);
    if (++calls <= 2) return false;
    if (q.index == 0) {
      c.way = 1;
      c.sameName = c.materials = c.objects = true;
    } else {
      c.way = 0;
    }
    return true;
  });
  Merge(file);
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].index, 0);
  EXPECT_EQ(asked[2].index, 0) << "closed without OK: asked again about the same line";
  EXPECT_EQ(asked[3].index, 1);
  EXPECT_TRUE(asked[0].canApplyToRest);
  EXPECT_FALSE(asked[3].canApplyToRest) << "the last line";
  // The next question starts from the last answer, with the check boxes that start unticked unticked.
  EXPECT_EQ(shown[3].way, 1);
  EXPECT_TRUE(shown[3].sameName);
  EXPECT_FALSE(shown[3].materials || shown[3].objects || shown[3].applyToRest);
  EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(LineMergeTest, WithoutExistingLinesNoLineCanBeAddedTo) {
  Load(SourceScene());
  const std::vector<std::uint8_t> file = Save();
  Load(TargetScene("Set1", false));
  // A remembered way 1 shows as a new line; an answer of way 1 cannot be given, so it is asked again.
  int calls = 0;
  SetLineMergeChoiceHandler([&](const LineMergeQuestion& q, LineMergeChoices& c) {
    asked.push_back(q);
    shown.push_back(c);
    // The first call answers way 1, which canAddToExisting forbids here, so it counts as no answer
    // and a second call answers a new line.
    c.way = ++calls == 1 ? 1 : 0;
    return true;
  });
  Merge(file);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[0].canAddToExisting);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Set1[Box*|Red*] Set2[Ball*|Blue*]"});
}

TEST_F(LineMergeTest, UnansweredQuestionsEndAfterABoundAndMergeNothing) {
  Load(SourceScene(2));
  const std::vector<std::uint8_t> file = Save();
  // Both a handler that always refuses and no handler at all merge no line while the merged Box
  // and Ball nodes stay; only the refusing handler is asked, up to kMaxLineMergeAsks times.
  for (bool anyone : {true, false}) {
    SCOPED_TRACE(anyone ? "a handler that never says OK" : "no handler");
    Load(TargetScene());
    asked.clear();
    if (anyone)
      SetLineMergeChoiceHandler([&](const LineMergeQuestion& q, LineMergeChoices&) {
        asked.push_back(q);
        return false;
      });
    else
      SetLineMergeChoiceHandler(nullptr);
    Merge(file);
    EXPECT_EQ(asked.size(), anyone ? static_cast<size_t>(kMaxLineMergeAsks) : 0u);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Set1[Cone|] Other[Box|Red]"});
    EXPECT_EQ(Nodes(), "Box Cone Box* Ball*");
  }
}

TEST_F(LineMergeTest, AMergeThatAsksNothingStillDeletesTheHelperNodes) {
  Load(SourceScene());
  const std::vector<std::uint8_t> file = Save();
  Load(TargetScene());
  Answer(LineMergeChoices{});
  MergeOptions options;
  // noQuestions merges without asking and adds no line, yet the helper node is still removed, and
  // no skip is left pending afterwards.
  options.noQuestions = true;
  Merge(file, options);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Nodes(), "Box Cone Box* Ball*");
  EXPECT_FALSE(LineMergeSkipsNextMerge());
  // The next merge asks again.
  Merge(file);
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(LineMergeTest, ASceneNodeDeletedDuringTheMergeIsNoNamesake) {
  Load(SourceScene());
  const std::vector<std::uint8_t> file = Save();
  Load(TargetScene());
  LineMergeChoices choices;
  choices.objects = true;
  Answer(choices);
  MergeOptions options;
  // Replacing on every clash deletes the scene's Box while the merge runs; the objects choice then
  // finds no scene Box to use, so the merged Box* stays and the scene's Other set loses Box.
  options.onClash = [](INode*, INode*) { return MergeClash::kReplace; };
  Merge(file, options);
  // The scene's Box gave way to the merged one, which stays in its set and in the scene.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Set1[Cone|] Other[|Red]", "Set1[Box*|Red*] Set2[Ball*|Blue*]"}));
  EXPECT_EQ(Nodes(), "Cone Box* Ball*");
}

TEST_F(LineMergeTest, TwoMergedLinesListingOneNodeBothGetTheSceneNode) {
  Load(SourceScene(2));
  const std::vector<std::uint8_t> file = Save();
  Load(TargetScene());
  LineMergeChoices choices;
  // Both merged lines name Box and the scene has one, so each line's Set1 takes that same scene
  // Box; Ball has no scene namesake and stays merged.
  choices.objects = true;
  choices.applyToRest = true;
  Answer(choices);
  Merge(file);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Set1[Box|Red*] Set2[Ball*|Blue*]");
  EXPECT_EQ(lines[2], "Set1[Box|Red*] Set2[Ball*|Blue*]");
  // The merged Box node is gone, since neither line keeps it.
  EXPECT_EQ(Nodes(), "Box Cone Ball*");
}

TEST_F(LineMergeTest, AMergeThatNeverEndsIsPutAwayByTheNextEvent) {
  Load(TargetScene());
  INode* box = Core().GetINodeByName("Box");
  // The count from a deleted-node notice is the baseline; starting a merge adds one listener to
  // it.
  const int watchers = BroadcastNotification(NOTIFY_SCENE_PRE_DELETED_NODE, nullptr);
  for (int next : {NOTIFY_FILE_PRE_MERGE, NOTIFY_FILE_PRE_SAVE, NOTIFY_SCENE_OPENED, NOTIFY_MERGE_NO_QUESTIONS}) {
    SCOPED_TRACE(next);
    // The no-questions notice is sent before each pre-merge, and the pre-merge starts a merge
    // whose node snapshot includes the scene's Box.
    BroadcastNotification(NOTIFY_MERGE_NO_QUESTIONS);
    BroadcastNotification(NOTIFY_FILE_PRE_MERGE);
    ASSERT_TRUE(LineMergeInProgress());
    EXPECT_EQ(BroadcastNotification(NOTIFY_SCENE_PRE_DELETED_NODE, nullptr), watchers + 1);
    EXPECT_EQ(LineMergeNodeSnapshot().GetReference(1), box);
    // The host cancelled the merge: 12 never comes.
    BroadcastNotification(next);
    EXPECT_EQ(BroadcastNotification(NOTIFY_SCENE_PRE_DELETED_NODE, nullptr), watchers + (next == 11 ? 1 : 0));
    EXPECT_EQ(LineMergeSkipsNextMerge(), next == NOTIFY_MERGE_NO_QUESTIONS) << "only 101 announces a merge";
    // Another pre-merge replaces the stuck merge with a new one, closed here by a post-merge;
    // after the other events both snapshots are empty, and a full pre and post pair follows so the
    // next round starts clean.
    if (next == NOTIFY_FILE_PRE_MERGE) {
      EXPECT_GT(LineMergeNodeSnapshot().NumRefs(), 0) << "the new merge's snapshot";
      BroadcastNotification(NOTIFY_FILE_POST_MERGE);
    } else {
      EXPECT_EQ(LineMergeNodeSnapshot().NumRefs(), 0);
      EXPECT_EQ(LineMergeMtlSnapshot().NumRefs(), 0);
      BroadcastNotification(NOTIFY_FILE_PRE_MERGE);
      BroadcastNotification(NOTIFY_FILE_POST_MERGE);
    }
    // Whatever the next event was, each round ends with no merge running and no skip pending.
    EXPECT_FALSE(LineMergeInProgress());
    EXPECT_FALSE(LineMergeSkipsNextMerge());
  }
}

// The host answers through the helper class's own published interface, here as a scene's "calls" set it.
TEST_F(LineMergeTest, TheHostSetsTheAnswersThroughThePublishedInterface) {
  Load(SourceScene());
  const std::vector<std::uint8_t> file = Save();
  // Inserts a "calls" list before the target scene's last closing brace.
  auto withCalls = [](const std::string& calls) {
    std::string scene = TargetScene();
    return scene.substr(0, scene.rfind('}')) + R"(, "calls": [)" + calls + "]}";
  };
  auto call = [](const std::string& function, const std::string& args) {
    return R"({"class": "Korvo3_HelperLineMerge", "interface": "LineMerge", "function": ")" + function +
           R"(", "args": )" + args + "}";
  };
  // These six arguments merge like way 1 by name: the merged Set1 joins the scene's Set1.
  Load(withCalls(call("setMergeChoices", "[1, 0, true, false, false, false]")));
  Merge(file);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Set1[Cone,Box*|Red*] Other[Box|Red] Set2[Ball*|Blue*]"});

  // Clearing the answers leaves the merge unanswered, so no line is merged.
  Load(withCalls(call("clearMergeChoices", "[]")));
  Merge(file);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Set1[Cone|] Other[Box|Red]"});

  // Calls that cannot be made fail the scene, which then calls nothing; answers already set stay.
  Load(withCalls(call("setMergeChoices", "[0, 0, false, false, false, false]")));
  struct Bad {
    std::string calls;
    const char* error;
  };
  // Each bad scene fails for its own reason: a value setMergeChoices refuses, two arguments
  // instead of six, and a call on the line class, which has no such interface of its own.
  const Bad bad[] = {
      {call("setMergeChoices", "[3, 0, false, false, false, false]"), "\"setMergeChoices\" failed"},
      {call("setMergeChoices", "[1, 0]"), "takes 6 arguments"},
      {call("clearMergeChoices", "[]") + R"(, {"class": "Korvo3_Line", "interface": "Kvo3Line",
        "function": "getLinesetNum"})", "publishes no interface \"Kvo3Line\" of its own"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.calls);
    RenderSettings settings;
    std::string error;
    EXPECT_FALSE(LoadSceneDescriptionText(withCalls(b.calls), "test.json", "", TestClassDirectory(),
                                          Core().GetScene(), settings, &error));
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
  }
  Merge(file);
  EXPECT_EQ(Lines().size(), 2u) << "merged as a new line, as the last good scene said";
}

}  // namespace
}  // namespace linemergetest
