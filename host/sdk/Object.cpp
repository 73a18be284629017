#include "host/sdk/Object.h"

BaseObject::~BaseObject() = default;
Object::~Object() = default;
HelperObject::~HelperObject() = default;
SClass_ID HelperObject::SuperClassID() {
  return HELPER_CLASS_ID;
}
Modifier::~Modifier() = default;
OSModifier::~OSModifier() = default;
SClass_ID OSModifier::SuperClassID() {
  return OSM_CLASS_ID;
}
WSModifier::~WSModifier() = default;
SClass_ID WSModifier::SuperClassID() {
  return WSM_CLASS_ID;
}
