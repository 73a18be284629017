#include <gtest/gtest.h>

#include <vector>

#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Reference.h"
#include "tests/host/sdk/TestObjects.h"

using testobj::Alive;
using testobj::Node;

namespace {

class ReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBefore = Animatable::LiveCount(); }
  void TearDown() override {
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }
  int liveBefore = 0;
};

TEST_F(ReferenceTest, TargetOfTwoMakersSurvivesFirstReleaseAndDiesAtSecond) {
  auto* a = new Node;
  auto* b = new Node;
  auto* t = new Node;
  AnimHandle th = t->GetHandle();
  ASSERT_EQ(a->ReplaceReference(0, t), REF_SUCCEED);
  ASSERT_EQ(b->ReplaceReference(1, t), REF_SUCCEED);
  EXPECT_EQ(t->NumDependents(), 2);

  a->DeleteReference(0);
  EXPECT_TRUE(Alive(th));
  EXPECT_EQ(t->NumDependents(), 1);
  EXPECT_EQ(a->refs[0], nullptr);

  b->DeleteReference(1);
  EXPECT_FALSE(Alive(th));
  EXPECT_EQ(b->refs[1], nullptr);
  delete a;
  delete b;
}

// Handles find their objects for as long as they live and nothing afterwards, among many objects made and let go
// in any order (more than one page of the table, pages emptied and made again); the live count follows.
TEST_F(ReferenceTest, HandlesFindTheirObjectsUntilTheyGo) {
  std::vector<Node*> nodes;
  std::vector<AnimHandle> handles;
  for (int i = 0; i < 700; ++i) {
    nodes.push_back(new Node);
    handles.push_back(nodes.back()->GetHandle());
  }
  EXPECT_EQ(Animatable::LiveCount(), liveBefore + 700);
  // Every object but every hundredth goes: most pages lose all their objects, some keep one.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i % 100 != 0) {
      delete nodes[i];
      nodes[i] = nullptr;
    }
  }
  EXPECT_EQ(Animatable::LiveCount(), liveBefore + 7);
  auto* later = new Node;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Animatable::GetAnimByHandle(handles[i]), nodes[i]);
  }
  EXPECT_EQ(Animatable::GetAnimByHandle(later->GetHandle()), later);
  EXPECT_GT(later->GetHandle(), handles.back()) << "handles are never given again";
  EXPECT_EQ(Animatable::GetAnimByHandle(later->GetHandle() + 1000000), nullptr);
  EXPECT_EQ(Animatable::GetAnimByHandle(0), nullptr);
  for (Node* n : nodes) delete n;
  delete later;
  for (AnimHandle h : handles) EXPECT_EQ(Animatable::GetAnimByHandle(h), nullptr);
}

TEST_F(ReferenceTest, UnreferencedTargetIsNotDeletedAndDelOldFalseKeepsOld) {
  auto* t = new Node;
  auto* m = new Node;
  AnimHandle th = t->GetHandle();
  m->ReplaceReference(0, t);
  m->ReplaceReference(0, nullptr, FALSE);
  EXPECT_TRUE(Alive(th)) << "delOld = FALSE must keep the old target";
  delete t;
  delete m;
}

TEST_F(ReferenceTest, DeletingAMakerReleasesItsTargetsDownTheTree) {
  auto* root = new Node;
  auto* mid = new Node;
  auto* leaf = new Node;
  AnimHandle midH = mid->GetHandle(), leafH = leaf->GetHandle();
  root->ReplaceReference(0, mid);
  mid->ReplaceReference(0, leaf);
  root->DeleteThis();
  EXPECT_FALSE(Alive(midH));
  EXPECT_FALSE(Alive(leafH));
}

TEST_F(ReferenceTest, IndexOutsideReferencesAndLoopsAreRefused) {
  auto* a = new Node;
  auto* b = new Node;
  EXPECT_EQ(a->ReplaceReference(-1, b), REF_FAIL);
  EXPECT_EQ(a->ReplaceReference(2, b), REF_FAIL);
  EXPECT_EQ(a->GetReference(7), nullptr);
  EXPECT_EQ(a->GetDependent(0), nullptr);
  EXPECT_EQ(a->ReplaceReference(0, a), REF_FAIL) << "a reference to itself";
  ASSERT_EQ(a->ReplaceReference(0, b), REF_SUCCEED);
  EXPECT_EQ(b->ReplaceReference(0, a), REF_FAIL) << "b would reference what depends on it";
  EXPECT_EQ(b->NumDependents(), 1);
  a->DeleteThis();  // b goes with it: a was its only maker
}

// The loop check walks what a target holds once per target, not once per path: 64 levels whose two references
// both hold the level below are 2^64 paths from the top, which a walk along every path would never finish.
TEST_F(ReferenceTest, LoopCheckThroughSharedLevelsEnds) {
  std::vector<Node*> level{new Node};
  for (int i = 1; i < 64; ++i) {
    auto* n = new Node;
    ASSERT_EQ(n->ReplaceReference(0, level.back()), REF_SUCCEED);
    ASSERT_EQ(n->ReplaceReference(1, level.back()), REF_SUCCEED);
    level.push_back(n);
  }
  auto* outside = new Node;
  EXPECT_EQ(level.front()->ReplaceReference(0, level.back()), REF_FAIL) << "the bottom would reach the top";
  EXPECT_EQ(level[1]->ReplaceReference(0, level[40]), REF_FAIL) << "a level would reach a level above it";
  ASSERT_EQ(level.front()->ReplaceReference(0, outside), REF_SUCCEED) << "no loop through the levels";
  ASSERT_EQ(outside->ReplaceReference(0, new Node), REF_SUCCEED) << "the walk reaches below the bottom";
  EXPECT_EQ(outside->GetReference(0)->ReplaceReference(0, level[10]), REF_FAIL);
  level.back()->DeleteThis();
}

TEST_F(ReferenceTest, NotifyDependentsReachesEachDependentOnceAndPropagates) {
  // top -> mid (twice) -> leaf, and other -> leaf
  auto* top = new Node(2);
  auto* mid = new Node(2);
  auto* other = new Node(1);
  auto* leaf = new Node(1);
  mid->ReplaceReference(0, leaf);
  mid->ReplaceReference(1, leaf);
  other->ReplaceReference(0, leaf);
  top->ReplaceReference(0, mid);

  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  ASSERT_EQ(mid->heard.size(), 1u);
  EXPECT_EQ(mid->heard[0].from, leaf);
  EXPECT_EQ(mid->heard[0].message, REFMSG_CHANGE);
  EXPECT_EQ(mid->heard[0].part, PART_ALL);
  EXPECT_EQ(other->heard.size(), 1u);
  ASSERT_EQ(top->heard.size(), 1u) << "the change travels on from mid";
  EXPECT_EQ(top->heard[0].from, mid);

  // REF_STOP keeps it from travelling; propagate = FALSE too.
  mid->heard.clear();
  top->heard.clear();
  mid->stopMessages = true;
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(mid->heard.size(), 1u);
  EXPECT_TRUE(top->heard.empty());
  mid->stopMessages = false;
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED, NOTIFY_ALL, FALSE);
  EXPECT_EQ(mid->heard.size(), 2u);
  EXPECT_TRUE(top->heard.empty());

  top->DeleteThis();
  other->DeleteThis();
}

// A dependent that drops its reference while it is told: the target must stay alive until the broadcast ends and
// the other dependents still hear it.
class Dropper : public Node {
 public:
  Dropper() : Node(1) {}
  RefResult NotifyRefChanged(const Interval& iv, RefTargetHandle h, PartID& p, RefMessage m, BOOL prop) override {
    Node::NotifyRefChanged(iv, h, p, m, prop);
    DeleteReference(0);
    return REF_SUCCEED;
  }
};

TEST_F(ReferenceTest, DependentDroppingLastReferenceDuringBroadcastIsSafe) {
  auto* d = new Dropper;
  auto* t = new Node;
  AnimHandle th = t->GetHandle();
  d->ReplaceReference(0, t);
  t->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(d->heard.size(), 1u);
  EXPECT_FALSE(Alive(th)) << "deleted once the broadcast is over";
  delete d;
}

// A dependent that, when told, makes other makers let go of the target.
class Releaser : public Node {
 public:
  Releaser() : Node(1) {}
  RefResult NotifyRefChanged(const Interval& iv, RefTargetHandle h, PartID& p, RefMessage m, BOOL prop) override {
    Node::NotifyRefChanged(iv, h, p, m, prop);
    for (Node* n : letGo) {
      for (int i = 0; i < n->NumRefs(); ++i) n->DeleteReference(i);
    }
    letGo.clear();
    return REF_SUCCEED;
  }
  std::vector<Node*> letGo;
};

// A target shared by hundreds of makers (a map used by hundreds of objects): each maker hears it once, also one
// holding two references to it; makers that let go while the broadcast runs are not told afterwards; a maker above
// two of them hears it once from each.
TEST_F(ReferenceTest, ATargetOfHundredsOfDependentsTellsEachOnceAndNoneThatLetGo) {
  auto* shared = new Node(0);
  auto* releaser = new Releaser;
  releaser->ReplaceReference(0, shared);
  std::vector<Node*> makers;
  for (int i = 0; i < 300; ++i) {
    auto* m = new Node(2);
    m->ReplaceReference(0, shared);
    if (i % 3 == 0) m->ReplaceReference(1, shared);
    makers.push_back(m);
  }
  for (int i = 200; i < 210; ++i) releaser->letGo.push_back(makers[static_cast<size_t>(i)]);
  auto* top = new Node(2);
  top->ReplaceReference(0, makers[5]);
  top->ReplaceReference(1, makers[250]);

  shared->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(releaser->heard.size(), 1u);
  for (int i = 0; i < 300; ++i) {
    const size_t expected = i >= 200 && i < 210 ? 0u : 1u;
    EXPECT_EQ(makers[static_cast<size_t>(i)]->heard.size(), expected) << "maker " << i;
  }
  ASSERT_EQ(top->heard.size(), 2u);
  EXPECT_EQ(top->heard[0].from, makers[5]);
  EXPECT_EQ(top->heard[1].from, makers[250]);

  top->DeleteThis();  // takes makers 5 and 250 with it
  for (int i = 0; i < 300; ++i) {
    if (i != 5 && i != 250) makers[static_cast<size_t>(i)]->DeleteThis();
  }
  releaser->DeleteThis();  // and the shared target with its last reference
}

TEST_F(ReferenceTest, DeleteMeTellsDependentsAndClearsTheirReferences) {
  auto* a = new Node;
  auto* b = new Node;
  auto* t = new Node;
  a->ReplaceReference(0, t);
  a->ReplaceReference(1, t);
  b->ReplaceReference(0, t);
  t->DeleteMe();
  ASSERT_EQ(a->heard.size(), 1u);
  EXPECT_EQ(a->heard[0].message, REFMSG_TARGET_DELETED);
  EXPECT_EQ(b->heard.size(), 1u);
  EXPECT_EQ(a->refs[0], nullptr);
  EXPECT_EQ(a->refs[1], nullptr);
  EXPECT_EQ(b->refs[0], nullptr);
  // The makers' bookkeeping forgot the target: a later replacement does not touch freed memory.
  auto* u = new Node;
  EXPECT_EQ(a->ReplaceReference(0, u), REF_SUCCEED);
  a->DeleteThis();
  b->DeleteThis();
}

TEST_F(ReferenceTest, CloneOfSharedSubObjectClonesItOnce) {
  auto* root = new Node(2, 1);
  auto* shared = new Node(1, 7);
  auto* leaf = new Node(0, 9);
  root->ReplaceReference(0, shared);
  root->ReplaceReference(1, shared);
  shared->ReplaceReference(0, leaf);
  Node::cloneCalls = 0;

  auto* copy = static_cast<Node*>(CloneRefHierarchy(root));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Node::cloneCalls, 3);
  auto* sharedCopy = static_cast<Node*>(copy->refs[0]);
  ASSERT_NE(sharedCopy, nullptr);
  EXPECT_NE(sharedCopy, shared);
  EXPECT_EQ(copy->refs[1], sharedCopy) << "the copies share one clone";
  EXPECT_EQ(sharedCopy->value, 7);
  EXPECT_EQ(sharedCopy->NumDependents(), 2);
  ASSERT_NE(sharedCopy->refs[0], nullptr);
  EXPECT_NE(sharedCopy->refs[0], leaf);

  // A second directory clones again.
  RemapDir& remap = NewRemapDir();
  RefTargetHandle again = remap.CloneRef(shared);
  EXPECT_NE(again, sharedCopy);
  EXPECT_EQ(remap.CloneRef(shared), again);
  remap.DeleteThis();
  delete again;
  root->DeleteThis();
  copy->DeleteThis();
}

TEST_F(ReferenceTest, TargetDeletedDirectlyLeavesNoDanglingReference) {
  auto* m = new Node;
  auto* t = new Node;
  m->ReplaceReference(0, t);
  delete t;
  EXPECT_EQ(m->refs[0], nullptr);
  delete m;
}

}  // namespace

namespace {

TEST_F(ReferenceTest, MakerHoldingANodeAndItsChildIsDeletedSafely) {
  // Releasing the parent deletes the child too; the maker must not then release the child again.
  auto* m = new Node;
  auto* parent = new INode;
  auto* child = new INode;
  parent->AttachChild(child);
  m->ReplaceReference(0, parent);
  m->ReplaceReference(1, child);
  m->DeleteThis();
}

// Passes every message on to its own dependents, and the holder drops it when it hears one.
class Holder : public Node {
 public:
  Holder() : Node(1) {}
  RefResult NotifyRefChanged(const Interval& iv, RefTargetHandle h, PartID& p, RefMessage m, BOOL prop) override {
    Node::NotifyRefChanged(iv, h, p, m, prop);
    DeleteReference(0);
    return REF_SUCCEED;
  }
};

// Deletes the sender from inside the broadcast.
class Deleter : public Node {
 public:
  Deleter() : Node(1) {}
  RefResult NotifyRefChanged(const Interval& iv, RefTargetHandle h, PartID& p, RefMessage m, BOOL prop) override {
    Node::NotifyRefChanged(iv, h, p, m, prop);
    if (m == REFMSG_CHANGE) h->DeleteMe();
    return REF_SUCCEED;
  }
};

TEST_F(ReferenceTest, DependentsAndSendersDeletedDuringABroadcast) {
  {
    auto* target = new Node;
    auto* middle = new Node(1);
    auto* holder = new Holder;
    AnimHandle mh = middle->GetHandle();
    middle->ReplaceReference(0, target);
    holder->ReplaceReference(0, middle);
    auto* keep = new Node(1);
    keep->ReplaceReference(0, target);
    target->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_FALSE(Alive(mh)) << "the middle goes once its broadcast is over";
    EXPECT_EQ(holder->heard.size(), 1u);
    holder->DeleteThis();
    keep->DeleteThis();
  }
  {
    auto* target = new Node;
    auto* deleter = new Deleter;
    auto* other = new Node(1);
    AnimHandle th = target->GetHandle();
    deleter->ReplaceReference(0, target);
    other->ReplaceReference(0, target);
    target->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_FALSE(Alive(th));
    EXPECT_EQ(deleter->refs[0], nullptr);
    EXPECT_EQ(other->refs[0], nullptr);
    deleter->DeleteThis();
    other->DeleteThis();
  }
}

TEST_F(ReferenceTest, TargetKeptWithDelOldFalseSurvivesItsUndoRecord) {
  auto* m = new Node;
  auto* kept = new Node;
  AnimHandle kh = kept->GetHandle();
  m->ReplaceReference(0, kept);
  theHold.Begin();
  m->ReplaceReference(0, nullptr, FALSE);
  theHold.Accept("x");
  theHold.Reset();
  EXPECT_TRUE(Alive(kh)) << "the caller kept it";
  delete kept;
  m->DeleteThis();
}

}  // namespace
