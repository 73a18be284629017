/*
 * Exercises the global hold theHold. Records put between Begin and Accept become one labelled undo
 * step; Undo replays them newest first and Redo oldest first. Cancel restores at once, nested
 * Begin/Accept pairs merge into the outer step, and records put outside an open, unsuspended hold
 * are discarded. LogRestore appends each call to a shared vector, so the tests can compare the
 * order of calls exactly. ReplaceReference inside a hold is expected to put a record that keeps
 * the old target alive until the step is dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sdk/Hold.h"
#include "host/sdk/MacroRecorder.h"
#include "tests/host/sdk/TestObjects.h"

using testobj::Alive;
using testobj::Node;

namespace {

// Appends to a shared log what it is asked to do, so that the order of replays can be checked.
class LogRestore : public RestoreObj {
 public:
  LogRestore(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  // isUndo separates an Undo replay ("undo") from a Cancel ("cancel"), which the tests tell apart.
  void Restore(int isUndo) override { log_.push_back((isUndo ? "undo " : "cancel ") + name_); }
  void Redo() override { log_.push_back("redo " + name_); }
  void EndHold() override { log_.push_back("end " + name_); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

class HoldTest : public ::testing::Test {
 protected:
  // theHold is global, so it is reset after every test; otherwise steps and redo entries from one
  // test would be counted by the next.
  void TearDown() override { theHold.Reset(); }
  std::vector<std::string> log;
};

TEST_F(HoldTest, UndoReplaysInReverseAndRedoInOrder) {
  theHold.Begin();
  theHold.Put(new LogRestore(log, "a"));
  theHold.Put(new LogRestore(log, "b"));
  theHold.Accept("Param Change");
  // Accept calls EndHold on each record in the order they were put.
  EXPECT_EQ(log, (std::vector<std::string>{"end a", "end b"}));
  ASSERT_EQ(theHold.NumUndoSteps(), 1);
  EXPECT_STREQ(theHold.UndoLabel(0), "Param Change");

  log.clear();
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(log, (std::vector<std::string>{"undo b", "undo a"}));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(log, (std::vector<std::string>{"undo b", "undo a", "redo a", "redo b"}));
  // Only one step exists, and it has been redone, so nothing is left to redo.
  EXPECT_FALSE(theHold.Redo());
}

TEST_F(HoldTest, RecordsOutsideAnOpenUnsuspendedHoldAreDiscarded) {
  // None of the three puts below should raise the global count, because each falls outside an
  // open, unsuspended hold.
  unsigned before = theHold.GetGlobalPutCount();
  theHold.Put(new LogRestore(log, "no hold"));
  theHold.Begin();
  theHold.Suspend();
  theHold.Suspend();
  theHold.Resume();
  // Two Suspends and one Resume leave the hold still suspended.
  EXPECT_FALSE(theHold.Holding()) << "Suspend nests";
  theHold.Put(new LogRestore(log, "suspended"));
  theHold.Resume();
  EXPECT_TRUE(theHold.Holding());
  theHold.SuspendAll();
  EXPECT_FALSE(theHold.Holding());
  // SuspendAll also turns the macro recorder off, and ResumeAll turns it back on.
  EXPECT_FALSE(macroRecorder->Enabled());
  theHold.Put(new LogRestore(log, "all suspended"));
  theHold.ResumeAll();
  EXPECT_TRUE(macroRecorder->Enabled());
  theHold.Accept(nullptr);
  EXPECT_EQ(theHold.NumUndoSteps(), 0) << "a step without records is not kept";
  EXPECT_EQ(theHold.GetGlobalPutCount(), before);
  EXPECT_TRUE(log.empty());
}

TEST_F(HoldTest, CancelRestoresAndAcceptAfterCancelChangesNothing) {
  theHold.Begin();
  theHold.Put(new LogRestore(log, "a"));
  theHold.Put(new LogRestore(log, "b"));
  theHold.Cancel();
  EXPECT_EQ(log, (std::vector<std::string>{"cancel b", "cancel a"}));
  // The hold is already closed by Cancel, so this Accept must add no step.
  theHold.Accept("late");
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
  EXPECT_FALSE(theHold.Undo());
}

TEST_F(HoldTest, NestedBeginMakesOneStepAndInnerCancelUnwindsOnlyItsRecords) {
  theHold.Begin();
  theHold.Put(new LogRestore(log, "outer"));
  theHold.Begin();
  theHold.Put(new LogRestore(log, "inner"));
  // The inner Cancel drops only "inner". "kept" and "outer" then end up in the single outer step,
  // and Undo replays them newest first.
  theHold.Cancel();
  theHold.Begin();
  theHold.Put(new LogRestore(log, "kept"));
  theHold.Accept("inner label");
  EXPECT_EQ(theHold.NumUndoSteps(), 0) << "inner Accept makes no step";
  theHold.Accept("outer label");
  ASSERT_EQ(theHold.NumUndoSteps(), 1);
  EXPECT_STREQ(theHold.UndoLabel(0), "outer label");
  log.clear();
  theHold.Undo();
  EXPECT_EQ(log, (std::vector<std::string>{"undo kept", "undo outer"}));
}

TEST_F(HoldTest, NewStepClearsRedo) {
  theHold.Begin();
  theHold.Put(new LogRestore(log, "a"));
  theHold.Accept("one");
  theHold.Undo();
  // Undoing the step moves it onto the redo list, which the next Accept is expected to empty.
  EXPECT_EQ(theHold.NumRedoSteps(), 1);
  theHold.Begin();
  theHold.Put(new LogRestore(log, "b"));
  theHold.Accept("two");
  EXPECT_EQ(theHold.NumRedoSteps(), 0);
}

TEST_F(HoldTest, ReplaceReferenceIsUndoableAndKeepsTheOldTargetForUndo) {
  int liveBefore = Animatable::LiveCount();
  auto* m = new Node;
  auto* first = new Node;
  auto* second = new Node;
  AnimHandle firstH = first->GetHandle(), secondH = second->GetHandle();
  // No hold is open, so this change cannot be undone.
  m->ReplaceReference(0, first);  // no hold: no record

  theHold.Begin();
  m->ReplaceReference(0, second);
  theHold.Accept("Zone Change");
  EXPECT_TRUE(Alive(firstH)) << "the undo step keeps the old target";
  // The dropped target has no dependents, yet the undo step still keeps it alive.
  EXPECT_EQ(first->NumDependents(), 0);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(m->refs[0], first);
  EXPECT_EQ(second->NumDependents(), 0);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(m->refs[0], second);

  theHold.Reset();  // dropping the step lets the unreferenced target go
  EXPECT_FALSE(Alive(firstH));
  EXPECT_TRUE(Alive(secondH));
  m->DeleteThis();
  EXPECT_EQ(Animatable::LiveCount(), liveBefore);
}

TEST_F(HoldTest, UndoRecordOfADeletedMakerDoesNothing) {
  auto* m = new Node;
  auto* t = new Node;
  theHold.Begin();
  m->ReplaceReference(0, t);
  theHold.Accept("x");
  m->DeleteThis();
  // Undo is expected to succeed even though the record's maker was deleted, and to change nothing.
  EXPECT_TRUE(theHold.Undo());  // finds no maker: nothing to do, nothing touched
  theHold.Reset();
}

}  // namespace
