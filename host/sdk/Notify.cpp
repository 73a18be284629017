#include "host/sdk/Notify.h"

#include <algorithm>
#include <vector>

namespace {

struct Registration {
  NOTIFYPROC proc;
  void* param;
  int code;
  bool removed;
};

// Removal during a broadcast only marks the entry; the list is compacted when no broadcast is running, so that
// indices of the running broadcasts stay valid.
struct Registry {
  std::vector<Registration> entries;
  int broadcasting = 0;

  void Compact() {
    if (broadcasting > 0) return;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Registration& r) { return r.removed; }),
                  entries.end());
  }
};

Registry& Reg() {
  static Registry* registry = new Registry;  // lives past static destruction: unloading libraries unregister late
  return *registry;
}

}  // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
  if (!proc) return 0;
  Registry& reg = Reg();
  for (const Registration& r : reg.entries) {
    if (!r.removed && r.proc == proc && r.param == param && r.code == code) return 0;
  }
  reg.entries.push_back({proc, param, code, false});
  return 1;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
  Registry& reg = Reg();
  int removed = 0;
  for (Registration& r : reg.entries) {
    if (!r.removed && r.proc == proc && r.param == param && (code == NOTIFY_ALL_CODES || r.code == code)) {
      r.removed = true;
      removed = 1;
    }
  }
  reg.Compact();
  return removed;
}

int BroadcastNotification(int code, void* callParam) {
  Registry& reg = Reg();
  ++reg.broadcasting;
  const size_t count = reg.entries.size();  // later registrations wait for the next broadcast
  int called = 0;
  for (size_t i = 0; i < count; ++i) {
    Registration r = reg.entries[i];  // copied: a registration inside the callback may move the vector
    if (r.removed || r.code != code) continue;
    NotifyInfo info{code, callParam};
    r.proc(r.param, &info);
    ++called;
  }
  --reg.broadcasting;
  reg.Compact();
  return called;
}
