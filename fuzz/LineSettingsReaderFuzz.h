#pragma once
// Feeds arbitrary text to the line-settings reader, reading it into a line set as new as the `load` parameter does.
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

// Whether two written texts are the same; if not, says where they part (the section and the two lines) on stderr, so
// that a broken round trip is read off the run's log.
inline bool SameText(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::size_t at = 0, section = std::string::npos;
  while (at < a.size() && at < b.size()) {
    const std::size_t endA = a.find('\n', at), endB = b.find('\n', at);
    if (endA != endB || a.compare(at, endA - at, b, at, endB - at) != 0) break;
    if (a[at] == '[') section = at;
    if (endA == std::string::npos) break;
    at = endA + 1;
  }
  auto line = [](const std::string& t, std::size_t from) {
    return from >= t.size() ? std::string("(end)") : t.substr(from, t.find('\n', from) - from);
  };
  std::fprintf(stderr, "texts part in %s: \"%s\" vs \"%s\"\n", line(a, section).c_str(), line(a, at).c_str(),
               line(b, at).c_str());
  return false;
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

// The line set every input is read into, made once: a refused read must leave it as it was, and an accepted one is
// undone, so the next input meets it as new again (which is checked after every input). The line set a read's
// result is read into again is made once too, and its read undone as well. Making line sets and writing their
// text are most of a run's cost, so they are not repeated per input.
class LineSettingsFuzzTarget {
 public:
  LineSettingsFuzzTarget() : target_(NewLineset()), copy_(NewLineset()) {
    held_.SetSingle(target_);
    heldCopy_.SetSingle(copy_);
    fresh_ = kv3fuzz::Written(target_);
    freshRefs_ = kv3fuzz::Refs(target_);
    // What a new line set writes does not depend on which line set it is.
    FUZZ_CHECK(kv3fuzz::Written(copy_) == fresh_);
  }

  int Run(const std::uint8_t* data, std::size_t size);

 private:
  static Kvo3Lineset* NewLineset() {
    return static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create(FALSE)));
  }
  bool AsNew() { return kv3fuzz::SameText(fresh_, kv3fuzz::Written(target_)) && kv3fuzz::Refs(target_) == freshRefs_; }

  ReferenceHolder held_, heldCopy_;
  Kvo3Lineset* target_;
  Kvo3Lineset* copy_;
  std::string fresh_;
  std::vector<ReferenceTarget*> freshRefs_;
};

inline int LineSettingsFuzzTarget::Run(const std::uint8_t* data, std::size_t size) {
  using namespace kv3fuzz;
  MemIniHandler ini;
  ini.LoadText(std::string(reinterpret_cast<const char*>(data), size));
  LineSettingsPlan plan;
  std::string why;
  const bool usable = PlanLineSettings(ini, plan, &why);
  FUZZ_CHECK(usable == why.empty());
  if (usable) CheckPlan(plan);

  theHold.Reset();
  bool stepMade = false;
  const LineSettingsResult read = ReadInHold(target_, ini, &stepMade);
  FUZZ_CHECK(read.ok == usable);
  if (!read.ok) {
    FUZZ_CHECK(!read.error.empty());
    FUZZ_CHECK(!stepMade);
    FUZZ_CHECK(AsNew());
    theHold.Reset();
    return 0;
  }
  for (int ref = Kvo3Lineset::kBrushRef; ref < Kvo3Lineset::kNumRefs; ++ref) {
    ReferenceTarget* brush = target_->GetReference(ref);
    FUZZ_CHECK(!brush || dynamic_cast<Kvo3Brush*>(brush));
  }
  const std::string after = Written(target_);

  MemIniHandler again;
  again.LoadText(after);
  bool copyStep = false;
  const LineSettingsResult reread = ReadInHold(copy_, again, &copyStep);
  FUZZ_CHECK(reread.ok && reread.skipped.empty());
  FUZZ_CHECK(SameText(after, Written(copy_)));
  if (copyStep) FUZZ_CHECK(theHold.Undo());
  if (stepMade) {
    FUZZ_CHECK(std::string(theHold.UndoLabel(0).data()) == "Param Change");
    FUZZ_CHECK(theHold.Undo());
  }
  theHold.Reset();
  FUZZ_CHECK(AsNew());
  return 0;
}
