#pragma once
// LinesetRestore: the undo record of one replacement of a line effect's line-set list (Kvo3Line::SetLinesets, the
// line-merge helper). It holds what the change replaced and what it put in its place: the entries between the ones
// the lists before and after share at their front and at their back (an Add holds one line set, not the whole
// list, so adding the 2,000th line set costs what adding the first did); the selected line set before and after,
// and the rows selected in the effect rollout's list box before and after. Undo and redo put the held entries back
// between the effect's shared front and back, which are the same entries then: the records above this one on the
// undo stack have been undone or redone first. Neither reads the shared entries: the list box has the same rows
// taken out and put in, so a record costs what its change touched however long the list is. The held entries are
// those that leave or join the list, and they live as long as the record. While it is on the undo stack the record
// also holds the effect, which therefore lives as long as its undo records; the effect is found by handle, so a
// record that outlives it anyway does nothing. All records of one effect share one hold on it: a hold each would
// give the effect a dependent per record, and every change message of the effect would go to thousands of them
// after thousands of Adds.

#include <memory>
#include <vector>

#include "core/util/ReferenceHolder.h"
#include "host/sdk/Animatable.h"
#include "host/sdk/BitArray.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Tab.h"

class Kvo3Line;

class LinesetRestore : public RestoreObj {
 public:
  LinesetRestore() = default;
  ~LinesetRestore() override;

  // Records the change of effect's entries at..at+count-1 (within the list) to with (entries that are not line sets
  // become empty): the entries, the current line set and the list-box rows selected before, and after it selected
  // clamped to the new list (-1 for an empty one) and selection. With putOnUndo the record also holds the effect.
  // Undo is suspended meanwhile.
  void Capture(bool putOnUndo, Kvo3Line* effect, int at, int count, const Tab<ReferenceTarget*>& with, int selected,
               const BitArray& selection);

  void Restore(int isUndo) override;
  void Redo() override;
  CStr Description() override { return CStr("LinesetRestore"); }

 private:
  struct State {
    ReferenceHolder middle;  // the entries between the shared front and back
    int selected = 0;
    // The list box's selected rows out of rows (a record keeps the few rows a user selects, not a bit per line
    // set); rows is 0 when there was no selection to keep.
    int rows = 0;
    std::vector<int> selectedRows;
  };
  // Makes state the effect's list and selection, tells the dependents and refreshes the open rollout. Undo and the
  // macro recorder are suspended.
  void Apply(State& state);
  static void KeepRows(State& state, const BitArray& selection);

  AnimHandle effect = 0;
  int sharedFront = 0;  // entries both lists begin with
  int sharedBack = 0;   // entries both lists end with, after the front
  std::shared_ptr<ReferenceHolder> keepAlive;  // the effect's one hold, shared with its other records
  State before;
  State after;
};
