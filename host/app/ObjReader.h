#pragma once
// Wavefront OBJ text into a Mesh, in time linear in the text (a face of any number of corners included).
//
// What is read: "v x y z" (a fourth value and vertex colours are ignored), "vt u [v]", "vn x y z", faces "f" with
// corners "v", "v/t", "v//n" or "v/t/n" (1-based, or negative: counted back from the last one read), "s n" / "s off"
// smoothing groups (group n gives smoothing bit (n - 1) % 32; off and 0 give none), "usemtl" with the material
// libraries of "mtllib" (a face's material id is its material's place in the libraries, 0 when it has none or the
// library cannot be read). Everything else (objects, groups, lines, points, curves) is skipped. A face with fewer
// than three corners is skipped.
//
// Faces become triangles: a quad along its shorter diagonal, a larger polygon by ear clipping in the plane it
// faces, which is linear for convex polygons. Concave polygons cost more per reflex corner; past a budget of
// about a million tests per face (and sixteen per corner) the rest of it is split as a fan, so that a huge concave
// face still loads in linear time. (A huge face that is meant to be convex is often jagged at the precision of
// its coordinates; the fan is then as good as exact.)
//
// Shading: normals in the file become specified normals. A file with neither normals nor "s" lines says nothing
// about its shading; it is then smoothed by angle: two faces that share an edge are shaded as one smooth surface
// when their normals differ by less than smoothingAngle (0: every face flat), and each corner gets the average of
// the faces around its vertex that it reaches across such edges, weighted by their angles at the vertex. The faces
// also get smoothing groups, as a host's auto-smooth gives them: two faces that meet at less than the angle share
// a group, two that meet at more share none, so the creases are smoothing-group edges to the line renderer.
// Groups are 32 bits; where a face's crease neighbours hold all 32 between them (never on ordinary meshes, which
// need a few), an edge may be left with the wrong answer.
//
// A file the reader cannot make sense of fails with the line and the reason; the mesh is then left as it was.

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "host/sdk/Mesh.h"

struct ObjReadOptions {
  std::string mtlDir;          // the folder "mtllib" names are taken in; empty: material libraries are not read
  float smoothingAngle = 0.0f;  // radians, for files that say nothing about their shading
  // Called now and then with the bytes read so far.
  std::function<void(std::uint64_t bytesRead)> progress;
  // Called once the file is read, before the mesh is built from it (which takes a while for a large one).
  std::function<void()> building;
};

bool ReadObj(std::istream& in, const ObjReadOptions& options, Mesh& mesh, std::string* error);
