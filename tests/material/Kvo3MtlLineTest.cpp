// The Line Functions sub-material: what the line renderer reads of it per edge type, its four target lists and
// their edits, reset and clone.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/ListHolder.h"
#include "host/sdk/MacroRecorder.h"
#include "host/sdk/MultiMtl.h"
#include "material/Kvo3MtlLine.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace {

// Holds a material as the toon material holds its sub-materials, and notes whether the macro recorder was on
// whenever the material told it of a change.
class Holder : public ReferenceMaker {
 public:
  // Referencing the material at slot 0 gives it a dependent, so its change notifications reach
  // NotifyRefChanged below.
  explicit Holder(ReferenceTarget* t) { ReplaceReference(0, t); }
  // Dropping the reference lets the material be freed before TearDown compares live counts.
  ~Holder() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? held : nullptr; }
  // Appends one entry per REFMSG_CHANGE, the recorder's state at that moment; other messages are
  // ignored.
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, BOOL) override {
    if (m == REFMSG_CHANGE) recorderOnAtChange.push_back(macroRecorder->Enabled());
    return REF_SUCCEED;
  }
  ReferenceTarget* held = nullptr;
  std::vector<bool> recorderOnAtChange;

 protected:
  // Only slot 0 is stored, matching the single reference that NumRefs reports.
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) held = t;
  }
};

using kvo3mtltest::NewMtlLine;
using kvo3mtltest::TabOfItems;

// Copies a Tab into a vector so that gtest can compare and print it.
template <class T>
std::vector<T*> Vec(const Tab<T*>& t) {
  return std::vector<T*>(t.begin(), t.end());
}

// The four lists: each a list holder of its own.
void ExpectFourLists(Kvo3MtlLine* m) {
  // Every slot from kRefObjects0 through kRefMaterials1 must hold a ListHolder, and the count over
  // seen fails if two slots share one holder.
  std::vector<ReferenceTarget*> seen;
  for (int i = Kvo3MtlLine::kRefObjects0; i <= Kvo3MtlLine::kRefMaterials1; ++i) {
    SCOPED_TRACE(i);
    auto* list = dynamic_cast<ListHolder*>(m->GetReference(i));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), list), 0);
    seen.push_back(list);
  }
}

class Kvo3MtlLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // Taken before anything is made, so TearDown can check that every Animatable this test created
    // was released.
    liveBefore = Animatable::LiveCount();
    mtl = NewMtlLine();
    ASSERT_NE(mtl, nullptr);
    holder = std::make_unique<Holder>(mtl);
    // A parent node with three named children; a, b and c are read back by child index as A, B and
    // C.
    root = new INode;
    for (const char* name : {"A", "B", "C"}) {
      auto* n = new INode;
      n->SetName(name);
      root->AttachChild(n);
    }
    a = root->GetChildNode(0), b = root->GetChildNode(1), c = root->GetChildNode(2);
  }
  void TearDown() override {
    // The material is released through its holder, the nodes through their root and the undo
    // records through the hold reset, all before the live count is compared.
    holder.reset();
    root->DeleteMe();
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore);
  }
  IParamBlock2* Block() { return mtl->GetParamBlock(0); }
  // Fills a Tab through GetObjectList for the pair selected by which and returns it in list order.
  std::vector<INode*> Objects(int which) {
    Tab<INode*> t;
    mtl->GetObjectList(t, which);
    return Vec(t);
  }
  std::vector<Mtl*> Materials(int which) {
    Tab<Mtl*> t;
    mtl->GetMaterialList(t, which);
    return Vec(t);
  }

  int liveBefore = 0;
  Kvo3MtlLine* mtl = nullptr;
  std::unique_ptr<Holder> holder;
  INode* root = nullptr;
  INode *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(Kvo3MtlLineTest, EdgeTypesOneToSixReadTheirOwnParametersAndOthersReadOff) {
  // Distinct values per edge type, so that a type reading its neighbour's parameter shows.
  for (int t = 1; t <= 6; ++t) {
    SCOPED_TRACE(t);
    // The defaults are checked first: enable 0, amount 100 and black for each type.
    EXPECT_EQ(mtl->GetReplaceEnable(0, t), 0);
    EXPECT_EQ(mtl->GetReplaceAmount(0, t), 100.0f);
    EXPECT_EQ(mtl->GetReplaceColor(0, t), Color(0, 0, 0));
    // The enable ids are 3+t, the colours 9+t and the amounts 15+t. For t = 3: id 6 gets 1, id 12
    // gets red 0.3 and id 18 gets 30.
    Block()->SetValue(static_cast<ParamID>(3 + t), 0, t % 2);
    Block()->SetValue(static_cast<ParamID>(15 + t), 0, 10.0f * static_cast<float>(t));
    Block()->SetValue(static_cast<ParamID>(9 + t), 0, Color(0.1f * static_cast<float>(t), 0, 0));
  }
  struct Case {
    int type;
    const char* enableName;
    int enable;
    float amount;
    float red;
  };
  const Case cases[] = {
      {1, "replaceEnableOutline", 1, 10, 0.1f},
      {2, "replaceEnableObject", 0, 20, 0.2f},
      {3, "replaceEnableIsect", 1, 30, 0.3f},
      {4, "replaceEnableSmooth", 0, 40, 0.4f},
      {5, "replaceEnableMatid", 1, 50, 0.5f},
      {6, "replaceEnableNormal", 0, 60, 0.6f},
      {0, nullptr, 0, 0, 0},
      {7, nullptr, 0, 0, 0},
      {-1, nullptr, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    // Types 0, 7 and -1 read 0 from all three getters, not the defaults of 100 and black.
    EXPECT_EQ(mtl->GetReplaceEnable(0, k.type), k.enable);
    EXPECT_EQ(mtl->GetReplaceAmount(0, k.type), k.amount);
    EXPECT_FLOAT_EQ(mtl->GetReplaceColor(0, k.type).r, k.red);
    if (k.enableName) {
      // Ties each script name to the id that its edge type reads.
      EXPECT_EQ(Block()->GetDesc()->FindParamByName(k.enableName)->id, 3 + k.type);
    }
  }
  // The names that scripts use, spelling included.
  EXPECT_NE(Block()->GetDesc()->FindParamByName("replaceColorISect"), nullptr);
  EXPECT_NE(Block()->GetDesc()->FindParamByName("replaceAmountISect"), nullptr);
}

TEST_F(Kvo3MtlLineTest, ListsKeepTheirOrderAndReadersGetEmptyEntriesAsNull) {
  ExpectFourLists(mtl);
  EXPECT_TRUE(Objects(0).empty());
  // The duplicate a is kept and the null is skipped, so 3 entries are added.
  EXPECT_EQ(mtl->AddObjects(TabOfItems<INode>({a, b, a, nullptr}), 0), 3)
      << "no test for duplicates; null is no object";
  EXPECT_EQ(mtl->AddObjects(TabOfItems<INode>({c}), 1), 1);
  EXPECT_EQ(Objects(0), (std::vector<INode*>{a, b, a}));
  EXPECT_EQ(Objects(1), (std::vector<INode*>{c}));
  // The pair argument is taken as zero or nonzero, so 5 reads the same list as 1.
  EXPECT_EQ(Objects(5), Objects(1)) << "any nonzero value is pair 1";

  // Each removal takes the first entry of its node; a node that is not listed changes nothing.
  EXPECT_EQ(mtl->RemoveObjects(TabOfItems<INode>({a, c}), 0), 1);
  EXPECT_EQ(Objects(0), (std::vector<INode*>{b, a}));

  // A node deleted from the scene stays an entry, read as null in its place.
  b->DeleteMe();
  // Deleting b from the scene keeps its slot, so positions of later entries do not shift.
  EXPECT_EQ(Objects(0), (std::vector<INode*>{nullptr, a}));

  auto* m1 = new MultiMtl(1);
  auto* m2 = new MultiMtl(1);
  // Materials keep the order given, m2 before m1.
  EXPECT_EQ(mtl->AddMaterials(TabOfItems<Mtl>({m2, m1}), 1), 2);
  EXPECT_EQ(Materials(1), (std::vector<Mtl*>{m2, m1}));
  EXPECT_TRUE(Materials(0).empty());
  EXPECT_EQ(mtl->RemoveMaterials(TabOfItems<Mtl>({m2}), 1), 1);
  EXPECT_EQ(Materials(1), (std::vector<Mtl*>{m1}));
}

TEST_F(Kvo3MtlLineTest, ListEditsRunWithTheMacroRecorderOff) {
  ASSERT_TRUE(macroRecorder->Enabled());
  mtl->AddObjects(TabOfItems<INode>({a}), 0);
  mtl->RemoveObjects(TabOfItems<INode>({a}), 0);
  // The add and the remove each notify the holder once, and the recorder is off both times and
  // back on afterwards.
  ASSERT_EQ(holder->recorderOnAtChange.size(), 2u);
  EXPECT_FALSE(holder->recorderOnAtChange[0]);
  EXPECT_FALSE(holder->recorderOnAtChange[1]);
  EXPECT_TRUE(macroRecorder->Enabled());
}

TEST_F(Kvo3MtlLineTest, ANodeMayBeListedByTheMaterialItUses) {
  // The node uses the material before the add, and b gets it after the add; both orders are
  // accepted.
  ASSERT_TRUE(a->SetMtl(mtl));
  EXPECT_EQ(mtl->AddObjects(TabOfItems<INode>({a}), 0), 1);
  EXPECT_EQ(mtl->AddObjects(TabOfItems<INode>({b}), 1), 1);
  EXPECT_TRUE(b->SetMtl(mtl));
  EXPECT_EQ(Objects(0), (std::vector<INode*>{a}));
  EXPECT_EQ(Objects(1), (std::vector<INode*>{b}));

  // A material that contains this one cannot be listed: it would be a reference loop.
  auto* outer = new MultiMtl(1);
  // Outer contains mtl as its sub-material, so listing outer would make mtl reference its own
  // container; the add returns 0.
  outer->SetSubMtl(0, mtl);
  c->SetMtl(outer);
  EXPECT_EQ(mtl->AddMaterials(TabOfItems<Mtl>({outer}), 0), 0);
  EXPECT_TRUE(Materials(0).empty());
}

TEST_F(Kvo3MtlLineTest, ResetEmptiesTheListsAndRestoresTheDefaults) {
  mtl->AddObjects(TabOfItems<INode>({a}), 0);
  mtl->AddMaterials(TabOfItems<Mtl>({new MultiMtl(1)}), 1);
  Block()->SetValue(Kvo3MtlLine::kMaskingDisable, 0, 1);
  Block()->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceAmountOutline), 0, 5.0f);
  // Reset runs after nondefault values and entries are set in both pairs, so every restored value
  // shows.
  mtl->Reset();
  // Reset still leaves four distinct list holders in their slots.
  ExpectFourLists(mtl);
  for (int which : {0, 1}) {
    EXPECT_TRUE(Objects(which).empty());
    EXPECT_TRUE(Materials(which).empty());
  }
  EXPECT_EQ(Block()->GetInt(Kvo3MtlLine::kMaskingDisable), 0);
  EXPECT_EQ(mtl->GetReplaceAmount(0, Kvo3MtlLine::kEdgeOutline), 100.0f);
}

TEST_F(Kvo3MtlLineTest, CloneListsTheSameTargetsInListsOfItsOwn) {
  auto* listed = new MultiMtl(1);
  mtl->AddObjects(TabOfItems<INode>({a, b}), 0);
  mtl->AddMaterials(TabOfItems<Mtl>({listed}), 1);
  Block()->SetValue(Kvo3MtlLine::kIsectDisable, 0, 1);

  // The holder keeps the clone referenced and releases it when the test ends, before the
  // live-count check.
  auto* clone = dynamic_cast<Kvo3MtlLine*>(CloneRefHierarchy(mtl));
  ASSERT_NE(clone, nullptr);
  Holder cloneHolder(clone);
  ExpectFourLists(clone);
  // Every reference slot differs from the original's, so the lists and the parameter block are the
  // clone's own.
  for (int i = 0; i < Kvo3MtlLine::kNumRefs; ++i) EXPECT_NE(clone->GetReference(i), mtl->GetReference(i)) << i;
  Tab<INode*> nodes;
  clone->GetObjectList(nodes, 0);
  EXPECT_EQ(Vec(nodes), (std::vector<INode*>{a, b}));
  Tab<Mtl*> mtls;
  clone->GetMaterialList(mtls, 1);
  EXPECT_EQ(Vec(mtls), (std::vector<Mtl*>{listed})) << "the same material, not a copy";
  EXPECT_EQ(clone->GetParamBlock(0)->GetInt(Kvo3MtlLine::kIsectDisable), 1);

  // Removing a from the clone leaves the original's list unchanged.
  clone->RemoveObjects(TabOfItems<INode>({a}), 0);
  EXPECT_EQ(Objects(0), (std::vector<INode*>{a, b}));
}

TEST_F(Kvo3MtlLineTest, AListEditIsUndoneAndRedone) {
  // Each edit sits in its own begin/accept, so it is one undo step. The first undo restores {a,
  // b}, the second empties the list, and redo brings {a, b} back.
  theHold.Begin();
  mtl->AddObjects(TabOfItems<INode>({a, b}), 1);
  theHold.Accept("Param Change");
  theHold.Begin();
  mtl->RemoveObjects(TabOfItems<INode>({a}), 1);
  theHold.Accept("Param Change");
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Objects(1), (std::vector<INode*>{a, b}));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(Objects(1).empty());
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Objects(1), (std::vector<INode*>{a, b}));
}

}  // namespace
