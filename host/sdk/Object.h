#pragma once
// Scene objects and modifiers. A node's object is evaluated per time through its modifier stack; helpers are
// objects that do not render. The evaluation itself grows with the host's scene.

#include "host/sdk/Reference.h"

class BaseObject : public ReferenceTarget {
 public:
  ~BaseObject() override;
};

class Object : public BaseObject {
 public:
  ~Object() override;
};

class HelperObject : public Object {
 public:
  ~HelperObject() override;
  SClass_ID SuperClassID() override;
};

class Modifier : public BaseObject {
 public:
  ~Modifier() override;
};

// Object-space modifiers deform an object in its own space; world-space modifiers after its transform.
class OSModifier : public Modifier {
 public:
  ~OSModifier() override;
  SClass_ID SuperClassID() override;
};

class WSModifier : public Modifier {
 public:
  ~WSModifier() override;
  SClass_ID SuperClassID() override;
};
