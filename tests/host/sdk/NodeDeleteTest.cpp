// Deleting a scene node as the user does: its children move up into its place, its dependents let go of it, and
// under a hold the whole deletion undoes and redoes.

#include <gtest/gtest.h>

#include <vector>

#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "tests/host/sdk/TestObjects.h"

namespace {

using testobj::Alive;

// A material with nothing overridden, used only to see that a deleted node keeps its material.
class PlainMtl : public Mtl {};

class NodeDeleteTest : public testobj::LeakCheckedTest {
 protected:
  // Copies the children in order, so a whole ordering can be compared at once.
  static std::vector<INode*> Children(INode* n) {
    std::vector<INode*> c;
    for (int i = 0; i < n->NumberOfChildren(); ++i) c.push_back(n->GetChildNode(i));
    return c;
  }
  // Attaching appends, which is why root's children start as a, gone, z.
  static INode* Named(INode* parent, const char* name) {
    auto* n = new INode;
    n->SetName(name);
    parent->AttachChild(n);
    return n;
  }
};

TEST_F(NodeDeleteTest, UnderAHoldTheDeletionUndoesAndRedoesWhole) {
  auto* root = new INode;
  INode* a = Named(root, "a");
  INode* gone = Named(root, "gone");
  INode* z = Named(root, "z");
  INode* c1 = Named(gone, "c1");
  INode* c2 = Named(gone, "c2");
  auto* mtl = new PlainMtl;
  gone->SetMtl(mtl);
  auto* user = new testobj::Node(3);
  user->ReplaceReference(0, gone);
  // The node is held twice, so both references must be cleared and both restored.
  user->ReplaceReference(2, gone);
  const AnimHandle h = gone->GetHandle();

  theHold.Begin();
  gone->Delete();
  theHold.Accept("Delete");
  EXPECT_EQ(Children(root), (std::vector<INode*>{a, c1, c2, z})) << "the children take the node's place";
  EXPECT_EQ(user->GetReference(0), nullptr);
  EXPECT_EQ(user->GetReference(2), nullptr);
  bool heardDeletion = false;
  for (const auto& m : user->heard) heardDeletion = heardDeletion || m.message == REFMSG_TARGET_DELETED;
  EXPECT_TRUE(heardDeletion);
  // Kept alive but detached: it has no parent, and it keeps its own references.
  ASSERT_TRUE(Alive(h)) << "kept for undo";
  EXPECT_EQ(gone->GetParentNode(), nullptr);
  EXPECT_EQ(gone->GetMtl(), mtl) << "the node keeps what it holds";

  ASSERT_TRUE(theHold.Undo());
  // Undo restores the tree and the dependents' references together.
  EXPECT_EQ(Children(root), (std::vector<INode*>{a, gone, z}));
  EXPECT_EQ(Children(gone), (std::vector<INode*>{c1, c2}));
  EXPECT_EQ(user->GetReference(0), gone);
  EXPECT_EQ(user->GetReference(2), gone);

  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Children(root), (std::vector<INode*>{a, c1, c2, z}));
  EXPECT_EQ(user->GetReference(0), nullptr);

  // Dropping the undo step is what frees the deleted node.
  theHold.Reset();
  EXPECT_FALSE(Alive(h)) << "freed with the step that kept it";
  user->DeleteMe();
  root->DeleteMe();
}

TEST_F(NodeDeleteTest, WithoutAHoldTheNodeGoesAtOnceAndARootIsNotDeleted) {
  auto* root = new INode;
  INode* gone = Named(root, "gone");
  INode* child = Named(gone, "child");
  auto* user = new testobj::Node(1);
  user->ReplaceReference(0, gone);
  const AnimHandle h = gone->GetHandle();
  gone->Delete();
  EXPECT_FALSE(Alive(h));
  EXPECT_EQ(user->GetReference(0), nullptr);
  EXPECT_EQ(Children(root), (std::vector<INode*>{child}));
  // Without a hold, nothing is recorded to undo.
  EXPECT_EQ(theHold.NumUndoSteps(), 0);

  root->Delete();
  // Deleting a root does nothing; DeleteMe then frees it along with its child.
  EXPECT_EQ(root->GetChildNode(0), child) << "the root is not the user's to delete";
  user->DeleteMe();
  root->DeleteMe();
}

}  // namespace
