#pragma once
// Feeds arbitrary text to the line-settings reader, reading it into a new line set as the `load` parameter does.
// Besides crashes and sanitizer reports it checks the reader's promises:
// - a file the check refuses says why, the read changes nothing and leaves nothing to undo;
// - a file the check accepts yields only links that can be made (in range, to instances that are there, of a
//   class the reference holds, without cycles), and one undo puts the line set back as it was;
// - what a read produced, written and read into another new line set, writes the same text again.
// It needs the plug-in's statics, its registered classes and a host core, as the in-process tests set them up.

#include <cstdint>
#include <string>
#include <vector>

#include "core/ini/MemIniHandler.h"
#include "core/util/ReferenceHolder.h"
#include "fuzz/FuzzCheck.h"
#include "host/sdk/Hold.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineSettingsFile.h"
#include "lines/LineSettingsPlan.h"

namespace kv3fuzz {

inline std::string Written(Kvo3Lineset* s) {
  MemIniHandler ini;
  WriteLineSettings(s, ini);
  return ini.SaveText();
}

inline std::vector<ReferenceTarget*> Refs(Kvo3Lineset* s) {
  std::vector<ReferenceTarget*> refs;
  for (int i = 0; i < s->NumRefs(); ++i) refs.push_back(s->GetReference(i));
  return refs;
}

inline void CheckPlan(const LineSettingsPlan& plan) {
  const int n = static_cast<int>(plan.instances.size());
  FUZZ_CHECK(n >= 1 && n <= kMaxLineSettingsInstances);
  FUZZ_CHECK(plan.instances[0].kind == LineSettingsKind::kLineset && plan.instances[0].used);
  for (const LineSettingsInstance& in : plan.instances) {
    FUZZ_CHECK(in.kind != LineSettingsKind::kEmpty || (in.links.empty() && !in.used));
    for (const LineSettingsLink& l : in.links) {
      FUZZ_CHECK(l.instance >= 0 && l.instance < n);
      const LineSettingsInstance& target = plan.instances[static_cast<size_t>(l.instance)];
      FUZZ_CHECK(LineSettingsSlotFits(in.kind, l.ref, target.kind));
      FUZZ_CHECK(!in.used || target.used);
    }
  }
}

// Reads ini into s inside one undo step; whether a step was made.
inline LineSettingsResult ReadInHold(Kvo3Lineset* s, MemIniHandler& ini, bool* stepMade) {
  const int steps = theHold.NumUndoSteps();
  theHold.Begin();
  LineSettingsResult r = ReadLineSettings(s, ini);
  theHold.Accept("Param Change");
  *stepMade = theHold.NumUndoSteps() > steps;
  return r;
}

}  // namespace kv3fuzz

inline int FuzzLineSettingsReader(const std::uint8_t* data, std::size_t size) {
  using namespace kv3fuzz;
  MemIniHandler ini;
  ini.LoadText(std::string(reinterpret_cast<const char*>(data), size));
  LineSettingsPlan plan;
  std::string why;
  const bool usable = PlanLineSettings(ini, plan, &why);
  FUZZ_CHECK(usable == why.empty());
  if (usable) CheckPlan(plan);

  theHold.Reset();
  ReferenceHolder held;
  auto* target = static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create(FALSE)));
  held.SetSingle(target);
  const std::string before = Written(target);
  const std::vector<ReferenceTarget*> refsBefore = Refs(target);

  bool stepMade = false;
  const LineSettingsResult read = ReadInHold(target, ini, &stepMade);
  FUZZ_CHECK(read.ok == usable);
  if (!read.ok) {
    FUZZ_CHECK(!read.error.empty());
    FUZZ_CHECK(!stepMade);
    FUZZ_CHECK(Written(target) == before && Refs(target) == refsBefore);
    theHold.Reset();
    return 0;
  }
  for (int ref = Kvo3Lineset::kBrushRef; ref < Kvo3Lineset::kNumRefs; ++ref) {
    ReferenceTarget* brush = target->GetReference(ref);
    FUZZ_CHECK(!brush || dynamic_cast<Kvo3Brush*>(brush));
  }
  const std::string after = Written(target);

  MemIniHandler again;
  again.LoadText(after);
  auto* copy = static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create(FALSE)));
  ReferenceHolder heldCopy;
  heldCopy.SetSingle(copy);
  bool copyStep = false;
  const LineSettingsResult reread = ReadInHold(copy, again, &copyStep);
  FUZZ_CHECK(reread.ok && reread.skipped.empty());
  FUZZ_CHECK(Written(copy) == after);

  if (stepMade) {
    FUZZ_CHECK(std::string(theHold.UndoLabel(copyStep ? 1 : 0).data()) == "Param Change");
    if (copyStep) FUZZ_CHECK(theHold.Undo());
    FUZZ_CHECK(theHold.Undo());
  }
  FUZZ_CHECK(Written(target) == before && Refs(target) == refsBefore);
  theHold.Reset();
  return 0;
}
