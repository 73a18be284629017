#pragma once
// The host's primitive geometry: "Plane", "Box", "Sphere", "Torus" and "Cylinder" (their internal names, which
// scenes use). Each keeps its sizes and counts in its parameter block under the scripting names below and builds
// its mesh per time with MeshGenerators (sizes may be animated).
//
//   Plane:    width 100, length 100, widthSegs 1, lengthSegs 1
//   Box:      width 50, length 50, height 50
//   Sphere:   radius 25, segments 32
//   Torus:    radius1 25, radius2 10, segments 24, sides 12
//   Cylinder: radius 15, height 50, sides 18, heightSegs 1
//
// A negative or non-finite size, or a count outside the shape's range, makes EvalMesh fail with the parameter's
// name in the error.

#include "host/app/BlockObject.h"
#include "host/app/ClassDirectory.h"
#include "host/sdk/Object.h"

class PrimitiveObject : public BlockObject<GeomObject> {
 public:
  enum Kind { kPlane, kBox, kSphere, kTorus, kCylinder, kNumKinds };
  enum : ParamID {
    kWidth,
    kLength,
    kHeight,
    kRadius,
    kRadius1,
    kRadius2,
    kSegments,
    kSides,
    kWidthSegs,
    kLengthSegs,
    kHeightSegs,
  };

  // desc: one of the five classes' descriptors, which tells the kind.
  PrimitiveObject(HostObjectDesc* desc, BOOL loading);
  ~PrimitiveObject() override;

  Kind GetKind() const;
  bool EvalMesh(TimeValue t, Mesh& mesh, Interval& valid, std::string* error) override;
};

// Registers the five primitive classes.
void RegisterPrimitiveClasses(ClassDirectory& directory);
