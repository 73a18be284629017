/*
 * Implements the pipeline's two mesh objects. Each answers Eval with itself and counts its own
 * class id, plus whatever GeomObject accepts, as a class it belongs to. Converting to the other
 * kind builds a new object through MNMesh::SetFromTri or OutToTri and copies the channel
 * validities with CopyValidity. A request for its own class returns this rather than a copy.
 * EvalMesh always hands back a triangle mesh, converting the polygon mesh when needed, and narrows
 * the caller's interval by the object's validity at t.
 */
#include "host/sdk/TriObject.h"

// ---- TriObject ----

TriObject::TriObject() = default;
TriObject::~TriObject() = default;
void TriObject::GetClassName(CStr& s) { s = "Mesh"; }

ObjectState TriObject::Eval(TimeValue) { return ObjectState(this); }

int TriObject::IsSubClassOf(Class_ID classID) {
  return classID == triObjectClassID || GeomObject::IsSubClassOf(classID);
}

int TriObject::CanConvertToType(Class_ID obtype) {
  return obtype == polyObjectClassID || IsSubClassOf(obtype);
}

// Returns this for any class IsSubClassOf accepts, so a caller must compare the result with this
// before freeing it. Any other class except polyObjectClassID yields null.
Object* TriObject::ConvertToType(TimeValue, Class_ID obtype) {
  if (IsSubClassOf(obtype)) return this;
  if (obtype != polyObjectClassID) return nullptr;
  auto* poly = new PolyObject;
  poly->mm.SetFromTri(mesh);
  poly->CopyValidity(this);
  return poly;
}

Object* TriObject::CopyObject() {
  auto* copy = new TriObject;
  copy->mesh = mesh;
  copy->CopyValidity(this);
  return copy;
}

// The error string is never written; this always succeeds.
bool TriObject::EvalMesh(TimeValue t, Mesh& out, Interval& valid, std::string*) {
  out = mesh;
  valid &= ObjectValidity(t);
  return true;
}

TriObject* CreateNewTriObject() { return new TriObject; }

// ---- PolyObject ----

PolyObject::PolyObject() = default;
PolyObject::~PolyObject() = default;
void PolyObject::GetClassName(CStr& s) { s = "Poly"; }

ObjectState PolyObject::Eval(TimeValue) { return ObjectState(this); }

int PolyObject::IsSubClassOf(Class_ID classID) {
  return classID == polyObjectClassID || GeomObject::IsSubClassOf(classID);
}

int PolyObject::CanConvertToType(Class_ID obtype) {
  return obtype == triObjectClassID || IsSubClassOf(obtype);
}

Object* PolyObject::ConvertToType(TimeValue, Class_ID obtype) {
  if (IsSubClassOf(obtype)) return this;
  if (obtype != triObjectClassID) return nullptr;
  auto* tri = new TriObject;
  mm.OutToTri(tri->mesh);
  tri->CopyValidity(this);
  return tri;
}

Object* PolyObject::CopyObject() {
  auto* copy = new PolyObject;
  copy->mm = mm;
  copy->CopyValidity(this);
  return copy;
}

bool PolyObject::EvalMesh(TimeValue t, Mesh& out, Interval& valid, std::string*) {
  mm.OutToTri(out);
  valid &= ObjectValidity(t);
  return true;
}
