#include "host/sdk/Animatable.h"

#include <mutex>
#include <unordered_map>

namespace {

// Objects may be created and destroyed on render threads (per-frame records), so the table is locked.
// It is never destroyed: objects that outlive static destruction still find it.
struct LiveTable {
  std::mutex lock;
  std::unordered_map<AnimHandle, Animatable*> byHandle;
  AnimHandle next = 1;
};

LiveTable& Live() {
  static LiveTable* table = new LiveTable;
  return *table;
}

}  // namespace

Animatable::Animatable() {
  LiveTable& t = Live();
  std::lock_guard<std::mutex> guard(t.lock);
  handle_ = t.next++;
  t.byHandle.emplace(handle_, this);
}

Animatable::~Animatable() {
  LiveTable& t = Live();
  std::lock_guard<std::mutex> guard(t.lock);
  t.byHandle.erase(handle_);
}

void Animatable::GetClassName(CStr& s) { s = ""; }
Class_ID Animatable::ClassID() { return Class_ID(0, 0); }
SClass_ID Animatable::SuperClassID() { return 0; }
int Animatable::NumSubs() { return 0; }
Animatable* Animatable::SubAnim(int) { return nullptr; }
CStr Animatable::SubAnimName(int) { return CStr(); }
int Animatable::NumParamBlocks() { return 0; }
IParamBlock2* Animatable::GetParamBlock(int) { return nullptr; }
IParamBlock2* Animatable::GetParamBlockByID(BlockID) { return nullptr; }
BaseInterface* Animatable::GetInterface(Interface_ID) { return nullptr; }
void Animatable::DeleteThis() { delete this; }

Animatable* Animatable::GetAnimByHandle(AnimHandle handle) {
  LiveTable& t = Live();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.byHandle.find(handle);
  return it == t.byHandle.end() ? nullptr : it->second;
}

int Animatable::LiveCount() {
  LiveTable& t = Live();
  std::lock_guard<std::mutex> guard(t.lock);
  return static_cast<int>(t.byHandle.size());
}
