/*
 * Turns a loaded line-settings store into a checked plan without making or changing any object.
 * PlanLineSettings checks the instance count and that every promised instance section exists, then
 * for each instance ReadClass settles its kind and ReadLinks collects its raw SubInstance links.
 * Only after all instances are read does CheckLinks drop the links that cannot be made, because a
 * link may name an instance read later. FindCycle then refuses the whole file if the kept links
 * loop, and MarkUsed flags what instance 0 reaches. Each part left out is appended to plan.skipped
 * with its reason.
 */
#include "lines/LineSettingsPlan.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/ClassIdentities.h"
#include "core/ini/IniSerializers.h"
#include "core/ini/MemIniHandler.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineSettingsFile.h"

namespace {

using Kind = LineSettingsKind;

// Formats into a fixed 512-byte buffer: vsnprintf cuts longer text short, so a message quoting a
// long value from the file is truncated rather than overrun. The attribute lets the compiler check
// the arguments against the format.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Both the super class id and the class id must match one identity; any other pair is kEmpty. A
// line set's ids give kLineset here, which ReadClass then empties for every instance but 0.
Kind KindOf(SClass_ID sclass, const Class_ID& id) {
  for (const auto& [identity, kind] : {std::pair{&kKvo3LinesetIdentity, Kind::kLineset},
                                       std::pair{&kKvo3BrushIdentity, Kind::kBrush},
                                       std::pair{&kKvo3BrushDetailIdentity, Kind::kDetail}}) {
    if (sclass == identity->superClassId && id == identity->classId) return kind;
  }
  return Kind::kEmpty;
}

// Wording for the skipped-part messages; kEmpty reads as "nothing".
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kLineset:
      return "a line set";
    case Kind::kBrush:
      return "a brush";
    case Kind::kDetail:
      return "a brush detail";
    case Kind::kEmpty:
      break;
  }
  return "nothing";
}

// The class of instance k from its section. Instance 0 is the target line set whatever the file says; any other
// instance is made only as a brush or a brush detail, and stays empty (with the reason listed) otherwise.
void ReadClass(MemIniHandler& ini, int k, LineSettingsInstance& in, std::vector<std::string>& skipped) {
  const char* section = in.section.c_str();
  SClass_ID sclass = 0;
  const bool hasSuper = ini.ReadSuperClassID(section, sclass) != 0;
  char text[kIniTextSize];
  // Starts at all ones: without a Class_ID key this is the id that is compared and recorded.
  Class_ID id(0xFFFFFFFF, 0xFFFFFFFF);
  if (ini.Read(section, "Class_ID", text, sizeof text)) ParseClassID(text, id);
  in.superClassId = sclass;
  in.classId = id;
  // The ids are still recorded for instance 0, but they are never compared and no message is added
  // for it.
  if (k == 0) {
    in.kind = Kind::kLineset;
    return;
  }
  // A later instance carrying line-set ids gets kLineset from KindOf and is reported and emptied
  // below, since only brushes and details may be made.
  in.kind = hasSuper ? KindOf(sclass, id) : Kind::kEmpty;
  if (!hasSuper) {
    skipped.push_back(Printf("[%s] names no class; left empty", section));
  } else if (in.kind != Kind::kBrush && in.kind != Kind::kDetail) {
    skipped.push_back(Printf("[%s] is of a class a line-settings file cannot hold here (super class 0x%X, class "
                             "0x%08X 0x%08X); left empty",
                             section, static_cast<unsigned>(sclass), static_cast<unsigned>(id.PartA()),
                             static_cast<unsigned>(id.PartB())));
    in.kind = Kind::kEmpty;
  }
}

// The links of a non-empty instance, as written: reference and instance number, unchecked.
std::vector<LineSettingsLink> ReadLinks(MemIniHandler& ini, const LineSettingsInstance& in,
                                        std::vector<std::string>& skipped) {
  std::vector<LineSettingsLink> links;
  // Only references 0 to the kind's count minus one are read, so SubInstance keys beyond that are
  // ignored without a message; a missing key means the file gives that reference nothing. Reading
  // in order of j keeps the links in reference order.
  for (int j = 0; j < LineSettingsRefCount(in.kind); ++j) {
    char key[kIniTextSize];
    char text[kIniTextSize];
    FormatText128(key, "SubInstance%d", j);
    if (!ini.Read(in.section.c_str(), key, text, sizeof text)) continue;
    int m = 0;
    // The number is kept even when out of range: CheckLinks judges it once every instance's kind
    // is known.
    if (ParseInt(text, m)) {
      links.push_back({j, m});
    } else {
      skipped.push_back(Printf("[%s] %s = %s is not an instance number; left out", in.section.c_str(), key, text));
    }
  }
  return links;
}

// Drops the links that cannot be made: out of range, to an empty instance, or of a class the reference cannot hold.
void CheckLinks(LineSettingsInstance& in, const std::vector<LineSettingsInstance>& all,
                std::vector<std::string>& skipped) {
  const int n = static_cast<int>(all.size());
  std::vector<LineSettingsLink> kept;
  for (const LineSettingsLink& l : in.links) {
    const char* s = in.section.c_str();
    // Checked first, so the lookups below index only inside the list. Example: with 3 instances,
    // SubInstance0 = 5 is reported as outside 0..2.
    if (l.instance < 0 || l.instance >= n) {
      skipped.push_back(Printf("[%s] SubInstance%d = %d is outside 0..%d; left out", s, l.ref, l.instance, n - 1));
    } else if (all[static_cast<size_t>(l.instance)].kind == Kind::kEmpty) {
      skipped.push_back(Printf("[%s] SubInstance%d = %d names an empty instance; left out", s, l.ref, l.instance));
    } else if (!LineSettingsSlotFits(in.kind, l.ref, all[static_cast<size_t>(l.instance)].kind)) {
      skipped.push_back(Printf("[%s] SubInstance%d = %d: reference %d of %s cannot hold %s; left out", s, l.ref,
                               l.instance, l.ref, KindName(in.kind), KindName(all[static_cast<size_t>(l.instance)].kind)));
    } else {
      kept.push_back(l);
    }
  }
  // From here every kept link names an instance in range that is not empty, which FindCycle and
  // MarkUsed rely on when they index without checking.
  in.links = std::move(kept);
}

// An instance on a cycle of links, or -1. Walks without recursion: a hostile file may chain every instance.
int FindCycle(const std::vector<LineSettingsInstance>& all) {
  enum : char { kNew, kOpen, kDone };
  std::vector<char> state(all.size(), kNew);
  std::vector<std::pair<int, size_t>> stack;  // instance, next link to follow
  for (size_t start = 0; start < all.size(); ++start) {
    if (state[start] != kNew) continue;
    stack.push_back({static_cast<int>(start), 0});
    state[start] = kOpen;
    while (!stack.empty()) {
      // k and next refer into the stack's top element; next is advanced before the push below, and
      // neither is used after it, since a push may move the stack's storage.
      auto& [k, next] = stack.back();
      const std::vector<LineSettingsLink>& links = all[static_cast<size_t>(k)].links;
      if (next == links.size()) {
        state[static_cast<size_t>(k)] = kDone;
        stack.pop_back();
        continue;
      }
      const int m = links[next++].instance;
      // A self-link is caught here too: an Instance1 whose SubInstance0 = 1 returns 1 at once.
      if (state[static_cast<size_t>(m)] == kOpen) return m;
      if (state[static_cast<size_t>(m)] == kNew) {
        state[static_cast<size_t>(m)] = kOpen;
        stack.push_back({m, 0});
      }
    }
  }
  return -1;
}

// Flags every instance reachable from instance 0 over the kept links; instances no kept link
// reaches stay unused. Each instance is pushed at most once, so the walk ends even on shared
// instances.
void MarkUsed(std::vector<LineSettingsInstance>& all) {
  std::vector<int> todo = {0};
  all[0].used = true;
  while (!todo.empty()) {
    const int k = todo.back();
    todo.pop_back();
    for (const LineSettingsLink& l : all[static_cast<size_t>(k)].links) {
      LineSettingsInstance& m = all[static_cast<size_t>(l.instance)];
      if (!m.used) {
        m.used = true;
        todo.push_back(l.instance);
      }
    }
  }
}

}  // namespace

// kEmpty has no references, so ReadLinks reads no keys for an empty instance.
int LineSettingsRefCount(LineSettingsKind kind) {
  switch (kind) {
    case Kind::kLineset:
      return Kvo3Lineset::kNumRefs;
    case Kind::kBrush:
      return Kvo3Brush::kNumRefs;
    case Kind::kDetail:
      return Kvo3BrushDetail::kNumRefs;
    case Kind::kEmpty:
      break;
  }
  return 0;
}

bool LineSettingsSlotFits(LineSettingsKind owner, int ref, LineSettingsKind target) {
  // Brushes and details are texture maps: they fit every map reference of a brush or a detail (a brush's detail
  // reference takes any map), but only brushes fit a line set's brush slots.
  const bool map = target == Kind::kBrush || target == Kind::kDetail;
  switch (owner) {
    case Kind::kLineset:
      // Only references from kBrushRef up to the last one take a file link; the line set's lower
      // references never do.
      return ref >= Kvo3Lineset::kBrushRef && ref < Kvo3Lineset::kNumRefs && target == Kind::kBrush;
    case Kind::kBrush:
      // A brush's map references are the range kDetailRef..kSizeMapRef, both ends included.
      return ref >= Kvo3Brush::kDetailRef && ref <= Kvo3Brush::kSizeMapRef && map;
    case Kind::kDetail:
      // A detail has exactly two references that may take a brush or detail.
      return (ref == Kvo3BrushDetail::kMapRef || ref == Kvo3BrushDetail::kNoiseMapRef) && map;
    case Kind::kEmpty:
      break;
  }
  return false;
}

bool PlanLineSettings(MemIniHandler& ini, LineSettingsPlan& plan, std::string* error) {
  // Reset first, so a failed call leaves only what was filled before the failure.
  plan = {};
  int n = 0;
  char text[kIniTextSize];
  // A missing key and a count that is not a number fail the same way.
  if (!ini.Read("Params", "NumInstance", text, sizeof text) || !ParseInt(text, n)) {
    *error = "it has no instance count ([Params] NumInstance): it is not a line-settings file";
    return false;
  }
  if (n < 1 || n > kMaxLineSettingsInstances) {
    *error = Printf("its instance count %d is outside 1..%d", n, kMaxLineSettingsInstances);
    return false;
  }
  // Every promised section is there before anything is sized by the count.
  for (int k = 0; k < n; ++k) {
    FormatText128(text, "Instance%d", k);
    if (!ini.FindSection(text, false)) {
      *error = Printf("section [%s] is missing (the file promises %d instances)", text, n);
      return false;
    }
  }
  plan.instances.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    LineSettingsInstance& in = plan.instances[static_cast<size_t>(k)];
    FormatText128(text, "Instance%d", k);
    in.section = text;
    ReadClass(ini, k, in, plan.skipped);
    if (in.kind == Kind::kEmpty) continue;
    // Instance 0 gets no name, since the line set's name is not part of the file.
    if (k > 0) ini.ReadName(in.section.c_str(), in.name);  // whole: a long name comes back as it was saved
    in.links = ReadLinks(ini, in, plan.skipped);
  }
  // Done only after the loop above, because a link may name an instance whose kind was not yet
  // known when it was read.
  for (LineSettingsInstance& in : plan.instances) CheckLinks(in, plan.instances, plan.skipped);
  const int onCycle = FindCycle(plan.instances);
  if (onCycle >= 0) {
    *error = Printf("the links through [Instance%d] form a cycle", onCycle);
    return false;
  }
  // Reached only for a file whose kept links form no cycle.
  MarkUsed(plan.instances);
  return true;
}
