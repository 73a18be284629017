/*
 * Tests ReferenceHolder, which references a list of targets. Targets it holds outlive their other
 * owner and are deleted when the holder drops them, through SetNumRefs or its destructor. An entry
 * reads null once its target is deleted elsewhere. Holding again a target only the holder keeps
 * alive does not delete it, and none of these changes puts records on the undo hold. The fixture
 * resets theHold and compares Animatable::LiveCount before and after each case.
 */
#include "core/util/ReferenceHolder.h"

#include <gtest/gtest.h>

#include "host/sdk/Hold.h"
#include "host/sdk/MacroRecorder.h"
#include "tests/host/sdk/TestObjects.h"

using testobj::Alive;
using testobj::Node;

namespace {

class ReferenceHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBefore = Animatable::LiveCount(); }
  void TearDown() override {
    // The hold is reset before the count is compared, so anything a case left on it is gone first.
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }
  // Pointers are appended one at a time with nulls kept in place, so {a, nullptr, b} gives three
  // entries.
  static Tab<ReferenceTarget*> TabOf(std::initializer_list<ReferenceTarget*> targets) {
    Tab<ReferenceTarget*> tab;
    for (ReferenceTarget* t : targets) tab.Append(1, &t);
    return tab;
  }
  int liveBefore = 0;
};

TEST_F(ReferenceHolderTest, HeldTargetsOutliveTheirOwnerAndGoWhenDropped) {
  auto* owner = new Node(2);
  auto* a = new Node;
  auto* b = new Node;
  AnimHandle ah = a->GetHandle(), bh = b->GetHandle();
  owner->ReplaceReference(0, a);
  owner->ReplaceReference(1, b);

  ReferenceHolder holder;
  holder.SetFromTab(TabOf({a, nullptr, b}));
  ASSERT_EQ(holder.NumRefs(), 3);
  EXPECT_EQ(holder.GetReference(0), a);
  EXPECT_EQ(holder.GetReference(1), nullptr);
  EXPECT_EQ(holder.GetReference(2), b);
  // The holder has a real reference on a, which is what keeps a alive once owner is deleted.
  EXPECT_TRUE(a->DependsOn(&holder));

  owner->DeleteThis();
  EXPECT_TRUE(Alive(ah));
  EXPECT_TRUE(Alive(bh));

  // Setting the same count still drops every existing entry. a and b die, all three entries read
  // null, and out-of-range indices such as 5 and -1 read null too.
  holder.SetNumRefs(3);
  EXPECT_FALSE(Alive(ah));
  EXPECT_FALSE(Alive(bh));
  EXPECT_EQ(holder.NumRefs(), 3);
  for (int i : {0, 1, 2, 5, -1}) EXPECT_EQ(holder.GetReference(i), nullptr) << "reference " << i;
}

TEST_F(ReferenceHolderTest, DestructionReleasesAndDeletionElsewhereClearsTheEntry) {
  auto* kept = new Node;
  AnimHandle keptH = kept->GetHandle();
  {
    ReferenceHolder holder;
    holder.SetSingle(kept);
    EXPECT_EQ(holder.NumRefs(), 1);
  }
  // Destroying the holder at the end of the block released the only reference to kept.
  EXPECT_FALSE(Alive(keptH));

  auto* doomed = new Node;
  ReferenceHolder holder;
  holder.SetSingle(doomed);
  doomed->DeleteMe();
  // Deleting the target elsewhere cleared the holder's entry, so SetNumRefs(0) has nothing to
  // release.
  EXPECT_EQ(holder.GetReference(0), nullptr);
  holder.SetNumRefs(0);  // nothing dangling to release
}

// Holding again what the holder alone keeps alive must not delete it on the way.
TEST_F(ReferenceHolderTest, HoldingAgainWhatItHoldsKeepsItAlive) {
  auto* t = new Node;
  AnimHandle th = t->GetHandle();
  ReferenceHolder holder;
  holder.SetSingle(t);

  // The target's only reference comes from this holder, so it must survive being replaced by
  // itself.
  holder.SetSingle(static_cast<ReferenceTarget*>(holder.GetReference(0)));
  ASSERT_TRUE(Alive(th));
  EXPECT_EQ(holder.GetReference(0), t);

  holder.SetFromTab(TabOf({t, t}));
  ASSERT_TRUE(Alive(th));
  EXPECT_EQ(holder.GetReference(1), t);
  // Two entries on the same target count as two dependents, and dropping both deletes it.
  EXPECT_EQ(t->NumDependents(), 2);

  holder.SetNumRefs(0);
  EXPECT_FALSE(Alive(th));
}

TEST_F(ReferenceHolderTest, ChangesLeaveNoUndoRecordsAndRestoreTheSuspension) {
  auto* t = new Node;
  auto* u = new Node;
  auto* witness = new Node;
  ReferenceHolder holder;

  theHold.Begin();
  const unsigned int putsBefore = theHold.GetGlobalPutCount();
  witness->ReplaceReference(0, u);  // the hold does record ordinary changes
  ASSERT_EQ(theHold.GetGlobalPutCount(), putsBefore + 1);
  holder.SetSingle(t);
  holder.SetFromTab(TabOf({u, t}));
  holder.SetNumRefs(1);
  // Only the witness change added a put. None of the three holder calls added one.
  EXPECT_EQ(theHold.GetGlobalPutCount(), putsBefore + 1);
  // After the holder's changes the hold is not suspended and the macro recorder is still enabled.
  EXPECT_FALSE(theHold.IsSuspended());
  EXPECT_TRUE(macroRecorder->Enabled());
  theHold.Cancel();
  witness->DeleteThis();
}

}  // namespace
