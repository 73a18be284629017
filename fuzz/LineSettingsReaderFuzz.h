#pragma once
// Feeds arbitrary text to the line-settings reader, reading it into a line set as new as the `load` parameter does.
// Besides crashes and sanitizer reports it checks the reader's promises:
// - a file the check refuses says why, the read changes nothing and leaves nothing to undo;
// - a file the check accepts yields only links that can be made (in range, to instances that are there, of a
//   class the reference holds, without cycles), and one undo puts the line set back as it was;
// - what a read produced, written and read into another new line set, writes the same text again.
// It needs the plug-in's statics, its registered classes and a host core, as the in-process tests set them up.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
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

// The entries a line set writes, in order, kept to check that a line set writes them again without writing and
// comparing the whole text (which is most of what checking a refused input would cost). A store that keeps
// nothing: while recording it lists each entry; afterwards each entry written is compared with the next one listed.
// The same entries in the same order are the same text, since the text is made from them alone.
class WrittenEntries : public IniHandler {
 public:
  explicit WrittenEntries(Kvo3Lineset* s) {
    WriteLineSettings(s, *this);
    recording_ = false;
  }
  // Whether s writes the listed entries, no more and no fewer; if not, says which entry differs on stderr.
  bool WrittenBy(Kvo3Lineset* s) {
    next_ = 0;
    differs_ = false;
    WriteLineSettings(s, *this);
    if (!differs_ && next_ != entries_.size()) Differ(next_ < entries_.size() ? "fewer entries" : "more entries");
    return !differs_;
  }
  int Write(const char* section, const char* key, const char* value) override {
    if (!Storable(section, key, value)) return 0;
    const std::string_view sv = section, kv = key, vv = value ? value : "";
    if (recording_) {
      entries_.push_back({std::string(sv), std::string(kv), std::string(vv)});
    } else if (!differs_) {
      if (next_ >= entries_.size()) {
        Differ("more entries");
      } else if (const Entry& e = entries_[next_]; e.section != sv || e.key != kv || e.value != vv) {
        std::fprintf(stderr, "entries part in [%s]: \"%s = %s\" vs [%s] \"%s = %s\"\n", e.section.c_str(),
                     e.key.c_str(), e.value.c_str(), section, key, vv.data());
        differs_ = true;
      }
      ++next_;
    }
    return 1;
  }
  int Read(const char*, const char*, char* out, int outSize) override {
    if (out && outSize > 0) out[0] = '\0';
    return 0;
  }

 private:
  struct Entry {
    std::string section, key, value;
  };
  void Differ(const char* how) {
    std::fprintf(stderr, "entries part: %s than listed (%zu listed)\n", how, entries_.size());
    differs_ = true;
  }
  std::vector<Entry> entries_;
  bool recording_ = true;
  std::size_t next_ = 0;
  bool differs_ = false;
};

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
  LineSettingsFuzzTarget()
      : target_(Held(held_)), copy_(Held(heldCopy_)), fresh_(target_), freshRefs_(kv3fuzz::Refs(target_)) {
    // What a new line set writes does not depend on which line set it is.
    FUZZ_CHECK(kv3fuzz::Written(copy_) == kv3fuzz::Written(target_));
    FUZZ_CHECK(fresh_.WrittenBy(copy_));
  }

  int Run(const std::uint8_t* data, std::size_t size);

 private:
  static Kvo3Lineset* Held(ReferenceHolder& holder) {
    auto* s = static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create(FALSE)));
    holder.SetSingle(s);
    return s;
  }
  bool AsNew() { return fresh_.WrittenBy(target_) && kv3fuzz::Refs(target_) == freshRefs_; }

  ReferenceHolder held_, heldCopy_;  // first: they outlive what lists their line sets
  Kvo3Lineset* target_;
  Kvo3Lineset* copy_;
  kv3fuzz::WrittenEntries fresh_;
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
