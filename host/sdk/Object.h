#pragma once
// Scene objects and modifiers. A node's object is evaluated per time: geometry gives its mesh, a camera its view,
// a light what it sends out. Helpers are objects that do not render. Modifiers deform what an object gives before
// it renders (object-space ones in the object's own space, world-space ones after its transform).

#include <string>

#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Reference.h"

class Mesh;

class BaseObject : public ReferenceTarget {
 public:
  ~BaseObject() override;
};

class Object : public BaseObject {
 public:
  ~Object() override;
};

// Geometry: an object that renders as a triangle mesh.
class GeomObject : public Object {
 public:
  ~GeomObject() override;
  SClass_ID SuperClassID() override;

  // Fills mesh (replacing what it held) with the object's mesh at time t, in object space, and narrows valid to
  // the span over which that mesh stays as built. False, with the reason in *error (when not null) and mesh
  // unspecified, when the object cannot give one (a file that cannot be read, a value out of range). Called on the
  // user-interface thread only.
  virtual bool EvalMesh(TimeValue t, Mesh& mesh, Interval& valid, std::string* error) = 0;
};

// What a camera looks like at one time. Camera space looks down -Z; the node's transform places the camera.
struct CameraState {
  bool isOrtho = false;
  float fov = 0.785398f;     // perspective: horizontal field of view, radians, in (0, pi)
  float width = 100.0f;      // parallel: the width the view spans, in camera units
  float nearClip = 0.0f;     // nothing nearer than this distance in front of the camera is seen
  float farClip = 1.0e30f;   // nor anything farther
  float targetDist = 160.0f;  // the distance to the point the camera looks at, along its view axis
};

class CameraObject : public Object {
 public:
  ~CameraObject() override;
  SClass_ID SuperClassID() override;

  // The camera at time t; narrows valid.
  virtual void EvalCameraState(TimeValue t, Interval& valid, CameraState& cs) = 0;
};

// What a light sends out at one time. The node's transform places it; directional and spot lights shine along the
// node's -Z axis.
struct LightState {
  enum Type { kOmni = 0, kDirectional = 1, kSpot = 2, kAmbient = 3 };
  Type type = kOmni;
  bool on = true;
  Color color{1.0f, 1.0f, 1.0f};
  float intensity = 1.0f;  // multiplies the colour
  bool affectDiffuse = true;
  bool affectSpecular = true;
  bool castShadows = false;
  // A spot light's cones, full angles in radians (0 < hotspot <= falloff < pi): full light inside the hotspot,
  // none outside the falloff, a smooth fade between.
  float hotspot = 0.7853982f;
  float falloff = 0.8726646f;
  // The radius of the light's body for soft shadows (omni and spot lights); 0: a point, hard shadows.
  float shadowRadius = 0.0f;
};

class LightObject : public Object {
 public:
  ~LightObject() override;
  SClass_ID SuperClassID() override;

  // The light at time t; narrows valid.
  virtual void EvalLightState(TimeValue t, Interval& valid, LightState& ls) = 0;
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
