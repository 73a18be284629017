#pragma once
// "ObjMesh": geometry read from a Wavefront OBJ file (parameter "file", relative to the scene file), as ObjReader
// reads it: polygons split into triangles, the file's vertices shared between faces, its texture coordinates map
// channel 1, its normals specified normals, its smoothing groups smoothing bits and the index of each face's
// material its material id.
//
// How it is shaded: a file that gives normals or smoothing groups ("s" lines, "s off" included) is shaded as it
// says. One that gives neither (as files converted from formats without them are) is smoothed by angle: edges
// whose faces meet at less than "smoothingAngle" (degrees, default 45; 0 leaves every face flat) are smooth,
// the others sharp.
//
// The file is read when the mesh is first asked for and again whenever the file name or the angle changes. A file
// that cannot be read, holds no face or refers to a vertex, coordinate or normal it does not have makes EvalMesh
// fail with the file, the line and the reason.

#include <string>

#include "host/app/BlockObject.h"
#include "host/app/ClassDirectory.h"
#include "host/app/LoadProgress.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Object.h"

constexpr float kObjDefaultSmoothingAngle = 0.785398163f;  // 45 degrees

// Reads an OBJ file into mesh (smoothingAngle in radians); false with the reason (naming the file) in *error.
bool LoadObjMesh(const std::string& path, Mesh& mesh, std::string* error,
                 float smoothingAngle = kObjDefaultSmoothingAngle, const LoadProgress& progress = nullptr);

class ObjMeshObject : public BlockObject<GeomObject> {
 public:
  enum : ParamID { kFile = 0, kSmoothingAngle = 1 };

  ObjMeshObject(HostObjectDesc* desc, BOOL loading);
  ~ObjMeshObject() override;

  bool EvalMesh(TimeValue t, Mesh& mesh, Interval& valid, std::string* error) override;
  // Reads the file EvalMesh at t needs, unless it is read already, telling progress as it goes.
  bool Load(TimeValue t, const LoadProgress& progress, std::string* error);

 private:
  std::string loadedPath_;  // the file mesh_ was read from; empty: nothing read yet
  float loadedAngle_ = 0.0f;
  Mesh mesh_;
};

void RegisterObjMeshClass(ClassDirectory& directory);
