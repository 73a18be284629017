// Merging the line effects that came in with a helper, line by line as the choice handler answers.

#include <algorithm>

#include "core/util/MtlTreeWalk.h"
#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/BitArray.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Interface.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "modifiers/linemerge/Kvo3HelperLineMerge.h"
#include "modifiers/linemerge/LineMerge.h"
#include "modifiers/linemerge/LineMergeDlgProc.h"
#include "modifiers/linemerge/LineMergeScene.h"

namespace {

// Asks about merged line k, through the choice handler when one is set, else with dialog 151: the remembered
// choices adjusted to what can be chosen, the answer checked against it. False when no answer came within
// kMaxLineMergeAsks asks.
bool Ask(const LineMergeQuestion& q, LineMergeChoices& remembered) {
  const LineMergeChoiceHandler& handler = LineMergeHandler();
  for (int ask = 0; ask < kMaxLineMergeAsks; ++ask) {
    LineMergeChoices shown = remembered;
    if (shown.way > 1) shown.way = 2;
    if (shown.way < 0 || (shown.way == 1 && !q.canAddToExisting)) shown.way = 0;
    shown.applyToRest = shown.materials = shown.objects = false;
    LineMergeChoices answer = shown;
    if (!(handler ? handler(q, answer) : AskLineMergeDialog(q, answer))) continue;
    const int existing = static_cast<int>(q.existing->size());
    if (answer.way < 0 || answer.way > 2) continue;
    if (answer.way == 1 && (!q.canAddToExisting || answer.target < 0 || answer.target >= existing)) continue;
    if (!q.canApplyToRest) answer.applyToRest = false;
    remembered = answer;
    return true;
  }
  return false;
}

std::vector<Kvo3Lineset*> LinesetsOf(Kvo3Line* line) {
  std::vector<Kvo3Lineset*> sets;
  for (int i = 0; i < line->getLinesetNum(); ++i) sets.push_back(line->GetLineset(i));
  return sets;
}

const char* LinesetName(Kvo3Lineset* set) {
  IParamBlock2* basic = set ? set->GetParamBlockByID(Kvo3Lineset::kBasicBlock) : nullptr;
  return basic ? basic->GetStr(Kvo3Lineset::kName, 0) : nullptr;
}

// Appends the entries of list once each.
template <class T>
void AddOnce(Tab<T*>& list, T* item) {
  if (list.Find(item) < 0) list.Append(1, &item);
}

void MergeAsNewLine(Kvo3Line* line, const LineMergeChoices& choices, MergedDuplicateNodes& doomed) {
  GetCOREInterface()->AddEffect(line);
  for (Kvo3Lineset* s : LinesetsOf(line)) RemapMergedDuplicates(s, s, choices, doomed);
}

void MergeIntoLine(Kvo3Line* line, Kvo3Line* target, const LineMergeChoices& choices, MergedDuplicateNodes& doomed) {
  const std::vector<Kvo3Lineset*> own = LinesetsOf(target);
  Tab<ReferenceTarget*> list;
  for (Kvo3Lineset* u : own) {
    ReferenceTarget* r = u;
    list.Append(1, &r);
  }
  for (Kvo3Lineset* s : LinesetsOf(line)) {
    if (!s) continue;
    Kvo3Lineset* namesake = nullptr;
    if (choices.sameName) {
      const char* name = LinesetName(s);
      auto it = std::find_if(own.begin(), own.end(), [&](Kvo3Lineset* u) { return u && SameName(LinesetName(u), name); });
      if (it != own.end()) namesake = *it;
    }
    if (namesake) {
      Tab<INode*> nodes;
      s->CollectObjects(nodes);
      Tab<Mtl*> mtls;
      s->CollectMaterials(mtls);
      MacroRecorderOffScope recorderOff;
      if (nodes.Count()) namesake->AppendObjects(nodes);
      if (mtls.Count()) namesake->AppendMaterials(mtls);
      RemapMergedDuplicates(s, namesake, choices, doomed);
    } else {
      RemapMergedDuplicates(s, s, choices, doomed);
      ReferenceTarget* r = s;
      list.Append(1, &r);
    }
  }
  if (list.Count() > static_cast<int>(own.size())) {
    BitArray selection(list.Count());
    selection.Set(0);
    target->SetLinesets(list, 0, selection);
  }
}

// The line effects that reference the line set, each once.
std::vector<Kvo3Line*> LinesUsing(Kvo3Lineset* set) {
  std::vector<Kvo3Line*> lines;
  for (int i = 0; i < set->NumDependents(); ++i) {
    auto* maker = dynamic_cast<ReferenceTarget*>(set->GetDependent(i));
    Kvo3Line* line = AsKvo3Line(maker);
    if (line && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  }
  return lines;
}

// Pairs each merged item with the scene's items of the same name from before the merge: the merged ones are
// duplicates, the scene's their namesakes.
template <class T>
void MatchNamesakes(ReferenceHolder& snapshot, const Tab<T*>& merged, Tab<T*>& duplicates, Tab<T*>& namesakes) {
  for (int i = 0; i < snapshot.NumRefs(); ++i) {
    auto* x = dynamic_cast<T*>(snapshot.GetReference(i));
    if (!x) continue;
    for (int j = 0; j < merged.Count(); ++j) {
      T* y = merged[j];
      if (!y || y == x || !SameName(x->GetName(), y->GetName())) continue;
      AddOnce(duplicates, y);
      AddOnce(namesakes, x);
    }
  }
}

}  // namespace

void RemapMergedDuplicates(Kvo3Lineset* s, Kvo3Lineset* d, const LineMergeChoices& choices,
                           MergedDuplicateNodes& doomed) {
  if (!s || !d) return;
  if (choices.objects) {
    Tab<INode*> merged;
    s->CollectObjects(merged);
    Tab<INode*> duplicates, namesakes;
    MatchNamesakes(LineMergeNodeSnapshot(), merged, duplicates, namesakes);
    for (Kvo3Line* line : LinesUsing(d)) {
      for (Kvo3Lineset* set : LinesetsOf(line)) {
        if (!set) continue;
        set->RemoveObjects(duplicates);
        set->RemoveObjects(namesakes);
      }
    }
    if (namesakes.Count()) {
      MacroRecorderOffScope recorderOff;
      d->AppendObjects(namesakes);
    }
    for (int i = 0; i < duplicates.Count(); ++i) {
      const AnimHandle h = duplicates[i]->GetHandle();
      if (std::find(doomed.begin(), doomed.end(), h) == doomed.end()) doomed.push_back(h);
    }
  }
  if (choices.materials) {
    Tab<Mtl*> merged;
    s->CollectMaterials(merged);
    Tab<Mtl*> duplicates, namesakes;
    MatchNamesakes(LineMergeMtlSnapshot(), merged, duplicates, namesakes);
    for (Kvo3Line* line : LinesUsing(d)) {
      for (Kvo3Lineset* set : LinesetsOf(line)) {
        if (!set) continue;
        set->RemoveMaterials(duplicates);
        set->RemoveMaterials(namesakes);
      }
    }
    if (namesakes.Count()) {
      MacroRecorderOffScope recorderOff;
      d->AppendMaterials(namesakes);
    }
  }
}

void RunLineMergeDialogs(Kvo3HelperLineMerge* helper) {
  Tab<Kvo3Line*> merged = helper->GetLines();
  const int n = merged.Count();
  if (n == 0) return;

  // Materials that left the scene during the merge are no namesakes.
  const SceneContents scene = CollectSceneContents();
  ReferenceHolder& mtlSnapshot = LineMergeMtlSnapshot();
  {
    HoldSuspendedScope suspended;
    for (int i = 0; i < mtlSnapshot.NumRefs(); ++i) {
      ReferenceTarget* m = mtlSnapshot.GetReference(i);
      if (m && scene.mtls.Find(m) < 0) mtlSnapshot.ReplaceReference(i, nullptr);
    }
  }

  const std::vector<Kvo3Line*> existing = SceneLineEffects();
  // The merged lines stay alive while they are merged: the helper holds them until its lines are cleared.
  LineMergeChoices choices;
  MergedDuplicateNodes doomed;
  int k = 0;
  while (k < n) {
    LineMergeQuestion q;
    q.index = k;
    q.count = n;
    q.line = merged[k];
    q.existing = &existing;
    q.canAddToExisting = !existing.empty();
    q.canApplyToRest = n > 1 && k + 1 < n;
    // Unanswered: this and the remaining lines stay out of the scene.
    if (!Ask(q, choices)) break;
    const int end = choices.applyToRest ? n : k + 1;
    for (; k < end; ++k) {
      if (choices.way == 0)
        MergeAsNewLine(merged[k], choices, doomed);
      else if (choices.way == 1)
        MergeIntoLine(merged[k], existing[static_cast<size_t>(choices.target)], choices, doomed);
    }
  }

  // Deleted only now: a later merged line may have listed the same node and had it swapped too.
  for (AnimHandle h : doomed) {
    if (auto* node = dynamic_cast<INode*>(Animatable::GetAnimByHandle(h)); node && IsInScene(node))
      GetCOREInterface()->DeleteNode(node, FALSE);
  }
}
