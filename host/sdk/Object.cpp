#include "host/sdk/Object.h"

BaseObject::~BaseObject() = default;
Object::~Object() = default;
GeomObject::~GeomObject() = default;
SClass_ID GeomObject::SuperClassID() {
  return GEOMOBJECT_CLASS_ID;
}
CameraObject::~CameraObject() = default;
SClass_ID CameraObject::SuperClassID() {
  return CAMERA_CLASS_ID;
}
LightObject::~LightObject() = default;
SClass_ID LightObject::SuperClassID() {
  return LIGHT_CLASS_ID;
}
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
