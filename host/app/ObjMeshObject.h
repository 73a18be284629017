#pragma once
// "ObjMesh": geometry read from a Wavefront OBJ file (parameter "file", relative to the scene file). Polygons are
// split into fans of triangles; the file's vertices stay shared between faces, its texture coordinates become map
// channel 1, its normals specified normals, its smoothing groups ("s n") smoothing bits (group n: bit (n-1) % 32;
// "s off" or none: flat) and the index of each face's material its material id.
//
// The file is read when the mesh is first asked for and again whenever the file name changes. A file that cannot
// be read, holds no face or refers to a vertex, coordinate or normal it does not have makes EvalMesh fail with the
// file and the reason.

#include <string>

#include "host/app/BlockObject.h"
#include "host/app/ClassDirectory.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Object.h"

// Reads an OBJ file into mesh; false with the reason (naming the file) in *error.
bool LoadObjMesh(const std::string& path, Mesh& mesh, std::string* error);

class ObjMeshObject : public BlockObject<GeomObject> {
 public:
  enum : ParamID { kFile = 0 };

  ObjMeshObject(HostObjectDesc* desc, BOOL loading);
  ~ObjMeshObject() override;

  bool EvalMesh(TimeValue t, Mesh& mesh, Interval& valid, std::string* error) override;

 private:
  std::string loadedPath_;  // the file mesh_ was read from; empty: nothing read yet
  Mesh mesh_;
};

void RegisterObjMeshClass(ClassDirectory& directory);
