// Which line set the faces of a render instance belong to (its node's, or the one a material of its tree is listed
// in), which edge kinds its line sets draw, and the Line Functions overrides of its sub-material ids.

#include <gtest/gtest.h>

#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlLine.h"
#include "tests/lines/engine/LineEngineFixture.h"

namespace enginetest {
namespace {

// Helpers that build materials for these tests; each material made here goes through the fixture's
// Keep before it is returned.
class InstanceLinesetInfoTest : public LineEngineFixture {
 protected:
  // One slot per entry, in list order. A nullptr entry leaves that slot empty, and an empty list
  // gives a multi-material with no slots, which the walk's hole and empty cases need.
  MultiMtl* Multi(std::initializer_list<Mtl*> subs) {
    auto* m = Keep(new MultiMtl);
    m->SetNumSubMtls(static_cast<int>(subs.size()));
    int i = 0;
    for (Mtl* sub : subs) m->SetSubMtl(i++, sub);
    return m;
  }
  Kvo3MtlLine* NewLineFunctions() {
    return Keep(static_cast<Kvo3MtlLine*>(static_cast<ReferenceTarget*>(theKvo3MtlLineDesc->Create(FALSE))));
  }
};

// The line-set walk of a material tree, against three line sets (A, B, C at 0, 1, 2).
TEST_F(InstanceLinesetInfoTest, AMaterialTakesItsFacesToAnEarlierLineSetListingItButNeverToALaterOne) {
  Kvo3Lineset* a = NewLineset();
  Kvo3Lineset* b = NewLineset();
  Kvo3Lineset* c = NewLineset();
  Kvo3Line* line = NewLine({a, b, c});
  StdMat* in0and2 = Material("in0and2");
  StdMat* in2 = Material("in2");
  StdMat* plain = Material("plain");
  StdMat* in1 = Material("in1");
  AddMaterials(a, {in0and2});
  AddMaterials(b, {in1});
  // in0and2 is listed in both A and C, so the walk has two listings to choose between.
  AddMaterials(c, {in0and2, in2});
  MultiMtl* three = Multi({plain, in1, in2});
  MultiMtl* withHole = Multi({plain, nullptr});
  MultiMtl* empty = Multi({});
  Kvo3Mtl* toon = NewMtl();
  // Only the toon's slot 0 sub-material is listed, not the toon itself, so set 2 is found only if
  // the walk goes down into the slots.
  AddMaterials(c, {toon->GetSubMtl(0)});
  // A toon material's three slots (basic, Advanced Settings, Line Functions) are walked in order.
  Kvo3Mtl* toonOfThree = NewMtl();
  toonOfThree->SetSubMtl(0, three);
  Kvo3Mtl* toonLineListed = NewMtl();
  // The listed slot here is 2, the Line Functions one, so a match is found only if that slot is
  // walked too.
  AddMaterials(a, {toonLineListed->GetSubMtl(2)});
  Kvo3Mtl* toonWithoutBasic = NewMtl();
  toonWithoutBasic->SetSubMtl(0, nullptr);
  Kvo3Mtl* toonLater = NewMtl();
  // toonLater is listed in A itself and its slot 0 in C. Its case expects 0, so the listing met at
  // the toon wins over the later one inside it.
  AddMaterials(a, {toonLater});
  AddMaterials(c, {toonLater->GetSubMtl(0)});

  // node is the line-set index of the instance's node, or -1 for none. expected is the set the
  // walk returns, or -1 for none.
  struct Case {
    const char* name;
    Mtl* m;
    int subId;
    int node;
    int expected;
  };
  // Traced: three has three slots, so id 4 picks slot 4 % 3 = 1 (in1, set 1) and id 5 picks slot 2
  // (in2, set 2). withHole's id 1 picks the empty slot and gives -1 even with the node in set 2.
  // With the node in set 0, in2's listing in set 2 is later, so it is ignored.
  const Case cases[] = {
      {"node in no set, material listed in set 2", in2, 0, -1, 2},
      {"node in set 1, material listed in sets 0 and 2", in0and2, 0, 1, 0},
      {"node in set 0, material listed in set 2 only", in2, 0, 0, 0},
      {"a material listed nowhere keeps the node's set", plain, 0, 1, 1},
      {"multi-material, three slots, id 4 -> slot 1", three, 4, -1, 1},
      {"multi-material, three slots, id 5 -> slot 2", three, 5, -1, 2},
      {"multi-material, id 1 -> an empty slot", withHole, 1, 2, -1},
      {"multi-material without slots keeps the result", empty, 3, 1, 1},
      {"a toon material's sub-material listed in set 2", toon, 0, -1, 2},
      {"a toon material over a multi-material, id 4 -> slot 1", toonOfThree, 4, -1, 1},
      {"a toon material whose Line Functions slot is listed in set 0", toonLineListed, 0, 1, 0},
      {"a toon material with an empty basic slot", toonWithoutBasic, 0, 1, -1},
      {"a toon material in set 0 keeps its faces there, its basic material listed in set 2", toonLater, 0, -1, 0},
      {"no material", nullptr, 0, 1, -1},
  };
  // One walk over the line serves every case, so each answer has to follow from Walk's arguments
  // alone.
  const LinesetMaterialWalk walk(line);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(walk.Walk(k.m, k.subId, k.node), k.expected);
  }
}

TEST_F(InstanceLinesetInfoTest, EveryInstanceGetsItsNodesLineSetItsSubMaterialSetsAndTheKindsThoseDraw) {
  Kvo3Lineset* a = NewLineset();  // visible kinds 1-5
  Kvo3Lineset* b = NewLineset();
  b->GetParamBlock(Kvo3Lineset::kBasicBlock)->SetValue(Kvo3Lineset::kEnable, 0, 0);  // disabled: still counts
  // In b only kind 3 is drawn on side 0 and kind 6 on side 1. kindsB below has exactly indices 3
  // and 6 set, so kindUsed merges both sides by kind.
  for (int k = 1; k <= 5; ++k) SetKind(b, 0, k, k == 3);
  SetKind(b, 1, 6, true);  // hidden normal edges
  Kvo3Line* line = NewLine({a, b});
  StdMat* ink = Material("ink");
  StdMat* inkA = Material("inkA");
  AddMaterials(b, {ink});
  AddMaterials(a, {inkA});
  // Slots: plain (listed nowhere, so it keeps the node's set), inkA (set 0), ink (set 1) and an
  // empty slot (-1). With the node in B this gives {1, 0, 1, -1} for instance 3.
  MultiMtl* multi = Multi({Material("plain"), inkA, ink, nullptr});

  INode* inA = SceneNode("inA");
  INode* inB = SceneNode("inB");
  INode* inNone = SceneNode("inNone");
  AddObjects(a, {inA});
  AddObjects(b, {inB});
  // Instances in order: 0 is inA without material, 1 is inB with an unlisted material, 2 is a node
  // in no set with ink, 3 is inB with the multi-material, and 4 has no node at all.
  HandFrame frame;
  frame.Add(inA, nullptr);
  frame.Add(inB, Material("plain2"));
  frame.Add(inNone, ink);
  frame.Add(inB, multi);
  frame.Add(nullptr, ink);

  InstanceLinesetInfos infos;
  // Returns 1 on success and makes one record per instance, the node-less one included.
  ASSERT_EQ(BuildInstanceLinesetInfos(infos, line, &frame.context, 0), 1);
  ASSERT_EQ(infos.Count(), 5);
  struct Expect {
    int node;
    std::vector<int> sub;
    std::vector<int> kinds;  // kindUsed 0..10
    int anyNonIsect;
    int isect;
  };
  const std::vector<int> kindsA = {0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  const std::vector<int> kindsB = {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0};
  const std::vector<int> kindsAB = {0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
  const std::vector<int> none(11, 0);
  // Instance 2's node is in no set, yet ink's listing in b gives it sub {1} and b's kinds.
  // Instance 0 has no material, so its sub list is empty.
  const Expect expected[] = {
      {0, {}, kindsA, 1, 1},
      {1, {1}, kindsB, 1, 1},
      {-1, {1}, kindsB, 1, 1},
      {1, {1, 0, 1, -1}, kindsAB, 1, 1},  // inkA pulls its faces forward into A
      {-1, {}, none, 0, 0},  // no node: stays reset
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("instance " + std::to_string(i));
    const InstanceLinesetInfo* info = infos.Get(i);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->nodeLineset, expected[i].node);
    EXPECT_EQ(info->subMtlLineset, expected[i].sub);
    EXPECT_EQ(std::vector<int>(info->kindUsed, info->kindUsed + 11), expected[i].kinds);
    EXPECT_EQ(info->anyNonIsect, expected[i].anyNonIsect);
    EXPECT_EQ(info->isectUsed, expected[i].isect);
  }
  // LinesetOfFace wraps the id by the number of sub-material entries. For instance 3, 7 % 4 = 3
  // lands on the empty slot, hence the -1 below.
  EXPECT_EQ(infos.LinesetOfFace(0, 7), 0) << "no sub-material ids: the node's line set";
  EXPECT_EQ(infos.LinesetOfFace(3, 5), 0) << "id 5 of four ids is id 1";
  EXPECT_EQ(infos.LinesetOfFace(3, 7), -1);
  EXPECT_EQ(infos.LinesetOfFace(5, 0), -1) << "an instance outside the table";
  // A negative instance index gives 0.
  EXPECT_EQ(infos.IsectUsed(-1), 0);
  std::vector<int> all;
  // AppendLinesets appends the node's set first and then each sub-material's, as the expected {1,
  // 1, 0, 1, -1} shows.
  infos.Get(3)->AppendLinesets(all);
  EXPECT_EQ(all, (std::vector<int>{1, 1, 0, 1, -1}));

  // A null line still returns 1.
  ASSERT_EQ(BuildInstanceLinesetInfos(infos, nullptr, &frame.context, 0), 1);
  EXPECT_EQ(infos.Get(0)->nodeLineset, -1) << "without an effect every record stays reset";
  // A null render context also returns 1, but it leaves no records.
  ASSERT_EQ(BuildInstanceLinesetInfos(infos, line, nullptr, 0), 1);
  EXPECT_EQ(infos.Count(), 0);
}

// ---- Line Functions overrides ----

TEST_F(InstanceLinesetInfoTest, EachSubMaterialIdTakesTheLineFunctionsMaterialOfItsPartOfTheTree) {
  Kvo3Mtl* toonA = NewMtl();  // its own Line Functions sub-material
  Kvo3Mtl* toonB = NewMtl();
  Kvo3MtlLine* lineA = dynamic_cast<Kvo3MtlLine*>(toonA->GetSubMtl(2));
  Kvo3MtlLine* lineB = dynamic_cast<Kvo3MtlLine*>(toonB->GetSubMtl(2));
  ASSERT_NE(lineA, nullptr);
  // Parameter ids go by kind. The Outline id is kind 1 and id + 1 is kind 2, the object kind, as
  // lineB's settings and the colour cases show.
  lineA->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceEnableOutline, 0, 1);
  lineA->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceAmountOutline, 0, 50.0f);
  lineA->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceColorOutline, 0, Color(1, 0, 0));
  lineB->GetParamBlock(0)->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceEnableOutline + 1), 0, 1);  // object: on, amount 0
  lineB->GetParamBlock(0)->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceAmountOutline + 1), 0, 0.0f);
  MultiMtl* multi = Multi({toonA, Material("plain"), toonB});

  RenderInstance inst;
  inst.mtl = multi;
  PartialRenderParamInstance p;
  // There is one record per slot of the multi-material. A slot whose material is not a toon gets
  // no Line Functions material.
  ASSERT_EQ(p.Initialize(&inst), 1);
  ASSERT_EQ(p.Count(), 3);
  EXPECT_EQ(p.GetLineMaterial(0), lineA);
  EXPECT_EQ(p.GetLineMaterial(1), nullptr);
  EXPECT_EQ(p.GetLineMaterial(2), lineB);

  struct IndexCase {
    int id;
    std::uint16_t index;
  };
  // GetMtlLineIndex wraps the id by the record count: 5 % 3 = 2 and 6 % 3 = 0. It gives 0xFFFF
  // where that slot has no Line Functions material or the id is negative.
  for (const IndexCase& c : {IndexCase{0, 0}, IndexCase{1, 0xFFFF}, IndexCase{2, 2}, IndexCase{5, 2},
                             IndexCase{6, 0}, IndexCase{-1, 0xFFFF}}) {
    SCOPED_TRACE("id " + std::to_string(c.id));
    EXPECT_EQ(p.GetMtlLineIndex(c.id), c.index);
  }

  // The colour overrides read the parameters as of the last Update, so Update comes before any
  // ApplyColorOverride.
  p.Update(0);
  Color white(1, 1, 1);
  struct ColourCase {
    const char* name;
    int index;
    int kind;
    Color expected;
  };
  // Amount 50 mixes half of red into white. Green and blue go from 1 to 1 + (0 - 1) * 0.5 = 0.5,
  // and red stays 1.
  const ColourCase colours[] = {
      {"outline halfway to red", 0, 1, Color(1, 0.5f, 0.5f)},
      {"object of the same material: off", 0, 2, white},
      {"amount 0 with the switch on", 2, 2, white},
      {"no Line Functions material", 1, 1, white},
      {"index outside the table", 0xFFFF, 1, white},
      {"kind outside 0..10", 0, 11, white},
  };
  for (const ColourCase& c : colours) {
    SCOPED_TRACE(c.name);
    Color col = white;
    p.ApplyColorOverride(col, c.index, c.kind);
    EXPECT_EQ(col, c.expected);
  }

  RenderInstance bare;
  PartialRenderParamInstance q;
  // An instance without material still initializes, with no records, so every id gives 0xFFFF; a
  // null instance is accepted too.
  EXPECT_EQ(q.Initialize(&bare), 1);
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.GetMtlLineIndex(0), 0xFFFF);
  EXPECT_EQ(q.Initialize(nullptr), 1);
}

TEST_F(InstanceLinesetInfoTest, TheLastLineFunctionsMaterialMetInAWalkWins) {
  Kvo3Mtl* outer = NewMtl();
  Kvo3Mtl* inner = NewMtl();
  outer->SetSubMtl(0, inner);  // inner's Line Functions comes first in slot order, outer's own last
  RenderInstance inst;
  inst.mtl = outer;
  PartialRenderParamInstance p;
  p.Initialize(&inst);
  ASSERT_EQ(p.Count(), 1);
  // The two toons share one id, so the walk yields one record. That record holds the Line
  // Functions material met last, outer's own slot 2.
  EXPECT_EQ(p.GetLineMaterial(0), outer->GetSubMtl(2));
}

TEST_F(InstanceLinesetInfoTest, ALineFunctionsMaterialThatLeftItsTreeOverridesNothing) {
  Kvo3Mtl* toon = NewMtl();
  auto* lf = dynamic_cast<Kvo3MtlLine*>(toon->GetSubMtl(2));
  lf->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceEnableOutline, 0, 1);
  lf->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceAmountOutline, 0, 100.0f);
  RenderInstance inst;
  inst.mtl = toon;
  PartialRenderParamInstance p;
  p.Initialize(&inst);
  p.Update(0);
  Color c(1, 1, 1);
  p.ApplyColorOverride(c, 0, 1);
  EXPECT_EQ(c, Color(0, 0, 0)) << "fully replaced by the default black";

  toon->SetSubMtl(2, nullptr);  // held by the overrides alone now
  EXPECT_EQ(p.GetLineMaterial(0), lf) << "still alive, held for the frame";
  // Only the next Update notices that lf left the tree; from then on it overrides nothing.
  p.Update(0);
  c = Color(1, 1, 1);
  p.ApplyColorOverride(c, 0, 1);
  EXPECT_EQ(c, Color(1, 1, 1));

  // The instance's whole material deleted: its Line Functions material lives on in the records, unused.
  ReferenceHolder scene;
  auto* gone = static_cast<Kvo3Mtl*>(static_cast<ReferenceTarget*>(theKvo3MtlDesc->Create(FALSE)));
  // The holder keeps the material's reference until SetNumRefs(0) below, which drops it after
  // Initialize has already taken its records.
  scene.SetSingle(gone);
  auto* goneLine = dynamic_cast<Kvo3MtlLine*>(gone->GetSubMtl(2));
  goneLine->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceEnableOutline, 0, 1);
  inst.mtl = gone;
  p.Initialize(&inst);
  scene.SetNumRefs(0);
  p.Update(0);
  c = Color(1, 1, 1);
  p.ApplyColorOverride(c, 0, 1);
  EXPECT_EQ(c, Color(1, 1, 1));
}

}  // namespace
}  // namespace enginetest
