// The line effect: its "main" block, references and sub-anims, the "Kvo3Line" scripting interface, the undoable
// line-set list, the random seed of a line set, and what it tells the rollouts and brush editors.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/sdk/Interval.h"
#include "lines/LinesetRestore.h"
#include "tests/lines/LineFixture.h"

namespace linetest {
namespace {

// Adds nothing and uses LineFixture's helpers as they are.
class Kvo3LineTest : public LineFixture {};

TEST_F(Kvo3LineTest, MainBlockHasEveryParameterWithItsDefaultAndRange) {
  struct Case {
    ParamID id;
    const char* name;
    float def, lo, hi;  // lo == hi: no range (a switch)
  };
  // The nine cases cover the whole descriptor, as the count check below requires.
  const Case cases[] = {
      {Kvo3Line::kSeed, "Seed", 0, 0, 65535},
      {Kvo3Line::kOutsideLength, "OutsideLength", 150, 0, 1000},
      {Kvo3Line::kRenderElementOnly, "RenderElementOnly", 0, 0, 0},
      {Kvo3Line::kOverSampling, "overSampling", 2, 1, 4},
      {Kvo3Line::kAntiAliasSize, "antiAliasSize", 1, 0, 2},
      {Kvo3Line::kRndAuto, "rndAuto", 0, 0, 0},
      {Kvo3Line::kRndInterval, "rndInterval", 1, 1, 999},
      {Kvo3Line::kRndMoveDetect, "rndMoveDetect", 0, 0, 0},
      {Kvo3Line::kLineSizeType, "lineSizeType", 1, 0, 1},
  };
  Kvo3Line* line = NewLine();
  IParamBlock2* main = line->GetParamBlockByID(Kvo3Line::kMainBlock);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main, line->GetReference(0));
  // Nine parameters in the block and nine cases, so no parameter goes untested.
  EXPECT_EQ(main->GetDesc()->Count(), 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamDef* def = main->GetDesc()->GetParamDef(c.id);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->intName.data(), c.name);
    // Integer parameters are widened to float so that one column serves both types; every default
    // here is a small whole number, so the comparison is exact.
    const float value = def->type == TYPE_FLOAT ? main->GetFloat(c.id) : static_cast<float>(main->GetInt(c.id));
    EXPECT_EQ(value, c.def);
    // Only the seed and the outside length may be animated; every other parameter must lack
    // P_ANIMATABLE.
    EXPECT_EQ((def->flags & P_ANIMATABLE) != 0, c.id == Kvo3Line::kSeed || c.id == Kvo3Line::kOutsideLength);
    // Switches have no range; for the others, low and high are read from the union member that
    // matches the type.
    EXPECT_EQ(def->hasRange, c.lo != c.hi);
    if (!def->hasRange) continue;
    const bool isFloat = def->type == TYPE_FLOAT;
    EXPECT_EQ(isFloat ? def->rangeLow.f : static_cast<float>(def->rangeLow.i), c.lo);
    EXPECT_EQ(isFloat ? def->rangeHigh.f : static_cast<float>(def->rangeHigh.i), c.hi);
  }
}

TEST_F(Kvo3LineTest, TheScriptingInterfaceListsAndReplacesLineSets) {
  Kvo3Line* line = NewLine();
  // The interface is looked up by its ID and must be a function-publishing interface so that it
  // can be invoked.
  auto* fp = dynamic_cast<FPInterface*>(line->GetInterface(kKvo3LineInterfaceID));
  ASSERT_NE(fp, nullptr);
  FPValue result;
  // Before any line set is added, the count is 0 and the effect has one reference and one
  // sub-anim, the main block at reference 0.
  ASSERT_EQ(fp->Invoke(Kvo3LineInterface::kGetLinesetNum, 0, result, nullptr), FPS_OK);
  EXPECT_EQ(result.i, 0);
  EXPECT_EQ(line->NumRefs(), 1);
  EXPECT_EQ(line->NumSubs(), 1);

  // Something that is not a line set (a line effect) becomes an empty entry.
  Kvo3Lineset* a = NewLineset();
  Kvo3Lineset* b = NewLineset();
  // A line effect is a ReferenceTarget but not a line set, so it exercises the conversion to an
  // empty entry.
  Kvo3Line* stranger = NewLine();
  Tab<ReferenceTarget*> list = List({a, stranger, b});
  FPParams params;
  FPValue arg;
  // The list goes in by reference as the single argument of kSetLineset.
  arg.LoadRefTargTabBR(&list);
  params.params.Append(1, &arg);
  ASSERT_EQ(fp->Invoke(Kvo3LineInterface::kSetLineset, 0, result, &params), FPS_OK);
  EXPECT_EQ(LinesetsOf(line), (std::vector<Kvo3Lineset*>{a, nullptr, b}));
  // One reference for the block plus one for each entry, the empty one included: 1 + 3 = 4.
  EXPECT_EQ(line->NumRefs(), 4);
  // Line sets follow the block among the sub-anims, so sub-anim 1 is entry 0, and sub-anim 2, the
  // empty entry, is named "none"; sub-anim 0 has an empty name.
  EXPECT_EQ(line->SubAnim(1), a);
  EXPECT_EQ(line->SubAnim(2), nullptr);
  EXPECT_STREQ(line->SubAnimName(0).data(), "");
  EXPECT_STREQ(line->SubAnimName(2).data(), "none");
  // kSetLineset selects the first entry.
  EXPECT_EQ(line->GetSelectedLineset(), 0);

  struct Case {
    int index;
    ReferenceTarget* expected;
  };
  // Indices below 0 or at or past the count of 3 return null with FPS_OK, as does the empty entry
  // at 1.
  for (const Case& c : {Case{-1, nullptr}, Case{0, a}, Case{1, nullptr}, Case{2, b}, Case{3, nullptr}}) {
    SCOPED_TRACE(c.index);
    FPParams p;
    FPValue v;
    v.LoadInt(c.index);
    p.params.Append(1, &v);
    ASSERT_EQ(fp->Invoke(Kvo3LineInterface::kGetLineset, 0, result, &p), FPS_OK);
    EXPECT_EQ(result.r, c.expected);
  }
  // Function ID 3 is not one the interface answers, and kGetLineset called with no parameters
  // fails.
  EXPECT_EQ(fp->Invoke(3, 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(fp->Invoke(Kvo3LineInterface::kGetLineset, 0, result, nullptr), FPS_FAIL);
}

TEST_F(Kvo3LineTest, SetLinesetsUndoesAndRedoesExactly) {
  Kvo3Line* line = NewLine();
  // RecordingUi records what the effect shows in its rollout: the shown line set, the list-box
  // rows and the calls made.
  RecordingUi ui(line);
  Kvo3Lineset* a = NewLineset();
  Kvo3Lineset* b = NewLineset();
  // Row 1 of the list box is selected, matching selected line set 1.
  BitArray rows(2);
  rows.Set(1);
  // This first set runs outside any hold, so it makes no undo record.
  line->SetLinesets(List({a, b}), 1, rows);
  ASSERT_EQ(LinesetsOf(line), (std::vector<Kvo3Lineset*>{a, b}));
  EXPECT_EQ(line->GetSelectedLineset(), 1);
  EXPECT_EQ(ui.shown, b);
  EXPECT_EQ(Bits(ui.listBox), (std::vector<bool>{false, true}));

  // Counting puts shows how many undo records the change adds.
  const unsigned puts = theHold.GetGlobalPutCount();
  theHold.Begin();
  // Emptying the list leaves nothing to select, so the selection falls to -1 and the rollout shows
  // no line set.
  line->SetLinesets(Tab<ReferenceTarget*>(), 0, BitArray());
  theHold.Accept("Delete Lineset");
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts + 1) << "one record for the whole change";
  EXPECT_EQ(line->getLinesetNum(), 0);
  EXPECT_EQ(line->GetSelectedLineset(), -1);
  EXPECT_EQ(ui.shown, nullptr);
  EXPECT_EQ(line->NumRefs(), 1);

  // Undo brings back the list, the selection and the list-box rows saved with the record.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(LinesetsOf(line), (std::vector<Kvo3Lineset*>{a, b}));
  EXPECT_EQ(line->GetSelectedLineset(), 1);
  EXPECT_EQ(ui.shown, b);
  EXPECT_EQ(Bits(ui.listBox), (std::vector<bool>{false, true})) << "the list box rows come back";
  EXPECT_EQ(a->NumDependents(), 2) << "the effect and the undo record";

  // Redo empties the list again.
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(line->getLinesetNum(), 0);
  EXPECT_EQ(line->GetSelectedLineset(), -1);
}

TEST_F(Kvo3LineTest, UndoRecordsHoldOnlyWhatTheirChangeReplacedAndEveryStepComesBack) {
  // Edits of every shape (adds at the front and the back, a deletion in the middle, a move, a repeat, an empty
  // entry, a whole new list), then many adds at the front as the rollout's Add makes them: every step undoes and
  // redoes to exactly its list, while a line set is held by the records that added or removed it, not by every
  // record on the stack.
  Kvo3Line* line = NewLine();
  // Six line sets; s[5] is used only by the adds at the front.
  Kvo3Lineset* s[6];
  for (Kvo3Lineset*& one : s) one = NewLineset();
  ReferenceTarget* none = nullptr;
  // The eight edit shapes, including a repeated entry and an empty one (none) that is held as a
  // null entry.
  std::vector<Tab<ReferenceTarget*>> lists = {
      List({s[0]}), List({s[1], s[0]}), List({s[1], s[0], s[2]}), List({s[1], s[2]}),
      List({s[2], s[1]}), List({s[2], s[1], s[1], none}), List({s[3], s[4]}), List({s[4], s[3], s[4]})};
  // Forty more lists each insert one set at the front, s[0] for even i and s[5] for odd i, so
  // there are 48 lists and the last has 43 entries.
  for (int i = 0; i < 40; ++i) {
    Tab<ReferenceTarget*> more = lists.back();
    ReferenceTarget* added = i % 2 ? s[5] : s[0];
    more.Insert(0, 1, &added);
    lists.push_back(more);
  }
  // Converts a list to what LinesetsOf should report, with anything that is not a line set as
  // null.
  auto expected = [](const Tab<ReferenceTarget*>& list) {
    std::vector<Kvo3Lineset*> out;
    for (ReferenceTarget* t : list) out.push_back(dynamic_cast<Kvo3Lineset*>(t));
    return out;
  };
  // Each list is set under its own hold, so each step leaves one undo record.
  for (const Tab<ReferenceTarget*>& list : lists) {
    theHold.Begin();
    line->SetLinesets(list, 0, BitArray());
    theHold.Accept("Add Lineset");
    ASSERT_EQ(LinesetsOf(line), expected(list));
  }
  // s[3] joined once and stayed: the effect and the record that added it (a record of every list held it 40 times).
  EXPECT_LE(s[3]->NumDependents(), 3);

  // Undo walks back from the second-to-last list down to index -1, the empty list before the first
  // set: 48 undos for 48 records.
  for (int k = static_cast<int>(lists.size()) - 2; k >= -1; --k) {
    ASSERT_TRUE(theHold.Undo());
    ASSERT_EQ(LinesetsOf(line), k < 0 ? std::vector<Kvo3Lineset*>{} : expected(lists[static_cast<size_t>(k)]))
        << "undone to step " << k;
  }
  // Redo then replays all 48 steps forward.
  for (size_t k = 0; k < lists.size(); ++k) {
    ASSERT_TRUE(theHold.Redo());
    ASSERT_EQ(LinesetsOf(line), expected(lists[k])) << "redone to step " << k;
  }
}

// Replacing a run of entries is setting the whole list with that run replaced, at and count held to the list:
// the entries, the reference slots behind them, undo and redo.
TEST_F(Kvo3LineTest, ReplacingARunIsSettingTheListWithThatRunReplaced) {
  // Each case replaces count entries starting at at with the line sets in with, starting from {0,
  // 1, 2, 3}.
  struct Case {
    const char* what;
    int at, count;
    std::vector<int> with;  // line sets by number; -1 an entry that is no line set
    std::vector<int> expected;
  };
  // The clamping as traced by the cases: at 9 becomes 4 and count 5 becomes 0, so {4} is appended;
  // at -3 becomes 0, so count 1 removes s[0]; at 1 with count 2 removes s[1] and s[2] and puts
  // s[3] in their place.
  const Case cases[] = {
      {"an Add at the front", 0, 0, {4}, {4, 0, 1, 2, 3}},
      {"one out of the middle", 1, 1, {}, {0, 2, 3}},
      {"two give way to one the list holds after them", 1, 2, {3}, {0, 3, 3}},
      {"the run moved inside itself", 0, 3, {2, 1, 0}, {2, 1, 0, 3}},
      {"added at the end", 4, 0, {4, 4}, {0, 1, 2, 3, 4, 4}},
      {"at and count past the end", 9, 5, {4}, {0, 1, 2, 3, 4}},
      {"a negative at is the front", -3, 1, {}, {1, 2, 3}},
      {"no line set becomes an empty entry", 2, 1, {-1}, {0, 1, -1, 3}},
  };
  // One effect serves all cases; notALineset fills the entries that must not be line sets.
  Kvo3Line* line = NewLine();
  Kvo3Line* notALineset = NewLine();
  Kvo3Lineset* s[5];
  // Keep gives each line set one dependent of its own, the one the final check expects to remain.
  for (Kvo3Lineset*& one : s) one = Keep(NewLineset());
  auto entries = [&](const std::vector<int>& numbers) {
    Tab<ReferenceTarget*> tab;
    for (int k : numbers) {
      ReferenceTarget* t = k < 0 ? static_cast<ReferenceTarget*>(notALineset) : s[k];
      tab.Append(1, &t);
    }
    return tab;
  };
  auto linesets = [&](const std::vector<int>& numbers) {
    std::vector<Kvo3Lineset*> v;
    for (int k : numbers) v.push_back(k < 0 ? nullptr : s[k]);
    return v;
  };
  const std::vector<int> start = {0, 1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is reset to the start outside any hold, so each case's only record is the replace,
    // and its undo returns to the start.
    line->SetLinesets(entries(start), 0, BitArray());
    theHold.Begin();
    line->ReplaceLinesets(c.at, c.count, entries(c.with), 0, BitArray());
    theHold.Accept("Lineset Change");
    EXPECT_EQ(LinesetsOf(line), linesets(c.expected));
    // ReplaceLinesets resizes the references as well: one for the block plus one for each entry.
    ASSERT_EQ(line->NumRefs(), 1 + static_cast<int>(c.expected.size()));
    for (int i = 0; i < static_cast<int>(c.expected.size()); ++i) {
      // Slot kFirstLinesetRef + i tracks entry i, so the references stay in the order of the list.
      EXPECT_EQ(line->GetReference(Kvo3Line::kFirstLinesetRef + i), line->GetLineset(i)) << "slot " << i;
    }
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(LinesetsOf(line), linesets(start));
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(LinesetsOf(line), linesets(c.expected));
  }
  // Reset frees the held records and their references to the line sets, and emptying the list
  // drops the effect's own, leaving only Keep's.
  theHold.Reset();
  line->SetLinesets(Tab<ReferenceTarget*>(), 0, BitArray());
  for (Kvo3Lineset* one : s) EXPECT_EQ(one->NumDependents(), 1) << "only the fixture holds it: the runs let go";
}

TEST_F(Kvo3LineTest, LineSetsInBothListsKeepTheirReferencesAndDroppedOnesGo) {
  Kvo3Line* line = NewLine();
  Kvo3Lineset* a = NewLineset();
  Kvo3Lineset* b = NewLineset();
  Kvo3Lineset* c = NewLineset();
  line->SetLinesets(List({a, b}), 0, BitArray());
  // Live animatables are counted before the change, to show that the dropped set is freed.
  const int live = Animatable::LiveCount();

  // Reordered, one dropped, one new, one twice; no undo is held, so the dropped one goes at once.
  line->SetLinesets(List({b, c, b}), 5, BitArray());
  EXPECT_EQ(LinesetsOf(line), (std::vector<Kvo3Lineset*>{b, c, b}));
  EXPECT_EQ(line->GetSelectedLineset(), 2) << "clamped to the new list";
  // b appears in two entries and holds one reference from the effect for each; c holds one. The
  // selection 5 was clamped to 2, the last index of the three entries.
  EXPECT_EQ(b->NumDependents(), 2);
  EXPECT_EQ(c->NumDependents(), 1);
  EXPECT_LT(Animatable::LiveCount(), live) << "a and all it held went";
  // No entry of this list is empty, so every reference slot, the block included, holds a target.
  for (int i = 0; i < line->NumRefs(); ++i) EXPECT_EQ(line->GetReference(i) != nullptr, true) << i;
}

TEST_F(Kvo3LineTest, AnUndoRecordKeepsItsEffectAndItsLineSetsAlive) {
  Kvo3Line* line = NewLine();
  Kvo3Lineset* a = NewLineset();
  line->SetLinesets(List({a}), 0, BitArray());
  // Deleting under a hold moves the reference to a from the effect into the undo record.
  theHold.Begin();
  line->SetLinesets(Tab<ReferenceTarget*>(), 0, BitArray());
  theHold.Accept("Delete Lineset");
  EXPECT_EQ(a->NumDependents(), 1) << "only the undo record holds it";
  const AnimHandle handle = line->GetHandle();
  // The fixture's holder lets go of the effect, so the undo record is what keeps the effect alive.
  holder.SetNumRefs(0);
  ASSERT_EQ(Animatable::GetAnimByHandle(handle), line) << "the record holds the effect";
  // Undo puts a back as entry 0.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(line->GetLineset(0), a);
  // The fixture's reset frees the record, and with it the effect and its line set.
}

TEST_F(Kvo3LineTest, SeedStepsWithTimeAndHoldsWhileALineSetStandsStill) {
  // The tick arithmetic below assumes 30 frames per second.
  ASSERT_EQ(GetFrameRate(), 30);
  const TimeValue perFrame = GetTicksPerFrame();
  // Each case gives the random switches, the still-frame counters, the line-set index and the
  // frame; the seed is set to 5 once for all cases.
  struct Case {
    const char* what;
    int rndAuto, interval, moveDetect;
    std::vector<int> still;  // the still-frame counters
    int index, frame;
    int expected;
  };
  // With rndAuto on, the seed steps by one per interval of frames: 5 at frame 0, 6 at frame 1, 15
  // at frame 10, and with interval 3 frame 2 still gives 5 while frame 3 gives 6. With move
  // detection, a line set's still frames are taken off, so 5 still frames at frame 5 give 5 while
  // the other set reaches 10. With rndAuto off, with counters whose length differs from the
  // list's, or with an index off the list, the bare seed comes back; frame -3 gives 3.
  const std::vector<Case> cases = {
      {"off", 0, 1, 0, {}, 0, 7, 5},
      {"every frame, frame 0", 1, 1, 0, {}, 0, 0, 5},
      {"every frame, frame 1", 1, 1, 0, {}, 0, 1, 6},
      {"every frame, frame 10", 1, 1, 0, {}, 1, 10, 15},
      {"every third frame, frame 2", 1, 3, 0, {}, 0, 2, 5},
      {"every third frame, frame 3", 1, 3, 0, {}, 0, 3, 6},
      {"still counters ignored without move detection", 1, 1, 0, {4, 4}, 0, 5, 10},
      {"five still frames", 1, 1, 1, {5, 0}, 0, 5, 5},
      {"other line set moved", 1, 1, 1, {5, 0}, 1, 5, 10},
      {"more still than frames truncates toward zero", 1, 1, 1, {6, 0}, 0, 5, 5},
      {"counters of another list size are ignored", 1, 1, 1, {5}, 0, 5, 10},
      {"index below the list", 1, 1, 0, {}, -1, 9, 5},
      {"index past the list", 1, 1, 0, {}, 2, 9, 5},
      {"negative time", 1, 1, 0, {}, 0, -3, 3},
  };
  Kvo3Line* line = NewLine();
  line->SetLinesets(List({NewLineset(), NewLineset()}), 0, BitArray());
  IParamBlock2* main = line->GetParamBlock(0);
  main->SetValue(Kvo3Line::kSeed, 0, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main->SetValue(Kvo3Line::kRndAuto, 0, c.rndAuto);
    main->SetValue(Kvo3Line::kRndInterval, 0, c.interval);
    main->SetValue(Kvo3Line::kRndMoveDetect, 0, c.moveDetect);
    // The effect keeps one counter per line set; each case resizes and writes them directly.
    Tab<std::int32_t>& counters = line->StillFrameCounters();
    counters.SetCount(static_cast<int>(c.still.size()));
    for (size_t i = 0; i < c.still.size(); ++i) counters[static_cast<int>(i)] = c.still[i];
    // Time is passed in ticks: the frame times the ticks per frame.
    EXPECT_EQ(line->GetLinesetSeed(c.index, c.frame * perFrame), c.expected);
  }
}

TEST_F(Kvo3LineTest, SeedStepsHalfAFrameBeforeTheFrame) {
  // The seed stays at 0 and only rndAuto is on, so the result is the step count itself.
  Kvo3Line* line = NewLine();
  line->SetLinesets(List({NewLineset()}), 0, BitArray());
  IParamBlock2* main = line->GetParamBlock(0);
  main->SetValue(Kvo3Line::kRndAuto, 0, 1);
  // Half a frame before frame 1 already counts as frame 1.
  EXPECT_EQ(line->GetLinesetSeed(0, GetTicksPerFrame() / 2), 1);
  // One tick earlier is still frame 0, so the step falls exactly at half a frame.
  EXPECT_EQ(line->GetLinesetSeed(0, GetTicksPerFrame() / 2 - 1), 0);
}

TEST_F(Kvo3LineTest, MainBlockChangesRefreshTheOpenRollout) {
  Kvo3Line* line = NewLine();
  // RecordingUi logs its calls in order; openFor names the effect whose rollout is open.
  RecordingUi ui(line);
  IParamBlock2* main = line->GetParamBlock(0);
  main->SetValue(Kvo3Line::kRndAuto, 0, 1);
  main->SetValue(Kvo3Line::kLineSizeType, 0, 0);
  main->SetValue(Kvo3Line::kSeed, 0, 9);
  // Each change first invalidates its parameter's control; rndAuto and lineSizeType then refresh
  // their parts of the open rollout, while the seed gets only the invalidation.
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"invalidate 5", "random", "invalidate 8", "sizeType", "invalidate 0"}));

  // A closed rollout is left alone but its parameter's controls are still invalidated.
  ui.openFor = nullptr;
  ui.calls.clear();
  main->SetValue(Kvo3Line::kRndAuto, 0, 0);
  // Only the invalidation remains.
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"invalidate 5"}));
}

TEST_F(Kvo3LineTest, LosingAReferenceClosesUnusedBrushEditorsAlsoOnUndoAndRedo) {
  // RecordingEditors notes each effect whose unused brush editors are closed.
  RecordingEditors editors;
  Kvo3Line* line = NewLine();
  ReferenceHolder user;
  user.SetSingle(line);
  theHold.Begin();
  user.SetNumRefs(0);  // bookkeeping, not recorded
  theHold.Accept("x");
  // The editors close as soon as the last reference goes, even inside a hold that records nothing
  // for it.
  EXPECT_EQ(editors.closedFor, (std::vector<Kvo3Line*>{line}));

  // An undoable removal, its undo and its redo.
  class Maker : public ReferenceMaker {
   public:
    // Releases its reference when it leaves scope, after theHold.Reset has freed the records that
    // name it.
    ~Maker() override { DeleteAllRefs(); }
    // A single slot that holds a plain pointer to the target.
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return target; }
    void SetReference(int, RefTargetHandle t) override { target = t; }
    ReferenceTarget* target = nullptr;
  } maker;
  // maker takes the effect before the hold begins, so only the removal is recorded.
  maker.ReplaceReference(0, line);
  editors.closedFor.clear();
  theHold.Begin();
  maker.ReplaceReference(0, nullptr);
  theHold.Accept("Delete");
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Redo());
  // Two closings are expected across the removal, its undo and its redo.
  EXPECT_EQ(editors.closedFor, (std::vector<Kvo3Line*>{line, line}));
  // The records are freed before maker leaves scope.
  theHold.Reset();
}

}  // namespace
}  // namespace linetest
