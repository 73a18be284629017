/*
 * Tests the material-tree walkers on small trees built by hand. The collectors add each material
 * once, in depth-first order. EnumMtlTree follows one slot index through multi-materials and
 * prunes a branch when the callback answers false. CountSubMtlIds reports the widest
 * multi-material in the tree. LoadMapFilesTree loads switched-on sub-maps until one fails. SlotMtl
 * and LoadLogMap keep their slots in their own reference vectors, filled through ReplaceReference.
 * Each case deletes only its roots, and the fixture's live-count check expects everything below
 * them to go with them.
 */
#include "core/util/MtlTreeWalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sdk/MultiMtl.h"

namespace {

// A material with a fixed number of sub-material references and no multi-material behaviour (like a blend of two
// materials, or a plain material when it has no slots).
class SlotMtl : public Mtl {
 public:
  // refs_ is sized before the loop because ReplaceReference reaches SetReference, which ignores
  // indices outside refs_. With subs {b, a}, two null entries are made, then slot 0 becomes b and
  // slot 1 becomes a. A nullptr in subs leaves its slot empty.
  explicit SlotMtl(const char* name, std::vector<Mtl*> subs = {}) : refs_(subs.size(), nullptr) {
    SetName(name);
    for (size_t i = 0; i < subs.size(); ++i) ReplaceReference(static_cast<int>(i), subs[i]);
  }
  // The sub-materials are exactly the references, so the count includes empty slots.
  int NumSubMtls() override { return NumRefs(); }
  Mtl* GetSubMtl(int i) override { return static_cast<Mtl*>(GetReference(i)); }
  void SetSubMtl(int i, Mtl* m) override { ReplaceReference(i, m); }
  int NumRefs() override { return static_cast<int>(refs_.size()); }
  // Indices out of range, negative ones included, answer null instead of indexing refs_.
  RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? refs_[i] : nullptr; }

 protected:
  // Writes outside the vector are dropped, so the slot count never changes after construction.
  void SetReference(int i, RefTargetHandle t) override {
    if (i >= 0 && i < NumRefs()) refs_[i] = t;
  }

 private:
  std::vector<RefTargetHandle> refs_;
};

MultiMtl* Multi(const char* name, std::vector<Mtl*> subs) {
  auto* m = new MultiMtl(static_cast<int>(subs.size()));
  m->SetName(name);
  for (size_t i = 0; i < subs.size(); ++i) m->SetSubMtl(static_cast<int>(i), subs[i]);
  return m;
}

// Joins the names with single spaces: A then B gives "A B", and an empty list gives an empty
// string.
std::string Names(const MtlList& list) {
  std::string s;
  for (Mtl* m : list) s += std::string(s.empty() ? "" : " ") + m->GetName().data();
  return s;
}

class MtlTreeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBefore = Animatable::LiveCount(); }
  // A case that keeps an object alive, or deletes one it did not make, changes the count and fails
  // here.
  void TearDown() override { EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case"; }
  int liveBefore = 0;
};

TEST_F(MtlTreeWalkTest, CollectMtlTreeAddsEachMaterialOnceDepthFirst) {
  auto* a = new SlotMtl("A");
  auto* b = new SlotMtl("B");
  // Slots 0 and 2 share A, slot 1 is empty, slot 3 is a blend that holds A again and B.
  MultiMtl* multi = Multi("Multi", {a, nullptr, a, new SlotMtl("Blend", {b, a})});

  MtlList list;
  CollectMtlTree(multi, list);
  // Multi comes first, then A from slot 0, then Blend. B follows Blend because the blend is
  // entered before the walk goes on to later slots. The A in slot 2 and the blend's second
  // reference are skipped as already listed.
  EXPECT_EQ(Names(list), "Multi A Blend B");

  // What the list already held stays where it was and is not added again.
  MtlList seeded;
  seeded.AddMtl(b);
  // B was already in the list, so the walk neither moves it nor adds it twice.
  CollectMtlTree(multi, seeded);
  EXPECT_EQ(Names(seeded), "B Multi A Blend");

  CollectMtlTree(nullptr, seeded);
  EXPECT_EQ(seeded.Count(), 4);
  // Only the root is deleted; A, B and Blend are expected to go with it.
  multi->DeleteThis();
}

TEST_F(MtlTreeWalkTest, CollectNodeMtlsWalksTheHierarchyDepthFirst) {
  auto* shared = new SlotMtl("Shared");
  // A node without a material adds nothing, but its children are still walked.
  auto* root = new INode;  // no material
  auto* n1 = new INode;
  auto* n2 = new INode;
  auto* n21 = new INode;
  auto* n3 = new INode;
  root->AttachChild(n1);
  root->AttachChild(n2);
  n2->AttachChild(n21);
  root->AttachChild(n3);
  n1->SetMtl(Multi("M1", {new SlotMtl("M1a"), shared}));
  n2->SetMtl(shared);
  n21->SetMtl(new SlotMtl("N21"));
  n3->SetMtl(shared);

  MtlList list;
  CollectNodeMtls(root, list);
  // n1's tree gives M1, M1a and Shared. n2's Shared is already listed, n21 adds N21, and n3's
  // Shared is skipped again.
  EXPECT_EQ(Names(list), "M1 M1a Shared N21");
  CollectNodeMtls(nullptr, list);
  EXPECT_EQ(list.Count(), 4);
  // The child nodes and their materials are expected to go with the root.
  root->DeleteThis();
}

// Records the names of the materials it is given; answers false for the one named stopAt.
class RecordingCallback : public ForAllMtlsCallback {
 public:
  explicit RecordingCallback(std::string stop = "") : stopAt(std::move(stop)) {}
  // The name is recorded before the answer, so the material that stops a walk still shows in
  // visited.
  bool Proc(Mtl* m) override {
    visited += std::string(visited.empty() ? "" : " ") + m->GetName().data();
    return stopAt != m->GetName().data();
  }
  std::string stopAt;
  std::string visited;
};

TEST_F(MtlTreeWalkTest, EnumMtlTreeFollowsTheSlotIndexThroughMultiMaterials) {
  // Outer multi: slot ids 5, 2, 7, 0, so the slot whose *id* is 2 is slot 1 (B), while index 2 is the inner multi.
  MultiMtl* outer = Multi("Outer", {new SlotMtl("A"), new SlotMtl("B"),
                                    Multi("Inner", {new SlotMtl("I0"), nullptr, new SlotMtl("I2", {new SlotMtl("I2x")}),
                                                    new SlotMtl("I3")}),
                                    new SlotMtl("Blend", {new SlotMtl("BlendA"), nullptr, new SlotMtl("BlendB")})});
  // The ids differ from the positions, so a walk keyed on slot index and one keyed on sub-material
  // id give different results.
  const int ids[] = {5, 2, 7, 0};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(outer->SetSubMtlID(i, ids[i]));
  MultiMtl* three = Multi("Three", {new SlotMtl("T0"), new SlotMtl("T1"), new SlotMtl("T2")});
  auto* map = new Texmap;
  map->SetName("Map");

  struct Case {
    const char* name;
    MtlBase* root;
    int mtlId;
    const char* stopAt;
    const char* expected;
  };
  // With mtlId 2 the walk takes Outer's slot 2 (Inner), then Inner's slot 2 (I2), whose non-multi
  // subtree is entered whole. With -1 every non-null slot is entered. Stopping at Inner records
  // Inner, skips its children and goes on with Outer's later slots.
  const Case cases[] = {
      {"all slots, empty ones passed over", outer, -1, "",
       "Outer A B Inner I0 I2 I2x I3 Blend BlendA BlendB"},
      {"index 2 at both multi levels, not the slot with id 2", outer, 2, "", "Outer Inner I2 I2x"},
      {"index 3: a blend below it is entered whole", outer, 3, "", "Outer Blend BlendA BlendB"},
      {"an index past the slots visits the multi only", outer, 9, "", "Outer"},
      {"false at the top stops everything", outer, -1, "Outer", "Outer"},
      {"false below prunes only that branch", outer, -1, "Inner", "Outer A B Inner Blend BlendA BlendB"},
      // Faces with material id 4 on a three-slot multi-material: 4 modulo CountSubMtlIds (3) selects slot 1.
      {"face id 4 modulo the count of 3", three, 4 % CountSubMtlIds(three), "", "Three T1"},
      {"a map is no material", map, -1, "", ""},
      {"null", nullptr, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh callback per case keeps the visited names of one case out of the next.
    RecordingCallback cb(c.stopAt);
    EnumMtlTree(c.root, &cb, c.mtlId);
    EXPECT_EQ(cb.visited, c.expected);
  }
  EnumMtlTree(outer, nullptr, -1);  // no callback: nothing to do, no crash
  outer->DeleteThis();
  three->DeleteThis();
  map->DeleteThis();
}

TEST_F(MtlTreeWalkTest, CountSubMtlIdsIsTheWidestMultiMaterialInTheTree) {
  std::vector<MtlBase*> owned;
  // keep records each root made while the case array is built, so every root is deleted after the
  // cases run.
  auto keep = [&owned](MtlBase* m) {
    owned.push_back(m);
    return m;
  };
  // Each call makes new plain materials, so no material is shared between two trees.
  auto plains = [](int n) {
    std::vector<Mtl*> v;
    for (int i = 0; i < n; ++i) v.push_back(new SlotMtl("P"));
    return v;
  };
  struct Case {
    const char* name;
    MtlBase* root;
    int expected;
  };
  // A plain material or a blend counts as 1, and so does a multi-material without slots. Empty
  // slots still count toward a multi's width. Nesting takes the maximum, not the product: M3
  // holding M8 gives 8, not 3 or 24.
  const Case cases[] = {
      {"null", nullptr, 0},
      {"a map", keep(new Texmap), 0},
      {"plain material", keep(new SlotMtl("Plain")), 1},
      {"multi with 10 slots", keep(Multi("M10", plains(10))), 10},
      {"multi with 10 empty slots", keep(new MultiMtl(10)), 10},
      {"multi without slots", keep(new MultiMtl(0)), 1},
      {"3-slot multi holding an 8-slot multi", keep(Multi("M3", {new SlotMtl("P"), Multi("M8", plains(8)), nullptr})),
       8},
      {"blend of two plain materials", keep(new SlotMtl("Blend", plains(2))), 1},
      {"blend holding a 5-slot multi", keep(new SlotMtl("Blend", {new SlotMtl("P"), Multi("M5", plains(5))})), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountSubMtlIds(c.root), c.expected);
  }
  for (MtlBase* m : owned) m->DeleteThis();
}

// A map whose file loading succeeds or fails as told and is written into a shared log with its time.
class LoadLogMap : public Texmap {
 public:
  // The log is not owned and must outlive the map.
  LoadLogMap(const char* name, bool loads, std::vector<std::string>* log) : loads_(loads), log_(log) {
    SetName(name);
  }
  // Logs "name@time", for example "A@160". It returns 1 on success and 0 on failure.
  int LoadMapFiles(TimeValue t) override {
    log_->push_back(std::string(GetName().data()) + "@" + std::to_string(t));
    return loads_ ? 1 : 0;
  }
  // Slot i holds map i (which may be null); on is per slot.
  void AddSlot(Texmap* m, bool on) {
    // refs_ grows before ReplaceReference so that SetReference sees the new index in range. on_
    // grows alongside, so both vectors share slot indices.
    refs_.push_back(nullptr);
    on_.push_back(on);
    ReplaceReference(NumRefs() - 1, m);
  }
  void SwitchSlot(int i, bool on) { on_[i] = on; }
  int NumSubTexmaps() override { return NumRefs(); }
  Texmap* GetSubTexmap(int i) override { return static_cast<Texmap*>(GetReference(i)); }
  int SubTexmapOn(int i) override { return on_[i] ? 1 : 0; }
  int NumRefs() override { return static_cast<int>(refs_.size()); }
  RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? refs_[i] : nullptr; }

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i >= 0 && i < NumRefs()) refs_[i] = t;
  }

 private:
  std::vector<RefTargetHandle> refs_;
  std::vector<bool> on_;
  bool loads_;
  std::vector<std::string>* log_;
};

TEST_F(MtlTreeWalkTest, LoadMapFilesTreeLoadsSwitchedOnSubMapsAndStopsAtTheFirstFailure) {
  std::vector<std::string> log;
  auto* root = new LoadLogMap("Root", true, &log);
  auto* a = new LoadLogMap("A", true, &log);
  a->AddSlot(new LoadLogMap("A1", true, &log), true);
  root->AddSlot(a, true);
  root->AddSlot(new LoadLogMap("OffAndBroken", false, &log), false);  // switched off: never asked
  root->AddSlot(nullptr, true);
  root->AddSlot(new LoadLogMap("Broken", false, &log), true);
  root->AddSlot(new LoadLogMap("D", true, &log), true);

  // Root loads, then slot 0 gives A and its A1. Slot 1 is switched off and never logged, and the
  // null slot 2 is skipped. Broken in slot 3 fails, so D is never asked and the result is false.
  EXPECT_FALSE(LoadMapFilesTree(root, 160));
  EXPECT_EQ(log, (std::vector<std::string>{"Root@160", "A@160", "A1@160", "Broken@160"}));

  log.clear();
  // With slot 3 off, the walk reaches D, and time 0 is passed to each map unchanged.
  root->SwitchSlot(3, false);
  EXPECT_TRUE(LoadMapFilesTree(root, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"Root@0", "A@0", "A1@0", "D@0"}));

  log.clear();
  auto* brokenRoot = new LoadLogMap("BrokenRoot", false, &log);
  brokenRoot->AddSlot(new LoadLogMap("Child", true, &log), true);
  // A root that fails stops the walk before its switched-on child is asked.
  EXPECT_FALSE(LoadMapFilesTree(brokenRoot, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"BrokenRoot@0"}));

  // An absent tree counts as loaded.
  EXPECT_TRUE(LoadMapFilesTree(nullptr, 0));
  root->DeleteThis();
  brokenRoot->DeleteThis();
}

}  // namespace
