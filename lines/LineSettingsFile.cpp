#include "lines/LineSettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/ClassIdentities.h"
#include "core/ini/IniSerializers.h"
#include "core/ini/MemIniHandler.h"
#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/FileKind.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Mtl.h"
#include "host/win/Path.h"
#include "lines/BrushEditorLink.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineSettingsPlan.h"

namespace {

bool Is(ReferenceTarget* object, const Kvo3ClassIdentity& identity) {
  return object->SuperClassID() == identity.superClassId && object->ClassID() == identity.classId;
}

ICurveCtl* CurveControlAt(ReferenceTarget* object, int ref) {
  ReferenceTarget* t = object->GetReference(ref);
  return t && t->ClassID() == CURVE_CONTROL_CLASS_ID ? dynamic_cast<ICurveCtl*>(t) : nullptr;
}

std::string SectionOf(const char* instance, const char* part, int i) {
  char text[kIniTextSize];
  FormatText128(text, "%s %s%d", instance, part, i);
  return text;
}

// ---- writing ----

// Line breaks made visible, for a message about a value that holds them.
std::string Visible(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '\r') {
      out += "\\r";
    } else if (*c == '\n') {
      out += "\\n";
    } else {
      out += *c;
    }
  }
  return out;
}

// Passes every entry on to the store and keeps the first one the store refused (a value the file format cannot
// hold, such as a name with a line break), so that the write can fail instead of leaving the entry out unseen.
class RefusalRecorder : public IniHandler {
 public:
  explicit RefusalRecorder(IniHandler& ini) : ini_(ini) {}
  int Write(const char* section, const char* key, const char* value) override {
    if (ini_.Write(section, key, value)) return 1;
    if (!refused_) {
      refused_ = true;
      section_ = section ? section : "";
      key_ = key ? key : "";
      value_ = value ? value : "";
    }
    return 0;
  }
  int Read(const char* section, const char* key, char* out, int outSize) override {
    return ini_.Read(section, key, out, outSize);
  }

  bool Refused() const { return refused_; }
  // Why the refused entry cannot be written, naming the object it belongs to.
  std::string Why(const std::vector<ReferenceTarget*>& list) const {
    ReferenceTarget* object = nullptr;
    for (size_t k = 0; k < list.size() && !object; ++k) {
      const std::string instance = "Instance" + std::to_string(k);
      if (section_ == instance || section_.rfind(instance + " ", 0) == 0) object = list[k];
    }
    const char* kind = !object                                ? "an object"
                       : Is(object, kKvo3LinesetIdentity)     ? "the line set"
                       : Is(object, kKvo3BrushDetailIdentity) ? "a brush detail"
                                                              : "a brush";
    const bool name = key_ == "Name" && section_.find(' ') == std::string::npos;
    const std::string what = name ? std::string(kind) + "'s name \"" + Visible(value_.c_str()) + "\""
                                  : std::string(kind) + "'s " + key_ + " \"" + Visible(value_.c_str()) + "\"";
    if (value_.find_first_of("\r\n") == std::string::npos) return what + " cannot be kept in a line-settings file";
    return what + " holds a line break, which a line-settings file cannot keep" +
           (name ? "; rename it and save again" : "");
  }

 private:
  IniHandler& ini_;
  bool refused_ = false;
  std::string section_, key_, value_;
};

void WriteInstance(IniHandler& ini, const std::vector<ReferenceTarget*>& list, int k) {
  ReferenceTarget* object = list[static_cast<size_t>(k)];
  char section[kIniTextSize];
  FormatText128(section, "Instance%d", k);
  ini.WriteSuperClassID(section, object->SuperClassID());
  ini.WriteClassID(section, object->ClassID());
  for (int j = 0; j < object->NumRefs(); ++j) {
    ReferenceTarget* t = object->GetReference(j);
    const auto it = t ? std::find(list.begin(), list.end(), t) : list.end();
    if (it == list.end()) continue;
    char key[kIniTextSize];
    FormatText128(key, "SubInstance%d", j);
    ini.WriteInt(section, key, static_cast<int>(it - list.begin()));
  }
  const SClass_ID sclass = object->SuperClassID();
  if (sclass == MATERIAL_CLASS_ID || sclass == TEXMAP_CLASS_ID) {
    if (auto* named = dynamic_cast<MtlBase*>(object)) ini.Write(section, "Name", named->GetName().data());
  }
  for (int j = 0; j < object->NumParamBlocks(); ++j)
    SaveParamBlockToIni(&ini, SectionOf(section, "PB", j).c_str(), object->GetParamBlock(j));
  int n = 0;
  for (int r = 0; r < object->NumRefs(); ++r) {
    if (ICurveCtl* ctl = CurveControlAt(object, r))
      SaveCurveToIni(&ini, SectionOf(section, "CC", n++).c_str(), ctl->GetControlCurve(0), nullptr);
  }
}

// ---- reading ----

// Loads the file's bytes; false with why for a file that cannot be read whole or is too large to be one.
bool ReadFileText(const char* path, std::string& text, std::string& error) {
  const std::string file = NormalizeWinPath(path);
  std::string why;
  switch (ReadBoundedFile(file, static_cast<std::uint64_t>(kMaxLineSettingsFileBytes), text, &why)) {
    case FileRead::kOk:
      return true;
    case FileRead::kMissing:
      error = std::string("it cannot be opened: ") + std::strerror(ENOENT);
      break;
    case FileRead::kFailed:
      error = "it " + why;
      break;
  }
  return false;
}

// Makes the instances that links reach (the line set is instance 0), each a new object of its class as the host
// creates it. An instance the host cannot create stays empty.
std::vector<ReferenceTarget*> MakeInstances(Kvo3Lineset* lineset, const LineSettingsPlan& plan,
                                            std::vector<std::string>& skipped) {
  std::vector<ReferenceTarget*> objects(plan.instances.size(), nullptr);
  objects[0] = lineset;
  Interface* ip = GetCOREInterface();
  for (size_t k = 1; k < objects.size(); ++k) {
    const LineSettingsInstance& in = plan.instances[k];
    if (!in.used) continue;
    auto* made = ip ? static_cast<ReferenceTarget*>(ip->CreateInstance(in.superClassId, in.classId)) : nullptr;
    if (!made) skipped.push_back("[" + in.section + "] could not be created; left empty");
    objects[k] = made;
  }
  return objects;
}

// A block section's values that could not be read, and those a cut-off file lost: every block that has values a
// save always writes has a section holding all of them.
void ListUnread(const std::string& block, bool present, const IniBlockReadReport& report,
                std::vector<std::string>& skipped) {
  if (!present) {
    if (!report.missing.empty()) skipped.push_back("[" + block + "] is missing; its values were left as they were");
    return;
  }
  for (const std::string& entry : report.unreadable)
    skipped.push_back("[" + block + "] " + entry + " cannot be read; the value was left as it was");
  if (report.missing.empty()) return;
  std::string keys;
  for (const std::string& key : report.missing) keys += (keys.empty() ? "" : ", ") + key;
  skipped.push_back("[" + block + "] lacks " + keys + "; those values were left as they were");
}

// The instance's name, blocks and curves from its sections.
void LoadInstance(MemIniHandler& ini, const LineSettingsInstance& in, ReferenceTarget* object, bool named,
                  std::vector<std::string>& skipped) {
  const char* section = in.section.c_str();
  if (named) {
    if (auto* m = dynamic_cast<MtlBase*>(object)) m->SetName(in.name.c_str());
  }
  for (int j = 0; j < object->NumParamBlocks(); ++j) {
    const std::string block = SectionOf(section, "PB", j);
    IniBlockReadReport report;
    LoadParamBlockFromIni(&ini, block.c_str(), object->GetParamBlock(j), nullptr, nullptr, &report);
    ListUnread(block, ini.FindSection(block.c_str(), false) != nullptr, report, skipped);
  }
  int n = 0;
  for (int r = 0; r < object->NumRefs(); ++r) {
    ICurveCtl* ctl = CurveControlAt(object, r);
    if (!ctl) continue;
    const std::string curve = SectionOf(section, "CC", n++);
    if (!ini.FindSection(curve.c_str(), false)) {
      skipped.push_back("[" + curve + "] is missing; the curve keeps its points");
    } else if (!LoadCurveFromIni(&ini, curve.c_str(), ctl->GetControlCurve(0), nullptr)) {
      skipped.push_back("[" + curve + "] does not hold a whole curve; the curve keeps its points");
    }
  }
}

}  // namespace

bool IsLineSettingsClass(ReferenceTarget* object) {
  return object && (Is(object, kKvo3LinesetIdentity) || Is(object, kKvo3BrushIdentity) ||
                    Is(object, kKvo3BrushDetailIdentity));
}

void CollectLineSettingsObjects(std::vector<ReferenceTarget*>& list, ReferenceTarget* object) {
  if (!IsLineSettingsClass(object) || std::find(list.begin(), list.end(), object) != list.end()) return;
  list.push_back(object);
  for (int i = 0; i < object->NumRefs(); ++i) {
    if (ReferenceTarget* t = object->GetReference(i)) CollectLineSettingsObjects(list, t);
  }
}

bool WriteLineSettings(Kvo3Lineset* lineset, IniHandler& ini, std::string* error) {
  if (!lineset) return true;
  std::vector<ReferenceTarget*> list;
  CollectLineSettingsObjects(list, lineset);
  RefusalRecorder recorder(ini);
  recorder.WriteInt("Params", "NumInstance", static_cast<int>(list.size()));
  for (int k = 0; k < static_cast<int>(list.size()); ++k) WriteInstance(recorder, list, k);
  if (recorder.Refused() && error) *error = recorder.Why(list);
  return !recorder.Refused();
}

LineSettingsResult ReadLineSettings(Kvo3Lineset* lineset, MemIniHandler& ini) {
  LineSettingsResult result;
  LineSettingsPlan plan;
  if (!lineset) {
    result.error = "there is no line set to read it into";
    return result;
  }
  if (!PlanLineSettings(ini, plan, &result.error)) return result;
  result.ok = true;
  result.skipped = std::move(plan.skipped);

  std::vector<ReferenceTarget*> objects = MakeInstances(lineset, plan, result.skipped);
  // Objects no reference takes in the end go when the holder lets them go.
  ReferenceHolder made;
  Tab<ReferenceTarget*> held;
  for (size_t k = 1; k < objects.size(); ++k) held.Append(1, &objects[k]);
  made.SetFromTab(held);

  if (objects[0]) LoadInstance(ini, plan.instances[0], objects[0], false, result.skipped);
  {
    // The objects made above are linked to nothing yet, so nobody can see them filled: no undo record is kept of
    // their values (an undo of the read unlinks them, and a redo links them again with the values they were given),
    // and each block tells its dependents once, when it is full, instead of once per value.
    HoldSuspendedScope fresh;
    for (size_t k = 1; k < objects.size(); ++k) {
      if (!objects[k]) continue;
      std::vector<IParamBlock2*> blocks;
      for (int j = 0; j < objects[k]->NumParamBlocks(); ++j) {
        if (IParamBlock2* b = objects[k]->GetParamBlock(j)) {
          b->BeginQuiet();
          blocks.push_back(b);
        }
      }
      LoadInstance(ini, plan.instances[k], objects[k], true, result.skipped);
      for (IParamBlock2* b : blocks) b->EndQuiet();
    }
  }
  for (size_t k = 0; k < objects.size(); ++k) {
    if (!objects[k]) continue;
    for (const LineSettingsLink& l : plan.instances[k].links) {
      ReferenceTarget* target = objects[static_cast<size_t>(l.instance)];
      if (!target) {
        result.skipped.push_back("[" + plan.instances[k].section + "] SubInstance" + std::to_string(l.ref) + " = " +
                                 std::to_string(l.instance) + " names an instance that could not be created; left out");
      } else {
        objects[k]->ReplaceReference(l.ref, target);
      }
    }
  }
  return result;
}

LineSettingsResult WriteLineSettingsFile(Kvo3Lineset* lineset, const char* path) {
  LineSettingsResult result;
  if (!lineset) {
    result.error = "there is no line set to write";
  } else if (!path || !*path) {
    result.error = "no file name was given";
  } else {
    MemIniHandler ini;
    // A file that would come back without a value is not written: the previous file stays as it was.
    result.ok = WriteLineSettings(lineset, ini, &result.error) && ini.SaveFile(path, &result.error);
  }
  return result;
}

LineSettingsResult ReadLineSettingsFile(Kvo3Lineset* lineset, const char* path) {
  LineSettingsResult result;
  if (!lineset) {
    result.error = "there is no line set to read it into";
    return result;
  }
  // The editors show brushes the file is about to replace.
  BrushEditorLink::Get().CloseBrushEditorsOf(lineset);
  std::string text;
  if (!path || !*path) {
    result.error = "no file name was given";
  } else if (ReadFileText(path, text, result.error)) {
    MemIniHandler ini;
    ini.LoadText(text);
    result = ReadLineSettings(lineset, ini);
  }
  return result;
}
