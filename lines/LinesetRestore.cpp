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

void LinesetRestore::Capture(bool putOnUndo, Kvo3Line* line, const Tab<ReferenceTarget*>& list, int selected,
                             const BitArray& selection) {
  HoldSuspendedScope suspended;
  effect = line->GetHandle();
  if (putOnUndo) keepAlive = SharedHoldOn(line);

  std::vector<ReferenceTarget*> taken(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) taken[static_cast<std::size_t>(i)] = IsLineset(list[i]) ? list[i] : nullptr;
  std::vector<ReferenceTarget*> current(static_cast<std::size_t>(line->getLinesetNum()));
  for (std::size_t i = 0; i < current.size(); ++i) current[i] = line->GetLineset(static_cast<int>(i));

  const std::size_t shorter = std::min(taken.size(), current.size());
  std::size_t front = 0;
  while (front < shorter && taken[front] == current[front]) ++front;
  std::size_t back = 0;
  while (back < shorter - front && taken[taken.size() - 1 - back] == current[current.size() - 1 - back]) ++back;
  sharedFront = static_cast<int>(front);
  sharedBack = static_cast<int>(back);
  auto middle = [front, back](const std::vector<ReferenceTarget*>& all) {
    Tab<ReferenceTarget*> out;
    for (std::size_t i = front; i + back < all.size(); ++i) out.Append(1, &all[i]);
    return out;
  };
  after.middle.SetFromTab(middle(taken));
  after.selected = selected < 0 ? 0 : selected;
  if (after.selected > list.Count() - 1) after.selected = list.Count() - 1;
  after.selection = selection;

  before.middle.SetFromTab(middle(current));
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

  // The effect's list is the other state's now; its shared front and back stay around this state's middle.
  const int count = line->getLinesetNum();
  const int front = std::min(sharedFront, count);
  const int back = std::min(sharedBack, count - front);
  Tab<Kvo3Lineset*> list;
  list.Resize(front + state.middle.NumRefs() + back);
  for (int i = 0; i < front; ++i) {
    Kvo3Lineset* entry = line->GetLineset(i);
    list.Append(1, &entry);
  }
  for (int i = 0; i < state.middle.NumRefs(); ++i) {
    auto* entry = dynamic_cast<Kvo3Lineset*>(state.middle.GetReference(i));
    list.Append(1, &entry);
  }
  for (int i = count - back; i < count; ++i) {
    Kvo3Lineset* entry = line->GetLineset(i);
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
