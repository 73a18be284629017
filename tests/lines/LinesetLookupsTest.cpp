// The line effect's look-ups over its line sets (the line set of an instance's node, relinking materials by name,
// the materials of the line sets that share an effect) and what the line objects tell the rollouts and editors.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/sdk/INode.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/RenderInstance.h"
#include "host/sdk/StdMat.h"
#include "lines/BrushEditorLink.h"
#include "lines/Kvo3Line.h"
#include "lines/LineUiLink.h"
#include "tests/lines/LinesFixture.h"

namespace linestest {
namespace {

using L = Kvo3Lineset;
using kvo3mtltest::Core;

// Fixture for the line effect's look-ups. TearDown empties the scene before the base fixture's own
// teardown runs, so nodes attached under the scene's root in one case are not there in the next.
class LinesetLookupsTest : public LinesFixture {
 protected:
  void TearDown() override {
    Core().GetScene().Reset();
    LinesFixture::TearDown();
  }
  // Builds a line effect whose line-set list holds the given sets in the given order. A nullptr
  // element stays in the list as an empty entry, which the look-ups must step over. Each pointer
  // goes through a ReferenceTarget* local because Tab::Append copies from a pointer to its own
  // element type.
  Kvo3Line* NewLine(std::initializer_list<Kvo3Lineset*> sets) {
    auto* line = Keep(Make<Kvo3Line>(theKvo3LineDesc));
    Tab<ReferenceTarget*> list;
    for (Kvo3Lineset* s : sets) {
      ReferenceTarget* r = s;
      list.Append(1, &r);
    }
    line->SetLinesets(list, 0, BitArray());
    return line;
  }
  // A node of the scene under parent (the scene's root when none), with an optional material.
  static INode* SceneNode(const char* name, INode* parent = nullptr, Mtl* mtl = nullptr) {
    auto* n = new INode;
    n->SetName(name);
    (parent ? parent : Core().GetRootNode())->AttachChild(n);
    // With no material given, the node keeps whatever material a new INode starts with.
    if (mtl) n->SetMtl(mtl);
    return n;
  }
  static StdMat* Material(const char* name) {
    // Names matter here because RelinkMaterialsByName matches materials by their name.
    StdMat* m = NewDefaultStdMat();
    m->SetName(name);
    return m;
  }
  static void Add(Kvo3Lineset* s, std::initializer_list<INode*> nodes) {
    Tab<INode*> t;
    for (INode* n : nodes) t.Append(1, &n);
    s->AppendObjects(t);
  }
  static void Add(Kvo3Lineset* s, std::initializer_list<Mtl*> mtls) {
    Tab<Mtl*> t;
    for (Mtl* m : mtls) t.Append(1, &m);
    s->AppendMaterials(t);
  }
  // Copies the line set's materials into a vector so that a case can compare them with a vector
  // literal. An entry whose material was deleted reads back as nullptr.
  static std::vector<Mtl*> Materials(Kvo3Lineset* s) {
    Tab<Mtl*> t;
    s->CollectMaterials(t);
    return std::vector<Mtl*>(t.begin(), t.end());
  }
};

TEST_F(LinesetLookupsTest, AnInstanceBelongsToTheFirstLineSetListingItsOutermostGroupHead) {
  Kvo3Lineset* a = NewLineset();
  Kvo3Lineset* b = NewLineset();
  // The empty middle entry must be skipped without ending the search, so b is still reached.
  Kvo3Line* line = NewLine({a, nullptr, b});

  INode* plain = SceneNode("plain");
  INode* both = SceneNode("both");
  INode* outer = SceneNode("outer");
  outer->SetGroupHead(TRUE);
  // inner is both a group head and a member, so the look-up climbs past it to outer, which is a
  // head but not a member. That is why member, inner and outer all resolve to a, which lists only
  // outer.
  INode* inner = SceneNode("inner", outer);
  inner->SetGroupHead(TRUE);
  inner->SetGroupMember(TRUE);
  INode* member = SceneNode("member", inner);
  member->SetGroupMember(TRUE);
  INode* stray = SceneNode("stray", plain);  // a member flag with no group head above it
  stray->SetGroupMember(TRUE);
  // both is listed in a and in b; the first set in list order wins.
  Add(a, {both, outer});
  Add(b, {plain, both, inner, member, stray});

  struct Case {
    const char* what;
    INode* node;
    Kvo3Lineset* want;
  } cases[] = {
      {"a node listed in the second set", plain, b},
      {"a node listed in both: the first set", both, a},
      {"a group member: its outermost head's set, not its own", member, a},
      {"a nested group head: the outer head's set", inner, a},
      {"the outer head itself", outer, a},
      {"a member without a head above stands for itself", stray, b},
      {"no node", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderInstance inst;
    inst.node = c.node;
    EXPECT_EQ(line->FindLinesetOfNode(&inst), c.want);
  }
  // A null instance, like an instance with no node, gives no line set.
  EXPECT_EQ(line->FindLinesetOfNode(nullptr), nullptr);
  outer->SetGroupHead(FALSE);
  RenderInstance inst;
  // A node that no line set lists gives nullptr, not the first line set.
  inst.node = SceneNode("unlisted");
  EXPECT_EQ(line->FindLinesetOfNode(&inst), nullptr);
}

// A line-set material still in the scene stays; one that left the scene gives way to every scene material of its
// name (case-sensitive), which then leave the other line sets.
TEST_F(LinesetLookupsTest, RelinkReplacesOnlyMaterialsThatLeftTheScene) {
  StdMat* kept = Material("Ink");
  StdMat* keptTwin = Material("Ink");
  StdMat* gone = Material("Paper");
  StdMat* paper1 = Material("Paper");
  StdMat* paper2 = Material("Paper");
  StdMat* lower = Material("paper");
  StdMat* lonely = Material("Nowhere");
  auto* multi = new MultiMtl(2);
  StdMat* sub = Material("Sub");
  multi->SetSubMtl(1, sub);
  // Materials reach the scene in three ways: directly on a node (n1, n2, n3, n6), as a
  // sub-material of a MultiMtl (sub), and on a child node (n5). gone and lonely are on no node.
  SceneNode("n1", nullptr, kept);
  SceneNode("n2", nullptr, keptTwin);
  SceneNode("n3", nullptr, paper1);
  INode* n4 = SceneNode("n4", nullptr, multi);
  SceneNode("n5", n4, paper2);
  SceneNode("n6", nullptr, lower);

  Kvo3Lineset* first = NewLineset();
  Kvo3Lineset* second = NewLineset();
  Kvo3Line* line = NewLine({first, second});
  // Worked example: gone has left the scene, so it is replaced by paper1 and paper2, the scene's
  // "Paper" materials. lower ("paper") is skipped because the match is case-sensitive. lonely has
  // no namesake, so it is dropped. The replacements go to the end of the list, after the deleted
  // entry's nullptr.
  Add(first, {kept, gone, sub, lonely});
  Add(second, {paper1, keptTwin});
  // An empty entry: a material deleted outright.
  StdMat* deleted = Material("Deleted");
  Add(first, {deleted});
  deleted->DeleteMe();

  // The relink runs inside a hold, so that Undo below can bring back both lists as they were, with
  // the deleted entry's nullptr now moved to the end.
  theHold.Begin();
  EXPECT_EQ(line->RelinkMaterialsByName(), 2);
  theHold.Accept("Relink");
  EXPECT_EQ(Materials(first), (std::vector<Mtl*>{kept, sub, nullptr, paper1, paper2}));
  // paper1 now belongs to first, so it is taken out of second; keptTwin stays, because it never
  // left the scene.
  EXPECT_EQ(Materials(second), (std::vector<Mtl*>{keptTwin})) << "the namesake left the other line set";

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Materials(first), (std::vector<Mtl*>{kept, gone, sub, lonely, nullptr}));
  EXPECT_EQ(Materials(second), (std::vector<Mtl*>{paper1, keptTwin}));
  // An effect with no line sets has nothing to relink and reports 0.
  EXPECT_EQ(NewLine({})->RelinkMaterialsByName(), 0);
}

TEST_F(LinesetLookupsTest, CollectsTheMaterialsOfEveryLineSetOfTheEffectsHoldingALineSet) {
  StdMat* m1 = Material("m1");
  StdMat* m2 = Material("m2");
  StdMat* m3 = Material("m3");
  Kvo3Lineset* a = NewLineset();
  Kvo3Lineset* b = NewLineset();
  Kvo3Lineset* other = NewLineset();
  Add(a, {m1});
  Add(b, {m2, m1});
  Add(other, {m3});
  // The list {a, b, a} holds a twice. The other effect holds only other, so m3 must not appear in
  // what is collected through b.
  NewLine({a, b, a});
  NewLine({other});
  Tab<Mtl*> collected;
  CollectLinesetMaterials(b, collected);
  // Traced: a gives m1, b gives m2 and m1, and a again gives m1. Duplicates are kept, and the walk
  // follows the list order of the effect that holds b.
  EXPECT_EQ(std::vector<Mtl*>(collected.begin(), collected.end()), (std::vector<Mtl*>{m1, m2, m1, m1}))
      << "each line set of the effect, in list order, the effect once";
  Tab<Mtl*> none;
  // A line set that no effect holds yields nothing.
  CollectLinesetMaterials(NewLineset(), none);
  EXPECT_EQ(none.Count(), 0);
}

// ---- rollouts and editors ----

class RecordingUi : public LineUiLink {
 public:
  // Installing in the constructor and clearing in the destructor means the link never points at a
  // recorder that has gone out of scope.
  RecordingUi() { LineUiLink::Install(this); }
  ~RecordingUi() override { LineUiLink::Install(nullptr); }
  // Only the effect stored in open reports an open rollout. This is how a case tells the line
  // objects which effect's rollout is on screen.
  bool EffectRolloutOpen(Kvo3Line* effect) override { return effect == open; }
  void RefillLinesetList(Kvo3Line*) override { calls.push_back("refill"); }
  void RefreshObjectList(Kvo3Line*) override { calls.push_back("objects"); }
  void RefreshMaterialList(Kvo3Line*) override { calls.push_back("materials"); }
  void RefreshLinesetRollup(Kvo3Lineset*, BlockID block, TimeValue) override {
    calls.push_back("rollup " + std::to_string(block));
  }
  void RebindLinesetRollups(Kvo3Lineset*, int ref) override { calls.push_back("rebind " + std::to_string(ref)); }
  void UpdateBrushBlendCombo(Kvo3Brush*) override { calls.push_back("blend"); }
  void RefreshBrushButtons(Kvo3Brush*) override { calls.push_back("buttons"); }
  void RefreshTipPreview(Kvo3BrushDetail*, bool forget) override { calls.push_back(forget ? "tip forget" : "tip"); }
  // Counts exact matches only, so "tip forget" is not counted as "tip".
  int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

  Kvo3Line* open = nullptr;
  std::vector<std::string> calls;
};

class RecordingEditors : public BrushEditorLink {
 public:
  RecordingEditors() { BrushEditorLink::Install(this); }
  ~RecordingEditors() override { BrushEditorLink::Install(nullptr); }
  void CloseUnusedLinesetBrushEditors(Kvo3Lineset* s) override { linesetsLetGo.push_back(s); }
  void CloseBrushEditorsIfUnused(Kvo3Brush* b) override { brushesLetGo.push_back(b); }
  void RetitleBrushEditors(ReferenceTarget* object) override { retitled.push_back(object); }
  std::vector<Kvo3Lineset*> linesetsLetGo;
  std::vector<Kvo3Brush*> brushesLetGo;
  std::vector<ReferenceTarget*> retitled;
};

TEST_F(LinesetLookupsTest, LineSetChangesReachTheOpenRolloutOfTheEffect) {
  Kvo3Lineset* current = NewLineset();
  Kvo3Lineset* other = NewLineset();
  Kvo3Line* line = NewLine({current, other});
  INode* n = SceneNode("n");
  RecordingUi ui;
  ui.open = line;

  Add(current, {n});
  EXPECT_EQ(ui.Count("objects"), 1);
  Add(other, {n});
  // A change to the line set named other must not refresh the shown object list.
  EXPECT_EQ(ui.Count("objects"), 1) << "only the current line set's list is shown";
  Add(current, {static_cast<Mtl*>(Material("m"))});
  EXPECT_EQ(ui.Count("materials"), 1);
  current->SetDefaultName(4);
  EXPECT_EQ(ui.Count("refill"), 1) << "the line-set list shows names";
  current->GetParamBlock(L::kEdgeInvisibleBlock)->SetValue(L::kEdgeSmooth, 0, 1);
  EXPECT_EQ(ui.Count("rollup 3"), 1);
  current->SetBrush(1, 0, current->GetBrush(0, 0));
  EXPECT_EQ(ui.Count("rebind 21"), 1);
  n->Delete();
  // EXPECT_GE rather than EXPECT_EQ, because deleting the node may refresh the list more than
  // once.
  EXPECT_GE(ui.Count("objects"), 2) << "a deleted object leaves the shown list";
}

TEST_F(LinesetLookupsTest, BrushesAndLineSetsTellTheirEditorsWhenTheyAreRenamedOrLetGo) {
  Kvo3Lineset* s = NewLineset();
  Kvo3Line* line = NewLine({s});
  Kvo3Brush* b = s->GetBrush(0, 0);
  Kvo3BrushDetail* detail = NewDetail();
  RecordingUi ui;
  RecordingEditors editors;

  b->SetName("Pen");
  // b is the brush the new line set holds at its first slot, so the rename reaches the editors
  // through it.
  EXPECT_EQ(editors.retitled, (std::vector<ReferenceTarget*>{b}));
  b->SetName("Pen");
  // Setting the name it already has does not retitle the editors again.
  EXPECT_EQ(editors.retitled.size(), 1u) << "the same name again";
  b->GetParamBlock(0)->SetValue(Kvo3Brush::kBlend, 0, 2);
  EXPECT_EQ(ui.Count("blend"), 1);
  b->SetSubTexmap(0, detail);
  EXPECT_GE(ui.Count("buttons"), 2) << "renamed, and a new detail";
  b->GetBrushDetail()->GetParamBlock(0)->SetValue(Kvo3BrushDetail::kSize, 0, 4.0f);
  // A change to the brush's detail asks for a plain tip refresh, not "tip forget".
  EXPECT_EQ(ui.Count("tip"), 1);

  // Clearing the line set's brush slot lets go of that brush exactly once.
  s->SetBrush(0, 0, nullptr);
  EXPECT_EQ(editors.brushesLetGo.size(), 1u);
  // Emptying the effect's line-set list makes the editors let go of s. Every report must name s,
  // since it was the effect's only line set.
  line->SetLinesets(Tab<ReferenceTarget*>(), -1, BitArray());
  ASSERT_FALSE(editors.linesetsLetGo.empty());
  for (Kvo3Lineset* let : editors.linesetsLetGo) EXPECT_EQ(let, s);
}

}  // namespace
}  // namespace linestest
