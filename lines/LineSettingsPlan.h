#pragma once
// The checked content of a line-settings file: what each instance is, what it is called and which of its links
// may be made, worked out from the file alone before any object is made or changed (see LineSettingsFile.h for the
// format and the rules).

#include <string>
#include <vector>

#include "host/sdk/ClassId.h"

class MemIniHandler;

enum class LineSettingsKind { kEmpty, kLineset, kBrush, kDetail };

struct LineSettingsLink {
  int ref = 0;       // the reference of the linking instance
  int instance = 0;  // the instance it takes
};

struct LineSettingsInstance {
  LineSettingsKind kind = LineSettingsKind::kEmpty;
  SClass_ID superClassId = 0;
  Class_ID classId;
  std::string section;  // "Instance<k>"
  std::string name;
  std::vector<LineSettingsLink> links;  // only links that may be made, in reference order
  bool used = false;                    // reached from instance 0 through links that may be made
};

struct LineSettingsPlan {
  std::vector<LineSettingsInstance> instances;
  std::vector<std::string> skipped;  // what was left out, with why
};

// The number of references an object of the kind has (0 for none).
int LineSettingsRefCount(LineSettingsKind kind);
// Whether reference ref of an object of kind owner may hold an object of kind target.
bool LineSettingsSlotFits(LineSettingsKind owner, int ref, LineSettingsKind target);

// Fills plan from the store. False, with why in *error and plan unspecified, when the file cannot be used at all.
bool PlanLineSettings(MemIniHandler& ini, LineSettingsPlan& plan, std::string* error);
