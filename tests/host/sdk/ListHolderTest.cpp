// The host's list holder: an ordered list of targets, nodes held by handle and everything else by reference, with
// one undo record per edit.

#include <gtest/gtest.h>

#include <vector>

#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/ListHolder.h"
#include "host/sdk/Mtl.h"
#include "tests/host/sdk/TestObjects.h"

namespace {

using testobj::Alive;

// A material that keeps a list, as a plug-in's material does: a node using it and named in its list would be a
// reference loop if the list referenced the node.
class ListMtl : public Mtl {
 public:
  ListMtl() { ReplaceReference(0, new ListHolder); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? list : nullptr; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, BOOL) override {
    heard.push_back(m);
    return REF_SUCCEED;
  }
  ListHolder* list = nullptr;
  std::vector<RefMessage> heard;

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) list = static_cast<ListHolder*>(t);
  }
};

std::vector<ReferenceTarget*> Items(ListHolder* list) {
  std::vector<ReferenceTarget*> items;
  for (int i = 0; i < list->Count(); ++i) items.push_back(list->GetItem(i));
  return items;
}

class ListHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBefore = Animatable::LiveCount(); }
  void TearDown() override {
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore);
  }
  int liveBefore = 0;
};

TEST_F(ListHolderTest, KeepsOrderDuplicatesAndEmptyEntries) {
  auto* owner = new ListMtl;
  ListHolder* list = owner->list;
  auto* a = new testobj::Node(0);
  auto* b = new testobj::Node(0);
  EXPECT_EQ(list->Append(a), 0);
  EXPECT_EQ(list->Append(b), 1);
  EXPECT_EQ(list->Append(nullptr), 2);
  EXPECT_EQ(list->Append(a), 3);
  EXPECT_EQ(list->Insert(0, b), 0);
  EXPECT_EQ(Items(list), (std::vector<ReferenceTarget*>{b, a, b, nullptr, a}));
  EXPECT_EQ(list->FindItem(a), 1);
  EXPECT_EQ(list->FindItem(nullptr), -1) << "an empty entry is no item";

  EXPECT_TRUE(list->Delete(1));
  EXPECT_EQ(Items(list), (std::vector<ReferenceTarget*>{b, b, nullptr, a}));
  EXPECT_EQ(list->FindItem(a), 3);
  EXPECT_TRUE(Alive(a->GetHandle())) << "still listed once";

  // Refused edits change nothing.
  EXPECT_FALSE(list->Delete(4));
  EXPECT_FALSE(list->Delete(-1));
  EXPECT_EQ(list->Insert(5, a), -1);
  EXPECT_EQ(list->GetItem(4), nullptr);
  EXPECT_EQ(list->Count(), 4);

  owner->DeleteMe();  // the list, and with it the only references to a and b
}

TEST_F(ListHolderTest, ItemsAreReferencedAndReadAsEmptyOnceDeleted) {
  auto* owner = new ListMtl;
  auto* kept = new testobj::Node(0);
  auto* gone = new testobj::Node(0);
  owner->list->Append(kept);
  owner->list->Append(gone);
  EXPECT_TRUE(kept->DependsOn(owner->list));

  gone->DeleteMe();
  EXPECT_EQ(owner->list->Count(), 2);
  EXPECT_EQ(owner->list->GetItem(1), nullptr);

  // Removing the last reference to an item frees it, as any reference would.
  const AnimHandle keptHandle = kept->GetHandle();
  owner->list->Delete(0);
  EXPECT_FALSE(Alive(keptHandle));
  owner->DeleteMe();
}

TEST_F(ListHolderTest, NodesAreNamedByHandleSoAMaterialMayListItsOwnNode) {
  auto* root = new INode;
  auto* node = new INode;
  root->AttachChild(node);
  auto* first = new ListMtl;
  auto* second = new ListMtl;
  testobj::Node keeper(1);  // keeps the second material once the node lets go of it
  keeper.ReplaceReference(0, second);

  // Both orders: the node uses the material before it is listed, or is listed before it uses the material.
  ASSERT_TRUE(node->SetMtl(first));
  EXPECT_EQ(first->list->Append(node), 0);
  EXPECT_EQ(second->list->Append(node), 0);
  EXPECT_TRUE(node->SetMtl(second));
  EXPECT_EQ(second->list->GetItem(0), node);
  EXPECT_EQ(second->list->GetReference(0), nullptr) << "no reference to the node";
  EXPECT_EQ(second->list->GetWeakRef(0), node);

  // A target that already depends on the list would close a loop: refused, the list unchanged.
  EXPECT_EQ(second->list->Append(second), -1);
  EXPECT_EQ(second->list->Count(), 1);

  // A deleted node reads as an empty entry.
  root->DeleteMe();
  EXPECT_EQ(second->list->Count(), 1);
  EXPECT_EQ(second->list->GetItem(0), nullptr);
}

TEST_F(ListHolderTest, EachEditIsOneUndoStepAndUndoneItemsStayAliveUntilTheStepGoes) {
  auto* owner = new ListMtl;
  ListHolder* list = owner->list;
  auto* item = new testobj::Node(0);
  auto* root = new INode;
  auto* node = new INode;
  root->AttachChild(node);

  theHold.Begin();
  list->Append(item);
  list->Append(node);
  theHold.Accept("add");
  theHold.Begin();
  list->Delete(0);
  theHold.Accept("remove");
  ASSERT_EQ(Items(list), (std::vector<ReferenceTarget*>{node}));
  const AnimHandle itemHandle = item->GetHandle();
  EXPECT_TRUE(Alive(itemHandle)) << "the undo step may still put it back";

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Items(list), (std::vector<ReferenceTarget*>{item, node}));
  EXPECT_TRUE(item->DependsOn(list));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(list->Count(), 0);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Items(list), (std::vector<ReferenceTarget*>{item, node}));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Items(list), (std::vector<ReferenceTarget*>{node}));

  theHold.Reset();
  EXPECT_FALSE(Alive(itemHandle)) << "no step needs it any more";
  root->DeleteMe();
  owner->DeleteMe();
}

TEST_F(ListHolderTest, EditsReachDependentsButChangesOfItemsStopAtTheList) {
  auto* owner = new ListMtl;
  auto* item = new testobj::Node(0);
  owner->list->Append(item);
  ASSERT_EQ(owner->heard, (std::vector<RefMessage>{REFMSG_CHANGE}));
  owner->heard.clear();
  item->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_TRUE(owner->heard.empty());
  owner->list->Delete(0);
  EXPECT_EQ(owner->heard, (std::vector<RefMessage>{REFMSG_CHANGE}));
  owner->DeleteMe();
}

TEST_F(ListHolderTest, CloneListsTheSameItemsInItsOwnList) {
  auto* owner = new ListMtl;
  auto* copyOwner = new ListMtl;
  auto* root = new INode;
  auto* node = new INode;
  root->AttachChild(node);
  auto* item = new testobj::Node(0);
  owner->list->Append(node);
  owner->list->Append(nullptr);
  owner->list->Append(item);

  const int clonesBefore = testobj::Node::cloneCalls;
  RemapDir& remap = NewRemapDir();
  copyOwner->ReplaceReference(0, remap.CloneRef(owner->list));
  remap.DeleteThis();
  ASSERT_NE(copyOwner->list, owner->list);
  EXPECT_EQ(Items(copyOwner->list), Items(owner->list));
  EXPECT_EQ(testobj::Node::cloneCalls, clonesBefore) << "items are not cloned";

  copyOwner->list->Delete(2);
  EXPECT_EQ(owner->list->GetItem(2), item);
  root->DeleteMe();
  owner->DeleteMe();
  copyOwner->DeleteMe();
}

}  // namespace
