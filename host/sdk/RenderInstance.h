#pragma once
// RenderInstance: one object as a frame renders it — its evaluated mesh and where it stands. The frame owns its
// instances and their meshes; plug-ins read them through RenderGlobalContext during the frame and keep no pointer
// past it.

#include "host/sdk/Matrix3.h"

class Mesh;

class RenderInstance {
 public:
  // The mesh at render time, in object space; null when the object gave none (nothing to render).
  Mesh* mesh = nullptr;
  // Object space to world space.
  Matrix3 objToWorld;
  // Radius of a sphere about the object that holds every vertex, in world units (0 for an empty mesh).
  float radius = 0.0f;
};
