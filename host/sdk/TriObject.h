#pragma once
// The pipeline's mesh objects: TriObject holds a triangle mesh, PolyObject a polygon mesh. Procedural geometry
// converts into them, and modifiers change them. Each converts into the other (MNMesh::SetFromTri / OutToTri),
// keeping its channel validities; both copy themselves for the pipeline.

#include "host/sdk/MNMesh.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Object.h"

class TriObject : public GeomObject {
 public:
  TriObject();
  ~TriObject() override;
  Class_ID ClassID() override { return triObjectClassID; }
  void GetClassName(CStr& s) override;

  Mesh& GetMesh() { return mesh; }

  ObjectState Eval(TimeValue t) override;
  int IsSubClassOf(Class_ID classID) override;
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  Object* CopyObject() override;
  bool EvalMesh(TimeValue t, Mesh& out, Interval& valid, std::string* error) override;

  Mesh mesh;
};

class PolyObject : public GeomObject {
 public:
  PolyObject();
  ~PolyObject() override;
  Class_ID ClassID() override { return polyObjectClassID; }
  void GetClassName(CStr& s) override;

  MNMesh& GetMesh() { return mm; }

  ObjectState Eval(TimeValue t) override;
  int IsSubClassOf(Class_ID classID) override;
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  Object* CopyObject() override;
  bool EvalMesh(TimeValue t, Mesh& out, Interval& valid, std::string* error) override;

  MNMesh mm;
};

// A new triangle object (the caller's; free it with DeleteThis when nothing references it).
TriObject* CreateNewTriObject();
