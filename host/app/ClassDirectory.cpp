/*
 * Keeps registered class descriptors in a vector in the order they were registered and looks them
 * up by linear scan. Register refuses null and any descriptor whose (super class id, class id)
 * pair is already present, so Find and Create resolve each identity to one descriptor.
 */
#include "host/app/ClassDirectory.h"

#include <algorithm>
#include <cstring>

bool ClassDirectory::Register(ClassDesc* cd) {
  if (!cd || Find(cd->SuperClassID(), cd->ClassID())) return false;
  classes_.push_back(cd);
  return true;
}

bool ClassDirectory::Unregister(ClassDesc* cd) {
  auto it = std::find(classes_.begin(), classes_.end(), cd);
  if (it == classes_.end()) return false;
  classes_.erase(it);
  return true;
}

void ClassDirectory::UnregisterModule(HINSTANCE module) {
  // The erase-remove idiom drops every descriptor of the module in one pass and keeps the rest in
  // their order.
  classes_.erase(std::remove_if(classes_.begin(), classes_.end(),
                                [module](ClassDesc* cd) { return cd->HInstance() == module; }),
                 classes_.end());
}

ClassDesc* ClassDirectory::Get(int i) const {
  return i >= 0 && i < Count() ? classes_[static_cast<size_t>(i)] : nullptr;
}

ClassDesc* ClassDirectory::Find(SClass_ID superID, Class_ID classID) const {
  for (ClassDesc* cd : classes_) {
    if (cd->SuperClassID() == superID && cd->ClassID() == classID) return cd;
  }
  return nullptr;
}

ClassDesc* ClassDirectory::FindByInternalName(const char* name) const {
  if (!name) return nullptr;
  for (ClassDesc* cd : classes_) {
    const char* n = cd->InternalName();
    // Descriptors without an internal name are skipped, and the first exact strcmp match wins.
    if (n && std::strcmp(n, name) == 0) return cd;
  }
  return nullptr;
}

void* ClassDirectory::Create(SClass_ID superID, Class_ID classID, bool loading) const {
  ClassDesc* cd = Find(superID, classID);
  return cd ? cd->Create(loading ? TRUE : FALSE) : nullptr;
}
