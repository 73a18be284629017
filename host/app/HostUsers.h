#pragma once
// The user of the host's own dialogs: who answers the select-by-name dialog and the material and map browser.
// Tests and `korvo3-host ui` scripts set them on the core; without one, each dialog is cancelled, as a headless
// host must never wait for a person.

#include <functional>
#include <string>
#include <vector>

#include "host/win/WinTypes.h"

class ClassDesc;
class INode;

// What the select-by-name dialog shows: its title and button, whether one node or several may be chosen, and the
// nodes listed (in the order of the node tree).
struct HitByNameRequest {
  std::string title;
  std::string button;
  bool singleSelect = false;
  std::vector<INode*> offered;
};
// The nodes the user chooses (an empty choice cancels). Nodes that were not offered are ignored, and a
// single-select dialog takes the first.
using HitByNameUser = std::function<std::vector<INode*>(const HitByNameRequest&)>;

// What the browser offers: the public classes of materials or maps (or both) the host knows, and "None".
struct BrowseRequest {
  DWORD flags = 0;
  bool offersNone = false;
  std::vector<ClassDesc*> classes;
};
struct BrowseChoice {
  enum Kind { kCancel, kNone, kClass };
  Kind kind = kCancel;
  ClassDesc* cd = nullptr;  // for kClass: one of the classes offered
};
using BrowseUser = std::function<BrowseChoice(const BrowseRequest&)>;
