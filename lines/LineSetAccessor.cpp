/*
 * Carries out setting a line set's `load` or `save` file name: it reads the named file into the
 * line set or writes the line set to it, keeps the outcome as the last result, and reports a
 * failure or skipped parts in a message box.
 */
#include "lines/LineSetAccessor.h"

#include <string>

#include "core/ClassIdentities.h"
#include "core/Settings.h"
#include "core/ui/KorvoMessageBox.h"
#include "core/util/SuspendScopes.h"
#include "host/win/MessageBox.h"
#include "lines/Kvo3Lineset.h"

constinit LibStatic<LineSetAccessor> theLineSetAccessor;

namespace {

// A message box lists at most this many of the parts a read left out.
constexpr size_t kListedSkips = 12;

std::string Quoted(const char* path) {
  return std::string("\"") + path + "\"";
}

// A failure shows an error and stops. A success with skipped parts warns with at most 12 of them:
// 15 skipped parts list 12, then "(and 3 more)".
void Report(const LineSettingsResult& r, bool load, const char* path) {
  if (!r.ok) {
    const std::string text = std::string(load ? "Line settings were not loaded from " : "Line settings were not saved to ") +
                             Quoted(path) + ": " + r.error + ".";
    ShowKorvoMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
    return;
  }
  if (r.skipped.empty()) return;
  std::string text = "Line settings were loaded from " + Quoted(path) + " without these parts:";
  for (size_t i = 0; i < r.skipped.size() && i < kListedSkips; ++i) text += "\n- " + r.skipped[i];
  if (r.skipped.size() > kListedSkips) text += "\n(and " + std::to_string(r.skipped.size() - kListedSkips) + " more)";
  ShowKorvoMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace

LineSetAccessor::~LineSetAccessor() = default;

void LineSetAccessor::Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue) {
  // Only the two file-name parameters act, and only for a non-empty name set on an owner.
  if ((id != Kvo3Lineset::kLoad && id != Kvo3Lineset::kSave) || v.s.Length() == 0 || !owner) return;
  if (owner->SuperClassID() != kKvo3LinesetIdentity.superClassId || owner->ClassID() != kKvo3LinesetIdentity.classId)
    return;
  auto* lineset = dynamic_cast<Kvo3Lineset*>(owner);
  if (!lineset) return;
  const bool load = id == Kvo3Lineset::kLoad;
  if (load) {
    // The whole read is one undo step; the macro recorder is off only while it reads.
    theHold.Begin();
    {
      MacroRecorderOffScope macroOff;
      last_ = ReadLineSettingsFile(lineset, v.s.data());
    }
    theHold.Accept(LoadResText(IDS_PARAM_CHANGE).data());
  } else {
    // A save opens no undo step.
    last_ = WriteLineSettingsFile(lineset, v.s.data());
  }
  Report(last_, load, v.s.data());
}
