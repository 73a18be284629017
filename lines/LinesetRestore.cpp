#include "lines/LinesetRestore.h"

#include "core/util/SuspendScopes.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineUiLink.h"

LinesetRestore::~LinesetRestore() = default;

void LinesetRestore::Capture(bool putOnUndo, Kvo3Line* line, const Tab<ReferenceTarget*>& list, int selected,
                             const BitArray& selection) {
  HoldSuspendedScope suspended;
  effect = line->GetHandle();
  if (putOnUndo) keepAlive.SetSingle(line);

  Tab<ReferenceTarget*> taken;
  for (int i = 0; i < list.Count(); ++i) {
    ReferenceTarget* entry = IsLineset(list[i]) ? list[i] : nullptr;
    taken.Append(1, &entry);
  }
  after.list.SetFromTab(taken);
  after.selected = selected < 0 ? 0 : selected;
  if (after.selected > taken.Count() - 1) after.selected = taken.Count() - 1;
  after.selection = selection;

  Tab<ReferenceTarget*> current;
  for (int i = 0; i < line->getLinesetNum(); ++i) {
    ReferenceTarget* entry = line->GetLineset(i);
    current.Append(1, &entry);
  }
  before.list.SetFromTab(current);
  before.selected = line->GetSelectedLineset();
  LineUiLink& ui = LineUiLink::Get();
  before.selection = ui.EffectRolloutOpen(line) ? ui.GetLinesetListSelection(line) : BitArray();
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

  Tab<Kvo3Lineset*> list;
  for (int i = 0; i < state.list.NumRefs(); ++i) {
    auto* entry = dynamic_cast<Kvo3Lineset*>(state.list.GetReference(i));
    list.Append(1, &entry);
  }
  line->ApplyLinesetList(list);
  line->SelectLineset(state.selected);
  line->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);

  LineUiLink& ui = LineUiLink::Get();
  if (!ui.EffectRolloutOpen(line)) return;
  ui.RefillLinesetList(line);
  if (state.selection.GetSize() == line->getLinesetNum()) ui.SetLinesetListSelection(line, state.selection);
}
