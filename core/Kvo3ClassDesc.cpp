#include "core/Kvo3ClassDesc.h"

#include "core/LibInstance.h"
#include "core/Settings.h"

Kvo3ClassDesc::~Kvo3ClassDesc() = default;

int Kvo3ClassDesc::IsPublic() {
  return identity_.isPublic;
}

void* Kvo3ClassDesc::Create(BOOL loading) {
  // The host gets an object or null; a constructor's exception has freed the object's memory on its way here.
  try {
    return NewInstance(loading);
  } catch (...) {
    return nullptr;
  }
}

const char* Kvo3ClassDesc::ClassName() {
  return identity_.literalName ? identity_.literalName : LoadResString(identity_.nameId);
}

SClass_ID Kvo3ClassDesc::SuperClassID() {
  return identity_.superClassId;
}
Class_ID Kvo3ClassDesc::ClassID() {
  return identity_.classId;
}
const char* Kvo3ClassDesc::Category() {
  return identity_.category;
}
const char* Kvo3ClassDesc::InternalName() {
  return identity_.internalName;
}
HINSTANCE Kvo3ClassDesc::HInstance() {
  return GetLibInstance();
}

void Kvo3ClassDesc::GetClassName(CStr& s) {
  const char* name = ClassName();
  s = name ? name : "";
}
