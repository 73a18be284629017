#pragma once
// The host's class directory: every class the host can create — its own and the plug-ins' — by (super class id,
// class id) and by internal name. Plug-in classes are registered by the loader, the host's own at start-up, the
// same way.

#include <vector>

#include "host/sdk/ClassDesc2.h"

class ClassDirectory {
 public:
  // Adds a descriptor; a second descriptor with the same identity is refused (false).
  bool Register(ClassDesc* cd);
  // Removes one descriptor; false when it is not in the directory.
  bool Unregister(ClassDesc* cd);
  // Removes every descriptor registered with this module handle (a plug-in being unloaded).
  void UnregisterModule(HINSTANCE module);
  void Clear() { classes_.clear(); }

  int Count() const { return static_cast<int>(classes_.size()); }
  ClassDesc* Get(int i) const;  // null outside the list
  ClassDesc* Find(SClass_ID superID, Class_ID classID) const;
  ClassDesc* FindByInternalName(const char* name) const;

  // A new instance through the class's descriptor; null for an unknown class or a failed construction.
  void* Create(SClass_ID superID, Class_ID classID, bool loading = false) const;

 private:
  std::vector<ClassDesc*> classes_;
};
