#pragma once
// LinesetRestore: the undo record of one replacement of a line effect's line-set list (Kvo3Line::SetLinesets, the
// line-merge helper). It holds the list before and after, the selected line set before and after, and the rows of
// the effect rollout's list box before and after. While it is on the undo stack it also holds the effect, which
// therefore lives as long as its undo records; the effect is found by handle, so a record that outlives it anyway
// does nothing.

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

  // Records effect's current list, selection and list-box rows, and the new ones: list (entries that are not line
  // sets become empty), selected clamped to it (-1 for an empty list) and selection. With putOnUndo the record
  // also holds the effect. Undo is suspended meanwhile.
  void Capture(bool putOnUndo, Kvo3Line* effect, const Tab<ReferenceTarget*>& list, int selected,
               const BitArray& selection);

  void Restore(int isUndo) override;
  void Redo() override;
  CStr Description() override { return CStr("LinesetRestore"); }

 private:
  struct State {
    ReferenceHolder list;
    int selected = 0;
    BitArray selection;
  };
  // Makes state the effect's list and selection, tells the dependents and refreshes the open rollout. Undo and the
  // macro recorder are suspended.
  void Apply(State& state);

  AnimHandle effect = 0;
  ReferenceHolder keepAlive;
  State before;
  State after;
};
