/*
 * Records one splice of a line effect's line-set list as a before and an after state, each holding
 * the middle run of entries, the selected line set and the selected list-box rows. Capture must
 * run before the list changes, because it reads the removed entries and the current selection from
 * the effect. Restore and Redo both call Apply, which replaces whatever now sits between the
 * shared front and back with the state's middle. SharedHoldOn keeps one hold per effect handle in
 * a map of weak pointers, so all records of an effect share it.
 */
#include "lines/LinesetRestore.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/util/SuspendScopes.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineUiLink.h"

namespace {

// The hold its undo records share on an effect, made by the first record and let go with the last.
std::shared_ptr<ReferenceHolder> SharedHoldOn(Kvo3Line* line) {
  // Never destroyed: undo records may be freed during static destruction.
  static auto* holds = new std::unordered_map<AnimHandle, std::weak_ptr<ReferenceHolder>>;
  // Keyed by handle; an entry whose hold expired, once all its records are gone, gets a new hold.
  // Expired entries stay in the map.
  std::weak_ptr<ReferenceHolder>& entry = (*holds)[line->GetHandle()];
  std::shared_ptr<ReferenceHolder> hold = entry.lock();
  if (!hold) {
    hold = std::make_shared<ReferenceHolder>();
    hold->SetSingle(line);
    entry = hold;
  }
  return hold;
}

}  // namespace

LinesetRestore::~LinesetRestore() = default;

void LinesetRestore::Capture(bool putOnUndo, Kvo3Line* line, int at, int count, const Tab<ReferenceTarget*>& with,
                             int selected, const BitArray& selection) {
  HoldSuspendedScope suspended;
  effect = line->GetHandle();
  if (putOnUndo) keepAlive = SharedHoldOn(line);

  const int total = line->getLinesetNum();
  sharedFront = at;
  // Example: 10 entries, at = 3, count = 2 give front 3 and back 5; with 4 new entries the list
  // becomes 12, its middle entries 3 to 6.
  sharedBack = total - at - count;
  Tab<ReferenceTarget*> added;
  added.Resize(with.Count());
  for (int i = 0; i < with.Count(); ++i) {
    // Entries that are not line sets are kept as null, so Apply puts empty slots in their place.
    ReferenceTarget* entry = IsLineset(with[i]) ? with[i] : nullptr;
    added.Append(1, &entry);
  }
  Tab<ReferenceTarget*> removed;
  removed.Resize(count);
  for (int i = at; i < at + count; ++i) {
    ReferenceTarget* entry = line->GetLineset(i);
    removed.Append(1, &entry);
  }
  after.middle.SetFromTab(added);
  const int newCount = total - count + added.Count();
  // Example: selected 7 in a new list of 5 becomes 4; a new list of 0 gives -1.
  after.selected = std::min(std::max(selected, 0), newCount - 1);
  KeepRows(after, selection);

  before.middle.SetFromTab(removed);
  before.selected = line->GetSelectedLineset();
  LineUiLink& ui = LineUiLink::Get();
  // The rows are read only while the rollout is open; otherwise rows stays 0 and Apply later sets
  // no selection unless the list is then empty.
  KeepRows(before, ui.EffectRolloutOpen(line) ? ui.GetLinesetListSelection(line) : BitArray());
}

void LinesetRestore::KeepRows(State& state, const BitArray& selection) {
  state.rows = selection.GetSize();
  state.selectedRows.clear();
  if (selection.IsEmpty()) return;
  for (int i = 0; i < selection.GetSize(); ++i) {
    if (selection[i]) state.selectedRows.push_back(i);
  }
}

void LinesetRestore::Restore(int) {
  Apply(before);
}

void LinesetRestore::Redo() {
  Apply(after);
}

void LinesetRestore::Apply(State& state) {
  auto* line = dynamic_cast<Kvo3Line*>(Animatable::GetAnimByHandle(effect));
  if (!line) return;
  HoldSuspendedScope suspended;

  // The effect's run between its shared front and back is the other state's now; it becomes this state's.
  const int count = line->getLinesetNum();
  // Clamped so the splice stays within a list that is now shorter than recorded; removed is never
  // negative. Example: 12 entries, front 3, back 5 remove the middle 4.
  const int front = std::min(sharedFront, count);
  const int back = std::min(sharedBack, count - front);
  const int removed = count - front - back;
  Tab<Kvo3Lineset*> inserted;
  inserted.Resize(state.middle.NumRefs());
  for (int i = 0; i < state.middle.NumRefs(); ++i) {
    // An entry that is no longer a line set comes back as null.
    auto* entry = dynamic_cast<Kvo3Lineset*>(state.middle.GetReference(i));
    inserted.Append(1, &entry);
  }
  line->SpliceLinesetList(front, removed, inserted);
  line->SelectLineset(state.selected);
  line->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);

  LineUiLink& ui = LineUiLink::Get();
  if (!ui.EffectRolloutOpen(line)) return;
  ui.SpliceLinesetList(line, front, removed, inserted.Count());
  // The rows are reselected only when the list has the recorded number of rows, so a record out of
  // step with the list box selects nothing.
  if (state.rows == line->getLinesetNum()) {
    BitArray selection(state.rows);
    for (int row : state.selectedRows) selection.Set(row);
    ui.SetLinesetListSelection(line, selection);
  }
}
